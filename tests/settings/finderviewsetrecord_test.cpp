/*
 * Tests the view-set list that is kept as ROW records in the preference ViewModeList text. The
 * cases cover appending, deleting and reordering rows, the parallel type and param arrays that
 * MenuSetting rebuilds from that text, loading one set into the FX values, and sending it through
 * the FILE_OPEN_2 script. Both fixtures reset the preference and set modules before and after
 * every test. Each case writes the list and then calls MenuSetting, because the operations index
 * sets through the arrays it builds. The second fixture also binds the scripts and a target-window
 * reader that returns its m_targetWindowID member.
 */
#include "settings/finderviewsetrecord.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finder/scriptitems.h"
#include "rt/ae/scriptrunner.h"
#include "settings/applink.h"
#include "settings/preference.h"
#include "standin/model.h"
#include "standin/service.h"

namespace {

namespace pref = tovarin::preference;
namespace sets = tovarin::FinderViewSetRecord;

// A view-setting row as the preferences window builds it.
std::string makeRow(const std::string& view, const std::string& colour = "OFF", const std::string& r = "",
                    const std::string& g = "", const std::string& b = "")
{
    // View "0" carries its icon size as iconSizeA with a number; every other kind uses iconSizeB
    // with a word. The loading tests rely on which of the two tags is present. The colour bytes
    // default to empty, so the wcR, wcG and wcB elements are written empty.
    return pref::makeTag("windowView", view) + pref::makeTag("preview", "ON")
           + (view == "0" ? pref::makeTag("iconSizeA", "48") : pref::makeTag("iconSizeB", "small"))
           + pref::makeTag("textSize", "12") + pref::makeTag("argmnt", "name") + pref::makeTag("wColor", colour)
           + pref::makeTag("wcR", r) + pref::makeTag("wcG", g) + pref::makeTag("wcB", b);
}

std::string rec(const std::string& row)
{
    // Each record ends in a carriage return after its closing tag, which is the form the expected
    // lists are compared against byte for byte.
    return "<ROW>" + row + "</ROW>\r";
}

const std::string ICON = makeRow("0");
const std::string LIST = makeRow("1");
const std::string COLUMN = makeRow("2");
const std::string FLOW = makeRow("3");
// Three records in the order icon, list, column, so the cases below index them as 0 to 2.
const std::string THREE = rec(ICON) + rec(LIST) + rec(COLUMN);

class FinderViewSetRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pref::resetToStartValues();
        sets::resetToStartValues();
    }
    void TearDown() override
    {
        pref::resetToStartValues();
        sets::resetToStartValues();
    }

    void setList(const std::string& list)
    {
        pref::ViewModeList = list;
        // Rebuilds type and param from the text just assigned; without this call the arrays would
        // still describe the previous case's list.
        sets::MenuSetting();
    }
};

TEST_F(FinderViewSetRecordTest, setOperationsRewriteTheListAndRebuildTheArrays)
{
    // operation runs against the list that setList has just written, and expectedTypes holds the
    // menu names the arrays should show afterwards.
    struct Case {
        const char* name;
        std::string list;
        std::function<void()> operation;
        std::string expectedList;
        std::vector<std::string> expectedTypes;
    };
    // SaveViewModeList with -1 appends the given row, with 0 or more deletes that set and ignores
    // the text, and with any other negative index leaves the list as it is.
    // changeViewModeListOrder moves a set one place up (-1) or down (+1) and does nothing when the
    // index is no set or the move would leave the list.
    const Case cases[] = {
        {"append to an empty list", "", [] { sets::SaveViewModeList(-1, FLOW); }, rec(FLOW), {"Cover Flow"}},
        {"append after three",
         THREE,
         [] { sets::SaveViewModeList(-1, FLOW); },
         THREE + rec(FLOW),
         {"アイコン", "リスト", "カラム", "Cover Flow"}},
        {"append an empty row: stored, not listed",
         rec(ICON),
         [] { sets::SaveViewModeList(-1, ""); },
         rec(ICON) + "<ROW></ROW>\r",
         {"アイコン"}},
        {"delete from an empty list", "", [] { sets::SaveViewModeList(0, ""); }, "", {}},
        {"delete the first",
         THREE,
         [] { sets::SaveViewModeList(0, ""); },
         rec(LIST) + rec(COLUMN),
         {"リスト", "カラム"}},
        {"delete the middle",
         THREE,
         [] { sets::SaveViewModeList(1, ""); },
         rec(ICON) + rec(COLUMN),
         {"アイコン", "カラム"}},
        {"delete the last",
         THREE,
         [] { sets::SaveViewModeList(2, ""); },
         rec(ICON) + rec(LIST),
         {"アイコン", "リスト"}},
        {"delete past the end removes none",
         THREE,
         [] { sets::SaveViewModeList(3, ""); },
         THREE,
         {"アイコン", "リスト", "カラム"}},
        {"index -2 changes nothing",
         THREE + "junk",
         [] { sets::SaveViewModeList(-2, FLOW); },
         THREE + "junk",
         {"アイコン", "リスト", "カラム"}},
        {"move the first up: nothing",
         THREE,
         [] { sets::changeViewModeListOrder(0, -1); },
         THREE,
         {"アイコン", "リスト", "カラム"}},
        {"move the last down: nothing",
         THREE,
         [] { sets::changeViewModeListOrder(2, +1); },
         THREE,
         {"アイコン", "リスト", "カラム"}},
        {"move the first down",
         THREE,
         [] { sets::changeViewModeListOrder(0, +1); },
         rec(LIST) + rec(ICON) + rec(COLUMN),
         {"リスト", "アイコン", "カラム"}},
        {"move the last up",
         THREE,
         [] { sets::changeViewModeListOrder(2, -1); },
         rec(ICON) + rec(COLUMN) + rec(LIST),
         {"アイコン", "カラム", "リスト"}},
        {"move with no set chosen: nothing",
         THREE,
         [] { sets::changeViewModeListOrder(-1, +1); },
         THREE,
         {"アイコン", "リスト", "カラム"}},
        {"move a set past the end: nothing",
         THREE,
         [] { sets::changeViewModeListOrder(5, -1); },
         THREE,
         {"アイコン", "リスト", "カラム"}},
        // An edited list with an empty row: deleting and moving count the
        // sets as the menus list them, so the chosen set is the one acted on.
        {"delete after an empty row",
         rec(ICON) + "<ROW></ROW>\r" + rec(LIST) + rec(COLUMN),
         [] { sets::SaveViewModeList(1, ""); },
         rec(ICON) + rec(COLUMN),
         {"アイコン", "カラム"}},
        {"move after an empty row",
         rec(ICON) + "<ROW></ROW>\r" + rec(LIST) + rec(COLUMN),
         [] { sets::changeViewModeListOrder(1, +1); },
         rec(ICON) + rec(COLUMN) + rec(LIST),
         {"アイコン", "カラム", "リスト"}},
    };
    for (const Case& c : cases) {
        setList(c.list);
        c.operation();
        EXPECT_EQ(pref::ViewModeList, c.expectedList) << c.name;
        EXPECT_EQ(sets::type, c.expectedTypes) << c.name;
        // param and type must stay parallel, one entry for each listed set; ASSERT stops the loop
        // at the first case that breaks this.
        ASSERT_EQ(sets::param.size(), sets::type.size()) << c.name;
    }
}

TEST_F(FinderViewSetRecordTest, menuSettingNamesEachRowByItsViewKind)
{
    const std::string noView = pref::makeTag("preview", "ON");
    const std::string wordView = pref::makeTag("windowView", "list");
    const std::string strangeView = pref::makeTag("windowView", "7");
    // The row without windowView and the row whose windowView is the word "list" are both named as
    // icons. The empty row gets no entry, "7" gets the unknown name, and the text after the last
    // record is not read.
    setList(rec(noView) + rec(wordView) + "<ROW></ROW>\r" + rec(strangeView) + rec(FLOW) + "tail");

    // Rows after an unknown view kind are still listed.
    EXPECT_EQ(sets::type, (std::vector<std::string>{"アイコン", "アイコン", "不明", "Cover Flow"}));
    // param holds each listed row's inner text, without its ROW tags.
    EXPECT_EQ(sets::param, (std::vector<std::string>{noView, wordView, strangeView, FLOW}));

    // An empty list leaves both arrays empty.
    setList("");
    EXPECT_TRUE(sets::type.empty());
    EXPECT_TRUE(sets::param.empty());
}

TEST_F(FinderViewSetRecordTest, loadingASetFillsTheFXValues)
{
    // Set 0 is an icon view with a custom colour of 255, 255, 0; set 1 is a list view with colour
    // OFF and empty colour bytes.
    setList(rec(makeRow("0", "ON", "255", "255", "0")) + rec(makeRow("1")));

    sets::GetFinderViewParam(0);
    EXPECT_EQ(sets::FXwindowView, "0");
    // Read from iconSizeA because the view is "0"; set 1 below reads iconSizeB instead.
    EXPECT_EQ(sets::FXiconSize, "48");
    EXPECT_EQ(sets::FXpreview, "ON");
    EXPECT_EQ(sets::FXtextSize, "12");
    EXPECT_EQ(sets::FXargmnt, "name");
    // makeRow writes no grid, info or label tags, so these values read as empty.
    EXPECT_EQ(sets::FXfGrid, "");
    EXPECT_EQ(sets::FXfInfo, "");
    EXPECT_EQ(sets::FXfLabel, "");
    EXPECT_EQ(sets::FXbackColor, "ON");
    EXPECT_EQ(sets::FXwcR, "255");
    EXPECT_EQ(sets::FXwcB, "0");
    // The scaled colour is the byte times 256: 255 * 256 = 65280, while 0 stays 0.
    EXPECT_EQ(sets::FXwR, "65280");
    EXPECT_EQ(sets::FXwG, "65280");
    EXPECT_EQ(sets::FXwB, "0");

    // Without a custom colour the bytes of the set before stay, the scaled
    // colour is cleared.
    sets::GetFinderViewParam(1);
    EXPECT_EQ(sets::FXwindowView, "1");
    EXPECT_EQ(sets::FXiconSize, "small");
    EXPECT_EQ(sets::FXbackColor, "OFF");
    EXPECT_EQ(sets::FXwcR, "255");
    EXPECT_EQ(sets::FXwR, "");
    EXPECT_EQ(sets::FXwG, "");
    EXPECT_EQ(sets::FXwB, "");

    // No set: nothing changes and nothing is raised.
    sets::GetFinderViewParam(-1);
    sets::GetFinderViewParam(2);
    EXPECT_EQ(sets::FXwindowView, "1");
}

} // namespace

namespace {

// ExecFienderView with Tovarin's scripts bound and the stand-in file manager
// answering in-process; App.targetWindowID comes through the link.
class ExecFienderViewTest : public FinderViewSetRecordTest {
protected:
    void SetUp() override
    {
        FinderViewSetRecordTest::SetUp();
        finder::RegisterTovarinScripts();
        // The reader captures the fixture, so TearDown clears it before the fixture is destroyed.
        tovarin::AppLink::SetTargetWindowIDReader([this] { return m_targetWindowID; });
    }
    void TearDown() override
    {
        tovarin::AppLink::SetTargetWindowIDReader({});
        // Clears the bound scripts, including any a test replaced with SetScript.
        rt::ScriptRunner::Clear();
        FinderViewSetRecordTest::TearDown();
    }

    std::string m_targetWindowID;
};

TEST_F(ExecFienderViewTest, handsTheThirteenTextsToFileOpen2InOrder)
{
    std::vector<std::vector<rt::Variant>> runs;
    // Records each call's parameters instead of running a script, and answers "OK".
    rt::ScriptRunner::SetScript(finder::FILE_OPEN_2, [&](const std::vector<rt::Variant>& params) {
        runs.push_back(params);
        return std::optional<std::string>("OK");
    });
    // Set 1 is the icon view with the 255, 255, 0 colour; set 0 is a list view.
    setList(rec(makeRow("1")) + rec(makeRow("0", "ON", "255", "255", "0")));
    m_targetWindowID = "104";

    sets::ExecFienderView(1);
    // A number that is no set applies the values loaded last.
    sets::ExecFienderView(5);

    // The target window id read through the link comes first, then an empty text, then the loaded
    // values: view, preview, icon size, text size and arrangement, three empty texts, and the
    // scaled colour.
    const std::vector<rt::Variant> expected = {"104", "", "0", "ON",    "48",    "12", "name",
                                               "",    "", "",  "65280", "65280", "0"};
    // Two calls are expected, both with the same values, because set 5 does not exist and nothing
    // was loaded again.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], expected);
    EXPECT_EQ(runs[1], expected);
    // Every parameter is sent as a string variant, numbers included.
    for (const rt::Variant& param : runs[0])
        EXPECT_EQ(param.Type(), rt::Variant::TypeString);
}

TEST_F(ExecFienderViewTest, appliesTheSetToTheTargetWindowAndKeepsItsFolder)
{
    standin::Model model;
    standin::Service service(model);
    const auto installation = service.InstallInProcess();
    standin::Window back;
    back.target = "Root:home:";
    const int target = model.AddWindow(back);
    standin::Window front;
    front.target = "Root:tmp:";
    const int other = model.AddWindow(front);
    const standin::ViewSettings untouched = model.FindWindow(other)->view;
    // The id of the first window added is handed to the link as the target, while the window added
    // later stays untouched.
    m_targetWindowID = std::to_string(target);
    // A column view, so its icon size comes from iconSizeB as "small", with colour bytes 10, 20
    // and 255.
    setList(rec(makeRow("2", "ON", "10", "20", "255")));

    sets::ExecFienderView(0);

    const standin::Window* window = model.FindWindow(target);
    ASSERT_NE(window, nullptr);
    // Applying the set does not change the folder the window shows.
    EXPECT_EQ(window->target, "Root:home:");
    EXPECT_EQ(window->view.viewKind, "2");
    EXPECT_EQ(window->view.preview, "ON");
    EXPECT_EQ(window->view.iconSize, "small");
    EXPECT_EQ(window->view.textSize, "12");
    EXPECT_EQ(window->view.arrangement, "name");
    // Each byte is scaled by 256: 10 gives 2560, 20 gives 5120 and 255 gives 65280.
    EXPECT_EQ(window->view.backgroundRed, "2560");
    EXPECT_EQ(window->view.backgroundGreen, "5120");
    EXPECT_EQ(window->view.backgroundBlue, "65280");
    // Only the target window changed, whichever window is in front.
    EXPECT_EQ(model.FindWindow(other)->view, untouched);
}

} // namespace
