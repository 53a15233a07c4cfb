#pragma once

// MenuBar1: the menu bar both programs build, a File menu with Quit and an
// Edit menu with the standard editing commands, all with Japanese titles.
// One instance exists, made on the first call of MenuBar1Instance and kept
// for the run; start-up makes it the application's menu bar. No handlers of
// the programs' own are added: Quit is the framework's quit item, the
// editing commands the framework's standard behaviour.

#include "rt/ui/menu.h"

namespace shared {

class MenuBar1 final : public rt::MenuBar {
public:
    // Calls Untitled0, then Untitled1.
    MenuBar1();

    // Builds the File menu "FileMenu" with the quit item "FileQuit".
    void Untitled0();
    // Builds the Edit menu "EditMenu" with its entries in order.
    void Untitled1();
};

// The framework's global accessor `MenuBar1`: the one menu bar.
MenuBar1& MenuBar1Instance();

} // namespace shared
