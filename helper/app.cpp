#include "helper/app.h"

#include "app/shared/startup.h"
#include "finder/shared/sharedscripts.h"
#include "pictures/helperpictures.h"

namespace helper {

App::App(int& argc, char** argv) : rt::Application(argc, argv) {}

App::~App() = default;

void App::Event_Open()
{
    m_core.Event_Open();
}

void App::DoEvents()
{
    rt::Application::DoEvents(-1);
}

void App::Quit(int exitCode)
{
    rt::Application::Quit(exitCode);
}

bool App::IsQuitting() const
{
    return rt::Application::IsQuitting();
}

int rt_Main(int& argc, char** argv)
{
    // The program's script table: 168 makes an alias, 169 gives a shell path.
    finder::RegisterHelperScripts();
    shared::ProgramStart program;
    program.newApp = [](int& count, char** values) -> std::unique_ptr<rt::Application> {
        return std::make_unique<App>(count, values);
    };
    program.afterLoop = [] { pictures::ReleaseHelperPictures(); };
    return shared::rt_Main(argc, argv, program);
}

} // namespace helper
