// The progress display fed by TovarinHelper's messages: the shared reading
// of the NUL-ended messages, and the companion window's bar, cancel button
// and status text against a scripted peer on a real socket.

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/progressmessage.h"
#include "app/core/workers.h"
#include "companion/window1.h"
#include "rt/core/timer.h"
#include "rt/io/ipcsocket.h"
#include "rt/testing/testing.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "tests/app/failurelogfolder.h"
#include "tests/companion/fixture.h"

namespace {

using tovarin::Window1;

// ---- The messages themselves ----

struct ReadRow {
    // Used as the instance's test name by the lambda at the end of the suite, so each name must be
    // unique and a valid test-name part.
    const char* name;
    std::string message;
    // Reading the rows, the fields run: end flag, total, current, item name, failure flag, reason.
    // "TheEnd" sets only the first, and "5\t2\tname.txt" gives total 5 and current 2.
    shared::ProgressReport expected;
};

class ReadProgressMessageTest : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ReadProgressMessageTest, ReadsFieldsAndClampsCounts)
{
    // Compares the whole report at once, so every field, the reason included, must match the row.
    EXPECT_EQ(shared::ReadProgressMessage(GetParam().message), GetParam().expected);
}

// Worked cases: "10\t11\t" keeps current at most total (10, 10); "2147483648\t5\t" caps total at
// INT_MAX; in "\t\tfailed\ta\\tb\\\\c\tgone: x\ty" the name is unescaped to a, tab, b, backslash,
// c, and everything after the next tab is the raw reason, tab kept.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadProgressMessageTest,
    ::testing::Values(
        ReadRow{"Counts", "5\t2\tname.txt", {false, 5, 2, "name.txt", false, ""}},
        ReadRow{"OpeningReport", "3\t0\t", {false, 3, 0, "", false, ""}},
        ReadRow{"BusyBar", "0\t0\t", {false, 0, 0, "", false, ""}},
        ReadRow{"TheEnd", "\t\tend", {true, 0, 0, "", false, ""}},
        ReadRow{"AnItemNamedEndIsNoEnd", "3\t1\tend", {false, 3, 1, "end", false, ""}},
        ReadRow{"EndWithMoreIsNoEnd", "\t\tend\t", {false, 0, 0, "end\t", false, ""}},
        ReadRow{"EndInCapitalsIsNoEnd", "\t\tEND", {false, 0, 0, "END", false, ""}},
        ReadRow{"TabsInTheNameStay", "2\t1\ta\tb", {false, 2, 1, "a\tb", false, ""}},
        ReadRow{"NoTab", "7", {false, 7, 0, "", false, ""}},
        ReadRow{"NumbersAtTheStartOfTheField", "12abc\t3x\t", {false, 12, 3, "", false, ""}},
        ReadRow{"NoNumbers", "abc\txyz\t", {false, 0, 0, "", false, ""}},
        ReadRow{"NegativeCountsClampToZero", "-3\t-1\t", {false, 0, 0, "", false, ""}},
        ReadRow{"CurrentAtTotal", "10\t10\t", {false, 10, 10, "", false, ""}},
        ReadRow{"CurrentPastTotalClamps", "10\t11\t", {false, 10, 10, "", false, ""}},
        ReadRow{"TotalAtIntMax", "2147483647\t2147483647\t", {false, INT_MAX, INT_MAX, "", false, ""}},
        ReadRow{"TotalPastIntMaxClamps", "2147483648\t5\t", {false, INT_MAX, 5, "", false, ""}},
        ReadRow{"AFailure", "\t\tfailed\tx 1.txt", {false, 0, 0, "x 1.txt", true, ""}},
        ReadRow{"AFailureWithItsReason",
                "\t\tfailed\ta\\tb\\\\c\tgone: x\ty",
                {false, 0, 0, "a\tb\\c", true, "gone: x\ty"}},
        ReadRow{"AnOlderFailureOfANameWithTabsSplitsAtTheFirst", "\t\tfailed\ta\tb", {false, 0, 0, "a", true, "b"}},
        ReadRow{"FailedWithoutItsTabIsNoFailure", "\t\tfailed", {false, 0, 0, "failed", false, ""}},
        ReadRow{"HugeNumbersClamp",
                "99999999999999999999999\t99999999999999999999999\t",
                {false, INT_MAX, INT_MAX, "", false, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressMessageTest, WritesWhatTheReaderReads)
{
    // The name is written as is, tabs included, because the reader takes everything after the
    // second tab as the name.
    const std::string message = shared::ProgressMessage(3, 2, "名前 <&>\t2");
    EXPECT_EQ(message, "3\t2\t名前 <&>\t2");
    EXPECT_EQ(shared::ReadProgressMessage(message),
              (shared::ProgressReport{false, 3, 2, "名前 <&>\t2", false, ""}));
    // The length 6 is passed explicitly because a literal's embedded NUL would end a plain
    // C-string constructor; the frame is the end message plus one NUL.
    EXPECT_EQ(shared::Frame(shared::END_MESSAGE), std::string("\t\tend\0", 6));
}

// The reason rides beside the name; a reader of the older form, which counts
// any message with the prefix as a failure and reads no name, still counts it.
TEST(ProgressMessageTest, AFailureCarriesItsReasonAndStaysAFailureToTheOlderReader)
{
    // The name's tab and backslash are escaped, so the first unescaped tab after the name marks
    // where the raw reason starts.
    const std::string message = shared::FailureMessage("a\tb\\c", "gone: x\ty");
    EXPECT_EQ(message, "\t\tfailed\ta\\tb\\\\c\tgone: x\ty");
    // This prefix is all an older reader checks, so the added name and reason must come after it.
    EXPECT_TRUE(message.starts_with("\t\tfailed\t"));
    EXPECT_EQ(shared::ReadProgressMessage(message),
              (shared::ProgressReport{false, 0, 0, "a\tb\\c", true, "gone: x\ty"}));
}

TEST(TakeMessagesTest, SplitsGluedMessagesAndKeepsAnUnfinishedOne)
{
    std::string buffer;
    // The 14 bytes are 5 + 6 + 3: two NUL-ended messages and the start of a third, which stays in
    // the buffer.
    EXPECT_EQ(shared::TakeMessages(buffer, std::string("3\t0\t\0"
                                                       "3\t1\ta\0"
                                                       "3\t2",
                                                       14)),
              (std::vector<std::string>{"3\t0\t", "3\t1\ta"}));
    EXPECT_EQ(buffer, "3\t2");
    // With no NUL, "\tb" is only appended, leaving "3\t2\tb" buffered and nothing returned.
    EXPECT_TRUE(shared::TakeMessages(buffer, "\tb").empty());
    // Each NUL ends a message, so the second NUL yields an empty message rather than being
    // skipped.
    EXPECT_EQ(shared::TakeMessages(buffer, std::string("\0\0", 2)), (std::vector<std::string>{"3\t2\tb", ""}));
    EXPECT_EQ(buffer, "");
}

// ---- The display, against a scripted peer ----

// Plays TovarinHelper's end of the socket.
class Peer final : public rt::IPCSocket {
public:
    bool connected = false;
    // Sets the flag that connected() polls through the event loop, since connecting finishes
    // asynchronously.
    void Event_Connected() override { connected = true; }
};

class ProgressDisplayTest : public companiontest::CompanionTest {
protected:
    // The window listening and a peer connected to it.
    Window1& connected()
    {
        // The socket file goes in a per-test temporary folder; the window listens before the peer
        // connects so that the connect has an endpoint.
        Window1& w = window();
        const std::string path = (m_sockets.path() / "s").string();
        w.myIPCSocket1->SetPath(path);
        w.myIPCSocket1->Listen();
        m_peer.SetPath(path);
        m_peer.Connect();
        // Both sides are polled because each learns of the connection in its own event.
        EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return m_peer.connected && w.myIPCSocket1->IsConnected(); }));
        // The window's Connected event follows from the loop.
        EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return w.ProgressBar1->Visible(); }));
        return w;
    }

    // Sends raw bytes and runs the loop until the window has read them.
    void send(const std::string& bytes, const std::function<bool()>& seen)
    {
        // The bytes go out unframed so that tests can send partial or glued messages; the
        // predicate says what the window must show once it has read them.
        m_peer.Write(bytes);
        EXPECT_TRUE(rt::testing::RunEventsUntil(seen)) << "the window never read " << bytes;
    }

    // Appends the NUL that ends each message on the wire.
    static std::string framed(const std::string& message) { return shared::Frame(message); }

    // Members are destroyed in reverse order, so the peer closes before the log folder and the
    // socket folder go away.
    rt::testing::TempDir m_sockets;
    // Collects the window's failure log lines, checked through tells() and lines().
    apptest::FailureLogFolder m_log;
    Peer m_peer;
};

TEST_F(ProgressDisplayTest, ConnectedShowsTheBarAndTheCancelButton)
{
    Window1& w = connected();
    EXPECT_TRUE(w.Canvas5->Visible());
    EXPECT_TRUE(w.ProgressBar1->Visible());
    EXPECT_FALSE(w.StaticText3->Visible());
}

TEST_F(ProgressDisplayTest, ProgressMessageSetsTheBarAndArmsTheWatchdog)
{
    Window1& w = connected();
    // The wait is on the total, the first value to change; the current count is checked once it
    // has arrived.
    send(framed("5\t2\titem"), [&] { return w.ProgressBar1->Maximum() == 5; });
    EXPECT_EQ(w.ProgressBar1->Value(), 2);
    EXPECT_TRUE(w.Canvas5->Visible());
    EXPECT_FALSE(w.StaticText3->Visible());
    // A progress message starts the watchdog as a single shot, not a repeating timer.
    EXPECT_EQ(w.Timer2->Mode(), rt::Timer::ModeSingle);

    send(framed("0\t0\t"), [&] { return w.ProgressBar1->Maximum() == 0; });
    EXPECT_EQ(w.ProgressBar1->Value(), 0) << "total 0 shows a busy bar";
}

TEST_F(ProgressDisplayTest, GluedMessagesAreAllAppliedInOrder)
{
    Window1& w = connected();
    // One write carries three messages; total 4 and current 3 come only from the last, proving all
    // were applied in order.
    send(framed("3\t1\ta") + framed("3\t2\tb") + framed("4\t3\tc"), [&] { return w.ProgressBar1->Maximum() == 4; });
    EXPECT_EQ(w.ProgressBar1->Value(), 3);

    // A progress message glued to the end message: the end still ends it.
    send(framed("4\t4\td") + framed(shared::END_MESSAGE), [&] { return !w.ProgressBar1->Visible(); });
    // The end resets the total to 0, hides the cancel button and shows the status text again.
    EXPECT_EQ(w.ProgressBar1->Maximum(), 0);
    EXPECT_FALSE(w.Canvas5->Visible());
    EXPECT_TRUE(w.StaticText3->Visible());
}

TEST_F(ProgressDisplayTest, ReportsOnBothSidesOfTheEndInOneReadLeaveTheLastOneShown)
{
    Window1& w = connected();
    // The end in the middle of the read is applied before the report after it, so the final state
    // comes from "2\t1\tc" and the ORDER_TEXT message leaves it alone.
    send(framed("3\t1\ta") + framed("3\t2\tb") + framed(shared::END_MESSAGE) + framed("2\t1\tc")
             + framed(shared::ORDER_TEXT),
         [&] { return w.ProgressBar1->Maximum() == 2; });
    EXPECT_EQ(w.ProgressBar1->Value(), 1);
    EXPECT_TRUE(w.ProgressBar1->Visible()) << "the report after the end shows the bar again";
    EXPECT_TRUE(w.Canvas5->Visible());
    EXPECT_FALSE(w.StaticText3->Visible());

    // A later end in a separate read hides the bar again and resets its value.
    send(framed("2\t2\td") + framed(shared::END_MESSAGE), [&] { return !w.ProgressBar1->Visible(); });
    EXPECT_EQ(w.ProgressBar1->Value(), 0);
}

TEST_F(ProgressDisplayTest, SplitMessageWaitsForItsEnd)
{
    Window1& w = connected();
    send(framed("9\t1\tx"), [&] { return w.ProgressBar1->Maximum() == 9; });
    // "12" alone would read as total 12; only the ending makes it a message.
    send("12\t", [&] { return w.Run().Received() == "12\t"; });
    EXPECT_EQ(w.ProgressBar1->Maximum(), 9);
    // The 7 bytes complete "12\t7\tname", giving total 12 and current 7, and empty the buffer.
    send(std::string("7\tname\0", 7), [&] { return w.ProgressBar1->Maximum() == 12; });
    EXPECT_EQ(w.ProgressBar1->Value(), 7);
    EXPECT_EQ(w.Run().Received(), "");
}

TEST_F(ProgressDisplayTest, OnlyTheExactEndMessageEndsTheDisplay)
{
    Window1& w = connected();
    send(framed("3\t3\tend"), [&] { return w.ProgressBar1->Maximum() == 3; });
    EXPECT_TRUE(w.ProgressBar1->Visible()) << "an item named end is no end";
    // The order text has no visible effect, so the wait is for the receive buffer to drain
    // instead.
    send(framed("order"), [&] { return w.Run().Received().empty(); });
    EXPECT_EQ(w.ProgressBar1->Maximum(), 3) << "the order text changes nothing";

    send(framed(shared::END_MESSAGE), [&] { return !w.ProgressBar1->Visible(); });
    EXPECT_EQ(w.ProgressBar1->Value(), 0);
    EXPECT_FALSE(w.Canvas5->Visible());
    EXPECT_TRUE(w.StaticText3->Visible());
}

// A helper of the older form names the item alone: the failure still counts,
// and its log line says that no reason came.
TEST_F(ProgressDisplayTest, AFailureOfTheOlderFormIsCountedAndLogged)
{
    Window1& w = connected();
    // The middle message is the prefix plus "b" with no reason, so it reads as a failure of item b
    // with an empty reason.
    send(framed("1\t1\tb") + framed(std::string(shared::FAILURE_PREFIX) + "b") + framed(shared::END_MESSAGE),
         [&] { return !w.ProgressBar1->Visible(); });
    // The status text changes only because the end message follows the failure.
    EXPECT_EQ(w.StaticText3->Text(), "できません");
    EXPECT_TRUE(m_log.tells("b", "TovarinHelper gave no reason")) << ::testing::PrintToString(m_log.lines());
}

// An item the helper could not carry out whole leaves できません in the
// status text once the run ends; the bar goes on meanwhile, and a run
// without a failure leaves the status text as it was.
TEST_F(ProgressDisplayTest, AFailedItemShowsCannotOnceTheRunEnds)
{
    Window1& w = connected();
    w.StaticText3->SetText("2項目");
    send(framed("2\t1\ta") + framed(shared::FailureMessage("a", "it could not be read")) + framed("2\t2\tb"),
         [&] { return w.ProgressBar1->Value() == 2; });
    EXPECT_TRUE(w.ProgressBar1->Visible());
    // Until the end, the failure leaves the status text untouched.
    EXPECT_EQ(w.StaticText3->Text(), "2項目");

    send(framed(shared::END_MESSAGE), [&] { return !w.ProgressBar1->Visible(); });
    EXPECT_TRUE(w.StaticText3->Visible());
    EXPECT_EQ(w.StaticText3->Text(), "できません");
    // The log line pairs the item name with the reason the helper gave.
    EXPECT_TRUE(m_log.tells("a", "it could not be read")) << ::testing::PrintToString(m_log.lines());

    w.StaticText3->SetText("2項目");
    send(framed("1\t1\tc"), [&] { return w.ProgressBar1->Visible(); });
    send(framed(shared::END_MESSAGE), [&] { return !w.ProgressBar1->Visible(); });
    // After being shown, the failure no longer counts, so a clean second run leaves the text that
    // was set.
    EXPECT_EQ(w.StaticText3->Text(), "2項目") << "a failure is told once";
}

TEST_F(ProgressDisplayTest, CountsAreClampedToTheBarsRange)
{
    Window1& w = connected();
    // Current 9 is clamped to the total 4.
    send(framed("4\t9\t"), [&] { return w.ProgressBar1->Maximum() == 4; });
    EXPECT_EQ(w.ProgressBar1->Value(), 4);
    // Negative counts read as 0, which gives the busy bar.
    send(framed("-2\t-1\t"), [&] { return w.ProgressBar1->Maximum() == 0; });
    EXPECT_EQ(w.ProgressBar1->Value(), 0);
}

TEST_F(ProgressDisplayTest, PeerGoingAwayResetsTheDisplayAndDropsAnUnfinishedMessage)
{
    Window1& w = connected();
    // The second piece has no NUL, so it stays in the receive buffer until the close.
    send(framed("5\t1\ta") + "5\t2", [&] { return w.Run().Received() == "5\t2"; });
    m_peer.Close();
    // The close reaches the window only through the event loop, so the test polls for the reset.
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return !w.ProgressBar1->Visible(); }));
    EXPECT_EQ(w.ProgressBar1->Maximum(), 0);
    EXPECT_EQ(w.ProgressBar1->Value(), 0);
    EXPECT_FALSE(w.Canvas5->Visible());
    EXPECT_TRUE(w.StaticText3->Visible());
    // The unfinished "5\t2" is dropped, so a new connection does not start with stale bytes.
    EXPECT_EQ(w.Run().Received(), "");
}

TEST_F(ProgressDisplayTest, WatchdogTurnsTheBarBusyWhenMessagesStop)
{
    Window1& w = connected();
    send(framed("5\t1\ta"), [&] { return w.ProgressBar1->Maximum() == 5; });
    // The clock is advanced by hand, so timer events fire only in the ProcessEvents call after it.
    clock.advanceMs(4000);
    rt::testing::ProcessEvents();
    // A new message re-arms it: 4 s after it, 8 s after the first, still nothing.
    send(framed("5\t2\tb"), [&] { return w.ProgressBar1->Value() == 2; });
    // This puts the clock 4999 ms after the second message; the bar turns busy only once a full
    // 5000 ms have passed since it.
    clock.advanceMs(4999);
    rt::testing::ProcessEvents();
    EXPECT_EQ(w.ProgressBar1->Maximum(), 5);
    clock.advanceMs(1);
    rt::testing::ProcessEvents();
    // Going busy sets the total to 0 and keeps the bar visible.
    EXPECT_EQ(w.ProgressBar1->Maximum(), 0);

    send(framed("5\t3\tc"), [&] { return w.ProgressBar1->Value() == 3; });
    EXPECT_EQ(w.ProgressBar1->Maximum(), 5) << "the next message makes the bar determinate again";
}

// The bar and the cancel button keep their design places (x 117, 60 wide,
// and x 181) while the window is 192 wide or more; a narrower window (a
// 170-pixel sidebar, down to the least width 135) keeps the button at its
// right edge inside it and the bar gives way.
TEST_F(ProgressDisplayTest, BarAndCancelButtonStayInsideTheWindowAtEveryWidth)
{
    struct Case {
        const char* name;
        int width;
        bool byUser; // the user's drag, else a size set by code (docking)
        int barWidth;
        int cancelLeft;
    };
    // Below 192 the button sits at width - 11 and the bar ends 4 pixels before it, so the bar is
    // width - 132 wide: for width 170, the button is at 159 and the bar is 38 wide.
    const Case cases[] = {
        {"the least width", 135, false, 3, 124},
        {"one short of the design places", 191, false, 59, 180},
        {"the design places just fit", 192, false, 60, 181},
        {"the width as created", 300, false, 60, 181},
        {"a 170-pixel sidebar, dragged by the user", 170, true, 38, 159},
        {"the least width, dragged by the user", 135, true, 3, 124},
        {"one short, dragged by the user", 191, true, 59, 180},
        {"just fitting, dragged by the user", 192, true, 60, 181},
        {"wide again, dragged by the user", 260, true, 60, 181},
    };
    Window1& w = connected();
    rt::testing::WindowHarness harness(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.byUser) {
            // The harness drives an interactive resize, while the other branch sets the width in
            // code and runs the loop so the layout can follow.
            harness.resizeByUser(c.width, w.Height());
        } else {
            w.SetWidth(c.width);
            rt::testing::ProcessEvents();
        }
        // Asserted because every later expectation assumes this width took effect.
        ASSERT_EQ(w.Width(), c.width);
        EXPECT_EQ(w.ProgressBar1->Left(), 117);
        EXPECT_EQ(w.ProgressBar1->Width(), c.barWidth);
        EXPECT_EQ(w.Canvas5->Left(), c.cancelLeft);
        EXPECT_EQ(w.Canvas5->Width(), 11);
        EXPECT_LE(w.Canvas5->Left() + w.Canvas5->Width(), w.Width()) << "the cancel button lies inside";
        // The 4-pixel gap from the design places, 117 + 60 + 4 = 181, is kept at every width.
        EXPECT_EQ(w.ProgressBar1->Left() + w.ProgressBar1->Width() + 4, w.Canvas5->Left());
        EXPECT_EQ(w.Canvas5->Top(), w.Height() - 18) << "still held to the bottom edge";
        EXPECT_EQ(w.ProgressBar1->Top(), w.Height() - 18);
    }
}

TEST_F(ProgressDisplayTest, TheCancelButtonOfANarrowWindowCancels)
{
    Window1& w = connected();
    w.SetWidth(170);
    rt::testing::ProcessEvents();
    rt::testing::WindowHarness harness(w);
    // The cancel button spans 159 to 170 at this width, so x 164 and y Height - 13 fall 5 pixels
    // inside its left and top edges.
    harness.click(170 - 6, w.Height() - 13);
    // Cancelling hides the bar and the button at once, with no message from the peer.
    EXPECT_FALSE(w.ProgressBar1->Visible());
    EXPECT_FALSE(w.Canvas5->Visible());
}

} // namespace
