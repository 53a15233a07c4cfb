// One run of TovarinHelper: finding, claiming and running order files, the
// socket's messages, cancel and socket errors, and the progress window.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helper/window1.h"
#include "helperfixture.h"
#include "rt/files/internal.h"

namespace helpertest {
namespace {

using Tree = std::vector<std::string>;

class RunTest : public HelperFixture {
protected:
    Tree orderFiles() const { return tree(handOff()); }
};

TEST_F(RunTest, AnEmptyHandOffFolderEndsAtOnceAndTellsNobody)
{
    runHelper();

    EXPECT_EQ(m_host.quits, std::vector<int>{0});
    EXPECT_EQ(messages(), Tree{});
    EXPECT_FALSE(m_listener.connected);
}

TEST_F(RunTest, AMissingHandOffFolderEndsAtOnce)
{
    fs::remove_all(handOff());

    runHelper();

    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

TEST_F(RunTest, AHandOffFolderThatIsALinkIsNotRead)
{
    write(disk("src/a.txt"), "a");
    fs::create_directories(disk("dst"));
    fs::remove_all(handOff());
    const std::string elsewhere = disk("orders");
    write(elsewhere + "/_sidebar_order_1",
          shared::MakeOrderText(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:")));
    fs::create_directory_symlink(elsewhere, handOff());

    runHelper();

    EXPECT_EQ(tree(elsewhere).size(), 1u);
    EXPECT_EQ(tree(disk("dst")), Tree{});
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

TEST_F(RunTest, AnOrderNobodyListensForStaysForTheNextRun)
{
    write(disk("src/a.txt"), "a");
    writeOrder(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"));
    fs::create_directories(disk("dst"));
    const Tree waiting = orderFiles();
    // A second a reading: the run's few tries of the socket pass quickly.
    m_clock.step = 1'000'000;

    runHelper(false);
    m_clock.step = std::int64_t{helper::AppCore::POLL_INTERVAL_MS} * 1000;

    EXPECT_EQ(m_host.quits, std::vector<int>{0});
    EXPECT_EQ(orderFiles(), waiting);
    EXPECT_EQ(tree(disk("dst")), Tree{});

    // The next run, with Tovarin listening, carries it out.
    runHelper();

    EXPECT_EQ(orderFiles(), Tree{});
    EXPECT_EQ(tree(disk("dst")), Tree{"a.txt=a"});
}

// Tovarin makes its listener anew for each operation, so a run may find
// nobody at the path for a moment: it tries again, and the order runs.
TEST_F(RunTest, AListenerThatComesAMomentLaterStillHearsTheRun)
{
    write(disk("src/a.txt"), "a");
    writeOrder(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"));
    fs::create_directories(disk("dst"));
    int passes = 0;
    m_host.onDoEvents = [this, &passes] {
        if (++passes == 2)
            listen();
    };

    runHelper(false);

    EXPECT_EQ(m_host.quits, std::vector<int>{0});
    EXPECT_TRUE(m_listener.connected);
    EXPECT_EQ(orderFiles(), Tree{});
    EXPECT_EQ(tree(disk("dst")), Tree{"a.txt=a"});
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), "||end");
}

TEST_F(RunTest, TwoOrdersRunInListingOrderEachWithItsOwnItemsAndOneEndMessage)
{
    write(disk("src/a.txt"), "a");
    write(disk("src/b.txt"), "b");
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"), "_sidebar_order_20081112143045");
    writeOrder(order(0, {"Disk:src:b.txt"}, "Disk:dst:", "Disk:src:"), "_sidebar_order_20081112143046");

    runHelper();

    EXPECT_EQ(tree(disk("dst")), (Tree{"a.txt=a", "b.txt=b"}));
    EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|a.txt", "1|0|", "1|1|b.txt", "||end"}));
    EXPECT_EQ(orderFiles(), Tree{});
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

// What the program leaves once every order is done (an item of the user's
// its journal could not bring back, helper/app.cpp) is reported before the
// end message: a failure message, and the exit code 1.
TEST_F(RunTest, WhatIsLeftOnceTheOrdersAreDoneIsReportedBeforeTheEnd)
{
    write(disk("src/a.txt"), "a");
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"), "_sidebar_order_20081112143045");
    m_host.onOrdersDone = [this] { m_core->ReportFailure("d", "it stays hidden as " + disk("dst/.tovarin-x")); };

    runHelper();

    EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|a.txt", "||failed|d", "||end"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
}

TEST_F(RunTest, AnOrderArrivingDuringTheRunIsCarriedOutBeforeTheEnd)
{
    write(disk("src/a.txt"), "a");
    write(disk("src/late.txt"), "l");
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"), "_sidebar_order_1");
    m_listener.onMessage = [this](Listener&, const std::string& message) {
        if (message == "1|1|a.txt")
            writeOrder(order(0, {"Disk:src:late.txt"}, "Disk:dst:", "Disk:src:"), "_sidebar_order_0");
    };

    runHelper();

    EXPECT_EQ(tree(disk("dst")), (Tree{"a.txt=a", "late.txt=l"}));
    EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|a.txt", "1|0|", "1|1|late.txt", "||end"}));
}

TEST_F(RunTest, OnlyRegularOrderFilesOfThisUserAreTaken)
{
    write(disk("src/a.txt"), "a");
    fs::create_directories(disk("dst"));
    const shared::Order copyA = order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:");
    write(disk("elsewhere"), shared::MakeOrderText(copyA));
    fs::create_symlink(disk("elsewhere"), handOff() + "/_sidebar_order_link");
    fs::create_directories(handOff() + "/_sidebar_order_folder");
    write(handOff() + "/_sidebar_order_stranger", shared::MakeOrderText(copyA));
    ASSERT_EQ(::chown((handOff() + "/_sidebar_order_stranger").c_str(), 65534, 65534), 0);
    write(handOff() + "/_sidebar_orde", shared::MakeOrderText(copyA));
    write(handOff() + "/notes", shared::MakeOrderText(copyA));
    const Tree before = orderFiles();

    runHelper();

    EXPECT_EQ(orderFiles(), before);
    EXPECT_EQ(tree(disk("dst")), Tree{});
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

// A run killed after it claimed an order file and before it read it leaves
// the file under its claimed name: the next run brings it back and runs it,
// once its claimer is gone (the file's lock is free). A claimer that still
// runs holds the lock, and its file is left to it; so is anything else of a
// name like ours: a file of the person's, a link, another user's file.
TEST_F(RunTest, AClaimedOrderWhoseClaimerEndedBeforeReadingItRunsWithTheNextRun)
{
    write(disk("src/a.txt"), "a");
    write(disk("src/b.txt"), "b");
    fs::create_directories(disk("dst"));
    const std::string copyA = shared::MakeOrderText(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"));
    const std::string copyB = shared::MakeOrderText(order(0, {"Disk:src:b.txt"}, "Disk:dst:", "Disk:src:"));
    // Left by a run killed between its claim and its read.
    write(handOff() + "/.tovarin-claimed-0123456789ab", copyA);
    // Claimed by a run that goes on: it holds the file's lock.
    const std::string held = handOff() + "/.tovarin-claimed-abcdef012345";
    write(held, copyB);
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // Named like ours, and not ours.
    write(handOff() + "/.tovarin-claimed-notes", copyB);
    write(handOff() + "/.tovarin-claimed-0123456789AB-old", copyB);
    write(disk("elsewhere"), copyB);
    fs::create_symlink(disk("elsewhere"), handOff() + "/.tovarin-claimed-111111111111");
    write(handOff() + "/.tovarin-claimed-222222222222", copyB);
    ASSERT_EQ(::chown((handOff() + "/.tovarin-claimed-222222222222").c_str(), 65534, 65534), 0);
    Tree others = orderFiles();
    std::erase_if(others,
                  [](const std::string& item) { return item.starts_with(".tovarin-claimed-0123456789ab="); });

    runHelper();
    ::close(holder);

    EXPECT_EQ(tree(disk("dst")), Tree{"a.txt=a"});
    EXPECT_EQ(orderFiles(), others);
    EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|a.txt", "||end"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

// Tovarin writes an order under a placeholder name, locked while it stands
// there, and links it in. A placeholder whose writer has ended (killed
// between the two) is removed by its exact name; one whose writer holds it,
// one that is also an order's name, and what is only named like one stay.
TEST_F(RunTest, APlaceholderOfAnEndedWriterIsRemovedAndNothingElse)
{
    const std::string text = shared::MakeOrderText(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"));
    // Left by a writer killed between its write and its link.
    write(handOff() + "/.tovarin-order-Ab3dE9", text);
    write(handOff() + "/.tovarin-order-000000", "");
    // Held by a writer that goes on.
    const std::string held = handOff() + "/.tovarin-order-Xy9876";
    write(held, text);
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // Not Tovarin's placeholders of one name, or not placeholders at all.
    write(disk("queued"), text);
    ASSERT_EQ(::link(disk("queued").c_str(), (handOff() + "/.tovarin-order-L1nked").c_str()), 0);
    write(handOff() + "/.tovarin-order-notes.txt", text);
    write(handOff() + "/.tovarin-order-12345", text);
    fs::create_directories(handOff() + "/.tovarin-order-F0lder");
    fs::create_symlink(disk("queued"), handOff() + "/.tovarin-order-S1mlnk");
    write(handOff() + "/.tovarin-order-0ther0", text);
    ASSERT_EQ(::chown((handOff() + "/.tovarin-order-0ther0").c_str(), 65534, 65534), 0);
    Tree others = orderFiles();
    std::erase_if(others, [](const std::string& item) {
        return item.starts_with(".tovarin-order-Ab3dE9=") || item.starts_with(".tovarin-order-000000=");
    });

    runHelper();
    ::close(holder);

    EXPECT_EQ(orderFiles(), others);
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

// The claim itself: the order's file is taken out of the hand-off folder and
// gone once read, whichever way the run ends.
TEST_F(RunTest, AClaimedOrderLeavesNothingInTheHandOffFolder)
{
    write(disk("src/a.txt"), "a");
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"));

    runHelper();

    EXPECT_EQ(orderFiles(), Tree{});
    EXPECT_EQ(tree(disk("dst")), Tree{"a.txt=a"});
}

TEST_F(RunTest, CancelEndsTheRunWithZeroAndLeavesLaterOrdersWaiting)
{
    write(disk("src/a.txt"), "a");
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"), "_sidebar_order_1");
    writeOrder(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:", 1), "_sidebar_order_2");
    m_listener.onMessage = [](Listener& listener, const std::string& message) {
        if (message == "1|0|")
            listener.send("cancel");
    };

    runHelper();

    EXPECT_EQ(m_host.quits, std::vector<int>{0});
    EXPECT_EQ(messages(), Tree{"1|0|"});
    EXPECT_EQ(tree(disk("dst")), Tree{});
    EXPECT_EQ(orderFiles().size(), 1u);
}

TEST_F(RunTest, OtherMessagesAreDroppedAndACancelSplitOverTwoWritesCounts)
{
    write(disk("src/a.txt"), "a");
    write(disk("src/b.txt"), "b");
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:a.txt", "Disk:src:b.txt"}, "Disk:dst:", "Disk:src:"));
    m_listener.onMessage = [](Listener& listener, const std::string& message) {
        if (message == "2|0|")
            listener.Write(std::string("CANCEL\0hello\0canc", 17));
        if (message == "2|2|b.txt")
            listener.Write(std::string("el\0", 3));
    };

    runHelper();

    EXPECT_EQ(messages(), (Tree{"2|0|", "2|1|a.txt", "2|2|b.txt"}));
    EXPECT_EQ(tree(disk("dst")), Tree{"a.txt=a"});
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

TEST_F(RunTest, LosingTovarinMidOrderEndsWithZeroAndNoPartialItem)
{
    for (int i = 0; i < 20; ++i)
        write(disk("src/tree/f" + std::to_string(i)), "x");
    write(disk("src/b.txt"), "b");
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:tree:", "Disk:src:b.txt"}, "Disk:dst:", "Disk:src:"));
    // Tovarin goes away at the report of the first item; the helper's next
    // write to the socket meets no peer (and raises no SIGPIPE).
    m_listener.onMessage = [](Listener& listener, const std::string& message) {
        if (message == "2|1|tree")
            listener.Close();
    };

    runHelper();

    EXPECT_EQ(m_host.quits, std::vector<int>{0});
    EXPECT_EQ(tree(disk("dst")), Tree{});
}

// The lost display's end of the run (helper::App::Event_DisplayLost: a
// cancel, then the journal closed as an ended run's) while a copy on the
// pool is between its last steps: its item finished under a hidden name and
// listed in the journal, about to take its own name and tell the journal.
// The journal may go only once that copy has ended; the copy waits to see
// whether it goes first (a while, then it gives up and goes on). The items
// are links, which the pool copies under a hidden name (a folder is copied
// on the helper's thread).
TEST_F(RunTest, ALostDisplayWaitsForThePoolsCopiesBeforeItClosesTheJournal)
{
    std::vector<std::string> list;
    for (int i = 0; i < helper::AppCore::POOL_FROM_ITEMS + 8; ++i) {
        fs::create_directories(disk("src"));
        fs::create_symlink("x", disk("src/l" + std::to_string(i)));
        list.push_back("Disk:src:l" + std::to_string(i));
    }
    fs::create_directories(disk("dst"));
    writeOrder(order(0, list, "Disk:dst:", "Disk:src:"));
    m_journalFolder = (m_run.path() / "journals").string();

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;    // a pool thread waits at its copy's last step
    bool closing = false; // the run's end has begun
    bool closed = false;  // ... and the journal is closed
    bool wentOnAfterClose = false;
    const std::thread::id helperThread = std::this_thread::get_id();
    rt::files::setCopyStepHook([&](rt::files::CopyStep step, const std::string&) {
        if (step != rt::files::CopyStep::Placing)
            return;
        std::unique_lock lock(mutex);
        // The helper's thread makes the copies no pool thread has taken yet
        // (on a busy machine, maybe all of them): it waits until one has.
        if (std::this_thread::get_id() == helperThread) {
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return held; });
            return;
        }
        if (held)
            return;
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return closing; });
        changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return closed; });
        wentOnAfterClose = closed;
    });
    bool ended = false;
    m_host.onDoEvents = [&] {
        {
            const std::lock_guard lock(mutex);
            if (ended || !held)
                return;
            closing = true;
            changed.notify_all();
        }
        ended = true;
        m_core->cancelFlg = true;
        m_core->CancelExecute();
        m_core->CloseJournal(true);
        const std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    };

    runHelper();

    rt::files::setCopyStepHook({});
    m_host.onDoEvents = nullptr;
    ASSERT_TRUE(ended) << "no copy of the pool reached its last step";
    EXPECT_FALSE(wentOnAfterClose) << "the journal closed under a copy of the pool";
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
    // Whole items only, and no journal left to deal with.
    for (const std::string& item : tree(disk("dst")))
        EXPECT_NE(item[0], '.') << item;
    EXPECT_EQ(tree(m_journalFolder), Tree{});
}

TEST_F(RunTest, AModeAboveThreeIsClaimedAndRunsNothing)
{
    write(disk("src/a.txt"), "a");
    fs::create_directories(disk("dst"));
    writeOrder(order(4, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:"));

    runHelper();

    EXPECT_EQ(orderFiles(), Tree{});
    EXPECT_EQ(tree(disk("dst")), Tree{});
    EXPECT_EQ(messages(), Tree{"||end"});
}

TEST_F(RunTest, YesOrdersReportInOneProgressWindowAndNotOnTheSocket)
{
    rt::testing::ScopedScreen screen(1024, 768);
    write(disk("src/a.txt"), "a");
    write(disk("src/b.txt"), "b");
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:", 0, "YES"), "_sidebar_order_1");
    writeOrder(order(0, {"Disk:src:a.txt", "Disk:src:b.txt"}, "Disk:dst:", "Disk:src:", 1, "YES"),
               "_sidebar_order_2");
    std::vector<std::string> seen;
    helper::Window1* first = nullptr;
    m_host.onDoEvents = [this, &seen, &first] {
        if (!m_core || !m_core->HasProgressWindow())
            return;
        helper::Window1& window = m_core->ProgressWindow();
        if (!first)
            first = &window;
        EXPECT_EQ(&window, first);
        const std::string state = std::to_string(window.ProgressBar1().Maximum()) + "|"
                                  + std::to_string(window.ProgressBar1().Value()) + "|"
                                  + window.StaticText1().Text();
        if (seen.empty() || seen.back() != state)
            seen.push_back(state);
    };

    runHelper();

    EXPECT_TRUE(m_windowShown);
    EXPECT_FALSE(m_listener.connected);
    EXPECT_EQ(messages(), Tree{});
    // The window opens with an indeterminate bar and no name.
    EXPECT_EQ(seen, (Tree{"0|0|", "1|0|", "1|1|a.txt", "2|0|", "2|1|a.txt", "2|2|b.txt"}));
    EXPECT_EQ(tree(disk("dst")), (Tree{"a 1.txt=a", "a.txt=a", "b.txt=b"}));
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

TEST_F(RunTest, EventsArePassedOncePerPollingIntervalOfTheClock)
{
    rt::testing::ScopedManualClock clock;
    helper::AppCore core(m_host);
    constexpr std::int64_t INTERVAL_US = std::int64_t{helper::AppCore::POLL_INTERVAL_MS} * 1000;
    // Time moved on before each report, and the passes counted after it.
    const struct {
        const char* step;
        std::int64_t advanceUs;
        int passes;
        int current = 1;
    } rows[] = {
        {"the first report passes", 0, 1},
        {"no time: no pass", 0, 1},
        {"just under the interval: no pass", INTERVAL_US - 1, 1},
        {"the interval reached: a pass", 1, 2},
        {"again just under: no pass", INTERVAL_US - 1, 2},
        {"well over: a pass", 5 * INTERVAL_US, 3},
        {"an order's opening report: a pass at once", 0, 4, 0},
        {"the next item's report: no pass", 0, 4},
    };
    for (const auto& row : rows) {
        clock.clock().Advance(row.advanceUs);
        core.ProcessProgress(10, row.current, "a");
        EXPECT_EQ(m_host.doEvents, row.passes) << row.step;
    }
}

TEST_F(RunTest, ReportsHeldBetweenPassesReachTheSocketCompleteAndInOrder)
{
    constexpr int FILES = 40;
    fs::create_directories(disk("dst"));
    std::vector<std::string> list;
    Tree expected{std::to_string(FILES) + "|0|"};
    for (int i = 1; i <= FILES; ++i) {
        const std::string name = "f" + std::to_string(i);
        write(disk("src/" + name), name);
        list.push_back("Disk:src:" + name);
        expected.push_back(std::to_string(FILES) + "|" + std::to_string(i) + "|" + name);
    }
    expected.push_back("||end");
    writeOrder(order(0, list, "Disk:dst:", "Disk:src:"));
    // Time hardly moves: the run passes events at its first question only.
    m_clock.step = 1;

    runHelper();

    EXPECT_EQ(messages(), expected);
    EXPECT_LT(m_host.doEvents, FILES);
    EXPECT_EQ(tree(disk("dst")).size(), static_cast<std::size_t>(FILES));
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
}

TEST_F(RunTest, ACancelIsSeenWithinOnePollingIntervalOfWork)
{
    constexpr int FILES = 200;
    fs::create_directories(disk("dst"));
    std::vector<std::string> list;
    for (int i = 1; i <= FILES; ++i) {
        write(disk("src/f" + std::to_string(i)), "x");
        list.push_back("Disk:src:f" + std::to_string(i));
    }
    writeOrder(order(0, list, "Disk:dst:", "Disk:src:"));
    // A millisecond per reading of the clock: every item takes at least one
    // reading, so no more than an interval's worth of items goes by between
    // two passes.
    m_clock.step = 1000;
    bool sent = false;
    m_listener.onMessage = [&sent](Listener& listener, const std::string& message) {
        if (!sent && message == "200|20|f20") {
            sent = true;
            listener.send("cancel");
        }
    };

    runHelper();

    ASSERT_TRUE(sent);
    EXPECT_EQ(m_host.quits, std::vector<int>{0});
    EXPECT_NE(messages().back(), "||end");
    // After the 20th item at most the rest of the batch that carried its
    // report and the work up to the next pass: two intervals' worth. Items
    // reported but still being copied (or waiting for a thread) are stopped.
    const std::size_t copied = tree(disk("dst")).size();
    EXPECT_GE(copied + shared::REPORTS_AHEAD, 19u);
    EXPECT_LE(copied, 20u + 2 * static_cast<std::size_t>(helper::AppCore::POLL_INTERVAL_MS));
}

} // namespace
} // namespace helpertest
