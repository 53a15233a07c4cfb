#include "app/program/app.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "app/core/filetypes.h"
#include "app/core/preferenceswindow.h"
#include "app/common/startup.h"
#include "app/program/window1companion.h"
#include "app/program/window3link.h"
#include "companion/window1.h"
#include "finder/scriptitems.h"
#include "pictures/pictures.h"
#include "prefswindow/window3.h"
#include "rt/ae/appleevent.h"
#include "rt/ae/appleeventserver.h"
#include "rt/ae/changenotice.h"

namespace tovarin {

// The file manager's change notices come to the re-open event's socket.
static_assert(std::string_view(REOPEN_SIGNATURE) == rt::CHANGE_NOTICE_TARGET);

App::App(int& argc, char** argv, std::unique_ptr<CompanionWindow> companion,
         std::unique_ptr<PreferencesWindow> preferences)
    : rt::Application(argc, argv)
    , AppCore(std::move(companion), std::move(preferences))
{
    // A logout, a kill or Ctrl-C ends Tovarin as its close box does: the
    // companion window's close writes the settings and the tabs.
    QuitOnTerminationSignals();
}

App::~App()
{
    m_reopenServer.reset();
    // The windows' widgets need the application object: they go first.
    Window3::DestroyInstance();
    Window1::DestroyInstance();
}

void App::Event_Open()
{
    // Serve the re-open event. When another Tovarin serves it already, this
    // start is a re-open of that one: hand it over and quit before anything
    // (the hand-off folder above all) is touched.
    m_reopenServer = NewTovarinServer(*this);
    const ReopenServing serving = ServeReopenEvent(*m_reopenServer);
    switch (serving.kind) {
    case ReopenServing::Second:
        m_handedOver = true;
        (void)SendReopenEvent();
        Quit(0);
        return;
    case ReopenServing::Refused:
        // Not knowing whether another Tovarin runs, this start must not take
        // the hand-off folder from under it.
        std::fprintf(stderr, "Tovarin cannot start: %s\n", serving.message.c_str());
        Quit(1);
        return;
    case ReopenServing::First:
    case ReopenServing::Unserved:
        // Without the socket this start runs all the same, without the
        // re-open event.
        break;
    }
    m_started = true;
    AppCore::Event_Open();
}

void App::Event_Close()
{
    if (m_started)
        AppCore::Event_Close();
}

bool App::Event_UnhandledException(const rt::RuntimeException& error)
{
    return AppCore::Event_UnhandledException(error);
}

std::unique_ptr<rt::AppleEventServer> NewTovarinServer(AppCore& core)
{
    auto server = std::make_unique<rt::AppleEventServer>(
        REOPEN_SIGNATURE, [&core](const rt::AppleEvent& event) -> std::optional<rt::AppleEventReply> {
            const bool handled = core.Event_HandleAppleEvent(event, event.EventClass(), event.EventID());
            return rt::AppleEventReply::Value(rt::AppleEventDescriptor::Boolean(handled));
        });
    server->SetMaxRequestBytes(REQUEST_BYTES_LIMIT);
    return server;
}

bool SendReopenEvent(int timeoutSeconds)
{
    rt::AppleEvent event = rt::NewAppleEvent("aevt", "rapp", REOPEN_SIGNATURE);
    event.SetTimeout(timeoutSeconds);
    return event.Send();
}

ReopenServing ServeReopenEvent(rt::AppleEventServer& server)
{
    const rt::Result<void> listening = server.Listen();
    if (listening)
        return {ReopenServing::First, {}};
    switch (listening.error().code) {
    case EADDRINUSE:
        return {ReopenServing::Second, listening.error().message};
    case EEXIST:
        return {ReopenServing::Refused, listening.error().message + ". Remove it and start Tovarin again."};
    default:
        return {ReopenServing::Unserved, listening.error().message};
    }
}

int rt_Main(int& argc, char** argv)
{
    finder::RegisterTovarinScripts();
    shared::ProgramStart program;
    program.initFileTypes = FileTypes1::rt_InitFileTypes;
    program.newApp = [](int& count, char** values) -> std::unique_ptr<rt::Application> {
        return std::make_unique<App>(count, values, std::make_unique<Window1Companion>(),
                                     std::make_unique<Window3Link>());
    };
    // The pictures stay loaded until the loop has ended, then go in catalogue order.
    program.afterLoop = [] { pictures::ReleasePictures(); };
    return shared::rt_Main(argc, argv, program);
}

} // namespace tovarin
