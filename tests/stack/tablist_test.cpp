// The tab-list text: what SaveTabList writes into the preferences, and how
// InitTabList reads it back, damaged text included.

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "rt/ui/controls.h"
#include "settings/preference.h"
#include "stackfixture.h"

namespace {

using stacktest::StackTest;
using stacktest::Tab;
namespace pref = tovarin::preference;

// Adds saveAndLoad to the stack fixture, so a test can save the tabs into pref::TabList and read
// them back into an emptied list.
class TabListTest : public StackTest {
protected:
    // Saves the tabs, empties the list (leaving a stale current and
    // highlighted tab), and reads them back.
    void saveAndLoad(int mode = 0)
    {
        list().SaveTabList(mode);
        clearTabs();
        // clearTabs touches only the four arrays, so the current and highlighted indexes are set
        // to 0 by hand; a check for -1 after InitTabList is then meaningful rather than passing on
        // a value left from before.
        list().SelectedRowNum = 0;
        list().ButtonDownIdx = 0;
        list().InitTabList();
    }
};

TEST_F(TabListTest, WritesOneRowPerTabTheBottomTabFirst)
{
    // The empty names do not matter, since setTabs passes only path, mark and id to AddList; Work
    // ends up as the top tab and Documents below it, so the expected text starts with Documents.
    setTabs({{"", "Disk:Work:", 0, "812"}, {"", "Disk:Users:me:Documents:", 2, "815"}});
    list().SaveTabList(0);
    EXPECT_EQ(pref::TabList, "<ROW><COL>Disk:Users:me:Documents:</COL><COL>2</COL><COL>815</COL></ROW>\r"
                             "<ROW><COL>Disk:Work:</COL><COL>0</COL><COL>812</COL></ROW>\r");
}

TEST_F(TabListTest, ValuesAreEscapedSoNoNameChangesTheRows)
{
    // The path carries every character that could close a cell or row early: < becomes &lt;, &
    // becomes &amp;, > becomes &gt; and the CR row separator becomes &#13;, so the only raw
    // markers left are the writer's own.
    setTabs({{"", "Disk:a<b&c\rd>e</COL></ROW>:", 0, "<9>"}});
    list().SaveTabList(0);
    EXPECT_EQ(pref::TabList, "<ROW><COL>Disk:a&lt;b&amp;c&#13;d&gt;e&lt;/COL&gt;&lt;/ROW&gt;:</COL><COL>0</COL>"
                             "<COL>&lt;9&gt;</COL></ROW>\r");
}

TEST_F(TabListTest, RoundTripsKeepPathsMarksIdsAndOrderAndRecomputeNames)
{
    struct Row {
        const char* name;
        std::vector<Tab> tabs;
    };
    // Each row's names are what AddList derives from the path's last component, for example
    // "Disk:Work:Sub:" gives "Sub" and "Elsewhere:file" gives "file", even for a volume the tree
    // does not hold.
    const Row rows[] = {
        {"no tab", {}},
        {"one tab", {{"Work", "Disk:Work:", 0, "812"}}},
        {"each mark",
         {{"A", "Disk:A:", 0, "1"},
          {"B", "Disk:B:", 1, "2"},
          {"C", "Disk:C:", 2, "3"},
          {"Sub", "Disk:Work:Sub:", 2, ""}}},
        {"markup, CR and Japanese",
         {{"a<b&c", "Disk:a<b&c:", 2, "<1>"},
          {"x\ry", "Disk:x\ry:", 0, "&amp;"},
          {"日本語のフォルダ", "Disk:日本語のフォルダ:", 1, "ウィンドウ"},
          {"</COL></ROW><COL>", "Disk:</COL></ROW><COL>:", 0, "</ROW>"}}},
        {"no item for the path", {{"me", "Elsewhere:Users:me:", 0, "5"}, {"file", "Elsewhere:file", 2, "6"}}},
        {"names that are not UTF-8 keep their bytes",
         {{"caf\xE9", "Disk:caf\xE9:", 0, "7"}, {"caf\uFFFD", "Disk:caf\uFFFD:", 1, "8"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setTabs(row.tabs);
        // Checks the derived names before saving, so a failure after loading points at the save or
        // the load rather than at AddList.
        ASSERT_EQ(tabs(), row.tabs) << "names worked out as expected";
        // Names are not stored: a stale one must not come back.
        for (std::string& name : list().FileNameList)
            name = "stale";
        saveAndLoad();
        EXPECT_EQ(tabs(), row.tabs);
        // After a load no tab is current and none is highlighted, whatever the list held before.
        EXPECT_EQ(list().SelectedRowNum, -1);
        EXPECT_EQ(list().ButtonDownIdx, -1);
    }
}

TEST_F(TabListTest, OneTabIsOneRowEndingInCrAndLoadsAsOneTab)
{
    setTabs({{"Work", "Disk:Work:", 2, "7"}});
    list().SaveTabList(0);
    EXPECT_EQ(pref::TabList, "<ROW><COL>Disk:Work:</COL><COL>2</COL><COL>7</COL></ROW>\r");
    clearTabs();
    list().InitTabList();
    EXPECT_EQ(tabs(), (std::vector<Tab>{{"Work", "Disk:Work:", 2, "7"}}));
    // Loading also selects the top tab's path in the tree.
    EXPECT_EQ(window().currentSelectedPath, "Disk:Work:");
}

TEST_F(TabListTest, NoTabWritesNothing)
{
    // A leftover value proves that an empty list overwrites the preference with "" rather than
    // leaving it alone.
    pref::TabList = "left over";
    clearTabs();
    list().SaveTabList(0);
    EXPECT_EQ(pref::TabList, "");
}

TEST_F(TabListTest, AnyModeButZeroWritesOnlyTheMarkedTabsBottomFirst)
{
    const std::vector<Tab> all = {{"A", "Disk:A:", 2, "1"},
                                  {"B", "Disk:B:", 0, "2"},
                                  {"C", "Disk:C:", 1, "3"},
                                  {"D", "Disk:D:", 2, "4"},
                                  {"E", "Disk:E:", 7, "5"}};
    const std::string marked = "<ROW><COL>Disk:D:</COL><COL>2</COL><COL>4</COL></ROW>\r"
                               "<ROW><COL>Disk:A:</COL><COL>2</COL><COL>1</COL></ROW>\r";
    // Only mark 2 passes the filter: B (0), C (1) and E (7) are dropped, and D, being lower in the
    // list, is written first; -1 and INT_MAX show that any mode other than 0 filters.
    for (const int mode : {1, 2, -1, INT_MAX}) {
        SCOPED_TRACE(mode);
        setTabs(all);
        list().SaveTabList(mode);
        EXPECT_EQ(pref::TabList, marked);
        clearTabs();
        list().InitTabList();
        EXPECT_EQ(tabs(), (std::vector<Tab>{all[0], all[3]}));
    }
    // Mode 0 writes all five tabs, mark 7 included.
    setTabs(all);
    saveAndLoad(0);
    EXPECT_EQ(tabs(), all);
}

TEST_F(TabListTest, TheTabsSurviveThePreferencesFile)
{
    // The ids look like markup of the preferences file itself, so the check shows that
    // pref::TabList comes back from the file byte for byte, not only from the in-memory text.
    const std::vector<Tab> all = {{"a<b>&c", "Disk:a<b>&c:", 2, "<RECORD>"},
                                  {"x\ry", "Disk:x\ry:", 0, "</TabList>"},
                                  {"日本", "Disk:日本:", 1, "9"}};
    setTabs(all);
    list().SaveTabList(0);
    const std::string text = pref::TabList;
    ASSERT_TRUE(pref::savePrefs());
    pref::resetToStartValues();
    ASSERT_EQ(pref::TabList, "");
    pref::readPrefs();
    EXPECT_EQ(pref::TabList, text);
    clearTabs();
    list().InitTabList();
    EXPECT_EQ(tabs(), all);
}

// The tabs are stored in the preferences file, which the run writes over
// only when it holds what the run read: tabs a person put back during the
// run (a restored backup, a file made readable again) are what the next
// start shows; with the file's content unchanged (also when it was copied
// over with its own bytes), this run's tabs are.
TEST_F(TabListTest, TheTabsOfAFileChangedDuringTheRunAreKept)
{
    namespace fs = std::filesystem;
    const fs::path file = m_config.path() / "com.varnoke.preferences/tovarin.prefs";
    // Reads the whole file as raw bytes, so two snapshots compare exactly.
    const auto content = [&] {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::vector<Tab> theirs = {{"Photos", "Disk:Photos:", 2, "7"}, {"Music", "Disk:Music:", 0, "8"}};
    const std::vector<Tab> runs = {{"Work", "Disk:Work:", 0, "9"}};
    // The person's file, as a save of theirs wrote it.
    pref::resetToStartValues();
    setTabs(theirs);
    list().SaveTabList(0);
    ASSERT_TRUE(pref::savePrefs());
    const std::string theirFile = content();
    const auto put = [&] {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << theirFile;
    };
    // An older file of theirs, with other tabs.
    fs::remove(file);
    pref::resetToStartValues();
    setTabs({{"Old", "Disk:Old:", 0, "1"}});
    list().SaveTabList(0);
    ASSERT_TRUE(pref::savePrefs());
    const std::string olderFile = content();
    const auto putOlder = [&] {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << olderFile;
    };
    struct Row {
        const char* name;
        std::function<void()> atStart;
        std::function<void()> duringTheRun;
        bool theirTabsKept;
    };
    // atStart decides what readPrefs finds, duringTheRun what the file holds when the run saves;
    // when theirTabsKept is set, savePrefs must fail and the next start must show theirs.
    const Row rows[] = {
        {"read and unchanged", put, [] {}, false},
        {"missing at start, restored from a backup", [] {}, put, true},
        {"mode 000 at start, made readable during the run",
         [&] {
             put();
             ::chmod(file.c_str(), 0);
         },
         // Root reads a mode-000 file: it read these very bytes.
         [&] { ::chmod(file.c_str(), 0600); }, ::geteuid() != 0},
        {"read, then replaced by a restored copy", putOlder,
         [&] {
             fs::remove(file);
             put();
         },
         true},
        {"read, then copied over with its own bytes", put,
         [&] {
             // Removing and recreating the file with the same bytes still lets the save through,
             // which shows the check compares content, not the file itself.
             fs::remove(file);
             put();
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with no preferences folder at all, so no file is left over from the
        // previous row.
        fs::remove_all(file.parent_path());
        pref::resetToStartValues();
        clearTabs();
        row.atStart();
        pref::readPrefs();
        list().InitTabList();
        setTabs(runs);
        row.duringTheRun();

        list().SaveTabList(0);
        EXPECT_EQ(pref::savePrefs().ok(), !row.theirTabsKept);

        // Starts afresh from disk, as the next start would, to see which tabs the file really
        // holds.
        pref::resetToStartValues();
        clearTabs();
        pref::readPrefs();
        list().InitTabList();
        EXPECT_EQ(tabs(), row.theirTabsKept ? theirs : runs);
    }
}

// Damaged or hand-edited text: every record with a path is kept, as far as
// it can be read; nothing else comes in and nothing fails.
TEST_F(TabListTest, DamagedTextReadsAsFarAsItGoes)
{
    struct Row {
        const char* name;
        std::string text;
        std::vector<Tab> expected;
    };
    // Marks are read from their leading digits: "x", "" and " 2" give 0, "2x" gives 2, and values
    // past the int range stop at INT_MAX or INT_MIN; records come back in reverse, the first one
    // lowest.
    const Row rows[] = {
        {"empty text", "", {}},
        {"no markers at all", "just some text\r", {}},
        {"mark not a number",
         "<ROW><COL>Disk:A:</COL><COL>x</COL><COL>1</COL></ROW>\r",
         {{"A", "Disk:A:", 0, "1"}}},
        {"mark empty", "<ROW><COL>Disk:A:</COL><COL></COL><COL>1</COL></ROW>\r", {{"A", "Disk:A:", 0, "1"}}},
        {"mark with a space first",
         "<ROW><COL>Disk:A:</COL><COL> 2</COL><COL>1</COL></ROW>\r",
         {{"A", "Disk:A:", 0, "1"}}},
        {"mark with text after it",
         "<ROW><COL>Disk:A:</COL><COL>2x</COL><COL>1</COL></ROW>\r",
         {{"A", "Disk:A:", 2, "1"}}},
        {"other marks kept",
         "<ROW><COL>Disk:A:</COL><COL>-1</COL></ROW><ROW><COL>Disk:B:</COL><COL>7</COL></ROW>",
         {{"B", "Disk:B:", 7, ""}, {"A", "Disk:A:", -1, ""}}},
        {"mark at the Integer's ends",
         "<ROW><COL>Disk:A:</COL><COL>2147483647</COL></ROW><ROW><COL>Disk:B:</COL><COL>-2147483648</COL></ROW>",
         {{"B", "Disk:B:", INT_MIN, ""}, {"A", "Disk:A:", INT_MAX, ""}}},
        {"mark past the Integer's ends is held there, never wrapped",
         "<ROW><COL>Disk:A:</COL><COL>4294967298</COL></ROW><ROW><COL>Disk:B:</COL><COL>-2147483649</COL></ROW>"
         "<ROW><COL>Disk:C:</COL><COL>99999999999999999999999</COL></ROW>",
         {{"C", "Disk:C:", INT_MAX, ""}, {"B", "Disk:B:", INT_MIN, ""}, {"A", "Disk:A:", INT_MAX, ""}}},
        {"id cell missing", "<ROW><COL>Disk:A:</COL><COL>2</COL></ROW>\r", {{"A", "Disk:A:", 2, ""}}},
        {"mark and id cells missing", "<ROW><COL>Disk:A:</COL></ROW>\r", {{"A", "Disk:A:", 0, ""}}},
        {"empty path dropped, the rest kept",
         "<ROW><COL>Disk:A:</COL><COL>0</COL><COL>1</COL></ROW>\r<ROW><COL></COL><COL>2</COL><COL>2</COL></ROW>\r"
         "<ROW><COL>Disk:C:</COL><COL>2</COL><COL>3</COL></ROW>\r",
         {{"C", "Disk:C:", 2, "3"}, {"A", "Disk:A:", 0, "1"}}},
        {"path cell missing", "<ROW></ROW>\r<ROW>Disk:A:</ROW>\r", {}},
        {"cells without their end", "<ROW><COL>Disk:A:<COL>2<COL>9</ROW>", {{"A", "Disk:A:", 2, "9"}}},
        {"a cut-off last row still has its path",
         "<ROW><COL>Disk:A:</COL><COL>2</COL></ROW>\r<ROW><COL>Disk:B:</C",
         {{"</C", "Disk:B:</C", 0, ""}, {"A", "Disk:A:", 2, ""}}},
        {"no row markers", "<COL>Disk:A:</COL><COL>2</COL><COL>4</COL>", {{"A", "Disk:A:", 2, "4"}}},
        {"extra cells ignored",
         "<ROW><COL>Disk:A:</COL><COL>2</COL><COL>4</COL><COL>more</COL></ROW>",
         {{"A", "Disk:A:", 2, "4"}}},
        {"unknown entity kept as it stands",
         "<ROW><COL>Disk:a&bogus;b:</COL><COL>0</COL><COL>&#99;</COL></ROW>",
         {{"a&bogus;b", "Disk:a&bogus;b:", 0, "&#99;"}}},
        {"escaped path read back",
         "<ROW><COL>Disk:a&lt;&amp;&gt;&#13;b:</COL><COL>1</COL><COL>&lt;id&gt;</COL></ROW>",
         {{"a<&>\rb", "Disk:a<&>\rb:", 1, "<id>"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearTabs();
        // Nonzero values here let the -1 checks show that even an empty or damaged text resets
        // both indexes.
        list().SelectedRowNum = 0;
        list().ButtonDownIdx = 0;
        pref::TabList = row.text;
        list().InitTabList();
        EXPECT_EQ(tabs(), row.expected);
        EXPECT_EQ(list().SelectedRowNum, -1);
        EXPECT_EQ(list().ButtonDownIdx, -1);
    }
}

TEST_F(TabListTest, LoadingLeavesTheTopTabSelectedInTheTreeAndTheListAtItsTop)
{
    // The last record is loaded last and so ends up on top: Work is first in the list and is the
    // path selected in the tree.
    pref::TabList = "<ROW><COL>Disk:B:</COL><COL>0</COL><COL>1</COL></ROW>\r"
                    "<ROW><COL>Disk:Work:</COL><COL>2</COL><COL>2</COL></ROW>\r";
    clearTabs();
    list().InitTabList();
    EXPECT_EQ(paths(), (std::vector<std::string>{"Disk:Work:", "Disk:B:"}));
    EXPECT_EQ(window().currentSelectedPath, "Disk:Work:");
    // The list is scrolled back to its top after the load.
    EXPECT_EQ(list().ScrollBar1->Value(), 0);
}

// Loading adds its tabs as one AddList per record would: above the tabs the
// list already holds, the first record lowest among them.
TEST_F(TabListTest, LoadedTabsGoAboveTheTabsAlreadyThere)
{
    // Old is already in the list, so the loaded records land above it, and A, the last record,
    // becomes the top tab and the tree's selection.
    setTabs({{"Old", "Disk:Old:", 2, "9"}});
    pref::TabList = "<ROW><COL>Disk:B:</COL><COL>0</COL><COL>1</COL></ROW>\r"
                    "<ROW><COL>Disk:A:</COL><COL>1</COL><COL>2</COL></ROW>\r";
    list().InitTabList();
    EXPECT_EQ(tabs(),
              (std::vector<Tab>{{"A", "Disk:A:", 1, "2"}, {"B", "Disk:B:", 0, "1"}, {"Old", "Disk:Old:", 2, "9"}}));
    EXPECT_EQ(window().currentSelectedPath, "Disk:A:");

    // Nothing to load: the tabs and the tree's selection stay.
    pref::TabList = "<ROW><COL></COL></ROW>\r";
    list().InitTabList();
    EXPECT_EQ(paths(), (std::vector<std::string>{"Disk:A:", "Disk:B:", "Disk:Old:"}));
    EXPECT_EQ(window().currentSelectedPath, "Disk:A:");
}

} // namespace
