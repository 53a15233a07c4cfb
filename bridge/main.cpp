// The bridge: serves Tovarin's file-manager ("MACS") and system-events
// ("sevs") events from the file manager the person runs. Command line:
// bridge/options.h.

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/bridgeprogram.h"
#include "bridge/install.h"
#include "bridge/options.h"
#include "rt/ae/appleevent.h"
#include "rt/core/application.h"
#include "rt/files/specialfolders.h"

namespace {

// The folder of the running program: its extensions folder lies beside it.
std::string programFolder()
{
    // Example: "/opt/t/bin/TovarinBridge" gives "/opt/t/bin". An empty path or one without a slash
    // gives ".".
    const std::string path = rt::ExecutableFile().posixPath().text();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || path.empty() ? std::string(".") : path.substr(0, slash);
}

} // namespace

int main(int argc, char** argv)
{
    rt::Application app(argc, argv);
    // argv[0] is skipped: only the arguments proper are parsed.
    const bridge::ParsedOptions parsed = bridge::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        // Exit status 2 marks a command line not understood; the usage line follows the error.
        std::fprintf(stderr, "TovarinBridge: %s\n%s", parsed.error.c_str(), bridge::UsageText().c_str());
        return 2;
    }
    // Dereferenced without a check, relying on ParseOptions setting `error` whenever no file
    // manager was given.
    const bridge::FileManagerTraits& traits = bridge::Traits(*parsed.options.fileManager);

    // The install runs on every start. Its failure ends the program only with --install-extension;
    // otherwise the error is printed and serving goes on.
    const rt::Result<bridge::InstallOutcome> installed =
        bridge::InstallExtension(traits, programFolder() + "/extensions", {}, &bridge::DebianPackageInstalled);
    if (!installed) {
        std::fprintf(stderr, "TovarinBridge: %s\n", installed.error().message.c_str());
        if (parsed.options.installOnly)
            return 1;
    } else {
        for (const std::string& line : installed.value().lines)
            std::printf("%s\n", line.c_str());
        // Flushed so the lines reach a pipe or log before the long run below.
        std::fflush(stdout);
    }
    if (parsed.options.installOnly)
        return 0;

    // What this file manager cannot give, said once.
    std::printf("TovarinBridge: %s cannot give %s.\n", traits.key.c_str(), bridge::MissingText(traits).c_str());
    std::fflush(stdout);
    // Set before Start, so the event socket is made in the given folder.
    if (!parsed.options.socketFolder.empty())
        rt::SetAppleEventSocketFolder(parsed.options.socketFolder);

    bridge::BridgeProgram program(traits);
    // A quit the program asks for ends the run loop with status 1.
    program.SetQuitHandler([&app] { app.Quit(1); });
    if (rt::Result<void> r = program.Start(); !r) {
        std::fprintf(stderr, "TovarinBridge: %s\n", r.error().message.c_str());
        return 1;
    }
    app.QuitOnTerminationSignals();
    return app.Run();
}
