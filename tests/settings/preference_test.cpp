#include "settings/preference.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "settings/finderviewparams.h"
#include "settings/finderviewsetrecord.h"

namespace {

namespace fs = std::filesystem;
namespace pref = tovarin::preference;
namespace sets = tovarin::FinderViewSetRecord;
using rt::testing::namesIn;

// The settings read stand at their start values, as for no file at all.
void expectStartValues(const char* name)
{
    EXPECT_EQ(pref::WinLeft, 0) << name;
    EXPECT_EQ(pref::WinTop, 0) << name;
    EXPECT_TRUE(pref::targetrock) << name;
    EXPECT_EQ(pref::TopLine, 44) << name;
    EXPECT_EQ(pref::WindowBaseColor, rt::RGB(214, 221, 229)) << name;
}

// A fresh preferences folder ($XDG_CONFIG_HOME in a temp folder), a 1024 x 768
// main screen, the version "1.2.3" and every module variable at its start
// value.
class PreferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldConfigHome = old;
        ::setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        m_oldVersion = rt::testing::App().LongVersion();
        rt::testing::App().SetLongVersion("1.2.3");
        pref::resetToStartValues();
        sets::resetToStartValues();
    }

    void TearDown() override
    {
        if (m_oldConfigHome)
            ::setenv("XDG_CONFIG_HOME", m_oldConfigHome->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        rt::testing::App().SetLongVersion(m_oldVersion);
        pref::resetToStartValues();
        sets::resetToStartValues();
    }

    fs::path folder() const { return m_config.path() / "com.varnoke.preferences"; }
    fs::path file() const { return folder() / "tovarin.prefs"; }

    std::string fileContent() const { return rt::testing::readFile(file()); }

    void writeFile(const std::string& content) const
    {
        fs::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << content;
    }

    // Saves the variables and reads them back into fresh start values.
    void saveAndReadBack()
    {
        ASSERT_TRUE(pref::savePrefs().ok());
        pref::resetToStartValues();
        sets::resetToStartValues();
        pref::readPrefs();
    }

    rt::testing::TempDir m_config;
    rt::testing::ScopedScreen m_screen{1024, 768};
    std::optional<std::string> m_oldConfigHome;
    std::string m_oldVersion;
};

// The file as savePrefs writes it right after a start without a file.
const std::string START_FILE =
    "<appname>Tovarin</appname>\r"
    "<version>1.2(v1.2.3)</version>\r"
    "<constructor>Varnoke</constructor>\r"
    "<prop>\r"
    "<left>0</left><top>0</top><width>0</width><height>0</height>\r"
    "<SeparaterPos>-1</SeparaterPos>\r"
    "<WinColor></WinColor><TextColor></TextColor><WinColorMode>0</WinColorMode>\r"
    "<targetrock>YES</targetrock><SyncFinderState></SyncFinderState><ShareTabAllWin></ShareTabAllWin>\r"
    "<FileCopyExecType>0</FileCopyExecType><Part1Mode></Part1Mode><Part2Mode></Part2Mode>\r"
    "<NewTabPathMode>0</NewTabPathMode><ViewTabTargetMode></ViewTabTargetMode><ViewTakeOver>0</ViewTakeOver>\r"
    "<FinderParams><windowView></windowView><preview></preview><iconSizeA></iconSizeA><iconSizeB></iconSizeB>"
    "<textSize></textSize><argmnt></argmnt><fGrid></fGrid><fInfo></fInfo><fLabel></fLabel><wColor></wColor>"
    "<wcR></wcR><wcG></wcG><wcB></wcB></FinderParams>\r"
    "<FinderParaSet></FinderParaSet>\r"
    "<TabList><META><FIELD>PATH</FIELD><FIELD>MODE</FIELD></META>\r"
    "<RECORD></RECORD></TabList>\r"
    "</prop>\n";

TEST(TagText, getTagDataTakesTheFirstElementUpToItsEnd)
{
    struct Case {
        const char* name;
        std::string tag;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"missing tag", "a", "<b>1</b>", ""},
        {"empty text", "a", "", ""},
        {"plain element", "a", "x<a>1</a>y", "1"},
        {"first of two", "left", "<left>1</left><left>2</left>", "1"},
        {"cut by the next opening tag", "a", "<a>1<a>2</a>", "1"},
        {"no closing tag: the rest", "a", "<a>12<b>3</b>", "12<b>3</b>"},
        {"closing tag of another name ignored", "a", "<a>1</b>2</a>", "1</b>2"},
        {"names are exact", "A", "<a>1</a>", ""},
        {"escaped value read back", "a", "<a>&lt;x&gt; &amp; y&#13;z</a>", "<x> & y\rz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pref::getTagData(c.tag, c.text), c.expected) << c.name;
    EXPECT_EQ(sets::getTagData("a", "<a>1<a>2</a>"), "1");
}

TEST(TagText, singleValuesAreEscapedSoNoValueCanAddOrEndAnElement)
{
    EXPECT_EQ(pref::makeTag("v", "a<b>&c\rd"), "<v>a&lt;b&gt;&amp;c&#13;d</v>");
    EXPECT_EQ(pref::wrapTagText("list", "<ROW>x</ROW>"), "<list><ROW>x</ROW></list>");

    const std::string hostile = "x</v><v>evil</v>&lt;\r日本語";
    const std::string text = pref::makeTag("v", hostile) + pref::makeTag("v", "second");
    EXPECT_EQ(pref::getTagData("v", text), hostile);
    // Unescaping reads each entity once: an escaped "&lt;" stays "&lt;".
    EXPECT_EQ(pref::unescapeTagValue("&amp;lt; &unknown; &"), "&lt; &unknown; &");
}

TEST_F(PreferenceTest, noFileGivesTheDefaultsAndCreatesTheFolder)
{
    pref::readPrefs();

    EXPECT_EQ(pref::TopLine, 44);
    EXPECT_EQ(pref::TopModeSize, 0);
    EXPECT_TRUE(pref::targetrock);
    EXPECT_EQ(pref::WindowBaseColor, rt::RGB(214, 221, 229));
    EXPECT_EQ(pref::SyncFinderState, "");
    EXPECT_EQ(pref::WinLeft, 0);
    EXPECT_EQ(pref::WinTop, 0);
    EXPECT_EQ(pref::myVersion, "1.2(v1.2.3)");
    EXPECT_EQ(pref::AppName, "Tovarin");
    EXPECT_EQ(pref::CorpName, "Varnoke");
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PreferenceTest, startValuesAreWrittenByteForByte)
{
    pref::readPrefs();
    ASSERT_TRUE(pref::savePrefs().ok());
    EXPECT_EQ(fileContent(), START_FILE);

    // The separator position is stored only once the bar was placed by hand.
    pref::SeparaterPos = 120;
    ASSERT_TRUE(pref::savePrefs().ok());
    EXPECT_NE(fileContent().find("<SeparaterPos>-1</SeparaterPos>\r"), std::string::npos);
    pref::AutoSeparatePosMode = 1;
    ASSERT_TRUE(pref::savePrefs().ok());
    EXPECT_NE(fileContent().find("<SeparaterPos>120</SeparaterPos>\r"), std::string::npos);
}

TEST(GetVersion, buildsTheVersionLine)
{
    const std::string old = rt::testing::App().LongVersion();
    for (const auto& [longVersion, expected] :
         {std::pair<std::string, std::string>{"1.2.3", "1.2(v1.2.3)"}, {"10.4", "10.4(v10.4)"}, {"7", "7.(v7)"}}) {
        rt::testing::App().SetLongVersion(longVersion);
        tovarin::preference::getVersion();
        EXPECT_EQ(tovarin::preference::myVersion, expected) << longVersion;
    }
    rt::testing::App().SetLongVersion(old);
}

TEST_F(PreferenceTest, positionIsClampedIntoTheScreen)
{
    struct Case {
        const char* name;
        int left, top, width, height;
        int expectedLeft, expectedTop;
    };
    const Case cases[] = {
        {"left 0 becomes 5", 0, 100, 200, 300, 5, 100},
        {"right edge past the screen", 900, 100, 200, 300, 817, 100},
        {"top 10 becomes 45", 100, 10, 200, 300, 100, 45},
        {"bottom edge past the screen", 100, 700, 200, 100, 100, 663},
        {"wider than the screen: right rule after left rule", 0, 100, 1100, 300, -83, 100},
        {"negative values", -50, -20, 200, 300, 5, 45},
        {"inside stays", 300, 200, 200, 300, 300, 200},
    };
    for (const Case& c : cases) {
        writeFile("<prop><left>" + std::to_string(c.left) + "</left><top>" + std::to_string(c.top) + "</top><width>"
                  + std::to_string(c.width) + "</width><height>" + std::to_string(c.height) + "</height></prop>");
        pref::readPrefs();
        EXPECT_EQ(pref::WinLeft, c.expectedLeft) << c.name;
        EXPECT_EQ(pref::WinTop, c.expectedTop) << c.name;
        EXPECT_EQ(pref::WinWidth, c.width) << c.name;
        EXPECT_EQ(pref::WinHeight, c.height) << c.name;
    }
}

TEST_F(PreferenceTest, targetLockIsOffOnlyForNO)
{
    const std::pair<std::string, bool> cases[] = {
        {"<targetrock>NO</targetrock>", false}, {"<targetrock>YES</targetrock>", true},
        {"<targetrock></targetrock>", true},    {"", true},
        {"<targetrock>no</targetrock>", true},
    };
    for (const auto& [element, expected] : cases) {
        writeFile("<prop>" + element + "</prop>");
        pref::targetrock = !expected;
        pref::readPrefs();
        EXPECT_EQ(pref::targetrock, expected) << element;
    }
}

TEST_F(PreferenceTest, nonDefaultValuesSurviveARoundTrip)
{
    const std::string strangeName = "a<b>&c\r日本語 </COL></ROW><ROW>";
    pref::WinLeft = 100;
    pref::WinTop = 120;
    pref::WinWidth = 180;
    pref::WinHeight = 500;
    pref::AutoSeparatePosMode = 1;
    pref::SeparaterPos = 230;
    pref::BaseWinColor = "10,20,30";
    pref::BaseTextColor = "keep & <this>";
    pref::WinColorMode = 3;
    pref::targetrock = false;
    pref::SyncFinderState = "NO";
    pref::ShareTabAllWin = "YES";
    pref::FileCopyExecType = 2;
    pref::Part1Mode = "OFF";
    pref::Part2Mode = "ON";
    pref::NewTabPathMode = 1;
    pref::ViewTabTargetMode = strangeName;
    pref::ViewTakeOverFlg = 2;
    pref::FNDRwindowView = "1";
    pref::FNDRpreview = "ON";
    pref::FNDRiconSizeA = "64";
    pref::FNDRiconSizeB = "large";
    pref::FNDRtextSize = "14";
    pref::FNDRargmnt = "kind";
    pref::FNDRfGrid = "OFF";
    pref::FNDRfInfo = "info\r<x>";
    pref::FNDRfLabel = "label&";
    pref::FNDRbackColor = "ON";
    pref::FNDRwcR = "255";
    pref::FNDRwcG = "128";
    pref::FNDRwcB = "0";
    // The lists as their owners build them: tag text with escaped values.
    const std::string row1 = pref::makeTag("windowView", "0") + pref::makeTag("argmnt", strangeName);
    const std::string row2 = pref::makeTag("windowView", "3") + pref::makeTag("preview", "OFF");
    pref::ViewModeList = "<ROW>" + row1 + "</ROW>\r<ROW>" + row2 + "</ROW>\r";
    pref::TabList = "<ROW>" + pref::makeTag("COL", "Root:home:" + strangeName + ":") + pref::makeTag("COL", "2")
                    + pref::makeTag("COL", "17") + "</ROW>\r<ROW>" + pref::makeTag("COL", "Root:tmp:")
                    + pref::makeTag("COL", "0") + pref::makeTag("COL", "") + "</ROW>\r";
    const std::string viewModeList = pref::ViewModeList;
    const std::string tabList = pref::TabList;

    saveAndReadBack();

    EXPECT_EQ(pref::WinLeft, 100);
    EXPECT_EQ(pref::WinTop, 120);
    EXPECT_EQ(pref::WinWidth, 180);
    EXPECT_EQ(pref::WinHeight, 500);
    EXPECT_EQ(pref::SeparaterPos, 230);
    EXPECT_EQ(pref::BaseWinColor, "10,20,30");
    EXPECT_EQ(pref::BaseTextColor, "keep & <this>");
    EXPECT_EQ(pref::WinColorMode, 3);
    EXPECT_FALSE(pref::targetrock);
    EXPECT_EQ(pref::SyncFinderState, "NO");
    EXPECT_EQ(pref::ShareTabAllWin, "YES");
    EXPECT_EQ(pref::FileCopyExecType, 2);
    EXPECT_EQ(pref::Part1Mode, "OFF");
    EXPECT_EQ(pref::Part2Mode, "ON");
    EXPECT_EQ(pref::NewTabPathMode, 1);
    EXPECT_EQ(pref::ViewTabTargetMode, strangeName);
    EXPECT_EQ(pref::ViewTakeOverFlg, 2);
    EXPECT_EQ(pref::FNDRwindowView, "1");
    EXPECT_EQ(pref::FNDRpreview, "ON");
    EXPECT_EQ(pref::FNDRiconSizeA, "64");
    EXPECT_EQ(pref::FNDRiconSizeB, "large");
    EXPECT_EQ(pref::FNDRtextSize, "14");
    EXPECT_EQ(pref::FNDRargmnt, "kind");
    EXPECT_EQ(pref::FNDRfGrid, "OFF");
    EXPECT_EQ(pref::FNDRfInfo, "info\r<x>");
    EXPECT_EQ(pref::FNDRfLabel, "label&");
    EXPECT_EQ(pref::FNDRbackColor, "ON");
    EXPECT_EQ(pref::FNDRwcR, "255");
    EXPECT_EQ(pref::FNDRwcG, "128");
    EXPECT_EQ(pref::FNDRwcB, "0");
    EXPECT_EQ(pref::ViewModeList, viewModeList);
    EXPECT_EQ(pref::TabList, tabList);
    // The sets were rebuilt from the list read, names and all.
    ASSERT_EQ(sets::type, (std::vector<std::string>{"アイコン", "Cover Flow"}));
    EXPECT_EQ(sets::getTagData("argmnt", sets::param[0]), strangeName);
    EXPECT_EQ(pref::TopLine, 44);
    EXPECT_EQ(pref::TopModeSize, 0);

    // Still 15 lines: no value added a line or an element.
    const std::string content = fileContent();
    EXPECT_EQ(std::count(content.begin(), content.end(), '\r'), 14 + 2 + 2);
    const auto occurrences = [&](const std::string& what) {
        std::size_t count = 0;
        for (std::size_t at = content.find(what); at != std::string::npos; at = content.find(what, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(occurrences("<ROW>"), 4u);
    EXPECT_EQ(occurrences("<COL>"), 6u);
    EXPECT_EQ(occurrences("<argmnt>"), 2u);
}

// Every variable away from its start value, the unstored ones included.
void setEveryVariable()
{
    pref::WinLeft = pref::WinTop = pref::WinWidth = pref::WinHeight = 300;
    pref::SeparaterPos = pref::AutoSeparatePosMode = 1;
    pref::WinColorMode = pref::FileCopyExecType = pref::NewTabPathMode = pref::ViewTakeOverFlg = 2;
    pref::WindowBaseColor = rt::RGB(1, 2, 3);
    pref::targetrock = true;
    for (std::string* text :
         {&pref::BaseWinColor,  &pref::BaseTextColor, &pref::SyncFinderState,   &pref::ShareTabAllWin,
          &pref::Part1Mode,     &pref::Part2Mode,     &pref::ViewTabTargetMode, &pref::FNDRwindowView,
          &pref::FNDRpreview,   &pref::FNDRiconSizeA, &pref::FNDRiconSizeB,     &pref::FNDRtextSize,
          &pref::FNDRargmnt,    &pref::FNDRfGrid,     &pref::FNDRfInfo,         &pref::FNDRfLabel,
          &pref::FNDRbackColor, &pref::FNDRwcR,       &pref::FNDRwcG,           &pref::FNDRwcB,
          &pref::ViewModeList,  &pref::TabList,       &pref::AppName,           &pref::CorpName,
          &pref::myVersion})
        *text = "x";
    pref::TopLine = pref::TopModeSize = 7;
}

TEST_F(PreferenceTest, resettingPutsEveryVariableBackToItsStartValue)
{
    setEveryVariable();
    pref::resetToStartValues();

    // The unstored ones, then the stored ones through the file: a start
    // without a file sets only the header and the unstored defaults, so
    // anything left over from before the reset would show in the bytes.
    EXPECT_EQ(pref::AutoSeparatePosMode, 0);
    EXPECT_EQ(pref::WindowBaseColor, rt::Color{});
    EXPECT_EQ(pref::TopLine, 0);
    EXPECT_EQ(pref::TopModeSize, 0);
    EXPECT_FALSE(pref::targetrock);
    EXPECT_EQ(pref::myVersion, "");
    pref::readPrefs();
    ASSERT_TRUE(pref::savePrefs().ok());
    EXPECT_EQ(fileContent(), START_FILE);
}

TEST_F(PreferenceTest, elementsThatAreEmptyReadAsZeroAndComeBackClamped)
{
    pref::readPrefs();
    ASSERT_TRUE(pref::savePrefs().ok());
    pref::resetToStartValues();

    pref::readPrefs();
    EXPECT_EQ(pref::WinLeft, 5);
    EXPECT_EQ(pref::WinTop, 45);
    EXPECT_EQ(pref::FileCopyExecType, 0);
    EXPECT_EQ(pref::Part1Mode, "");
    EXPECT_TRUE(pref::targetrock);

    ASSERT_TRUE(pref::savePrefs().ok());
    const std::string content = fileContent();
    EXPECT_NE(content.find("<left>5</left><top>45</top><width>0</width><height>0</height>\r"), std::string::npos);
    EXPECT_NE(content.find("<targetrock>YES</targetrock>"), std::string::npos);
    EXPECT_NE(content.find("<SeparaterPos>-1</SeparaterPos>"), std::string::npos);
}

TEST_F(PreferenceTest, aFileThatCannotBeReadCountsAsAbsent)
{
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a folder in the file's place", [&] { fs::create_directories(file()); }},
        {"no preferences text at all", [&] { writeFile(std::string("\0\x01\xff junk", 8)); }},
        {"an empty file", [&] { writeFile(""); }},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder());
        c.make();
        pref::resetToStartValues();
        sets::resetToStartValues();

        pref::readPrefs();

        expectStartValues(c.name);
        EXPECT_EQ(pref::ViewModeList, "") << c.name;
        EXPECT_TRUE(sets::type.empty()) << c.name;
    }
}

TEST_F(PreferenceTest, aFileThatWouldBlockOrNeverEndCountsAsAbsent)
{
    const std::string settings = "<prop><left>300</left><top>200</top><targetrock>NO</targetrock></prop>";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }},
        {"an alias to an endless device", [&] { fs::create_symlink("/dev/zero", file()); }},
        {"an alias to a named pipe",
         [&] {
             ASSERT_EQ(::mkfifo((folder() / "pipe").c_str(), 0600), 0);
             fs::create_symlink(folder() / "pipe", file());
         }},
        {"a file over the size bound",
         [&] {
             writeFile(settings);
             fs::resize_file(file(), (std::uintmax_t{64} << 20) + 1);
         }},
    };
    const rt::testing::BlockingDeadline deadline(30);
    for (const Case& c : cases) {
        fs::remove_all(folder());
        fs::create_directories(folder());
        c.make();
        pref::resetToStartValues();

        pref::readPrefs();

        expectStartValues(c.name);
    }

    // The same settings in a file of exactly the bound are read.
    fs::remove_all(folder());
    writeFile(settings);
    fs::resize_file(file(), std::uintmax_t{64} << 20);
    pref::resetToStartValues();
    pref::readPrefs();
    EXPECT_EQ(pref::WinLeft, 300);
    EXPECT_EQ(pref::WinTop, 200);
    EXPECT_FALSE(pref::targetrock);
}

TEST_F(PreferenceTest, noUsablePreferencesFolderGivesDefaultsAndAFailedSave)
{
    // The preferences folder would lie under a plain file: it cannot exist.
    m_config.write("plain", "x");
    ::setenv("XDG_CONFIG_HOME", (m_config.path() / "plain" / "config").c_str(), 1);

    pref::readPrefs();
    EXPECT_TRUE(pref::targetrock);
    EXPECT_EQ(pref::TopLine, 44);
    EXPECT_EQ(pref::AppName, "Tovarin");

    EXPECT_FALSE(pref::savePrefs().ok());
}

TEST_F(PreferenceTest, aTruncatedFileGivesWhatItHoldsAndDefaultsForTheRest)
{
    pref::WinLeft = 100;
    pref::WinTop = 120;
    pref::WinWidth = 180;
    pref::WinHeight = 500;
    pref::BaseWinColor = "1,2,3";
    pref::targetrock = false;
    pref::SyncFinderState = "NO";
    pref::FileCopyExecType = 2;
    pref::NewTabPathMode = 2;
    pref::FNDRwindowView = "2";
    pref::ViewModeList = "<ROW><windowView>1</windowView></ROW>\r";
    pref::TabList = "<ROW><COL>Root:tmp:</COL><COL>2</COL><COL>5</COL></ROW>\r";
    ASSERT_TRUE(pref::savePrefs().ok());
    const std::string full = fileContent();
    // Cut inside line 9, in the middle of an opening tag.
    const std::size_t cut = full.find("<Part1Mode>") + 4;
    writeFile(full.substr(0, cut));
    pref::resetToStartValues();
    sets::resetToStartValues();

    pref::readPrefs();

    EXPECT_EQ(pref::WinLeft, 100);
    EXPECT_EQ(pref::WinTop, 120);
    EXPECT_EQ(pref::WinWidth, 180);
    EXPECT_EQ(pref::WinHeight, 500);
    EXPECT_EQ(pref::BaseWinColor, "1,2,3");
    EXPECT_FALSE(pref::targetrock);
    EXPECT_EQ(pref::SyncFinderState, "NO");
    EXPECT_EQ(pref::FileCopyExecType, 2);
    // Missing elements: "" for texts, 0 for numbers, and the unstored defaults.
    EXPECT_EQ(pref::NewTabPathMode, 0);
    EXPECT_EQ(pref::Part1Mode, "");
    EXPECT_EQ(pref::FNDRwindowView, "");
    EXPECT_EQ(pref::ViewModeList, "");
    EXPECT_EQ(pref::TabList, "");
    EXPECT_TRUE(sets::type.empty());
    EXPECT_EQ(pref::TopLine, 44);
    EXPECT_EQ(pref::TopModeSize, 0);
    EXPECT_EQ(pref::WindowBaseColor, rt::RGB(214, 221, 229));
}

TEST_F(PreferenceTest, rowElementsAreNotTakenForTheFinderSettings)
{
    writeFile("<prop><FinderParams><preview>OFF</preview></FinderParams>\r"
              "<FinderParaSet><ROW><windowView>3</windowView><preview>ON</preview></ROW>\r</FinderParaSet>\r"
              "</prop>");
    pref::readPrefs();
    EXPECT_EQ(pref::FNDRpreview, "OFF");
    EXPECT_EQ(pref::FNDRwindowView, "");
    EXPECT_EQ(sets::type, std::vector<std::string>{"Cover Flow"});
}

TEST_F(PreferenceTest, savingReplacesTheWholeFileAndReportsAFailure)
{
    writeFile("<prop>" + std::string(5000, 'x'));
    // The file holds none of the elements: the start values, the position
    // held on the screen.
    pref::readPrefs();
    ASSERT_TRUE(pref::savePrefs().ok());
    std::string expected = START_FILE;
    const std::string startPosition = "<left>0</left><top>0</top>";
    expected.replace(expected.find(startPosition), startPosition.size(), "<left>5</left><top>45</top>");
    EXPECT_EQ(fileContent(), expected);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);

    // A folder in the file's place cannot be replaced: the failure is a
    // value naming the file, and the folder stays.
    fs::remove(file());
    fs::create_directories(file() / "inside");
    const auto saved = pref::savePrefs();
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message.find("tovarin.prefs"), std::string::npos) << saved.error().message;
    EXPECT_TRUE(fs::is_directory(file() / "inside"));
}

// A preferences file that is an alias to a pipe or to a device (a device of
// the system's, for a program run as root) is never replaced by a regular
// file: the save fails naming the file, and the alias and what it leads to
// stay. An alias to a regular file is written through and stays an alias.
TEST_F(PreferenceTest, savingWritesOnlyOverARegularFile)
{
    fs::create_directories(folder());
    const fs::path elsewhere = m_config.path() / "elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
    // Made here, never at a system path: the null device's numbers.
    const bool device = ::mknod((elsewhere / "device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;

    for (const char* end : {"pipe", "device"}) {
        SCOPED_TRACE(end);
        if (std::string(end) == "device" && !device)
            continue; // mknod needs root
        fs::remove(file());
        fs::create_symlink(elsewhere / end, file());
        pref::readPrefs();
        const auto saved = pref::savePrefs();
        ASSERT_FALSE(saved.ok());
        EXPECT_NE(saved.error().message.find("tovarin.prefs"), std::string::npos) << saved.error().message;
        EXPECT_NE(saved.error().message.find("is not a regular file"), std::string::npos) << saved.error().message;
        EXPECT_TRUE(fs::is_symlink(file()));
        EXPECT_EQ(fs::read_symlink(file()), elsewhere / end);
        const fs::file_status status = fs::symlink_status(elsewhere / end);
        EXPECT_TRUE(fs::is_fifo(status) || fs::is_character_file(status));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), device ? 2 : 1);
    }

    const fs::path kept = elsewhere / "kept.prefs";
    std::ofstream(kept) << "<prop>old</prop>";
    fs::remove(file());
    fs::create_symlink(kept, file());
    pref::readPrefs();
    ASSERT_TRUE(pref::savePrefs().ok());
    EXPECT_TRUE(fs::is_symlink(file()));
    const std::string content = rt::testing::readFile(kept);
    EXPECT_EQ(content.rfind("<appname>Tovarin</appname>", 0), 0u) << content;
    if (!device)
        GTEST_SKIP() << "no device node can be made here (mknod needs root); the pipe ran";
}

bool isSavedPreferences(const std::string& content)
{
    return content.rfind("<appname>Tovarin</appname>", 0) == 0;
}

// What stands at the preferences file's name and cannot be read as
// preferences is never written over: it is set aside beside it under a name
// that says so, and the settings are saved anew; the report says what was
// kept and why. An alias to a file of preferences is written through; an
// alias to nothing refuses the save, saying so.
TEST_F(PreferenceTest, whatCannotBeReadAsPreferencesIsSetAsideNeverWrittenOver)
{
    const std::string good = "<prop><left>300</left></prop>";
    const char junkBytes[] = "\x89PNG\0\x01\xfe random bytes";
    const std::string junk(junkBytes, sizeof junkBytes - 1);
    const fs::path elsewhere = m_config.path() / "elsewhere";
    enum class Outcome { WrittenOver, SetAside, Refused };
    struct Case {
        const char* name;
        std::function<void()> make;
        Outcome outcome;
        const char* reason; // in the report or the error
    };
    const Case cases[] = {
        {"random bytes", [&] { writeFile(junk); }, Outcome::SetAside, "holds no preferences"},
        {"one byte over 64 MiB",
         [&] {
             writeFile(good);
             fs::resize_file(file(), (std::uintmax_t{64} << 20) + 1); // sparse
         },
         Outcome::SetAside, "larger than 64 MiB"},
        {"exactly 64 MiB of preferences",
         [&] {
             writeFile(good);
             fs::resize_file(file(), std::uintmax_t{64} << 20);
         },
         Outcome::WrittenOver, ""},
        {"an empty file", [&] { writeFile(""); }, Outcome::WrittenOver, ""},
        {"an alias to notes",
         [&] {
             std::ofstream(elsewhere / "notes.txt") << "my notes";
             fs::create_symlink(elsewhere / "notes.txt", file());
         },
         Outcome::SetAside, "holds no preferences"},
        {"an alias to preferences",
         [&] {
             std::ofstream(elsewhere / "dot.prefs") << good;
             fs::create_symlink(elsewhere / "dot.prefs", file());
         },
         Outcome::WrittenOver, ""},
        {"an alias to nothing", [&] { fs::create_symlink(elsewhere / "gone", file()); }, Outcome::Refused,
         "leads nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        fs::remove_all(elsewhere);
        fs::create_directories(folder());
        fs::create_directories(elsewhere);
        c.make();
        const bool alias = fs::is_symlink(file());
        const fs::path end = alias ? fs::read_symlink(file()) : file();
        const std::string before = fs::exists(end) ? rt::testing::readFile(end) : "";
        pref::resetToStartValues();
        pref::readPrefs();

        const auto saved = pref::savePrefs();

        switch (c.outcome) {
        case Outcome::WrittenOver:
            ASSERT_TRUE(saved.ok()) << saved.error().message;
            EXPECT_EQ(saved.value().setAsidePath, "");
            EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"tovarin.prefs"});
            EXPECT_EQ(fs::is_symlink(file()), alias);
            EXPECT_TRUE(isSavedPreferences(rt::testing::readFile(end)));
            break;
        case Outcome::SetAside: {
            ASSERT_TRUE(saved.ok()) << saved.error().message;
            const std::vector<std::string> names = namesIn(folder());
            ASSERT_EQ(names.size(), 2u);
            EXPECT_EQ(names[0], "tovarin.prefs");
            EXPECT_EQ(names[1].rfind("tovarin.prefs.unreadable-", 0), 0u) << names[1];
            EXPECT_EQ(fs::path(saved.value().setAsidePath), folder() / names[1]);
            EXPECT_NE(saved.value().reason.find(c.reason), std::string::npos) << saved.value().reason;
            // The set-aside item is the one that stood there, an alias
            // still leading to its untouched end.
            // (Compared as a flag: the text may be 64 MiB.)
            EXPECT_EQ(fs::is_symlink(folder() / names[1]), alias);
            EXPECT_TRUE(rt::testing::readFile(folder() / names[1]) == before);
            if (alias)
                EXPECT_TRUE(rt::testing::readFile(end) == before);
            EXPECT_FALSE(fs::is_symlink(file()));
            EXPECT_TRUE(isSavedPreferences(fileContent()));
            break;
        }
        case Outcome::Refused:
            ASSERT_FALSE(saved.ok());
            EXPECT_NE(saved.error().message.find(c.reason), std::string::npos) << saved.error().message;
            EXPECT_EQ(saved.error().message.find("no preferences folder"), std::string::npos)
                << saved.error().message;
            EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"tovarin.prefs"});
            EXPECT_EQ(fs::is_symlink(file()), alias);
            EXPECT_FALSE(fs::exists(end));
            break;
        }
    }
}

// A file the user cannot read at all: set aside when the folder lets it be
// renamed, else left as it is and nothing saved, the error saying why. Root
// reads every file, so as root the save runs in a child that became the
// nobody user; otherwise here.
TEST_F(PreferenceTest, aFileTheUserCannotReadIsSetAsideOrLeftWithNothingSaved)
{
    constexpr uid_t NOBODY = 65534;
    const bool root = ::geteuid() == 0;
    const std::string theirs = "<prop><left>300</left></prop>";
    // Saves as a user who cannot read the file: 0 set aside and saved, 1
    // saved without setting aside, 2 refused, 77 could not become nobody.
    const auto saveAsOtherUser = [&]() -> int {
        const auto save = [] {
            pref::readPrefs();
            const auto saved = pref::savePrefs();
            if (!saved.ok())
                return saved.error().message.find("cannot be set aside") != std::string::npos ? 2 : 3;
            return saved.value().setAsidePath.empty() ? 1 : 0;
        };
        if (!root)
            return save();
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
                ::_exit(77);
            ::_exit(save());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    if (root) // the child must reach the folder
        fs::permissions(m_config.path(), fs::perms::all);

    for (const bool writableFolder : {true, false}) {
        SCOPED_TRACE(writableFolder ? "in a folder the user can write" : "in a folder the user cannot write");
        fs::remove_all(folder());
        writeFile(theirs);
        ::chmod(file().c_str(), 0);
        if (root) {
            // Root's file; the folder open to nobody, or only to look in.
            ::chmod(folder().c_str(), writableFolder ? 0777 : 0755);
        } else {
            ::chmod(folder().c_str(), writableFolder ? 0700 : 0500);
        }

        const int outcome = saveAsOtherUser();
        ::chmod(folder().c_str(), 0700);
        if (outcome == 77)
            GTEST_SKIP() << "cannot become the nobody user here";

        const std::vector<std::string> names = namesIn(folder());
        ::chmod(folder().c_str(), 0700);
        if (writableFolder) {
            EXPECT_EQ(outcome, 0);
            ASSERT_EQ(names.size(), 2u);
            EXPECT_EQ(names[1].rfind("tovarin.prefs.unreadable-", 0), 0u) << names[1];
            ::chmod((folder() / names[1]).c_str(), 0600);
            EXPECT_EQ(rt::testing::readFile(folder() / names[1]), theirs);
            EXPECT_TRUE(isSavedPreferences(fileContent()));
        } else {
            EXPECT_EQ(outcome, 2);
            EXPECT_EQ(names, std::vector<std::string>{"tovarin.prefs"});
            ::chmod(file().c_str(), 0600);
            EXPECT_EQ(fileContent(), theirs);
        }
    }
}

// What stands at the preferences file when the run saves is written over
// only when it is the very file this run read, or saved itself, unchanged,
// or holds the very bytes of it (touched, its mode changed, copied over).
// A file whose content changed since, or stands where none stood, is the person's:
// it is left as it stands, its settings and tabs whole, and the save says
// why. A file read and then removed, or missing throughout, is written.
TEST_F(PreferenceTest, onlyTheFileThisRunReadOrSavedIsWrittenOver)
{
    const std::string tabs = "<TabList><META><FIELD>PATH</FIELD><FIELD>MODE</FIELD></META>\r"
                             "<RECORD><ROW>their tab</ROW>\r</RECORD></TabList>";
    const std::string theirs = "<prop><left>300</left>" + tabs + "</prop>";
    const std::string older = "<prop><left>100</left></prop>";
    const fs::path elsewhere = m_config.path() / "elsewhere";
    // An old modification time, so an edit right after reading shows.
    const auto aged = [&](const fs::path& path) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    };
    enum class Outcome { Written, LeftAlone, SetAside };
    struct Row {
        const char* name;
        std::function<void()> atStart;
        std::function<void()> duringTheRun;
        Outcome outcome;
    };
    const Row rows[] = {
        {"read and unchanged", [&] { writeFile(theirs); }, [] {}, Outcome::Written},
        {"missing throughout", [] {}, [] {}, Outcome::Written},
        {"read, then removed", [&] { writeFile(theirs); }, [&] { fs::remove(file()); }, Outcome::Written},
        {"this run's own save, saved again", [] {}, [] { ASSERT_TRUE(pref::savePrefs().ok()); }, Outcome::Written},
        {"mode 000 at start, made readable during the run",
         [&] {
             writeFile(theirs);
             ::chmod(file().c_str(), 0);
         },
         // Judged by content: a process that reads a mode-000 file (root)
         // read its bytes, and they did not change.
         [&] { ::chmod(file().c_str(), 0600); }, ::geteuid() == 0 ? Outcome::Written : Outcome::LeftAlone},
        {"missing at start, restored from a backup", [] {}, [&] { writeFile(theirs); }, Outcome::LeftAlone},
        {"read, then replaced by a restored copy", [&] { writeFile(older); },
         [&] {
             std::ofstream(folder() / "backup", std::ios::binary) << theirs;
             fs::rename(folder() / "backup", file());
         },
         Outcome::LeftAlone},
        {"read, then edited in place to the same size",
         [&] {
             writeFile("<prop><left>999</left>" + tabs + "</prop>");
             aged(file());
         },
         [&] {
             std::fstream edit(file(), std::ios::binary | std::ios::in | std::ios::out);
             edit.seekp(12);
             edit << "300";
         },
         Outcome::LeftAlone},
        {"an alias, led to another file during the run",
         [&] {
             fs::create_directories(elsewhere);
             std::ofstream(elsewhere / "a.prefs") << older;
             std::ofstream(elsewhere / "b.prefs") << theirs;
             fs::create_symlink(elsewhere / "a.prefs", file());
         },
         [&] {
             fs::remove(file());
             fs::create_symlink(elsewhere / "b.prefs", file());
         },
         Outcome::LeftAlone},
        {"this run's own save, then edited by another program", [] {},
         [&] {
             ASSERT_TRUE(pref::savePrefs().ok());
             writeFile(theirs);
         },
         Outcome::LeftAlone},
        {"holding no preferences, unchanged", [&] { writeFile("my notes"); }, [] {}, Outcome::SetAside},
        {"holding no preferences, then fixed", [&] { writeFile("my notes"); }, [&] { writeFile(theirs); },
         Outcome::LeftAlone},
        {"empty at start, filled during the run", [&] { writeFile(""); }, [&] { writeFile(theirs); },
         Outcome::LeftAlone},
        // Judged by content: a file whose state changed but whose bytes are
        // what the run read, or last saved, is written over.
        {"read, then touched",
         [&] {
             writeFile(theirs);
             aged(file());
         },
         [&] { fs::last_write_time(file(), fs::file_time_type::clock::now()); }, Outcome::Written},
        {"read, then its mode changed", [&] { writeFile(theirs); }, [&] { ::chmod(file().c_str(), 0640); },
         Outcome::Written},
        {"read, then copied over with its own bytes", [&] { writeFile(theirs); },
         [&] {
             fs::copy_file(file(), folder() / "copy");
             fs::rename(folder() / "copy", file());
         },
         Outcome::Written},
        {"this run's own save, then touched", [] {},
         [&] {
             ASSERT_TRUE(pref::savePrefs().ok());
             aged(file());
         },
         Outcome::Written},
        {"an alias, led to another file with the same bytes",
         [&] {
             fs::create_directories(elsewhere);
             std::ofstream(elsewhere / "a.prefs") << theirs;
             std::ofstream(elsewhere / "b.prefs") << theirs;
             fs::create_symlink(elsewhere / "a.prefs", file());
         },
         [&] {
             fs::remove(file());
             fs::create_symlink(elsewhere / "b.prefs", file());
         },
         Outcome::Written},
        {"a folder at start, a file during the run", [&] { fs::create_directories(file()); },
         [&] {
             fs::remove(file());
             writeFile(theirs);
         },
         Outcome::LeftAlone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(folder());
        fs::remove_all(elsewhere);
        fs::create_directories(folder());
        pref::resetToStartValues();
        row.atStart();
        pref::readPrefs();
        pref::TabList = "<ROW>this run's tab</ROW>\r";
        row.duringTheRun();

        const auto saved = pref::savePrefs();

        switch (row.outcome) {
        case Outcome::Written:
            ASSERT_TRUE(saved.ok()) << saved.error().message;
            EXPECT_EQ(saved.value().setAsidePath, "");
            EXPECT_NE(fileContent().find("this run's tab"), std::string::npos);
            break;
        case Outcome::SetAside:
            ASSERT_TRUE(saved.ok()) << saved.error().message;
            EXPECT_NE(saved.value().setAsidePath, "");
            EXPECT_NE(fileContent().find("this run's tab"), std::string::npos);
            break;
        case Outcome::LeftAlone:
            ASSERT_FALSE(saved.ok());
            EXPECT_NE(saved.error().message.find("left as it stands"), std::string::npos) << saved.error().message;
            EXPECT_NE(saved.error().message.find("tovarin.prefs"), std::string::npos) << saved.error().message;
            EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"tovarin.prefs"});
            // The person's file, its settings and tabs, is what the next start reads.
            EXPECT_EQ(rt::testing::readFile(file()).find("this run's tab"), std::string::npos);
            pref::resetToStartValues();
            pref::readPrefs();
            EXPECT_EQ(pref::WinLeft, 300);
            EXPECT_NE(pref::TabList.find("their tab"), std::string::npos) << pref::TabList;
            break;
        }
    }
}

// A save stays within what the reader takes (64 MiB), counted on the bytes
// written, escapes included: ">" grows to "&gt;". At the bound the file is
// written and read back whole; one byte more is refused, the old file kept.
TEST_F(PreferenceTest, aSaveStaysWithinWhatTheReaderTakes)
{
    const std::size_t bound = std::size_t{64} << 20;
    pref::readPrefs();
    // A position that reads back as it stands, so every save has the same size.
    pref::WinLeft = 5;
    pref::WinTop = 45;
    ASSERT_TRUE(pref::savePrefs().ok());
    const std::size_t base = fileContent().size(); // the file with an empty text colour
    // Raw ">" bytes, each written as 4, and plain bytes to land exactly.
    const std::size_t room = bound - base;
    const std::string atBound = std::string(room / 4, '>') + std::string(room % 4, 'c');
    struct Row {
        const char* name;
        std::string colour;
        bool written;
    };
    const Row rows[] = {
        {"exactly at the bound", atBound, true},
        {"one byte over", atBound + "c", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string before = fileContent();
        pref::BaseTextColor = row.colour;
        const auto saved = pref::savePrefs();
        EXPECT_EQ(saved.ok(), row.written);
        EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"tovarin.prefs"});
        if (row.written) {
            EXPECT_EQ(fs::file_size(file()), bound);
            pref::resetToStartValues();
            pref::readPrefs();
            EXPECT_TRUE(pref::BaseTextColor == row.colour)
                << "read back " << pref::BaseTextColor.size() << " bytes";
            // Back to the small file for the next row.
            pref::BaseTextColor.clear();
            ASSERT_TRUE(pref::savePrefs().ok());
        } else {
            EXPECT_EQ(saved.error().code, EFBIG);
            EXPECT_NE(saved.error().message.find("64 MiB"), std::string::npos) << saved.error().message;
            EXPECT_TRUE(fileContent() == before);
        }
    }
}

// The colour bytes of the preferences' own view settings are held to a
// byte before they are scaled: no number the file holds overflows.
TEST_F(PreferenceTest, storedColourBytesAreHeldToAByteBeforeScaling)
{
    struct Case {
        const char* name;
        const char* stored;
        const char* sent; // on the file manager's 16-bit scale
    };
    const Case cases[] = {
        {"a byte", "255", "65535"},
        {"zero", "0", "0"},
        {"one past a byte", "256", "65535"},
        {"-1", "-1", "0"},
        {"INT_MAX", "2147483647", "65535"},
        {"INT_MIN", "-2147483648", "0"},
        {"huge text", "99999999999999999999999999", "65535"},
        {"huge negative text", "-99999999999999999999999999", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(std::string("<prop><FinderParams><wColor>ON</wColor><wcR>") + c.stored + "</wcR><wcG>" + c.stored
                  + "</wcG><wcB>" + c.stored
                  + "</wcB></FinderParams>\r<FinderParaSet><ROW><windowView>1</windowView>"
                  + "<wColor>ON</wColor><wcR>" + c.stored + "</wcR><wcG>0</wcG><wcB>0</wcB></ROW>\r</FinderParaSet>"
                  + "</prop>");
        pref::resetToStartValues();
        sets::resetToStartValues();
        pref::readPrefs();
        EXPECT_EQ(tovarin::viewParamsFromPreferences().red, c.sent);
        sets::GetFinderViewParam(0);
        // A set's bytes are scaled by 256 (255 gives 65280).
        const std::int64_t byte = std::string(c.sent) == "0" ? 0 : 255;
        EXPECT_EQ(sets::FXwR, std::to_string(byte * 256));
    }
}

} // namespace
