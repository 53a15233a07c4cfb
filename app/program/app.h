#pragma once

// Tovarin's App (namespace tovarin), its application object: the runtime's
// Application joined with tovarin::AppCore (app/core/appcore.h), whose events
// it raises; TovarinHelper's are helper/app.h and helper/appcore.h. One
// exists while the program runs; the start-up sequence makes it
// (app/program/main.cpp).
//
// On this platform the re-open event is a second start of Tovarin while one
// runs: the running one serves REOPEN_SIGNATURE on a per-user socket (the
// peer's user checked), and a second one, finding it served, sends it the
// re-open event and quits without touching anything (docs/app.md). When
// something else holds the socket's path, the start ends with a message.

#include <cstddef>
#include <memory>
#include <string>

#include "app/core/appcore.h"
#include "rt/core/application.h"

namespace rt {
class AppleEventServer;
}

namespace tovarin {

// The signature the running Tovarin serves, for the re-open event and the
// file manager's change notices (rt/ae/changenotice.h).
inline constexpr const char* REOPEN_SIGNATURE = "Tvrn";
// The longest request Tovarin's socket takes: its events carry no more than
// a few words, and a peer may not have it hold more (docs/app.md).
inline constexpr std::size_t REQUEST_BYTES_LIMIT = 4096;
// Seconds a second start waits for the running one to take the event.
inline constexpr int REOPEN_TIMEOUT = 10;

class App final : public rt::Application, public AppCore {
public:
    App(int& argc, char** argv, std::unique_ptr<CompanionWindow> companion,
        std::unique_ptr<PreferencesWindow> preferences);
    ~App() override;

    void Event_Open() override;
    void Event_Close() override;
    bool Event_UnhandledException(const rt::RuntimeException& error) override;

    // True when this start found Tovarin running and handed it the re-open
    // event; it then quits without its own start-up or clean-up.
    bool HandedOver() const { return m_handedOver; }

private:
    std::unique_ptr<rt::AppleEventServer> m_reopenServer;
    bool m_handedOver = false;
    bool m_started = false; // AppCore's start ran, so its close saves
};

// How a start goes on once it has tried to serve the re-open event.
struct ReopenServing {
    enum Kind {
        First,    // it serves the event (a stale socket of ours was replaced): a full start
        Second,   // another Tovarin serves it: hand the event over and quit
        Refused,  // something that is not our socket holds the path: end with `message`
        Unserved, // the socket could not be made for another reason: a full start without it
    };
    Kind kind = First;
    std::string message;
};

// The server of REOPEN_SIGNATURE, not listening yet: every event goes to
// `core`'s Event_HandleAppleEvent and is answered with its Boolean; requests
// above REQUEST_BYTES_LIMIT are closed unread.
std::unique_ptr<rt::AppleEventServer> NewTovarinServer(AppCore& core);

// Starts `server` listening and tells what the start does next.
ReopenServing ServeReopenEvent(rt::AppleEventServer& server);

// Sends the re-open event to the running Tovarin; true when it was taken.
bool SendReopenEvent(int timeoutSeconds = REOPEN_TIMEOUT);

// The program's start: the shared start-up sequence with the file type
// FileTypes1 and this application object. Answers the exit code.
int rt_Main(int& argc, char** argv);

} // namespace tovarin
