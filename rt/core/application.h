#pragma once

#include <functional>
#include <memory>
#include <string>

#include "rt/core/exceptions.h"

namespace rt {

// The application object. It owns the Qt application and its event loop.
// A program derives its `App` from it and overrides the events. Run() raises
// Event_Open from inside the running loop, so a Quit there ends the loop.
// Exactly one exists at a time; Application::Instance() reaches it.
class Application {
public:
    Application(int& argc, char** argv);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Instance();

    // The framework's version text ("1.2.3" style), shown by the programs.
    const std::string& LongVersion() const { return m_longVersion; }
    void SetLongVersion(std::string text) { m_longVersion = std::move(text); }

    // Runs the event loop until Quit; raises Event_Open once from inside it.
    // Returns the exit code given to Quit.
    int Run();

    // Handles the pending events once and returns (any argument: -1 is the
    // framework's "once"). Inside a cooperative thread it yields instead, so
    // no Qt event loop ever runs on a thread's stack. A timer is never
    // re-entered from inside its own action.
    void DoEvents(int milliseconds = -1);

    // Kills every thread, closes the open windows (raising their Close
    // events), then ends the event loop. Safe from inside a Close event and
    // before the loop runs (the loop then ends as soon as it starts).
    void Quit(int exitCode = 0);
    bool IsQuitting() const { return m_quitting; }
    // From now on SIGTERM, SIGHUP and SIGINT end the program as its Quit(0)
    // does (windows closed with their Close events, so state is saved and
    // sockets removed): the signal is written to a pipe that the event loop
    // reads. A program that must stop otherwise does not call it.
    void QuitOnTerminationSignals();

    // Whether the connection to the display (the X server) has broken: the
    // session ended, or a virtual display was closed under the program.
    bool DisplayLost() const;

    // Events. Event_UnhandledException answers true when the program goes on.
    virtual void Event_Open() {}
    virtual void Event_Close() {}
    virtual bool Event_UnhandledException(const RuntimeException&) { return false; }
    // Raised once when the display's connection has broken, on the event
    // loop's stack (from the loop's next pass, from DoEvents, or from inside
    // the window system's own handling, which cannot go on). When it returns,
    // rt ends the process at once with the exit code of the Quit made (it
    // quits as Quit(0) does first when none was made): no further event, no
    // return to the loop or to the code below it, no static destructors.
    // Whatever must be left right has to be done here. The default quits as
    // Quit(0) does, so the windows' Close events save the program's state.
    virtual void Event_DisplayLost() { Quit(0); }

    // The window layer installs the step that closes every open window.
    void SetWindowCloser(std::function<void()> closer) { m_windowCloser = std::move(closer); }

private:
    friend struct DisplayWatch;
    // Runs Event_DisplayLost (once) and ends the process; never returns.
    [[noreturn]] void endForLostDisplay();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_longVersion = "1.0.0";
    std::function<void()> m_windowCloser;
    bool m_quitting = false;
};

} // namespace rt
