// The stand-in file manager: serves the file manager's ("MACS") and the
// system events' ("sevs") events over the per-user sockets and shows its
// windows. Command line: standin/options.h.

#include <cstdio>
#include <string>
#include <vector>

#include "rt/ae/appleevent.h"
#include "rt/core/application.h"
#include "standin/options.h"
#include "standin/standinprogram.h"

int main(int argc, char** argv)
{
    rt::Application app(argc, argv); // takes Qt's own options out of argv
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const standin::ParsedOptions parsed = standin::ParseOptions(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "TovarinStandin: %s\n%s", parsed.error.c_str(), standin::UsageText().c_str());
        return 2;
    }
    if (!parsed.options.socketFolder.empty())
        rt::SetAppleEventSocketFolder(parsed.options.socketFolder);

    standin::StandinProgram program;
    program.SetQuitHandler([&app] { app.Quit(0); });
    if (rt::Result<void> r = program.Serve(); !r) {
        std::fprintf(stderr, "TovarinStandin: %s\n", r.error().message.c_str());
        return 1;
    }
    if (rt::Result<void> r = program.OpenWindows(parsed.options.windows); !r) {
        std::fprintf(stderr, "TovarinStandin: %s\n", r.error().message.c_str());
        return 2;
    }
    if (parsed.options.ownerPid)
        program.WatchOwner(*parsed.options.ownerPid);

    // SIGTERM, SIGHUP and SIGINT end the loop normally, so the servers
    // remove their sockets on the way out.
    app.QuitOnTerminationSignals();
    return app.Run();
}
