#include "app/common/startup.h"

#include "app/common/menubar1.h"

namespace shared {

std::unique_ptr<rt::Application> rt_NewAppInstance(int& argc, char** argv, const ProgramStart& program)
{
    // The application object registers itself with the runtime when made.
    std::unique_ptr<rt::Application> app = program.newApp(argc, argv);
    rt::SetApplicationMenuBar(&MenuBar1Instance());
    return app;
}

void rt_ApplicationAddMenuHandlers(rt::Application&)
{
}

int rt_Main(int& argc, char** argv, const ProgramStart& program)
{
    // The runtime sets itself up with its application object: there is no
    // class table to fill before it.
    if (program.initFileTypes)
        program.initFileTypes();
    std::unique_ptr<rt::Application> app = rt_NewAppInstance(argc, argv, program);
    rt_ApplicationAddMenuHandlers(*app);
    const int exitCode = app->Run();
    if (program.afterLoop)
        program.afterLoop();
    rt::SetApplicationMenuBar(nullptr);
    return exitCode;
}

} // namespace shared
