#pragma once

// The start-up sequence that both programs run from their main (`_Main`):
// the runtime's own start, the program's file types, its application object
// with the menu bar MenuBar1, the application's menu handlers (none), and
// the event loop, which raises the application's Open event first. Names
// that C++ reserves take the prefix rt_ (docs/architecture.md).

#include <functional>
#include <memory>

#include "rt/core/application.h"

namespace shared {

// What differs between the programs.
struct ProgramStart {
    // `_InitFileTypes`: registers the program's file types; empty registers none.
    std::function<void()> initFileTypes;
    // Makes the program's application object (`App`).
    std::function<std::unique_ptr<rt::Application>(int& argc, char** argv)> newApp;
    // Runs after the event loop has ended, while the application object
    // still exists (the programs release their pictures there); may be empty.
    std::function<void()> afterLoop;
};

// `_NewAppInstance`: makes the application object and gives it MenuBar1 as
// its menu bar.
std::unique_ptr<rt::Application> rt_NewAppInstance(int& argc, char** argv, const ProgramStart& program);

// `_ApplicationAddMenuHandlers`: the application object has no menu
// handlers of its own, so it does nothing.
void rt_ApplicationAddMenuHandlers(rt::Application& app);

// `_Main`: runs the sequence and answers the exit code given to Quit.
int rt_Main(int& argc, char** argv, const ProgramStart& program);

} // namespace shared
