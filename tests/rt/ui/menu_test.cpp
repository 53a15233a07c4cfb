/*
 * Drives contextual menus through a harness that clicks at a window point. The control under the
 * point is asked first to build the menu. If it answers true, its menu is shown and its action
 * takes the choice. If it answers false, building passes through any enclosing container to the
 * window, and each receiver gets the point in its own coordinates. A chosen item still reaches a
 * declining control's action before the window's. The ContextualMenu control's popup and MenuItem
 * lookup by position and name are covered too.
 */
#include <gtest/gtest.h>

#include "rt/core/exceptions.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/menu.h"
#include "uitest.h"

namespace {

using Log = std::vector<std::string>;

// Reduces shown entries to their paths, where a submenu item is written as its parent's text, a
// slash and its own text, so nesting can be compared as plain strings.
std::vector<std::string> paths(const std::vector<rt::testing::MenuEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.path);
    return out;
}

// A window whose own contextual menu has two entries, with a canvas at
// (10, 10, 50, 50) inside a container at (100, 10, 80, 80) that holds a
// canvas of its own at (10, 10, 40, 40).
class ContextualMenus : public ::testing::Test {
protected:
    // Its menu is a checked entry, a separator built from the "-" text and a last entry, and both
    // handlers answer false; each call is logged with the point it was given.
    struct MenuWindow : rt::Window {
        bool Event_ConstructContextualMenu(rt::MenuItem& base, int x, int y) override
        {
            log->push_back("window construct " + std::to_string(x) + "," + std::to_string(y));
            base.Append("ターゲットウインドウを固定").SetChecked(true);
            base.Append("-");
            base.Append("環境設定");
            return false;
        }
        bool Event_ContextualMenuAction(rt::MenuItem& item) override
        {
            log->push_back("window action " + item.Text());
            return false;
        }
        // Points at the fixture's log, which the fixture sets before opening because both handlers
        // write through it.
        Log* log = nullptr;
    };

    // Members are built in declaration order, so the controls are already added and the harness
    // attached when this body sets their bounds and opens the window.
    ContextualMenus()
    {
        window.log = &log;
        window.SetWidth(200);
        window.SetHeight(200);
        canvas.SetBounds(10, 10, 50, 50);
        box.SetBounds(100, 10, 80, 80);
        inner.SetBounds(10, 10, 40, 40);
        window.Open();
    }

    Log log;
    MenuWindow window;
    rt::Canvas& canvas = window.AddControl<rt::Canvas>("Canvas3", 0);
    rt::ContainerControl& box = window.AddControl<rt::ContainerControl>("myContainerControl1");
    rt::Canvas& inner = box.AddControl<rt::Canvas>("Canvas1");
    rt::testing::WindowHarness harness{window};
};

TEST_F(ContextualMenus, AControlThatAnswersTrueShowsItsOwnMenuAndTakesTheChoice)
{
    canvas.ConstructContextualMenu = [&](rt::MenuItem& base, int x, int y) {
        log.push_back("canvas construct " + std::to_string(x) + "," + std::to_string(y));
        base.Append("パスをコピー").Append("Unixタイプ");
        return true;
    };
    canvas.ContextualMenuAction = [&](rt::MenuItem& item) {
        log.push_back("canvas action " + item.Text());
        return true;
    };
    // The third argument is the path of the item to pick; the canvas at (10, 10) hears the point
    // (20, 30) as (10, 20), and the window's handlers never run.
    const auto shown = harness.contextMenu(20, 30, "パスをコピー/Unixタイプ");
    EXPECT_EQ(paths(shown), (std::vector<std::string>{"パスをコピー", "パスをコピー/Unixタイプ"}));
    EXPECT_EQ(log, (Log{"canvas construct 10,20", "canvas action Unixタイプ"}));
}

TEST_F(ContextualMenus, AControlThatAnswersFalsePassesToTheWindow)
{
    canvas.ConstructContextualMenu = [&](rt::MenuItem&, int, int) { return false; };
    canvas.ContextualMenuAction = [&](rt::MenuItem&) {
        log.push_back("canvas action");
        return false;
    };
    // Though the canvas declined to build, its action is still tried with the choice before the
    // window's, and the window builds the menu with the point in window coordinates.
    const auto shown = harness.contextMenu(20, 30, "環境設定");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].checked);
    EXPECT_TRUE(shown[1].separator);
    EXPECT_EQ(log, (Log{"window construct 20,30", "canvas action", "window action 環境設定"}));
}

TEST_F(ContextualMenus, TheChainGoesThroughTheContainer)
{
    box.ConstructContextualMenu = [&](rt::MenuItem&, int x, int y) {
        log.push_back("box construct " + std::to_string(x) + "," + std::to_string(y));
        return false;
    };
    // The point (115, 25) falls in the box at (100, 10), which hears it as (15, 15); the window,
    // last in the chain, gets it unchanged.
    harness.contextMenu(115, 25);
    EXPECT_EQ(log, (Log{"box construct 15,15", "window construct 115,25"}));
}

// A window that adds no entries shows no menu at all, not an empty one.
TEST_F(ContextualMenus, NoEntriesNoMenu)
{
    struct Quiet : rt::Window {
    } quiet;
    quiet.Open();
    rt::testing::WindowHarness other(quiet);
    EXPECT_TRUE(other.contextMenu(5, 5).empty());
    EXPECT_EQ(other.menusShown(), 0);
}

TEST_F(ContextualMenus, AContextualMenuControlPopsUpAndReportsTheChosenText)
{
    auto& menu = window.AddControl<rt::ContextualMenu>("ContextualMenu1");
    for (const char* row : {"マークのないタブを削除", "すべてのタブを削除", "-", "ソート"})
        menu.AddRow(row);
    std::string chosen;
    menu.Action = [&](const std::string& item) { chosen = item; };
    // The row is chosen before Popup, and by the time Popup returns the Action has run with that
    // row's text; the "-" row becomes a separator and the control itself never shows in the
    // window.
    harness.chooseInNextMenu("すべてのタブを削除");
    menu.Popup();
    EXPECT_EQ(chosen, "すべてのタブを削除");
    EXPECT_TRUE(harness.lastMenu()[2].separator);
    EXPECT_FALSE(harness.onScreen(menu));
}

TEST(MenuItem, ItemsAreFoundByPositionAndName)
{
    rt::MenuBar bar;
    // Append takes ownership of the new item and returns a reference to it; Child finds a
    // grandchild of the bar by name, while Item(1) throws because the bar holds a single item.
    rt::MenuItem& file = bar.Append(std::make_unique<rt::MenuItem>("ファイル", "FileMenu"));
    rt::MenuItem& quit = file.Append(std::make_unique<rt::QuitMenuItem>("終了", "FileQuit"));
    quit.SetKeyboardShortcut("Cmd+Q");
    EXPECT_EQ(&bar.Item(0).Item(0), &quit);
    EXPECT_EQ(bar.Child("FileQuit"), &quit);
    EXPECT_EQ(quit.Parent(), &file);
    EXPECT_THROW(bar.Item(1), rt::OutOfBoundsException);
    EXPECT_TRUE(rt::MenuItem("-").IsSeparator());
}

} // namespace
