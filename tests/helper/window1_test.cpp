// TovarinHelper's progress window and the menu bar both programs share.
#include "app/common/menubar1.h"
#include "helper/window1.h"
#include "helperfixture.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/picture.h"

namespace helpertest {
namespace {

// Members are built in declaration order, so the resources and the 1024 by 768 screen exist before
// the app, and m_host is declared ahead of m_app because the app is built from it.
class Window1Test : public testing::Test {
protected:
    ScopedHelperResources m_resources;
    rt::testing::ScopedScreen m_screen{1024, 768};
    TestHost m_host;
    helper::AppCore m_app{m_host};
};

TEST_F(Window1Test, OpensCentredAQuarterDownWithItsControls)
{
    helper::Window1& window = m_app.ProgressWindow();

    EXPECT_TRUE(window.Visible());
    // The window is centred across and a quarter down the screen: (1024 - 398) / 2 = 313 and 768 /
    // 4 = 192.
    EXPECT_EQ(window.Left(), 313);
    EXPECT_EQ(window.Top(), 192);
    EXPECT_EQ(window.Width(), 398);
    EXPECT_EQ(window.Height(), 68);
    EXPECT_EQ(window.Title(), "");
    EXPECT_FALSE(window.CloseButton());
    EXPECT_FALSE(window.Resizeable());
    EXPECT_EQ(window.MenuBar(), &shared::MenuBar1Instance());
    struct Row {
        const char* name;
        int left, top, width, height;
    };
    const Row rows[] = {
        {"ProgressBar1", 62, 27, 298, 16},
        {"Canvas1", 14, 18, 32, 32},
        {"Canvas2", 370, 26, 14, 14},
        {"StaticText1", 62, 9, 295, 16},
    };
    // Controls are checked by index, so the order of rows must match the order ControlAt gives
    // them.
    for (int i = 0; i < 4; ++i) {
        const rt::Control& control = window.ControlAt(i);
        EXPECT_EQ(control.Name(), rows[i].name);
        EXPECT_EQ((std::vector<int>{control.Left(), control.Top(), control.Width(), control.Height()}),
                  (std::vector<int>{rows[i].left, rows[i].top, rows[i].width, rows[i].height}));
    }
    EXPECT_EQ(window.ProgressBar1().Maximum(), 0);
    EXPECT_EQ(window.StaticText1().Text(), "");
    ASSERT_NE(window.Canvas1().Backdrop(), nullptr);
    ASSERT_NE(window.Canvas2().Backdrop(), nullptr);
    EXPECT_EQ(window.Canvas1().Backdrop()->Width(), 32);
    EXPECT_EQ(window.Canvas2().Backdrop()->Width(), 14);
    // A second call returns the same window object, not a new one.
    EXPECT_EQ(&m_app.ProgressWindow(), &window);
}

TEST_F(Window1Test, ReportsOfAYesOrderSetTheBarAndTheName)
{
    // Reports go to the helper's own window only after this is switched on.
    m_app.SetReportsInOwnWindow(true);

    // Arguments are total, done and the item's name; each report also gives the host one doEvents
    // call.
    m_app.ProcessProgress(3, 1, "first.txt");

    helper::Window1& window = m_app.ProgressWindow();
    EXPECT_EQ(window.ProgressBar1().Maximum(), 3);
    EXPECT_EQ(window.ProgressBar1().Value(), 1);
    EXPECT_EQ(window.StaticText1().Text(), "first.txt");
    EXPECT_EQ(m_host.doEvents, 1);

    // A report with a total of 0 sets the bar's maximum back to 0.
    m_app.ProcessProgress(0, 0, "");

    EXPECT_EQ(window.ProgressBar1().Maximum(), 0);
}

TEST_F(Window1Test, APressOnTheCancelIconReleasedAnywhereQuitsWithZero)
{
    helper::Window1& window = m_app.ProgressWindow();
    rt::testing::WindowHarness harness(window);

    // The point (377, 33) lies inside Canvas2, which spans 370 to 384 across and 26 to 40 down; a
    // press alone quits nothing.
    harness.press(377, 33);
    EXPECT_TRUE(m_host.quits.empty());
    harness.drag(-500, 900);
    // The quit comes on release, even far outside the window.
    harness.release(-500, 900);

    EXPECT_EQ(m_host.quits, std::vector<int>{0});
    // The cancel is seen through StopRequested, while cancelFlg stays false.
    EXPECT_FALSE(m_app.cancelFlg);
    EXPECT_TRUE(m_app.StopRequested());
}

TEST(MenuBar1Test, HoldsTheFileAndEditMenusOfBothPrograms)
{
    const shared::MenuBar1& bar = shared::MenuBar1Instance();
    struct Row {
        const char* name;
        const char* text;
        const char* shortcut;
    };
    // Each table lists a menu's items in order; check compares name, text, shortcut and AutoEnable
    // for every one.
    const Row file[] = {{"FileQuit", "終了", "Cmd+Q"}};
    const Row edit[] = {
        {"EditUndo", "取り消し", "Cmd+Z"},  {"UntitledMenu1", "-", ""},
        {"EditCut", "カット", "Cmd+X"},     {"EditCopy", "コピー", "Cmd+C"},
        {"EditPaste", "ペースト", "Cmd+V"}, {"EditClear", "削除", ""},
        {"UntitledMenu0", "-", ""},         {"EditSelectAll", "すべてを選択", "Cmd+A"},
    };
    ASSERT_EQ(bar.Count(), 2);
    EXPECT_EQ(bar.Item(0).Name(), "FileMenu");
    EXPECT_EQ(bar.Item(0).Text(), "ファイル");
    EXPECT_EQ(bar.Item(1).Name(), "EditMenu");
    EXPECT_EQ(bar.Item(1).Text(), "編集");
    const auto check = [](const rt::MenuItem& menu, const Row* rows, int count) {
        ASSERT_EQ(menu.Count(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(menu.Item(i).Name(), rows[i].name);
            EXPECT_EQ(menu.Item(i).Text(), rows[i].text);
            EXPECT_EQ(menu.Item(i).KeyboardShortcut(), rows[i].shortcut);
            EXPECT_TRUE(menu.Item(i).AutoEnable());
        }
    };
    check(bar.Item(0), file, 1);
    check(bar.Item(1), edit, 8);
    // The single File item must be a QuitMenuItem.
    EXPECT_NE(dynamic_cast<const rt::QuitMenuItem*>(&bar.Item(0).Item(0)), nullptr);
    EXPECT_EQ(&shared::MenuBar1Instance(), &bar);
}

} // namespace
} // namespace helpertest
