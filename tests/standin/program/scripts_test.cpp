// The scripts' requests as the stand-in program answers them, on the
// offscreen platform: each event goes through the program's service, and the
// test looks at the real windows the program shows afterwards.

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "rt/ae/appleevent.h"
#include "rt/files/volumes.h"
#include "rt/testing/testing.h"
#include "standin/infowindow.h"
#include "standin/standinprogram.h"
#include "standin/standinwindow.h"

namespace {

using standin::StandinWindow;

// Two volumes: "Disk" holds Users/me with the folder Docs and files of 1, 5000 and 300 bytes, so
// ordering by size differs from ordering by name, and "Stick" holds Photos. Users/me thus lists
// four items.
class StandinScriptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        disk.mkdir("Users/me/Docs");
        disk.write("Users/me/small.txt", "1");
        disk.write("Users/me/large.txt", std::string(5000, 'x'));
        disk.write("Users/me/middle.txt", std::string(300, 'x'));
        stick.mkdir("Photos");
        rt::SetVolumeTable({{"Disk", disk.path().string()}, {"Stick", stick.path().string()}});
        program = std::make_unique<standin::StandinProgram>();
    }
    void TearDown() override
    {
        // The program and its windows go first, and pending events run, before the volume table is
        // reset.
        program.reset();
        rt::testing::ProcessEvents(2);
        rt::ResetVolumeTable();
    }

    // Opens one window with a 160-pixel sidebar, by default 800 by 540 at 100,60. It answers the
    // front window's id, taking the window just opened to be in front.
    int open(const std::string& folder, standin::Bounds bounds = {100, 60, 900, 600})
    {
        EXPECT_TRUE(program->OpenWindows({{folder, bounds, 160}}).ok());
        rt::testing::ProcessEvents(2);
        return program->model().FrontWindow()->id;
    }

    // Sends one request of the stand-in's suite through the program's
    // service, then lets the windows follow; answers the error number.
    int send(const std::string& id, const std::vector<std::pair<std::string, std::string>>& params)
    {
        rt::AppleEvent event = rt::NewAppleEvent(standin::SUITE, id, standin::FINDER_SIGNATURE);
        for (const auto& [keyword, value] : params)
            event.SetStringParam(keyword, value);
        const std::optional<rt::AppleEventReply> reply = program->service().Handle(event);
        rt::testing::ProcessEvents(2);
        // No reply counts as error 1, so a test expecting 0 fails instead of reading an empty
        // reply.
        return reply ? reply->errorNumber : 1;
    }

    // Looks up the widget the program shows for a model window id.
    StandinWindow& window(int id)
    {
        StandinWindow* w = program->WindowFor(id);
        EXPECT_NE(w, nullptr);
        return *w;
    }

    // Maps each selected list item back to its path through the item's row, which relies on
    // ItemPaths holding one entry per row in list order.
    static std::vector<std::string> selectedPaths(const StandinWindow& w)
    {
        std::vector<std::string> paths;
        for (const QListWidgetItem* item : w.ItemList().selectedItems())
            paths.push_back(w.ItemPaths()[static_cast<std::size_t>(w.ItemList().row(item))]);
        return paths;
    }

    rt::testing::TempDir disk;
    rt::testing::TempDir stick;
    std::unique_ptr<standin::StandinProgram> program;
};

TEST_F(StandinScriptsTest, ViewSettingsShowInTheItemList)
{
    // The rows go to one window in turn, so each must set everything the one before set: an empty
    // colour or sort field has to bring back the palette's colour and a status with no order.
    struct Row {
        const char* name;
        std::vector<std::string> settings; // the 11 texts of the request
        QListView::ViewMode mode;
        int iconSize;
        int points;
        std::string firstItem;
        QColor background; // invalid: the style's own
        QColor text;
        QString status;
    };
    const QColor base = QApplication::palette().color(QPalette::Base);
    const QColor text = QApplication::palette().color(QPalette::Text);
    // Through the first row: "1" gives the list mode, "small" gives 16-pixel icons, and "size"
    // puts large.txt (5000 bytes) first. The colour values 65535, 60000 and 50000 come out as 255,
    // 233 and 194, each the value over 257 rounded down; 30000 likewise gives 116. The third row
    // asks for "2" and still gets the list mode, and the fourth row's 129 is held to 128.
    const std::vector<Row> rows = {
        {"list by size on a light background",
         {"1", "OFF", "small", "16", "size", "OFF", "", "", "65535", "60000", "50000"},
         QListView::ListMode,
         16,
         16,
         "Disk:Users:me:large.txt",
         QColor(255, 233, 194),
         Qt::black,
         QStringLiteral("4 項目　並び順: サイズ")},
        {"big icons by name on a dark background",
         {"0", "OFF", "128", "10", "name", "ON", "", "", "0", "0", "30000"},
         QListView::IconMode,
         128,
         10,
         "Disk:Users:me:Docs:",
         QColor(0, 0, 116),
         Qt::white,
         QStringLiteral("4 項目　並び順: 名前")},
        {"column view as the list, large icons, no background",
         {"2", "OFF", "large", "12", "", "OFF", "", "", "", "", ""},
         QListView::ListMode,
         32,
         12,
         "Disk:Users:me:Docs:",
         base,
         text,
         QStringLiteral("4 項目")},
        {"icon size beyond the largest is the largest",
         {"0", "OFF", "129", "12", "kind", "OFF", "", "", "", "", ""},
         QListView::IconMode,
         128,
         12,
         "Disk:Users:me:Docs:",
         base,
         text,
         QStringLiteral("4 項目　並び順: 種類")},
    };
    const int id = open("Disk:Users:me:");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Built here instead of with send, because the view settings go as a list of texts and
        // send only sets string parameters.
        rt::AppleEvent event = rt::NewAppleEvent(standin::SUITE, "shwf", standin::FINDER_SIGNATURE);
        event.SetStringParam("wnid", std::to_string(id));
        // An empty path leaves the folder as it is: every row still expects the items of
        // Disk:Users:me:.
        event.SetStringParam("path", "");
        rt::AppleEventDescList settings;
        for (const std::string& s : r.settings)
            settings.AppendString(s);
        event.SetDescListParam("vset", settings);
        ASSERT_EQ(program->service().Handle(event)->errorNumber, 0);
        rt::testing::ProcessEvents(2);

        const StandinWindow& w = window(id);
        const QListWidget& list = w.ItemList();
        EXPECT_EQ(list.viewMode(), r.mode);
        EXPECT_EQ(list.iconSize(), QSize(r.iconSize, r.iconSize));
        EXPECT_EQ(list.font().pointSize(), r.points);
        ASSERT_FALSE(w.ItemPaths().empty());
        EXPECT_EQ(w.ItemPaths().front(), r.firstItem);
        EXPECT_EQ(list.palette().color(QPalette::Base), r.background);
        EXPECT_EQ(list.palette().color(QPalette::Text), r.text);
        EXPECT_EQ(w.StatusText(), r.status);
    }
}

TEST_F(StandinScriptsTest, RevealedItemIsSelectedAndScrolledIntoView)
{
    // Eighty files, f100 to f179, shown in a window only 400 by 240 pixels, so the last one lies
    // well below the first screenful.
    for (int i = 0; i < 80; ++i)
        disk.write("Many/f" + std::to_string(100 + i) + ".txt", "x");
    const int id = open("Disk:Users:me:", {100, 60, 500, 300});
    // Revealing an item in another folder moves the front window there, selects the item, makes it
    // current and scrolls until its whole rectangle is in the viewport.
    ASSERT_EQ(send("revl", {{"path", "Disk:Many:f179.txt"}}), 0);

    const StandinWindow& w = window(id);
    EXPECT_EQ(program->model().FindWindow(id)->target, "Disk:Many:");
    EXPECT_EQ(selectedPaths(w), std::vector<std::string>{"Disk:Many:f179.txt"});
    const QListWidget& list = w.ItemList();
    ASSERT_NE(list.currentItem(), nullptr);
    EXPECT_EQ(list.currentItem()->text(), QStringLiteral("f179.txt"));
    EXPECT_GT(list.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualItemRect(list.currentItem())));
}

TEST_F(StandinScriptsTest, VolumeListShowsTheComputerWithTheVolumeSelected)
{
    const int target = open("Disk:Users:me:");
    const int other = open("Disk:Users:");
    ASSERT_EQ(program->model().FrontWindow()->id, other);

    // The request to show target, with an empty path, comes before the reveal of Stick:. The
    // reveal then works in target, which ends in front showing the computer: both volumes, Stick:
    // selected, the computer's name as title. Meanwhile other keeps its folder.
    ASSERT_EQ(send("shwf", {{"wnid", std::to_string(target)}, {"path", ""}, {"vmod", "0"}}), 0);
    ASSERT_EQ(send("revl", {{"path", "Stick:"}}), 0);

    EXPECT_EQ(program->model().FrontWindow()->id, target);
    const StandinWindow& w = window(target);
    EXPECT_EQ(w.ItemPaths(), (std::vector<std::string>{"Disk:", "Stick:"}));
    EXPECT_EQ(selectedPaths(w), std::vector<std::string>{"Stick:"});
    EXPECT_EQ(w.windowTitle().toStdString(), program->model().ComputerName());
    EXPECT_EQ(program->model().FindWindow(other)->target, "Disk:Users:");
}

TEST_F(StandinScriptsTest, UpButtonAtAVolumeShowsTheComputer)
{
    const int id = open("Stick:");
    // findChild gives the up button; from a volume's top it leads to the computer window, class
    // ccmp, listing both volumes.
    window(id).findChild<QToolButton*>()->click();
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(program->model().FindWindow(id)->classCode, "ccmp");
    EXPECT_EQ(window(id).ItemPaths(), (std::vector<std::string>{"Disk:", "Stick:"}));
}

TEST_F(StandinScriptsTest, NewWindowOpensInFrontOnTheFolder)
{
    const int first = open("Disk:Users:me:");
    // The new window opens in front, visible and titled after the folder. Its bounds are the first
    // window's moved 20 pixels right and down: 100,60,900,600 becomes 120,80,920,620. The first
    // window stays visible.
    ASSERT_EQ(send("opnw", {{"path", "Stick:Photos:"}, {"vmod", "1"}}), 0);
    const int added = program->model().FrontWindow()->id;
    ASSERT_NE(added, first);
    const StandinWindow& w = window(added);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Photos"));
    EXPECT_EQ(w.CurrentBounds(), (standin::Bounds{120, 80, 920, 620}));
    EXPECT_TRUE(window(first).isVisible());
}

TEST_F(StandinScriptsTest, AnAliasShowsTheFolderItLeadsTo)
{
    // "to Docs" is a symbolic link to Docs. Showing it with no window id moves the front window to
    // the folder it leads to, and a new window on it is titled Docs.
    std::filesystem::create_symlink(disk.path() / "Users/me/Docs", disk.path() / "Users/me/to Docs");
    disk.write("Users/me/Docs/inside.txt", "");
    const int first = open("Disk:Users:me:");
    ASSERT_EQ(send("shwf", {{"wnid", ""}, {"path", "Disk:Users:me:to Docs"}, {"vmod", "1"}}), 0);
    EXPECT_EQ(program->model().FindWindow(first)->target, "Disk:Users:me:Docs:");
    EXPECT_EQ(window(first).ItemPaths(), std::vector<std::string>{"Disk:Users:me:Docs:inside.txt"});
    ASSERT_EQ(send("opnw", {{"path", "Disk:Users:me:to Docs"}, {"vmod", "0"}}), 0);
    const int added = program->model().FrontWindow()->id;
    ASSERT_NE(added, first);
    EXPECT_EQ(window(added).windowTitle(), QStringLiteral("Docs"));
    // Its up button goes to the folder that holds the original.
    window(added).findChild<QToolButton*>()->click();
    rt::testing::ProcessEvents(2);
    EXPECT_EQ(program->model().FindWindow(added)->target, "Disk:Users:me:");
}

TEST_F(StandinScriptsTest, BoundsSentStayOnTheScreen)
{
    const int id = open("Disk:Users:me:");
    const QRect area = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    // Sets the pbnd property of window 1, the only one, to 0,0,1000000,1000000. The answer is no
    // error, yet the bounds are cut to the screen's available area and the widget fits inside it.
    rt::AppleEvent ae = rt::NewAppleEvent("core", "setd", standin::FINDER_SIGNATURE);
    ae.SetObjectSpecifierParam(
        "----", rt::GetPropertyObjectDescriptor(rt::GetIndexedObjectDescriptor("cwin", {}, 1), "pbnd"));
    rt::AppleEventDescList edges;
    for (int edge : {0, 0, 1000000, 1000000})
        edges.AppendInteger(edge);
    ae.SetDescListParam("data", edges);
    const std::optional<rt::AppleEventReply> reply = program->service().Handle(ae);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->errorNumber, 0);
    rt::testing::ProcessEvents(2);
    // Bounds are left, top, right, bottom, so right and bottom are the area's origin plus its
    // width and height.
    const standin::Bounds onScreen{area.x(), area.y(), area.x() + area.width(), area.y() + area.height()};
    EXPECT_EQ(program->model().FindWindow(id)->bounds, onScreen);
    EXPECT_LE(window(id).width(), area.width());
    EXPECT_LE(window(id).height(), area.height());
}

TEST_F(StandinScriptsTest, InformationWindowOfAnAliasToNothing)
{
    // The link leads into a folder that does not exist either; its information window still opens
    // and names its kind as an alias.
    std::filesystem::create_symlink(disk.path() / "Users/me/Gone/deeper", disk.path() / "Users/me/gone");
    open("Disk:Users:me:");
    ASSERT_EQ(send("info", {{"path", "Disk:Users:me:gone"}}), 0);
    standin::InfoWindow* info = program->InfoWindowFor("Disk:Users:me:gone");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->Text().split(QLatin1Char('\n')).contains(QStringLiteral("種類: エイリアス")));
}

TEST_F(StandinScriptsTest, InformationWindowsOnePerItem)
{
    open("Disk:Users:me:");
    // Docs is asked for twice; the second request raises the window already open instead of adding
    // one, so two windows show.
    ASSERT_EQ(send("info", {{"path", "Disk:Users:me:Docs:"}}), 0);
    ASSERT_EQ(send("info", {{"path", "Disk:Users:me:large.txt"}}), 0);
    ASSERT_EQ(send("info", {{"path", "Disk:Users:me:Docs:"}}), 0);

    standin::InfoWindow* folder = program->InfoWindowFor("Disk:Users:me:Docs:");
    standin::InfoWindow* file = program->InfoWindowFor("Disk:Users:me:large.txt");
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(folder->isVisible());
    // The title is the item's name plus a fixed suffix, and the first text line is the name. The
    // location is the folder that holds the item, and the size has a thousands separator: 5000
    // becomes 5,000.
    EXPECT_EQ(folder->windowTitle(), QStringLiteral("Docs の情報"));
    const QStringList folderLines = folder->Text().split(QLatin1Char('\n'));
    EXPECT_EQ(folderLines.front(), QStringLiteral("Docs"));
    EXPECT_TRUE(folderLines.contains(QStringLiteral("種類: フォルダ")));
    EXPECT_TRUE(folderLines.contains(QStringLiteral("場所: Disk:Users:me:")));
    EXPECT_TRUE(file->Text().split(QLatin1Char('\n')).contains(QStringLiteral("サイズ: 5,000 バイト")));
    int infoWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        infoWindows += dynamic_cast<standin::InfoWindow*>(w) && w->isVisible() ? 1 : 0;
    EXPECT_EQ(infoWindows, 2) << "asking again raises the window that is open";
}

// A closed information window is forgotten: the model no longer holds it,
// and asking again opens a new one. Many requests keep one window per item.
TEST_F(StandinScriptsTest, AClosedInformationWindowIsForgotten)
{
    open("Disk:Users:me:");
    // Two hundred requests alternating between two items still leave the model holding two
    // information windows.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(send("info", {{"path", i % 2 ? "Disk:Users:me:Docs:" : "Disk:Users:me:small.txt"}}), 0);
    EXPECT_EQ(program->model().InfoWindows().size(), 2u);
    // QPointer turns null once the widget is deleted, so the wait proves that closing deletes the
    // window, not just hides it.
    QPointer<standin::InfoWindow> first = program->InfoWindowFor("Disk:Users:me:Docs:");
    ASSERT_FALSE(first.isNull());

    first->close();
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return first.isNull(); }, 2000));

    // After that deletion the model keeps only the other item, and a new request opens a fresh,
    // visible window.
    EXPECT_EQ(program->model().InfoWindows(), std::vector<std::string>{"Disk:Users:me:small.txt"});
    EXPECT_EQ(program->InfoWindowFor("Disk:Users:me:Docs:"), nullptr);
    ASSERT_EQ(send("info", {{"path", "Disk:Users:me:Docs:"}}), 0);
    standin::InfoWindow* again = program->InfoWindowFor("Disk:Users:me:Docs:");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
}

// A gone item's information or new window is an error, and no window opens.
TEST_F(StandinScriptsTest, AGoneItemOpensNoWindow)
{
    open("Disk:Users:me:");
    // Counted before, to show that neither failing request added a window.
    const std::size_t windows = program->model().Windows().size();
    EXPECT_EQ(send("info", {{"path", "Disk:Users:me:Gone:"}}), standin::ERROR_NO_SUCH_OBJECT);
    EXPECT_EQ(send("opnw", {{"path", "Disk:Users:me:Gone:"}, {"vmod", "0"}}), standin::ERROR_NO_SUCH_OBJECT);
    EXPECT_EQ(program->InfoWindowFor("Disk:Users:me:Gone:"), nullptr);
    EXPECT_EQ(program->model().Windows().size(), windows);
}

TEST_F(StandinScriptsTest, EjectedVolumeTakesItsWindowsAlong)
{
    // Three windows: the computer (empty folder), one on Stick and one on Disk. There is also an
    // information window on Stick:Photos: and a selection spanning both volumes.
    const int computer = open("");
    const int onStick = open("Stick:Photos:");
    const int onDisk = open("Disk:Users:me:");
    ASSERT_EQ(send("info", {{"path", "Stick:Photos:"}}), 0);
    program->model().SetSelection({"Stick:Photos:", "Disk:Users:me:small.txt"});
    QPointer<standin::InfoWindow> info = program->InfoWindowFor("Stick:Photos:");
    ASSERT_FALSE(info.isNull());

    // Taking Stick out of the table and calling VolumesChanged ejects it. The information window
    // on it is deleted, so the wait on the QPointer ends once it is gone.
    rt::SetVolumeTable({{"Disk", disk.path().string()}});
    program->VolumesChanged();
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return info.isNull(); }, 2000));

    // Every trace of Stick goes: its window from the model and the program, its entry from the
    // computer window and the sidebar, and its item from the selection, while the Disk item stays.
    EXPECT_FALSE(program->model().WindowExists(onStick));
    EXPECT_EQ(program->WindowFor(onStick), nullptr);
    EXPECT_EQ(window(computer).ItemPaths(), std::vector<std::string>{"Disk:"});
    EXPECT_EQ(window(onDisk).SidebarPaths().front(), "Disk:");
    for (const std::string& path : window(onDisk).SidebarPaths())
        EXPECT_NE(path.rfind("Stick:", 0), 0u) << path;
    EXPECT_EQ(program->model().Selection(), std::vector<std::string>{"Disk:Users:me:small.txt"});
}

} // namespace
