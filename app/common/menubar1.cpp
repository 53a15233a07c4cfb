/*
 * Builds the application's menu bar: the constructor appends a File menu holding a quit item, then
 * an Edit menu of editing entries. The local helper makes every Edit entry and the File title. One
 * instance is made on the first accessor call and kept for the run.
 */
#include "app/common/menubar1.h"

#include <memory>
#include <string>

namespace shared {

namespace {

// Takes the item's name before its title, the reverse of the constructor's order, and turns
// auto-enable on.
std::unique_ptr<rt::MenuItem> entry(std::string name, std::string text, std::string shortcut = {})
{
    auto item = std::make_unique<rt::MenuItem>(std::move(text), std::move(name));
    item->SetKeyboardShortcut(std::move(shortcut));
    item->SetAutoEnable(true);
    return item;
}

} // namespace

MenuBar1::MenuBar1()
{
    Untitled0();
    Untitled1();
}

void MenuBar1::Untitled0()
{
    rt::MenuItem& menu = Append(entry("FileMenu", "ファイル"));
    // A QuitMenuItem, so it is set up here rather than through entry.
    auto quit = std::make_unique<rt::QuitMenuItem>("終了", "FileQuit");
    quit->SetKeyboardShortcut("Cmd+Q");
    quit->SetAutoEnable(true);
    menu.Append(std::move(quit));
}

void MenuBar1::Untitled1()
{
    rt::MenuItem& menu = Append(entry("EditMenu", "編集"));
    menu.Append(entry("EditUndo", "取り消し", "Cmd+Z"));
    menu.Append(entry("UntitledMenu1", "-"));
    menu.Append(entry("EditCut", "カット", "Cmd+X"));
    menu.Append(entry("EditCopy", "コピー", "Cmd+C"));
    menu.Append(entry("EditPaste", "ペースト", "Cmd+V"));
    menu.Append(entry("EditClear", "削除"));
    menu.Append(entry("UntitledMenu0", "-"));
    menu.Append(entry("EditSelectAll", "すべてを選択", "Cmd+A"));
}

MenuBar1& MenuBar1Instance()
{
    // A function-local static: made once, on the first call, and the same object is returned
    // afterwards.
    static MenuBar1 menuBar;
    return menuBar;
}

} // namespace shared
