#pragma once

// TovarinHelper's App (namespace helper), its application object: the
// runtime's Application joined with the run of helper::AppCore
// (helper/appcore.h); Tovarin's are app/program/app.h and app/core/appcore.h.
// Its Open event is the whole program; it has no re-open, close or
// unhandled-exception handling of its own, so an error that escapes ends the
// program in the runtime's way (written to stderr, exit code 1). SIGTERM,
// SIGHUP and SIGINT count as a cancel from Tovarin (the run ends, temporaries
// removed, exit code 0); so does the loss of the display its progress window
// is on.

#include <memory>
#include <string>

#include "helper/appcore.h"
#include "rt/core/application.h"

namespace helper {

class App final : public rt::Application, private Host {
public:
    App(int& argc, char** argv);
    ~App() override;

    void Event_Open() override;
    void Event_DisplayLost() override;

private:
    void DoEvents() override;
    void Quit(int exitCode) override;
    bool IsQuitting() const override;

    // Opens its journal as the run opens, so that it first cleans up after
    // killed runs.
    AppCore m_core{*this};
};

// The program's start: the shared start-up sequence with no file types and
// this application object; answers the exit code.
int rt_Main(int& argc, char** argv);

} // namespace helper
