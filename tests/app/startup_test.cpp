// Tovarin's start-up, the re-open event, the toolbar geometry and the slow
// timer with the volume check, against the stand-in's model.

#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/program/app.h"
#include "appfixture.h"
#include "rt/ae/appleevent.h"
#include "rt/ae/appleeventserver.h"

namespace apptest {
namespace {

using tovarin::AppData;
namespace preference = tovarin::preference;

class StartUpTest : public AppFixture {};

TEST_F(StartUpTest, DocksOnceAndStartsBothTimersAt500)
{
    // Start-up runs against the model, whose file manager answers with version "10.5".
    core().Event_Open();
    EXPECT_EQ(AppData().finderVersion, "10.5");
    EXPECT_TRUE(AppData().gFinderFrontFlg);
    ASSERT_NE(AppData().myTimer1, nullptr);
    ASSERT_NE(AppData().myMainTimer1, nullptr);
    // The casts give the initializer list one element type, so both timers can be checked in one
    // loop for repeating at 500 ms.
    for (rt::Timer* timer :
         {static_cast<rt::Timer*>(AppData().myMainTimer1), static_cast<rt::Timer*>(AppData().myTimer1)}) {
        EXPECT_EQ(timer->Mode(), rt::Timer::ModeMultiple);
        EXPECT_EQ(timer->Period(), 500);
    }
    // The hand-off folder exists once start-up has run.
    EXPECT_TRUE(fs::is_directory(folders.handOff()));
}

TEST_F(StartUpTest, FirstDockingUsesTheFrontWindowAndRecordsTheCompanionPlace)
{
    core().Event_Open();
    EXPECT_EQ(window().callsStartingWith("SetWindowBounds"),
              std::vector<std::string>{"SetWindowBounds 100,60,900,600 160"});
    EXPECT_EQ(AppData().myWinLeftVal, 100);
    // The recorded top is the front window's top of 60 plus preference::TopLine, while the left is
    // taken as it is.
    EXPECT_EQ(AppData().myWinTopVal, 60 + preference::TopLine);
    // The first docking leaves the target window's id empty.
    EXPECT_EQ(AppData().targetWindowID, "");
}

TEST_F(StartUpTest, FollowingOffDocksNothingYetStartsTheTimers)
{
    // The preferences file is written before Event_Open, so start-up reads SyncFinderState as NO.
    // Its lines end in \r.
    fs::create_directories(folders.config() / "com.varnoke.preferences");
    std::ofstream(folders.config() / "com.varnoke.preferences/tovarin.prefs")
        << "<prop>\r<SyncFinderState>NO</SyncFinderState>\r</prop>\r";
    core().Event_Open();
    ASSERT_EQ(preference::SyncFinderState, "NO");
    EXPECT_TRUE(window().callsStartingWith("SetWindowBounds").empty());
    EXPECT_TRUE(AppData().gFinderFrontFlg);
    EXPECT_EQ(AppData().myTimer1->Mode(), rt::Timer::ModeMultiple);
    EXPECT_EQ(AppData().myMainTimer1->Mode(), rt::Timer::ModeMultiple);

    // From the first slow tick on the fast timer does nothing; the window stays visible.
    forgetHistory();
    // Two steps of 500 ms, so that the first slow tick has fired by the second.
    clock.advanceMs(500);
    clock.advanceMs(500);
    EXPECT_FALSE(AppData().gFinderFrontFlg);
    EXPECT_TRUE(window().visible);
    // No log text may begin with "MACS": with following off, nothing is asked of the file manager.
    for (const std::string& text : service.LogTexts())
        EXPECT_NE(text.rfind("MACS", 0), 0u) << text;
}

TEST_F(StartUpTest, StepThatFailsEndsOnlyItself)
{
    // failDocking makes the docking step fail. The single unhandled entry is that failure, and the
    // flag and both timers set afterwards show that the later steps still ran.
    window().failDocking = true;
    core().Event_Open();
    ASSERT_EQ(rt::testing::App().unhandled.size(), 1u);
    EXPECT_TRUE(AppData().gFinderFrontFlg);
    EXPECT_EQ(AppData().myTimer1->Mode(), rt::Timer::ModeMultiple);
    EXPECT_EQ(AppData().myMainTimer1->Mode(), rt::Timer::ModeMultiple);
}

// One file manager version, with the placing mode it should select. name is used both by PrintTo
// and by the test-name generator.
struct VersionCase {
    const char* name;
    const char* version; // nullptr: the file manager does not answer
    int previousOSMode;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << c.name;
}

class VersionTest : public AppFixture, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, OlderFileManagerSelectsTheOlderPlacing)
{
    // A null version injects a no-answer fault for the file manager's "vers" property instead of
    // setting a version.
    if (GetParam().version)
        model.SetVersion(GetParam().version);
    else
        service.InjectFault(standin::Fault::NoAnswer().Target("MACS").Property("vers"));
    core().Event_Open();
    EXPECT_EQ(window().previousOSMode, GetParam().previousOSMode);
}

// Only 10.3.9 and 10.4.11 give previousOSMode 1. 10.5.8, 10.2.8, a bare "10" and no answer at all
// each give 0.
INSTANTIATE_TEST_SUITE_P(StartUp, VersionTest,
                         ::testing::Values(VersionCase{"Ten3", "10.3.9", 1}, VersionCase{"Ten4", "10.4.11", 1},
                                           VersionCase{"Ten5", "10.5.8", 0}, VersionCase{"Ten2", "10.2.8", 0},
                                           VersionCase{"NoMinor", "10", 0}, VersionCase{"NoAnswer", nullptr, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The re-open event ----

class ReopenTest : public AppFixture {
protected:
    // Builds an Apple event of the given class and ID, by default aevt/rapp, and returns the core
    // handler's bool. Every case here expects false.
    bool reopen(const char* eventClass = "aevt", const char* eventID = "rapp")
    {
        const rt::AppleEvent event = rt::NewAppleEvent(eventClass, eventID, "");
        return core().Event_HandleAppleEvent(event, eventClass, eventID);
    }
};

TEST_F(ReopenTest, TargetThatStillExistsChangesNothing)
{
    Start();
    AppData().targetWindowID = std::to_string(frontId);
    // A second folder window behind the front one, with bounds 300,200,800,600 and a side bar of
    // 120.
    addFolderWindow("Disk:Users:", {300, 200, 800, 600}, 120);
    forgetHistory();
    EXPECT_FALSE(reopen());
    EXPECT_EQ(AppData().targetWindowID, std::to_string(frontId));
    // No window calls and no activation: the target that still exists is kept as it is.
    EXPECT_TRUE(window().calls.empty());
    EXPECT_EQ(model.ActivationCount(), 0);
}

TEST_F(ReopenTest, GoneTargetGivesWayToTheFrontWindow)
{
    Start();
    AppData().targetWindowID = std::to_string(frontId);
    const int other = addFolderWindow("Disk:Users:", {300, 200, 800, 600}, 120);
    // Closing the target makes the added window the front one, so it becomes the new target.
    model.CloseWindow(frontId);
    window().visible = false;
    forgetHistory();
    EXPECT_FALSE(reopen());
    EXPECT_EQ(AppData().targetWindowID, std::to_string(other));
    // The window docks to the other window's bounds and 120, then shows, and the file manager is
    // activated once.
    EXPECT_EQ(window().calls, (std::vector<std::string>{"SetWindowBounds 300,200,800,600 120", "Show"}));
    EXPECT_EQ(model.ActivationCount(), 1);
}

// The preferences window is brought to the front instead (through the
// program's link, which the core alone has not): the file manager stays
// where it is, so that it neither takes the keyboard from that window nor
// covers it.
TEST_F(ReopenTest, OpenPreferencesKeepTheCompanionWindowHiddenAndTheFileManagerWhereItIs)
{
    Start();
    AppData().targetWindowID = std::to_string(frontId);
    const int other = addFolderWindow("Disk:Users:", {300, 200, 800, 600}, 120);
    model.CloseWindow(frontId);
    AppData().preferenceMode = true;
    window().visible = false;
    forgetHistory();
    EXPECT_FALSE(reopen());
    EXPECT_EQ(AppData().targetWindowID, std::to_string(other));
    // With preferenceMode set, the docking happens but there is no Show and no activation.
    EXPECT_EQ(window().calls, (std::vector<std::string>{"SetWindowBounds 300,200,800,600 120"}));
    EXPECT_FALSE(window().visible);
    EXPECT_EQ(model.ActivationCount(), 0) << "the file manager was brought to the front";
}

TEST_F(ReopenTest, NoTargetYetTakesTheFrontWindow)
{
    Start();
    EXPECT_FALSE(reopen());
    EXPECT_EQ(AppData().targetWindowID, std::to_string(frontId));
}

TEST_F(ReopenTest, OtherEventsAreLeftAlone)
{
    Start();
    // Neither a different event ID nor a different event class changes the target or the window.
    EXPECT_FALSE(reopen("aevt", "odoc"));
    EXPECT_FALSE(reopen("core", "rapp"));
    EXPECT_TRUE(window().calls.empty());
    EXPECT_EQ(AppData().targetWindowID, "");
}

TEST_F(ReopenTest, UnansweredQueriesKeepWhatWasKnown)
{
    Start();
    AppData().targetWindowID = "999";
    AppData().finderWindowBounds = "1,2,3,4";
    // Every query to the file manager goes unanswered, so the stale target and bounds stay.
    service.InjectFault(standin::Fault::NoAnswer().Target("MACS"));
    EXPECT_FALSE(reopen());
    EXPECT_EQ(AppData().targetWindowID, "999");
    EXPECT_EQ(AppData().finderWindowBounds, "1,2,3,4");
}

// ---- The toolbar geometry ----

struct ToolbarCase {
    const char* name;
    const char* size;  // output of the size key; nullptr: the command fails
    const char* style; // output of the style key; nullptr: the command fails
    int topModeSize;
    int topLine;
};

void PrintTo(const ToolbarCase& c, std::ostream* os)
{
    *os << c.name;
}

// Puts a shell script named defaults first on PATH, so the toolbar read gets the case's answers.
class ToolbarTest : public AppFixture, public ::testing::WithParamInterface<ToolbarCase> {
protected:
    // A `defaults` of the test's own, first on PATH, answering the two keys.
    void fakeDefaults(const ToolbarCase& c)
    {
        const fs::path bin = tools.path() / "bin";
        fs::create_directories(bin);
        std::ofstream script(bin / "defaults");
        // The script switches on its third argument. A null size or style makes that branch exit
        // 1, so the read fails.
        script << "#!/bin/sh\ncase \"$3\" in\n";
        script << "toolbar-view-size) " << (c.size ? std::string("echo ") + c.size : std::string("exit 1"))
               << ";;\n";
        script << "toolbar-view-style) " << (c.style ? std::string("echo ") + c.style : std::string("exit 1"))
               << ";;\n";
        script << "esac\n";
        script.close();
        // owner_all includes execute, so the shell can run the script.
        fs::permissions(bin / "defaults", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Held in m_path for the fixture's lifetime. PATH becomes bin followed by the old PATH, or
        // bin alone if none was set.
        m_path = std::make_unique<ScopedEnv>("PATH", bin.string() + ":" + (path ? path : ""));
    }

    rt::testing::TempDir tools;
    std::unique_ptr<ScopedEnv> m_path;
};

TEST_P(ToolbarTest, ReadsTheToolbarGeometry)
{
    const ToolbarCase& c = GetParam();
    // Known values before the read show what a failing key leaves: NeitherKey keeps 0 and 44.
    preference::TopLine = 44;
    preference::TopModeSize = 0;
    fakeDefaults(c);
    core().GetFinderToolbarViewSh();
    EXPECT_EQ(preference::TopModeSize, c.topModeSize);
    EXPECT_EQ(preference::TopLine, c.topLine);
}

// Style 1 gives 59 small or 68 large, style 2 gives 44 or 52, and other styles give 31 or 32. Size
// "2" counts as small. In OnlySize, size sets 1 while the failed style leaves TopLine at 44.
INSTANTIATE_TEST_SUITE_P(
    StartUp, ToolbarTest,
    ::testing::Values(ToolbarCase{"SmallStyle1", "0", "1", 0, 59}, ToolbarCase{"LargeStyle1", "1", "1", 1, 68},
                      ToolbarCase{"SmallStyle2", "0", "2", 0, 44}, ToolbarCase{"LargeStyle2", "1", "2", 1, 52},
                      ToolbarCase{"SmallOther", "0", "0", 0, 31}, ToolbarCase{"LargeOther", "1", "3", 1, 32},
                      ToolbarCase{"SizeTwoCountsSmall", "2", "1", 0, 59},
                      ToolbarCase{"NeitherKey", nullptr, nullptr, 0, 44},
                      ToolbarCase{"OnlySize", "1", nullptr, 1, 44}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The slow timer ----

class SlowTimerTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Start-up first, then the period is raised to 1400, so a slow tick that resets it to 500
        // can be seen.
        Start();
        // Tracking at a grown period, as after a long still time.
        fastTimer().SetPeriod(1400);
    }
};

TEST_F(SlowTimerTest, PreferencesWindowOpenStopsTrackingWhateverTheFileManagerDoes)
{
    AppData().preferenceMode = true;
    // One slow tick, called directly.
    core().MyMainTimerAction();
    EXPECT_FALSE(AppData().gFinderFrontFlg);
    EXPECT_EQ(window().calls, std::vector<std::string>{"Hide"});
    EXPECT_EQ(fastTimer().Period(), 500);
    forgetHistory();
    // Four fast periods afterwards bring no Show and no file manager query.
    for (int i = 0; i < 4; ++i)
        clock.advanceMs(500);
    EXPECT_EQ(window().count("Show"), 0);
    for (const std::string& text : service.LogTexts())
        EXPECT_NE(text.rfind("MACS", 0), 0u) << text;
}

TEST_F(SlowTimerTest, AnotherProgramInFrontHidesTheWindowUntilTheFileManagerIsBack)
{
    model.Focus().SetHolder(standin::FocusHolder::OtherProgram);
    core().MyMainTimerAction();
    EXPECT_FALSE(AppData().gFinderFrontFlg);
    EXPECT_EQ(window().calls, std::vector<std::string>{"Hide"});
    EXPECT_EQ(fastTimer().Period(), 500);

    // Once the file manager holds the focus again, the next slow tick sets the flag again.
    model.Focus().SetHolder(standin::FocusHolder::FileManager);
    core().MyMainTimerAction();
    EXPECT_TRUE(AppData().gFinderFrontFlg);
}

TEST_F(SlowTimerTest, SystemEventsNotAnsweringCountsAsAnotherProgramInFront)
{
    // System Events giving no answer hides the window just as another program in front does.
    service.InjectFault(standin::Fault::NoAnswer().Target("sevs"));
    core().MyMainTimerAction();
    EXPECT_FALSE(AppData().gFinderFrontFlg);
    EXPECT_EQ(window().calls, std::vector<std::string>{"Hide"});
}

TEST_F(SlowTimerTest, FollowingOffKeepsTheWindowVisibleAndUntracked)
{
    preference::SyncFinderState = "NO";
    core().MyMainTimerAction();
    EXPECT_FALSE(AppData().gFinderFrontFlg);
    // With following off, the window is made visible rather than hidden, and the period stays at
    // 1400.
    EXPECT_EQ(window().calls, std::vector<std::string>{"Visible"});
    EXPECT_EQ(fastTimer().Period(), 1400);
}

// ---- The volume check ----

class VolumeCheckTest : public AppFixture {
protected:
    // Folders A and B are made under the temporary volumes folder, and the table lists Disk, A and
    // B in that order.
    void SetUp() override
    {
        AppFixture::SetUp();
        for (const char* name : {"A", "B"})
            fs::create_directories(volumes.path() / name);
        setVolumes({"Disk", "A", "B"});
    }

    // Replaces the volume table with each name mapped to its folder under volumes.path(), in the
    // given order.
    void setVolumes(const std::vector<std::string>& names)
    {
        std::vector<rt::VolumeMount> table;
        for (const std::string& name : names)
            table.push_back({name, (volumes.path() / name).string()});
        rt::SetVolumeTable(table);
    }
};

TEST_F(VolumeCheckTest, FirstCheckRebuildsTheTreeAndOpensTheFrontFolder)
{
    core().CkVolumeList();
    EXPECT_EQ(AppData().volumeList, (std::vector<std::string>{"Disk", "A", "B"}));
    // The first check finds the list changed, so it rebuilds the list and the pop-up menu, opens
    // the front folder and refreshes the tree, in that order.
    EXPECT_EQ(window().calls, (std::vector<std::string>{"ShowVolumeList", "SetPopupMenu",
                                                        "OpenDirectory Disk:Users:me:", "RefreshFolderTree"}));
}

TEST_F(VolumeCheckTest, OnlyAChangeOfNamesRebuilds)
{
    core().CkVolumeList();
    forgetHistory();
    core().CkVolumeList();
    // The same names in another order cause no rebuild: the comparison does not depend on order.
    setVolumes({"Disk", "B", "A"}); // the same names in another order
    core().CkVolumeList();
    EXPECT_TRUE(window().calls.empty());

    // Dropping B is a change of names, so the list is rebuilt once and stored.
    setVolumes({"Disk", "A"});
    core().CkVolumeList();
    EXPECT_EQ(window().count("ShowVolumeList"), 1);
    EXPECT_EQ(AppData().volumeList, (std::vector<std::string>{"Disk", "A"}));
}

TEST_F(VolumeCheckTest, ClosedDirectorySectionIsNotRedrawn)
{
    // With the directory section closed, the volume list is still rebuilt but the folder tree is
    // not refreshed.
    window().directoryOpen = false;
    core().CkVolumeList();
    EXPECT_EQ(window().count("ShowVolumeList"), 1);
    EXPECT_EQ(window().count("RefreshFolderTree"), 0);
}

TEST_F(VolumeCheckTest, FollowingOffChecksTheVolumesOnEveryThirdTick)
{
    Start();
    preference::SyncFinderState = "NO";
    AppData().gFinderFrontFlg = true;
    core().MyTimerAction(0);
    core().MyTimerAction(1);
    EXPECT_EQ(window().calls, (std::vector<std::string>{"Visible", "Visible"}));
    // Ticks 0 and 1 only make the window visible. Tick 2 also checks the volumes.
    core().MyTimerAction(2);
    EXPECT_EQ(window().count("ShowVolumeList"), 1);
}

// ---- The re-open socket's path at start-up ----

// A socket file left by a Tovarin that ended without removing it.
void makeStaleSocket(const std::string& path)
{
    // Binds a Unix socket to the path and closes it without unlinking, leaving a socket file with
    // nothing listening. The zeroed address and the copy of size minus one keep sun_path
    // terminated.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);
}

// A handler that answers any event with the Boolean true.
rt::AppleEventHandler answerTrue()
{
    return [](const rt::AppleEvent&) {
        return std::optional(rt::AppleEventReply::Value(rt::AppleEventDescriptor::Boolean(true)));
    };
}

// make sets up what lies at the socket path before our server starts. It may also fill running
// with a live server.
struct ReopenPathCase {
    const char* name;
    std::function<void(const std::string& path, std::unique_ptr<rt::AppleEventServer>& running)> make;
    tovarin::ReopenServing::Kind kind;
};

class ReopenPathTest : public ::testing::TestWithParam<ReopenPathCase> {
protected:
    PrivateFolders folders;
};

TEST_P(ReopenPathTest, OnlyOurOwnSocketDecidesWhetherAnotherTovarinRuns)
{
    const ReopenPathCase& c = GetParam();
    // value() throws if the signature yields no socket path.
    const std::string path = rt::AppleEventSocketPath(tovarin::REOPEN_SIGNATURE).value();
    std::unique_ptr<rt::AppleEventServer> running;
    c.make(path, running);
    // lstat looks at a symbolic link itself, not its target, so the link case compares the link.
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    rt::AppleEventServer server(tovarin::REOPEN_SIGNATURE, answerTrue());
    const tovarin::ReopenServing serving = tovarin::ServeReopenEvent(server);
    EXPECT_EQ(serving.kind, c.kind) << serving.message;
    // Only the First outcome leaves our server listening.
    EXPECT_EQ(server.IsListening(), c.kind == tovarin::ReopenServing::First);
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    if (c.kind == tovarin::ReopenServing::First) {
        EXPECT_TRUE(S_ISSOCK(after.st_mode)) << "a stale socket is replaced by ours";
    } else {
        // Same inode and mode: a non-stale or foreign path is left untouched.
        EXPECT_EQ(after.st_ino, before.st_ino) << "what is not a stale socket of ours stays";
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    if (c.kind == tovarin::ReopenServing::Refused) {
        EXPECT_NE(serving.message.find(path), std::string::npos)
            << "the message names the path: " << serving.message;
    }
    if (running) {
        EXPECT_TRUE(running->IsListening()) << "the running one is left serving";
    }
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, ReopenPathTest,
    ::testing::Values(ReopenPathCase{"staleSocketOfOurs", [](const std::string& p, auto&) { makeStaleSocket(p); },
                                     tovarin::ReopenServing::First},
                      ReopenPathCase{"anotherTovarinServing",
                                     [](const std::string&, std::unique_ptr<rt::AppleEventServer>& running) {
                                         running = std::make_unique<rt::AppleEventServer>(tovarin::REOPEN_SIGNATURE,
                                                                                          answerTrue());
                                         ASSERT_TRUE(running->Listen());
                                     },
                                     tovarin::ReopenServing::Second},
                      ReopenPathCase{"regularFile",
                                     [](const std::string& p, auto&) { std::ofstream(p) << "not a socket"; },
                                     tovarin::ReopenServing::Refused},
                      ReopenPathCase{"linkToAStaleSocket",
                                     [](const std::string& p, auto&) {
                                         // The stale socket sits at a neighbouring path, and the
                                         // reopen path is a symbolic link to it.
                                         makeStaleSocket(p + ".elsewhere");
                                         ASSERT_EQ(::symlink((p + ".elsewhere").c_str(), p.c_str()), 0);
                                     },
                                     tovarin::ReopenServing::Refused}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest
