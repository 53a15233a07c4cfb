// Tovarin's and TovarinHelper's script items: how an item hands its list to
// the script runner, and what each of our scripts does against the
// stand-in's in-process model and the file system.

#include "finder/scriptitems.h"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "finder/finderae.h"
#include "finder/finderscripts.h"
#include "finder/shared/sharedscripts.h"
#include "finder/textencodmodule.h"
#include "rt/ae/appleevent.h"
#include "rt/ae/scriptrunner.h"
#include "rt/files/volumes.h"
#include "rt/io/shell.h"
#include "rt/testing/testing.h"
#include "standin/model.h"
#include "standin/service.h"

namespace {

namespace fs = std::filesystem;
using finder::ScriptParams;
using finder::TextEncodModule::UTF16toUTF8;
using finder::TextEncodModule::UTF8toUTF16;

// --- parameter passing ------------------------------------------------------

// What a script received: each parameter's type code and text.
struct Received {
    // Set by the recording script, which tells an item that never reached its script apart from
    // one that passed no parameters.
    bool called = false;
    // One entry per parameter, in the order received: the Variant's type code and its string
    // value.
    std::vector<std::pair<int, std::string>> params;
};

class ScriptItemTest : public ::testing::Test {
protected:
    void SetUp() override { rt::ScriptRunner::Clear(); }
    void TearDown() override
    {
        rt::ScriptRunner::Clear();
        // Puts the shared items back on Tovarin's numbers. Registering the helper's scripts moves
        // getShellPath to the helper's number, and that would otherwise carry over into later
        // tests.
        finder::SetSharedScriptNumbers(finder::TOVARIN_GET_SHELL_PATH, finder::TOVARIN_MAKE_ALIAS);
    }

    // Binds `number` to a script that records its parameters and answers "done".
    void record(int number)
    {
        // Replaces any script already bound to number. Each run overwrites received, so only the
        // last run's parameters are kept.
        rt::ScriptRunner::SetScript(number, [this](const std::vector<rt::Variant>& params) {
            received = {true, {}};
            for (const rt::Variant& v : params)
                received.params.emplace_back(v.Type(), v.StringValue());
            // Every recorded run answers "done", which the function items hand back as their
            // result.
            return std::optional<std::string>("done");
        });
    }

    Received received;
};

TEST_F(ScriptItemTest, ElementsReachTheScriptInOrderWithTheirTypes)
{
    using P = std::vector<std::pair<int, std::string>>;
    const int I = rt::Variant::TypeInteger;
    const int S = rt::Variant::TypeString;
    struct Row {
        const char* name;
        ScriptParams params;
        P expected;
    };
    // An integer Variant keeps the integer type, while text that looks like a number stays text.
    // An empty Variant() arrives as empty text, and empty strings keep their place in the list.
    const std::vector<Row> rows = {
        {"empty list runs without parameters", {}, {}},
        {"integer 200 stays an integer", {rt::Variant(200)}, {{I, "200"}}},
        {"digits in a text stay text", {rt::Variant("3")}, {{S, "3"}}},
        {"empty text is passed in its place",
         {rt::Variant(""), rt::Variant("x"), rt::Variant("")},
         {{S, ""}, {S, "x"}, {S, ""}}},
        {"nothing is passed as its text", {rt::Variant()}, {{S, ""}}},
    };
    record(finder::GET_FINDER_SELECTION);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Reset so that a row which never reaches the script shows called as false instead of the
        // previous row's data.
        received = {};
        EXPECT_EQ(finder::getFinderSelectionAS(r.params), "done");
        EXPECT_TRUE(received.called);
        EXPECT_EQ(received.params, r.expected);
    }
}

TEST_F(ScriptItemTest, EachItemRunsItsOwnNumber)
{
    struct Row {
        const char* name;
        std::function<void()> call;
        int number;
    };
    const ScriptParams one = {rt::Variant("a")};
    // For each row, the runner is cleared and only the listed number is bound, so an item that
    // runs any other number leaves called false.
    const std::vector<Row> rows = {
        {"fileOpenAS", [&] { finder::fileOpenAS(one); }, 168},
        {"fileOpen2AS", [&] { finder::fileOpen2AS(one); }, 169},
        {"selectPathAS", [&] { finder::selectPathAS({}); }, 170},
        {"ckFinderWindowWIDAS", [&] { finder::ckFinderWindowWIDAS(one); }, 178},
        {"ejectDiskAS", [&] { finder::ejectDiskAS(one); }, 179},
        {"openNewWindow", [&] { finder::openNewWindow(one); }, 180},
        {"showinfoAS", [&] { finder::showinfoAS(one); }, 181},
        {"FinderSortAS", [&] { finder::FinderSortAS(one); }, 182},
        {"getShellPath", [&] { finder::getShellPath(one); }, 183},
        {"makealiasAS", [&] { finder::makealiasAS(one); }, 184},
        {"revealFileAS", [&] { finder::revealFileAS(one); }, 185},
        {"getFinderSelectionAS", [&] { finder::getFinderSelectionAS(one); }, 186},
        {"activateSystemEventsAS", [&] { finder::activateSystemEventsAS({}); }, 187},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rt::ScriptRunner::Clear();
        record(r.number);
        received = {};
        r.call();
        EXPECT_TRUE(received.called);
    }
}

TEST_F(ScriptItemTest, ProcedureReturnsNothingAndFunctionReturnsTheText)
{
    record(finder::FINDER_SORT);
    // FinderSortAS is a procedure, so only the parameters it passed are checked; showinfoAS below
    // is a function and hands back the script's answer.
    finder::FinderSortAS({rt::Variant("3")});
    // The parentheses keep the braced vector's commas from splitting the macro's arguments.
    EXPECT_EQ(received.params, (std::vector<std::pair<int, std::string>>{{rt::Variant::TypeString, "3"}}));
    record(finder::SHOW_INFO);
    EXPECT_EQ(finder::showinfoAS({rt::Variant("x")}), "done");
}

TEST_F(ScriptItemTest, EachProgramHasItsOwnNumbersForTheSharedItems)
{
    // The helper registers 168 and 169 but not 183, and after registering it, getShellPath runs
    // the helper's own number.
    finder::RegisterHelperScripts();
    EXPECT_TRUE(rt::ScriptRunner::HasScript(168));
    EXPECT_TRUE(rt::ScriptRunner::HasScript(169));
    EXPECT_FALSE(rt::ScriptRunner::HasScript(183));
    record(finder::HELPER_GET_SHELL_PATH);
    finder::getShellPath({rt::Variant("p")});
    EXPECT_TRUE(received.called);

    rt::ScriptRunner::Clear();
    finder::RegisterTovarinScripts();
    // Tovarin registers all thirteen numbers that the item table above uses.
    for (int n : {168, 169, 170, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187})
        EXPECT_TRUE(rt::ScriptRunner::HasScript(n)) << n;
    // Binds the recorder over the script Tovarin registered under its own number; received is
    // reset so that called proves this second call reached it.
    record(finder::TOVARIN_GET_SHELL_PATH);
    received = {};
    finder::getShellPath({rt::Variant("p")});
    EXPECT_TRUE(received.called);
}

// --- the scripts against the stand-in ----------------------------------------

// The stand-in answers only for items that exist: a volume "HD" holds the
// folders and files the scripts name.
class FinderScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The names include quotes, "$", ";" and backquotes, bytes that are not UTF-8 and
        // non-ASCII text, so the scripts' paths can point at folders that really exist.
        for (const char* folder :
             {"Users/me", "it's \"$(x)\"; `y`/かな", "caf\xE9", "tmp", "新しい", "a", "b", "c", "書類/😀"})
            m_hd.mkdir(folder);
        m_hd.write("Users/me/a.txt", "a");
        m_hd.write("tmp/ファイル", "f");
        // The colon-path volume "HD" resolves to the temporary folder.
        rt::SetVolumeTable({{"HD", m_hd.path().string()}});
        rt::ScriptRunner::Clear();
        finder::RegisterTovarinScripts();
        standin::Window w;
        w.target = "HD:Users:me:";
        w.bounds = {10, 22, 800, 600};
        // front keeps the id that AddWindow returned for the window showing HD:Users:me:.
        front = model.AddWindow(w);
        service.ClearLog();
    }
    void TearDown() override
    {
        rt::ScriptRunner::Clear();
        rt::ResetVolumeTable();
    }

    std::vector<std::string> log() const { return service.LogTexts(); }

    rt::testing::TempDir m_hd;
    standin::Model model;
    standin::Service service{model};
    std::unique_ptr<standin::Service::Installation> installed = service.InstallInProcess();
    int front = 0;
};

TEST_F(FinderScriptTest, FileOpenShowsTheFolderInTheWindowWithThatId)
{
    standin::Window back;
    back.target = "HD:";
    // A second window is added and the first brought back to the front, so the script must find
    // its window by id and not by position.
    const int other = model.AddWindow(back);
    model.BringToFront(front);
    service.ClearLog();
    // The path is data: quotes, "$" and ";" reach the file manager as they stand.
    const std::string path = "HD:it's \"$(x)\"; `y`:かな:";
    // The window id goes as text, the path converted to UTF-16, then a third flag.
    EXPECT_EQ(
        finder::fileOpenAS({rt::Variant(std::to_string(other)), rt::Variant(UTF8toUTF16(path)), rt::Variant("1")}),
        "OK");
    // Only the window with the given id changes its folder.
    EXPECT_EQ(model.FindWindow(other)->target, path);
    // A folder whose name is not UTF-8 arrives as its own bytes.
    const std::string bytes = "HD:caf\xE9:";
    EXPECT_EQ(
        finder::fileOpenAS({rt::Variant(std::to_string(other)), rt::Variant(UTF8toUTF16(bytes)), rt::Variant("1")}),
        "OK");
    EXPECT_EQ(model.FindWindow(other)->target, bytes);
    service.ClearLog();
    EXPECT_EQ(
        finder::fileOpenAS({rt::Variant(std::to_string(other)), rt::Variant(UTF8toUTF16(path)), rt::Variant("1")}),
        "OK");
    EXPECT_EQ(model.FindWindow(front)->target, "HD:Users:me:");
    // After one more call, the front window is still on its folder, and exactly one event was
    // sent, beginning with "MACS stnd/shwf".
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].rfind("MACS stnd/shwf", 0), 0u) << log()[0];
}

TEST_F(FinderScriptTest, FileOpenWithEmptyIdUsesTheFrontWindowAndDefaultView)
{
    // The front window starts with a view kind that is not the default; an empty id with "0" must
    // give it the new folder and the model's default view settings.
    model.UpdateWindow(front, [](standin::Window& w) { w.view.viewKind = "2"; });
    EXPECT_EQ(finder::fileOpenAS({rt::Variant(""), rt::Variant(UTF8toUTF16("HD:tmp:")), rt::Variant("0")}), "OK");
    EXPECT_EQ(model.FrontWindow()->target, "HD:tmp:");
    EXPECT_EQ(model.FrontWindow()->view, model.DefaultViewSettings());
}

TEST_F(FinderScriptTest, FileOpenOfAMissingWindowAnswersNG)
{
    // No window has id 99999, so the answer is NG and the front window keeps its folder.
    EXPECT_EQ(finder::fileOpenAS({rt::Variant("99999"), rt::Variant(UTF8toUTF16("HD:tmp:")), rt::Variant("0")}),
              "NG");
    EXPECT_EQ(model.FrontWindow()->target, "HD:Users:me:");
}

TEST_F(FinderScriptTest, FileOpen2AppliesTheViewSettingsAndKeepsTheFolderForAnEmptyPath)
{
    // Thirteen parameters: the window id, an empty path, then eleven view-setting texts that must
    // land in ViewSettings in the same order. The empty path leaves the folder as it was.
    const ScriptParams params = {rt::Variant(std::to_string(front)),
                                 rt::Variant(""),
                                 rt::Variant("1"),
                                 rt::Variant("ON"),
                                 rt::Variant("small"),
                                 rt::Variant("14"),
                                 rt::Variant("kind"),
                                 rt::Variant("OFF"),
                                 rt::Variant("i"),
                                 rt::Variant("l"),
                                 rt::Variant("65535"),
                                 rt::Variant(""),
                                 rt::Variant("0")};
    EXPECT_EQ(finder::fileOpen2AS(params), "OK");
    const standin::Window& w = *model.FrontWindow();
    EXPECT_EQ(w.target, "HD:Users:me:");
    const standin::ViewSettings expected{"1", "ON", "small", "14", "kind", "OFF", "i", "l", "65535", "", "0"};
    EXPECT_EQ(w.view, expected);
}

TEST_F(FinderScriptTest, SelectPathNamesTheFrontWindowsFolderInUnicodeText)
{
    model.ShowFolder(front, "HD:書類:😀:", standin::VIEW_MODE_TAKE_OVER);
    // selectPathAS answers in UTF-16, converted back here; both a non-ASCII UTF-8 path and one
    // that is not UTF-8 make the round trip.
    EXPECT_EQ(UTF16toUTF8(finder::selectPathAS({})), "HD:書類:😀:");
    model.ShowFolder(front, "HD:caf\xE9:", standin::VIEW_MODE_TAKE_OVER);
    EXPECT_EQ(UTF16toUTF8(finder::selectPathAS({})), "HD:caf\xE9:");
}

TEST_F(FinderScriptTest, WindowExistsAnswersYesNoOrNG)
{
    EXPECT_EQ(finder::ckFinderWindowWIDAS({rt::Variant(std::to_string(front))}), "YES");
    // An unknown id and an empty id both give NO; NG comes only from a failed send.
    EXPECT_EQ(finder::ckFinderWindowWIDAS({rt::Variant("12345")}), "NO");
    EXPECT_EQ(finder::ckFinderWindowWIDAS({rt::Variant("")}), "NO");
    // The fault applies only to the 'stnd'/'wexi' event, so the NG below comes from that event
    // going unanswered.
    service.InjectFault(standin::Fault::NoAnswer().Event("stnd", "wexi"));
    EXPECT_EQ(finder::ckFinderWindowWIDAS({rt::Variant(std::to_string(front))}), "NG");
}

TEST_F(FinderScriptTest, OpenNewWindowOpensTheFolderInFront)
{
    EXPECT_EQ(finder::openNewWindow({rt::Variant(UTF8toUTF16("HD:新しい:")), rt::Variant("1")}), "OK");
    ASSERT_EQ(model.Windows().size(), 2u);
    EXPECT_EQ(model.FrontWindow()->target, "HD:新しい:");
    // The new window comes in front with its own id, and the first window is kept.
    EXPECT_NE(model.FrontWindow()->id, front);
}

TEST_F(FinderScriptTest, OpenNewWindowAnswersNGOnceTheFileManagerHasItsMostWindows)
{
    // Fills the model to one below MAX_WINDOWS, so the first script call reaches the limit and the
    // second is refused, leaving the window the first call opened in front.
    while (model.Windows().size() + 1 < standin::Model::MAX_WINDOWS)
        model.OpenNewWindow("HD:a:", standin::VIEW_MODE_DEFAULT);
    EXPECT_EQ(finder::openNewWindow({rt::Variant(UTF8toUTF16("HD:b:")), rt::Variant("0")}), "OK");
    EXPECT_EQ(finder::openNewWindow({rt::Variant(UTF8toUTF16("HD:c:")), rt::Variant("0")}), "NG");
    EXPECT_EQ(model.Windows().size(), standin::Model::MAX_WINDOWS);
    EXPECT_EQ(model.FrontWindow()->target, "HD:b:");
}

TEST_F(FinderScriptTest, ShowInfoSortAndReveal)
{
    EXPECT_EQ(finder::showinfoAS({rt::Variant(UTF8toUTF16("HD:Users:me:a.txt"))}), "OK");
    // Each script's effect is read back from the model: the list of info windows, the front
    // window's arrangement, and the folder and selection after the reveal.
    EXPECT_EQ(model.InfoWindows(), std::vector<std::string>{"HD:Users:me:a.txt"});

    finder::FinderSortAS({rt::Variant("3")});
    EXPECT_EQ(model.FrontWindow()->view.arrangement, "size");

    // The reveal script's path goes unconverted (UTF-8).
    EXPECT_EQ(finder::revealFileAS({rt::Variant("HD:tmp:ファイル")}), "OK");
    // Revealing a file shows its enclosing folder in front and selects the file.
    EXPECT_EQ(model.FrontWindow()->target, "HD:tmp:");
    EXPECT_EQ(model.Selection(), std::vector<std::string>{"HD:tmp:ファイル"});
}

TEST_F(FinderScriptTest, VolumeListShowsTheComputerWithTheVolumeSelected)
{
    // The tree's volume list: the target window is asked to show no folder,
    // then to reveal a volume. The target window may be behind another.
    model.OpenNewWindow("HD:Other:", standin::VIEW_MODE_DEFAULT);
    // A second window has just opened in front. An empty path asks the window with id front to
    // show no folder; revealing "HD:" then brings that window to the front as 'ccmp' with the
    // volume selected.
    EXPECT_EQ(finder::fileOpenAS({rt::Variant(std::to_string(front)), rt::Variant(""), rt::Variant("0")}), "OK");
    EXPECT_EQ(finder::revealFileAS({rt::Variant("HD:")}), "OK");
    EXPECT_EQ(model.FrontWindow()->id, front);
    EXPECT_EQ(model.FrontWindow()->classCode, "ccmp");
    EXPECT_EQ(model.Selection(), std::vector<std::string>{"HD:"});
    // After the reorder, index 1 holds the window opened above, still showing its folder.
    EXPECT_EQ(model.Windows()[1].target, "HD:Other:");
}

TEST_F(FinderScriptTest, SelectionScriptAnswersTheJoinedPathsInUnicodeText)
{
    model.SetSelection({"HD:a", "HD:😀:"});
    // The script answers in UTF-16; the joined paths use "\r", as GetFinderItemSelectionPathAE
    // does.
    EXPECT_EQ(UTF16toUTF8(finder::getFinderSelectionAS({rt::Variant(200)})), "HD:a\rHD:😀:");
    model.SetSelection({"HD:caf\xE9.txt", "HD:caf\uFFFD.txt"});
    EXPECT_EQ(UTF16toUTF8(finder::getFinderSelectionAS({rt::Variant(200)})), "HD:caf\xE9.txt\rHD:caf\uFFFD.txt");
}

TEST_F(FinderScriptTest, ActivateSystemEventsStartsNothingWhileTheServiceAnswers)
{
    finder::activateSystemEventsAS({});
    // While the service answers, the only event is a single activation with time-out 1.
    EXPECT_EQ(log(), std::vector<std::string>{"sevs misc/actv timeout=1"});
    // A program that cannot be started is never needed while it answers.
    EXPECT_TRUE(finder::scripts::StartEventService("/nonexistent/program", 1000));
}

TEST_F(FinderScriptTest, ActivateSystemEventsFailsQuietlyWithoutAProgram)
{
    rt::testing::TempDir emptySocketFolder;
    rt::SetAppleEventSocketFolder(emptySocketFolder.path().string());
    installed.reset();
    // With no reachable service, the program has to be started: a path that does not exist and an
    // empty path both give false.
    EXPECT_FALSE(finder::scripts::StartEventService("/nonexistent/program", 1000));
    EXPECT_FALSE(finder::scripts::StartEventService("", 1000));
    // Restores the default socket folder for later tests.
    rt::SetAppleEventSocketFolder("");
}

// --- eject --------------------------------------------------------------------

class EjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three volumes: "Disk" is the temporary folder itself, and the other two are folders
        // under media inside it.
        rt::SetVolumeTable({{"Disk", root.path().string()}, {"USB Stick", usb.string()}, {"Card", card.string()}});
    }
    void TearDown() override { rt::ResetVolumeTable(); }

    rt::testing::TempDir root;
    // Members are initialized in declaration order, so root exists before usb and card are made
    // inside it.
    fs::path usb = root.mkdir("media/USB Stick");
    fs::path card = root.mkdir("media/Card");
};

TEST_F(EjectTest, OnlyAListedVolumeOtherThanTheStartupVolumeIsUnmounted)
{
    using Argv = std::vector<std::string>;
    // A listed volume other than "Disk" gives an umount argument list with "--" before its
    // canonical path, which keeps the path from being read as an option.
    EXPECT_EQ(finder::scripts::UnmountCommand("USB Stick"), (Argv{"umount", "--", fs::canonical(usb).string()}));
    EXPECT_EQ(finder::scripts::UnmountCommand("Card"), (Argv{"umount", "--", fs::canonical(card).string()}));
    // The startup volume, empty text, "/" and "USB", a mere prefix of a listed name, all give
    // nullopt.
    EXPECT_EQ(finder::scripts::UnmountCommand("Disk"), std::nullopt);
    EXPECT_EQ(finder::scripts::UnmountCommand(""), std::nullopt);
    EXPECT_EQ(finder::scripts::UnmountCommand("/"), std::nullopt);
    EXPECT_EQ(finder::scripts::UnmountCommand("USB"), std::nullopt);
}

TEST_F(EjectTest, StartupVolumeIsRefused)
{
    rt::ScriptRunner::Clear();
    finder::RegisterTovarinScripts();
    // Both the startup volume and a name the volume table does not hold answer NG.
    EXPECT_EQ(finder::ejectDiskAS({rt::Variant(UTF8toUTF16("Disk"))}), "NG");
    EXPECT_EQ(finder::ejectDiskAS({rt::Variant(UTF8toUTF16("Nothing"))}), "NG");
    rt::ScriptRunner::Clear();
}

// --- shell paths and aliases ----------------------------------------------------

class ShellPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::SetVolumeTable({{"Disk", root.path().string()}});
        rt::ScriptRunner::Clear();
        finder::RegisterTovarinScripts();
    }
    void TearDown() override
    {
        rt::ScriptRunner::Clear();
        rt::ResetVolumeTable();
    }

    // What /bin/sh makes of the quoted word.
    static std::string readBackByShell(const std::string& word)
    {
        rt::Shell shell;
        EXPECT_TRUE(shell.Execute("printf '%s' " + word).ok());
        EXPECT_EQ(shell.ErrorCode(), 0);
        return shell.Result();
    }

    // Expected results start with the canonical form of the temporary folder.
    std::string base() const { return fs::canonical(root.path()).string(); }

    rt::testing::TempDir root;
};

TEST_F(ShellPathTest, ResultIsOneShellWordForAnyName)
{
    struct Row {
        const char* name;
        std::string linuxName; // as it is on disk
        std::string colonName; // as a colon path spells it
        bool folder;
    };
    // Each name is made on disk, addressed by its colon path, and the quoted result must read back
    // through the shell as the full path. A ":" in the Linux name is spelled "/" in the colon
    // path, and folders end in "/".
    const std::vector<Row> rows = {
        {"space", "a b", "a b", true},
        {"single quote", "it's", "it's", false},
        {"two quotes", "''", "''", true},
        {"leading dash", "-rf", "-rf", false},
        {"kana", "かな カナ", "かな カナ", true},
        {"shell characters", "$(echo x);`y` \"z\" \\ * ?", "$(echo x);`y` \"z\" \\ * ?", false},
        {"newline", "two\nlines", "two\nlines", false},
        {"colon in a Linux name", "a:b", "a/b", false},
        {"name that is not UTF-8", "caf\xE9", "caf\xE9", false},
        {"folder that is not UTF-8", "\xC0\xAF x\xE3\x81", "\xC0\xAF x\xE3\x81", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path onDisk = root.path() / r.linuxName;
        if (r.folder)
            fs::create_directory(onDisk);
        else
            root.write(r.linuxName, "x");
        const std::string colonPath = "Disk:" + r.colonName + (r.folder ? ":" : "");
        const std::string result = UTF16toUTF8(finder::getShellPath({rt::Variant(UTF8toUTF16(colonPath))}));
        const std::string expected = base() + "/" + r.linuxName + (r.folder ? "/" : "");
        // Whatever the name holds, including quotes, newlines or a leading dash, the result is one
        // word in single quotes.
        EXPECT_EQ(result.front(), '\'');
        EXPECT_EQ(result.back(), '\'');
        EXPECT_EQ(readBackByShell(result), expected);
    }
}

TEST_F(ShellPathTest, PlainPathIsTheBarePathInQuotes)
{
    root.mkdir("Users/me");
    // A trailing colon becomes a trailing "/"; without it the path has none.
    EXPECT_EQ(UTF16toUTF8(finder::getShellPath({rt::Variant(UTF8toUTF16("Disk:Users:me:"))})),
              "'" + base() + "/Users/me/'");
    EXPECT_EQ(UTF16toUTF8(finder::getShellPath({rt::Variant(UTF8toUTF16("Disk:Users:me"))})),
              "'" + base() + "/Users/me'");
}

TEST_F(ShellPathTest, PathThatNamesNoPlaceGivesEmptyText)
{
    // An empty path, an unknown volume, a missing folder and ".." all give empty text.
    for (const char* path : {"", "Nowhere:a:", "Disk:missing:deeper:", "Disk:..:"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(finder::getShellPath({rt::Variant(UTF8toUTF16(path))}), "");
    }
}

TEST_F(ShellPathTest, MakeAliasMakesASymbolicLinkUnderTheGivenName)
{
    root.write("src/report 1.txt", "data");
    root.mkdir("dest");
    EXPECT_EQ(finder::makealiasAS({rt::Variant("Disk:src:report 1.txt"), rt::Variant("Disk:dest:"),
                                   rt::Variant("report 1.txt alias")}),
              "OK");
    const fs::path alias = root.path() / "dest" / "report 1.txt alias";
    ASSERT_TRUE(fs::is_symlink(alias));
    // The link holds the canonical absolute path of the source.
    EXPECT_EQ(fs::read_symlink(alias), fs::canonical(root.path() / "src/report 1.txt"));
}

TEST_F(ShellPathTest, MakeAliasNeverReplacesAndNeverLeavesTheFolder)
{
    root.write("src/a", "data");
    root.write("dest/taken", "keep");
    root.mkdir("dest/sub");
    struct Row {
        const char* name;
        std::string source;
        std::string folder;
        std::string aliasName;
    };
    // Every row must answer NG: a name already in use, "..", an empty name, a missing source and a
    // missing folder.
    const std::vector<Row> rows = {
        {"taken name", "Disk:src:a", "Disk:dest:", "taken"},
        {"dot dot", "Disk:src:a", "Disk:dest:", ".."},
        {"empty name", "Disk:src:a", "Disk:dest:", ""},
        {"missing source", "Disk:src:nothing", "Disk:dest:", "n"},
        {"missing folder", "Disk:src:a", "Disk:nowhere:", "n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(finder::makealiasAS({rt::Variant(r.source), rt::Variant(r.folder), rt::Variant(r.aliasName)}),
                  "NG");
    }
    EXPECT_FALSE(fs::is_symlink(root.path() / "dest/taken"));
    // The existing file stays a regular file, and dest still holds only "taken" and "sub", so no
    // failed row created anything.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path() / "dest"), fs::directory_iterator()), 2);
    // A "/" in a colon name is a ":" of the Linux name, inside the folder.
    EXPECT_EQ(finder::makealiasAS({rt::Variant("Disk:src:a"), rt::Variant("Disk:dest:"), rt::Variant("sub/x")}),
              "OK");
    // The link lands directly in dest as "sub:x", not inside the sub folder.
    EXPECT_TRUE(fs::is_symlink(root.path() / "dest/sub:x"));
}

} // namespace
