// The stand-in program's lifetime: a window on the home folder when none is
// asked for, new windows the person opens, and when the program quits, with
// and without the program that started it for its own use (its owner).

#include "standin/standinprogram.h"

#include <memory>
#include <optional>

#include <unistd.h>

#include <QAction>
#include <QKeySequence>

#include <gtest/gtest.h>

#include "rt/files/volumes.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "standin/standinwindow.h"

namespace {

// Each test gets a fresh program on a temporary volume named Disk, whose home folder reads as
// Disk:Users:me:. The test counts how often the program asks to quit instead of letting it quit.
class StandinLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.mkdir("Users/me/Docs");
        // The temporary root becomes volume Disk, so the folder Users/me on disk reads as
        // Disk:Users:me: in the model.
        rt::SetVolumeTable({{"Disk", root.path().string()}});
        // Held in an optional so HOME is set in SetUp and restored when the fixture is destroyed.
        home.emplace("HOME", (root.path() / "Users/me").string());
        // The handler replaces quitting, so tests read quits and the test process keeps running.
        program->SetQuitHandler([this] { ++quits; });
    }
    void TearDown() override
    {
        // The program is destroyed and its leftover events are run before the volume table is
        // reset, so nothing it queued runs after Disk is unmapped.
        program.reset();
        rt::testing::ProcessEvents(2);
        rt::ResetVolumeTable();
    }

    // Dereferences the front window, so callers must have at least one window open.
    int frontId() const { return program->model().FrontWindow()->id; }

    // The person closes the window (its close box, Ctrl+W).
    void closeByUser(int id)
    {
        // close() goes the way of a close box. The two event passes let the program react before
        // the test checks.
        ASSERT_NE(program->WindowFor(id), nullptr);
        program->WindowFor(id)->close();
        rt::testing::ProcessEvents(2);
    }

    // The person presses `keys` in the window: its menu's action for them.
    void press(int id, const QKeySequence& keys)
    {
        // Looks for the shortcut among the window's own actions, where a key press in that window
        // would find it.
        for (QAction* action : program->WindowFor(id)->actions()) {
            if (action->shortcut() == keys) {
                action->trigger();
                rt::testing::ProcessEvents(2);
                return;
            }
        }
        // A sequence that matches no action fails the test without stopping it.
        ADD_FAILURE() << "no action for " << keys.toString().toStdString();
    }

    rt::testing::TempDir root;
    std::optional<rt::testing::ScopedEnv> home;
    // Created with the fixture, so SetUp can install the quit handler. Tests that need a fresh
    // program replace it and install the handler again.
    std::unique_ptr<standin::StandinProgram> program = std::make_unique<standin::StandinProgram>();
    int quits = 0;
};

TEST_F(StandinLifetimeTest, WithoutWindowsToOpenItShowsTheHomeFolder)
{
    ASSERT_TRUE(program->OpenWindows({}).ok());
    rt::testing::ProcessEvents(2);
    ASSERT_EQ(program->model().Windows().size(), 1u);
    // The folder HOME points at is shown by its Disk path with a trailing colon.
    EXPECT_EQ(program->model().FrontWindow()->target, "Disk:Users:me:");
    ASSERT_NE(program->WindowFor(frontId()), nullptr);
    EXPECT_TRUE(program->WindowFor(frontId())->isVisible());
}

TEST_F(StandinLifetimeTest, CtrlNOpensAWindowOnTheHomeFolderInFront)
{
    // Each entry gives a target path, bounds and a sidebar width.
    ASSERT_TRUE(program->OpenWindows({{"Disk:Users:me:Docs:", standin::Bounds{100, 60, 900, 600}, 160}}).ok());
    rt::testing::ProcessEvents(2);
    const int first = frontId();
    // The new window shows the home folder, not the Docs folder the first window shows.
    press(first, QKeySequence(Qt::CTRL | Qt::Key_N));
    ASSERT_EQ(program->model().Windows().size(), 2u);
    EXPECT_NE(frontId(), first);
    EXPECT_EQ(program->model().FrontWindow()->target, "Disk:Users:me:");
    ASSERT_NE(program->WindowFor(frontId()), nullptr);
    EXPECT_TRUE(program->WindowFor(frontId())->isVisible());
    // Ctrl+W in the new window closes only that one.
    press(frontId(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(program->model().Windows().size(), 1u);
}

TEST_F(StandinLifetimeTest, WithoutAnOwnerItQuitsOnceThePersonClosesTheLastWindow)
{
    ASSERT_TRUE(program->OpenWindows({}).ok());
    rt::testing::ProcessEvents(2);
    const int first = frontId();
    press(first, QKeySequence(Qt::CTRL | Qt::Key_N));
    const int second = frontId();
    closeByUser(first);
    EXPECT_EQ(quits, 0) << "one window is still open";
    // Only this second close, of the last window, quits.
    closeByUser(second);
    EXPECT_EQ(quits, 1);
}

TEST_F(StandinLifetimeTest, WhileItsOwnerRunsItStaysWithoutWindows)
{
    // The test's own process is the owner, so the owner keeps running for the whole test.
    program->WatchOwner(static_cast<int>(::getpid()));
    ASSERT_TRUE(program->OpenWindows({}).ok());
    rt::testing::ProcessEvents(2);
    closeByUser(frontId());
    EXPECT_TRUE(program->model().Windows().empty());
    EXPECT_EQ(quits, 0);
}

TEST_F(StandinLifetimeTest, OnceItsOwnerEndedItStaysOnlyForWindowsThePersonOpened)
{
    struct Row {
        const char* name;
        bool personsWindow;
        int quitsWhenOwnerEnds;
    };
    for (const Row& r :
         {Row{"only the window it opened itself", false, 1}, Row{"a window of the person's", true, 0}}) {
        SCOPED_TRACE(r.name);
        // Each row rebuilds the program, so its quit handler and counter are reset too.
        program = std::make_unique<standin::StandinProgram>();
        quits = 0;
        program->SetQuitHandler([this] { ++quits; });
        program->WatchOwner(static_cast<int>(::getpid()));
        ASSERT_TRUE(program->OpenWindows({}).ok());
        rt::testing::ProcessEvents(2);
        if (r.personsWindow)
            press(frontId(), QKeySequence(Qt::CTRL | Qt::Key_N));
        // Called directly in place of a real owner exiting.
        program->OwnerEnded();
        EXPECT_EQ(quits, r.quitsWhenOwnerEnds);
        if (r.personsWindow) {
            // Its own window stays open; the person's last one goes.
            closeByUser(frontId());
            // The window the program opened itself remains, yet with the owner gone, closing the
            // person's last window quits.
            EXPECT_EQ(program->model().Windows().size(), 1u);
            EXPECT_EQ(quits, 1);
        }
    }
}

TEST_F(StandinLifetimeTest, NoticesItsOwnerEnding)
{
    // An owner that ends while watched, and one that has ended already.
    for (const bool endedBefore : {false, true}) {
        SCOPED_TRACE(endedBefore ? "ended before" : "ends while watched");
        program = std::make_unique<standin::StandinProgram>();
        quits = 0;
        program->SetQuitHandler([this] { ++quits; });
        ASSERT_TRUE(program->OpenWindows({}).ok());
        rt::Process owner;
        // A real child acts as owner. Sleep 0.3 ends while watched, and sleep 0 is waited for
        // before WatchOwner.
        ASSERT_TRUE(owner.Start({"/bin/sleep", endedBefore ? "0" : "0.3"}).ok());
        const int pid = owner.ProcessID();
        if (endedBefore) {
            ASSERT_TRUE(owner.Wait(10000).ok());
        }
        program->WatchOwner(pid);
        // Even an owner that has already ended is not reported at once. The quit only comes
        // through the event loop.
        EXPECT_EQ(quits, 0) << "not before the event loop runs";
        EXPECT_TRUE(rt::testing::RunEventsUntil(
            [&] {
                // A child that has exited keeps its process id until it is waited on, so while it
                // runs it is waited on without blocking on each pass.
                if (!endedBefore && owner.IsRunning())
                    (void)owner.Wait(0);
                return quits == 1;
            },
            10000));
    }
}

} // namespace
