// The stand-in program's windows on the offscreen platform: their geometry,
// and what the user's actions do to the model and the model's changes to them.

#include "standin/standinwindow.h"

#include <filesystem>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include "rt/files/volumes.h"
#include "rt/testing/testing.h"
#include "standin/standinprogram.h"

namespace {

namespace fs = std::filesystem;
using standin::Bounds;
using standin::StandinWindow;

class StandinWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.mkdir("Users/me/Docs");
        root.mkdir("Users/me/Music");
        root.write("Users/me/a.txt", "12345");
        root.write("Users/me/.hidden", "");
        rt::SetVolumeTable({{"Disk", root.path().string()}});
    }
    void TearDown() override
    {
        program.reset();
        rt::testing::ProcessEvents(2);
        rt::ResetVolumeTable();
    }

    int open(const std::string& folder, Bounds bounds, int sidebar)
    {
        EXPECT_TRUE(program->OpenWindows({{folder, bounds, sidebar}}).ok());
        rt::testing::ProcessEvents(2);
        return program->model().FrontWindow()->id;
    }

    StandinWindow& window(int id)
    {
        StandinWindow* w = program->WindowFor(id);
        EXPECT_NE(w, nullptr);
        return *w;
    }

    rt::testing::TempDir root;
    std::unique_ptr<standin::StandinProgram> program = std::make_unique<standin::StandinProgram>();
};

TEST_F(StandinWindowTest, BoundsAreTheWindowItselfAndThePartsStackAsDocked)
{
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    StandinWindow& w = window(id);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.CurrentBounds(), (Bounds{100, 60, 900, 600}));
    // The window itself, its own 44-pixel strip included, is the bounds; a
    // frame (the offscreen platform draws a thin one) lies around them.
    EXPECT_EQ(w.geometry(), QRect(100, 60, 800, 540));
    EXPECT_EQ(w.ToolbarRect(), QRect(0, 0, 800, 44));
    EXPECT_EQ(w.SidebarRect(), QRect(0, 44, 160, 540 - 44 - 24));
    EXPECT_EQ(w.ItemsRect(), QRect(160, 44, 800 - 160, 540 - 44 - 24));
    EXPECT_EQ(w.BottomStripRect(), QRect(0, 540 - 24, 800, 24));
}

TEST_F(StandinWindowTest, DrawsItsOwnStripWithTheUpButtonAndNameRightOfTheSidebar)
{
    // No frame from a window manager: the window's strip is the title bar.
    // The close box and the menu take the strip's first 44 pixels; the up
    // button sits right of the sidebar (where a docked companion window
    // ends), and never on them.
    struct Row {
        const char* name;
        int sidebar;
        int upLeft;
    };
    for (const Row& r : {Row{"closed sidebar", 0, 44}, Row{"sidebar ending just before the corner", 38, 44},
                         Row{"sidebar ending at the corner", 39, 45}, Row{"docked sidebar", 170, 176}}) {
        SCOPED_TRACE(r.name);
        const int id = open("Disk:Users:me:", {100, 60, 900, 600}, r.sidebar);
        StandinWindow& w = window(id);
        EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(w.ToolbarRect(), QRect(0, 0, w.width(), 44));
        EXPECT_EQ(w.UpButtonRect(), QRect(r.upLeft, 8, 28, 28));
        EXPECT_EQ(w.FolderNameRect(), QRect(r.upLeft + 32, 0, w.width() - r.upLeft - 36, 44));
        // The widgets stand there: the up button is the strip's first button.
        EXPECT_EQ(w.findChild<QToolButton*>()->geometry(), w.UpButtonRect());
        program->model().CloseWindow(id);
        rt::testing::ProcessEvents(2);
    }
}

TEST_F(StandinWindowTest, ClosedSidebarLeavesTheItemsFlushLeft)
{
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 0);
    EXPECT_EQ(window(id).SidebarRect().width(), 0);
    EXPECT_EQ(window(id).ItemsRect().left(), 0);
}

TEST_F(StandinWindowTest, ListsTheFoldersVisibleItems)
{
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    EXPECT_EQ(window(id).ItemPaths(),
              (std::vector<std::string>{"Disk:Users:me:a.txt", "Disk:Users:me:Docs:", "Disk:Users:me:Music:"}));
    program->model().UpdateWindow(id, [](standin::Window& w) { w.view.arrangement = "size"; });
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(window(id).ItemPaths().front(), "Disk:Users:me:a.txt");
}

TEST_F(StandinWindowTest, ItemsThatComeOrGoShowWithTheSelectionKept)
{
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    window(id).SelectRows({0});
    root.write("Users/me/b.txt", "copied in");
    fs::remove(root.path() / "Users/me/Music");
    const std::vector<std::string> expected{"Disk:Users:me:a.txt", "Disk:Users:me:b.txt", "Disk:Users:me:Docs:"};
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return window(id).ItemPaths() == expected; }));
    EXPECT_EQ(window(id).ItemPaths(), expected);
    EXPECT_EQ(window(id).StatusText().toStdString(), "3 項目");
    ASSERT_NE(window(id).ItemList().item(0), nullptr);
    EXPECT_TRUE(window(id).ItemList().item(0)->isSelected());
    EXPECT_EQ(program->model().Selection(), std::vector<std::string>{"Disk:Users:me:a.txt"});

    // Another folder shown is watched in its place.
    window(id).OpenItem(2); // Docs
    rt::testing::ProcessEvents(2);
    root.write("Users/me/Docs/d.txt", "");
    EXPECT_TRUE(rt::testing::RunEventsUntil(
        [&] { return window(id).ItemPaths() == std::vector<std::string>{"Disk:Users:me:Docs:d.txt"}; }));
}

TEST_F(StandinWindowTest, ComputerWindowListsTheVolumes)
{
    const int id = open("", {100, 60, 900, 600}, 160);
    EXPECT_EQ(window(id).ItemPaths(), std::vector<std::string>{"Disk:"});
    EXPECT_EQ(program->model().FrontWindow()->classCode, "ccmp");
}

TEST_F(StandinWindowTest, DoubleClickingAFolderShowsIt)
{
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    window(id).OpenItem(1); // Docs
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(program->model().FindWindow(id)->target, "Disk:Users:me:Docs:");
    EXPECT_EQ(program->model().FindWindow(id)->name, "Docs");
    EXPECT_TRUE(window(id).ItemPaths().empty());

    window(id).OpenItem(0); // nothing there: nothing happens
    EXPECT_EQ(program->model().FindWindow(id)->target, "Disk:Users:me:Docs:");
}

TEST_F(StandinWindowTest, DoubleClickingAFileChangesNothing)
{
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    window(id).OpenItem(0); // a.txt
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(program->model().FindWindow(id)->target, "Disk:Users:me:");
}

TEST_F(StandinWindowTest, SelectingItemsSetsTheSelection)
{
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    window(id).SelectRows({0, 2});
    EXPECT_EQ(program->model().Selection(),
              (std::vector<std::string>{"Disk:Users:me:a.txt", "Disk:Users:me:Music:"}));
}

TEST_F(StandinWindowTest, NamesThatAreNotUtf8AreListedAndSelectedByteForByte)
{
    // "caf\xE9" is no UTF-8; beside each such item lies one bearing its
    // U+FFFD form. Each row names its own item; only the drawn name shows
    // U+FFFD.
    root.write("Users/me/caf\xE9/caf\xE9.txt", "picked");
    root.write("Users/me/caf\xE9/caf\uFFFD.txt", "mangled");
    root.mkdir("Users/me/caf\xE9/sub\xFF");
    const int id = open("Disk:Users:me:caf\xE9:", {100, 60, 900, 600}, 160);
    const std::vector<std::string> paths{"Disk:Users:me:caf\xE9:caf\xE9.txt", "Disk:Users:me:caf\xE9:caf\uFFFD.txt",
                                         "Disk:Users:me:caf\xE9:sub\xFF:"};
    ASSERT_EQ(window(id).ItemPaths(), paths);
    EXPECT_EQ(window(id).ItemList().item(0)->text(), QString::fromUtf8("caf\uFFFD.txt"));

    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        window(id).SelectRows({row});
        EXPECT_EQ(program->model().Selection(), std::vector<std::string>{paths[static_cast<std::size_t>(row)]});
    }
    program->model().SetSelection({});
    program->model().Reveal(paths[0]);
    rt::testing::ProcessEvents(2);
    EXPECT_TRUE(window(id).ItemList().item(0)->isSelected());
    EXPECT_FALSE(window(id).ItemList().item(1)->isSelected());

    window(id).OpenItem(2);
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(program->model().FindWindow(id)->target, paths[2]);
}

TEST_F(StandinWindowTest, RevealedItemShowsSelected)
{
    const int id = open("Disk:", {100, 60, 900, 600}, 160);
    program->model().Reveal("Disk:Users:me:a.txt");
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(program->model().FindWindow(id)->target, "Disk:Users:me:");
    EXPECT_EQ(program->model().Selection(), std::vector<std::string>{"Disk:Users:me:a.txt"});
}

TEST_F(StandinWindowTest, MovingOrResizingTheWindowChangesItsBounds)
{
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    StandinWindow& w = window(id);
    w.setGeometry(150, 80, 700, 500); // as the user's drag ends
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(program->model().FindWindow(id)->bounds, (Bounds{150, 80, 850, 580}));
    EXPECT_EQ(w.geometry(), QRect(150, 80, 700, 500));
}

// A click on the strip, or a press that moves less than the drag distance,
// moves nothing; past it, the window follows the pointer from the press on.
// (A window manager asked to move the window at a quick click's press went
// on carrying it with the pointer after the release.)
TEST_F(StandinWindowTest, OnlyADragPastTheDragDistanceMovesTheWindow)
{
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    StandinWindow& w = window(id);
    const QPoint local(w.width() - 60, 20); // on the folder's name, in the strip
    QWidget* part = w.childAt(local);
    ASSERT_NE(part, nullptr);
    const QRect before = w.geometry();
    auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButtons buttons) {
        const QPoint at = local + offset;
        QMouseEvent event(type, QPointF(part->mapFrom(&w, at)), QPointF(w.mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(part, &event);
        rt::testing::ProcessEvents(2);
    };
    const int distance = QApplication::startDragDistance();
    ASSERT_GT(distance, 1);

    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {}, Qt::NoButton);
    EXPECT_EQ(w.geometry(), before) << "a click";

    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    send(QEvent::MouseMove, {1, 0}, Qt::LeftButton);
    EXPECT_EQ(w.geometry(), before) << "a press that moved a pixel";
    send(QEvent::MouseMove, {distance + 30, 12}, Qt::LeftButton);
    EXPECT_EQ(w.geometry(), before.translated(distance + 30, 12)) << "a drag";
    send(QEvent::MouseButtonRelease, {distance + 30, 12}, Qt::NoButton);
    send(QEvent::MouseMove, {distance + 80, 40}, Qt::NoButton);
    EXPECT_EQ(w.geometry(), before.translated(distance + 30, 12)) << "after the release";
}

TEST_F(StandinWindowTest, ModelBoundsAndSidebarMoveTheWindow)
{
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    program->model().SetWindowBounds(id, {10, 22, 810, 622});
    program->model().SetSidebarWidth(id, 200);
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(window(id).CurrentBounds(), (Bounds{10, 22, 810, 622}));
    EXPECT_EQ(window(id).SidebarRect().width(), 200);
    EXPECT_EQ(program->model().FindWindow(id)->bounds, (Bounds{10, 22, 810, 622}));
}

TEST_F(StandinWindowTest, MostRecentlyActivatedWindowIsWindowOne)
{
    const int first = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    const int second = open("Disk:", {200, 60, 1000, 600}, 160);
    ASSERT_EQ(program->model().FrontWindow()->id, second);
    window(first).activateWindow();
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return program->model().FrontWindow()->id == first; }, 2000));
    EXPECT_EQ(program->model().Windows()[1].id, second);
}

TEST_F(StandinWindowTest, ClosingGoesBothWays)
{
    const int first = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    const int second = open("Disk:", {200, 60, 1000, 600}, 160);
    window(second).close();
    rt::testing::ProcessEvents(2);
    EXPECT_FALSE(program->model().WindowExists(second));
    EXPECT_EQ(program->WindowFor(second), nullptr);

    program->model().CloseWindow(first);
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(program->WindowFor(first), nullptr);
}

// Aliases that lead nowhere are ordinary in a home folder: they are listed as
// items (not folders), can be selected, and a double click on one changes
// nothing; an alias to a folder still opens the folder.
TEST_F(StandinWindowTest, AliasesToNothingAreListedAsItems)
{
    const fs::path me = root.path() / "Users/me";
    fs::create_symlink(me / "Missing", me / "gone");            // its folder is there
    fs::create_symlink(me / "Missing/deeper", me / "gone far"); // its folder is not
    fs::create_symlink("loop", me / "loop");
    fs::create_symlink(me / "Docs", me / "to Docs");
    fs::create_directory(me / "Later");
    fs::create_symlink(me / "Later", me / "to Later");

    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    StandinWindow& w = window(id);
    const std::vector<std::string> listed{
        "Disk:Users:me:a.txt",    "Disk:Users:me:Docs:",   "Disk:Users:me:gone",
        "Disk:Users:me:gone far", "Disk:Users:me:Later:",  "Disk:Users:me:loop",
        "Disk:Users:me:Music:",   "Disk:Users:me:to Docs", "Disk:Users:me:to Later"};
    ASSERT_EQ(w.ItemPaths(), listed);
    EXPECT_EQ(w.StatusText().toStdString(), "9 項目");

    w.SelectRows({2, 3, 5});
    EXPECT_EQ(program->model().Selection(),
              (std::vector<std::string>{"Disk:Users:me:gone", "Disk:Users:me:gone far", "Disk:Users:me:loop"}));
    for (int row : {2, 3, 5}) {
        w.OpenItem(row);
        rt::testing::ProcessEvents(2);
        EXPECT_EQ(program->model().FindWindow(id)->target, "Disk:Users:me:") << listed[std::size_t(row)];
    }

    w.OpenItem(7); // to Docs
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(program->model().FindWindow(id)->target, "Disk:Users:me:Docs:");

    // The folder an alias leads to goes after the listing: the double click
    // shows the place it names, where nothing is listed.
    program->model().ShowFolder(id, "Disk:Users:me:", standin::VIEW_MODE_TAKE_OVER);
    rt::testing::ProcessEvents(2);
    ASSERT_EQ(w.ItemPaths(), listed);
    fs::remove(me / "Later");
    w.OpenItem(8); // to Later, listed as a folder still
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(program->model().FindWindow(id)->target, "Disk:Users:me:Later");
    EXPECT_TRUE(w.ItemPaths().empty());
}

// An alias draws as what it leads to with a badge at its icon's lower
// left corner (the part of the picture that differs); a folder or file that
// is no alias keeps its plain icon, whichever view size.
TEST_F(StandinWindowTest, AnAliasIsToldFromWhatItLeadsToByItsBadge)
{
    const fs::path me = root.path() / "Users/me";
    fs::create_symlink(me / "Docs", me / "to Docs");
    fs::create_symlink(me / "a.txt", me / "to a");
    const int id = open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    StandinWindow& w = window(id);
    ASSERT_EQ(w.ItemPaths(),
              (std::vector<std::string>{"Disk:Users:me:a.txt", "Disk:Users:me:Docs:", "Disk:Users:me:Music:",
                                        "Disk:Users:me:to a", "Disk:Users:me:to Docs"}));
    auto image = [&](int row, int size) {
        return w.ItemList().item(row)->icon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // Whether the lower left quarter differs, and the upper right one not.
    auto badged = [&](int aliasRow, int plainRow, int size) {
        const QImage alias = image(aliasRow, size);
        const QImage plain = image(plainRow, size);
        const int half = size / 2;
        return alias.copy(0, half, half, size - half) != plain.copy(0, half, half, size - half)
               && alias.copy(half + 2, 0, size - half - 2, half - 2)
                      == plain.copy(half + 2, 0, size - half - 2, half - 2);
    };
    for (const int size : {16, 32, 64}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(badged(4, 2, size)) << "the alias to a folder, against a folder";
        EXPECT_TRUE(badged(3, 0, size)) << "the alias to a file, against a file";
        EXPECT_TRUE(image(1, size) == image(2, size)) << "two folders, neither an alias";
    }
}

TEST_F(StandinWindowTest, FileManagerIsFrontmostOnTheOffscreenPlatform)
{
    open("Disk:Users:me:", {100, 60, 900, 600}, 160);
    EXPECT_TRUE(program->model().IsFrontmost());
}

} // namespace
