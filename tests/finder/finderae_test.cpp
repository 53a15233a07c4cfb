// FinderAE against the stand-in's in-process model: the event each operation
// builds, how it reads the answer, and its fixed value when the send fails.

#include "finder/finderae.h"

#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "rt/ae/appleevent.h"
#include "rt/core/dispatch.h"
#include "rt/core/exceptions.h"
#include "rt/testing/testing.h"
#include "rt/text/textconverter.h"
#include "standin/model.h"
#include "standin/service.h"

namespace {

using finder::FinderAE::finderFrontWindowId;
namespace ae = finder::FinderAE;

// Fixture: each test gets its own model with one window, id 517, and an in-process service that
// answers the events sent to the file manager from that model.
class FinderAETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the kept front-window id first means no test sees an id stored by an earlier
        // test; TearDown clears it again for the same reason.
        finderFrontWindowId.clear();
        standin::Window w;
        w.id = 517;
        w.target = "HD:Users:me:Docs:";
        w.bounds = {10, 22, 800, 600};
        w.sidebarWidth = 150;
        model.AddWindow(w);
        // The kind holds non-ASCII text, so the "kind" case below also checks that such text comes
        // back unchanged.
        model.UpdateWindow(517, [](standin::Window& win) {
            win.name = "Docs";
            win.classCode = "cfol";
            win.kind = "フォルダ";
        });
        model.SetVersion("10.5.8");
        // Setup may leave entries in the log; clearing it here leaves only the events that a
        // test's own calls send.
        service.ClearLog();
    }

    void TearDown() override { finderFrontWindowId.clear(); }

    // From here on, every event is taken but never answered, so each operation falls back to its
    // fixed failure value.
    void failEverything() { service.InjectFault(standin::Fault::NoAnswer()); }

    // Answers every event to the file manager with `answer` as its value.
    void answerWith(const rt::AppleEventDescriptor& answer)
    {
        // Target limits the injected answer to events addressed to "MACS".
        service.InjectFault(standin::Fault::WrongAnswer(answer).Target("MACS"));
    }

    standin::Model model;
    standin::Service service{model};
    // Installed when the fixture is constructed, before SetUp runs; one test resets this pointer
    // so that nothing serves the events.
    std::unique_ptr<standin::Service::Installation> installed = service.InstallInProcess();
};

// Gives the raw bytes of a rectangle descriptor built in the order top, left, bottom, right, so
// DecodeBounds can be fed directly without a send.
std::string rectangleBytes(int top, int left, int bottom, int right)
{
    return rt::AppleEventDescriptor::Rectangle(top, left, bottom, right).Data();
}

// --- the events built -----------------------------------------------------

struct EventCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char* name;
    // Runs one operation and returns its result as text, so boolean and text operations share one
    // table.
    std::function<std::string()> call;
    std::string expectedEvent; // rt::AppleEvent::Describe() as the target logged it
    // What the operation returns when the service answers from the model built in SetUp; the
    // selection is empty because SetUp selects nothing.
    std::string expectedResult;
};

TEST_F(FinderAETest, EachOperationSendsOneEventAndReadsItsAnswer)
{
    auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    // The expected events differ in their time-out: 3 for most queries and for activation, 5 for
    // the two setters and 10 for the selection. Path, kind and selection also ask for a 'utxt'
    // result.
    const std::vector<EventCase> cases = {
        {"process exists", [&] { return b(ae::CkAppActivateAE("System Events")); },
         "sevs core/doex ----=pvis of pcap \"System Events\" timeout=3", "true"},
        {"frontmost", [&] { return b(ae::CkFinderFrontAE()); },
         "sevs core/getd ----=pisf of pcap \"Finder\" timeout=3", "true"},
        {"front id", [] { return ae::GetFinderWindowIdFrontAE(); }, "MACS core/getd ----=ID   of cwin 1 timeout=3",
         "517"},
        {"version", [] { return ae::GetFinderVersionAE(); }, "MACS core/getd ----=vers timeout=3", "10.5.8"},
        {"bounds", [] { return ae::GetFinderWindowBoundsAE(); }, "MACS core/getd ----=pbnd of cwin 1 timeout=3",
         "10,22,800,600"},
        {"class", [] { return ae::GetFinderWindowClassAE(); },
         "MACS core/getd ----=pcls of fvtg of cwin 1 timeout=3", "cfol"},
        {"name", [] { return ae::GetFinderWindowNameAE(); }, "MACS core/getd ----=pnam of cwin 1 timeout=3",
         "Docs"},
        {"path", [] { return ae::GetFinderWindowPathAE(); },
         "MACS core/getd ----=fvtg of cwin 1 rtyp='utxt' timeout=3", "HD:Users:me:Docs:"},
        {"sidebar", [] { return ae::GetFinderWindowSideBarSizeAE(); },
         "MACS core/getd ----=sbwi of cwin 1 timeout=3", "150"},
        {"kind", [] { return ae::GetFinderWindowKindAE(); },
         "MACS core/getd ----=kind of fvtg of cwin 1 rtyp='utxt' timeout=3", "フォルダ"},
        {"collapsed", [&] { return b(ae::CkFinderFrontWindowCollapsedAE()); },
         "MACS core/getd ----=wshd of cwin 1 timeout=3", "false"},
        {"selection", [] { return ae::GetFinderItemSelectionPathAE(); },
         "MACS core/getd ----=sele rtyp='utxt' timeout=10", ""},
        {"set bounds", [] { return ae::SetFinderWindowBoundsAE(10, 22, 800, 600); },
         "MACS core/setd ----=pbnd of cwin 1 data=[10, 22, 800, 600] timeout=5", "OK"},
        {"set sidebar", [] { return ae::SetFinderWindowSidebarWidthAE(0); },
         "MACS core/setd ----=sbwi of cwin 1 data=0 timeout=5", "OK"},
        {"activate finder", [] { return ae::SetFinderActivateAE(); }, "MACS misc/actv timeout=3", "OK"},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each call leaves only this case's events in the log, so comparing
        // against a one-element vector also proves that no second event was sent.
        service.ClearLog();
        EXPECT_EQ(c.call(), c.expectedResult);
        EXPECT_EQ(service.LogTexts(), std::vector<std::string>{c.expectedEvent});
    }
}

TEST_F(FinderAETest, FrontWindowIsTheWindowAtAbsolutePositionOneOfTheApplication)
{
    ae::GetFinderWindowBoundsAE();
    ASSERT_EQ(service.Log().size(), 1u);
    // The direct parameter "----" holds the object specifier; the assertions below walk its
    // container chain outward.
    const rt::AppleEventObjectSpecifier property = service.Log()[0].event.ObjectSpecifierParam("----");
    EXPECT_EQ(property.Form(), "prop");
    EXPECT_EQ(property.Key().StringValue(), "pbnd");
    const rt::AppleEventObjectSpecifier window = property.Container();
    EXPECT_EQ(window.ObjectClass(), "cwin");
    EXPECT_EQ(window.Form(), "indx");
    EXPECT_EQ(window.Key().IntegerValue(), 1);
    // A nil container means window 1 is counted within the application itself and not inside
    // another object.
    EXPECT_TRUE(window.Container().IsNil());
}

TEST_F(FinderAETest, ActivatingItselfGoesToTheProgramsOwnProcess)
{
    std::vector<std::string> seen;
    // Registered under the empty target, the handler receives what the program sends to itself; it
    // records the event's description and answers with an empty reply, which SetActivateMeAE
    // reports as "OK".
    rt::ScopedAppleEventHandler self("", [&](const rt::AppleEvent& e) -> std::optional<rt::AppleEventReply> {
        seen.push_back(e.Describe());
        return rt::AppleEventReply{};
    });
    EXPECT_EQ(ae::SetActivateMeAE(), "OK");
    EXPECT_EQ(seen, std::vector<std::string>{"(self) misc/actv timeout=3"});
}

TEST_F(FinderAETest, CommandsChangeTheFrontWindow)
{
    ASSERT_EQ(ae::SetFinderWindowBoundsAE(30, 40, 700, 500), "OK");
    ASSERT_EQ(ae::SetFinderWindowSidebarWidthAE(200), "OK");
    // The braced value sits in parentheses so that its commas do not split the macro's arguments.
    EXPECT_EQ(model.FrontWindow()->bounds, (standin::Bounds{30, 40, 700, 500}));
    EXPECT_EQ(model.FrontWindow()->sidebarWidth, 200);
    // A fresh query reads the new bounds back, so the set and get events address the same window.
    EXPECT_EQ(ae::GetFinderWindowBoundsAE(), "30,40,700,500");
}

TEST_F(FinderAETest, EmptyProcessNameAnswersFalseWithoutSending)
{
    // False with an empty log: the empty name is rejected before any event is built.
    EXPECT_FALSE(ae::CkAppActivateAE(""));
    EXPECT_TRUE(service.Log().empty());
}

TEST_F(FinderAETest, FrontmostFollowsTheFocus)
{
    // The focus holder decides the answer about being frontmost; switching it flips
    // CkFinderFrontAE while the windows stay as they are.
    model.Focus().SetHolder(standin::FocusHolder::OtherProgram);
    EXPECT_FALSE(ae::CkFinderFrontAE());
    model.Focus().SetHolder(standin::FocusHolder::FileManager);
    EXPECT_TRUE(ae::CkFinderFrontAE());
}

// --- failure values ---------------------------------------------------------

struct FailureCase {
    const char* name;
    std::function<std::string()> call;
    // The fixed value the operation returns when no usable answer arrives. It differs between
    // operations: empty text, "false", "NG", "Err" or "10.5.NG".
    std::string failureValue;
};

std::vector<FailureCase> failureCases()
{
    auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    // These lambdas capture b by copy because they outlive this function; capturing by reference
    // would leave them pointing at a destroyed local.
    return {
        {"process exists", [=] { return b(ae::CkAppActivateAE("System Events")); }, "false"},
        {"frontmost", [=] { return b(ae::CkFinderFrontAE()); }, "false"},
        {"front id", [] { return ae::GetFinderWindowIdFrontAE(); }, ""},
        {"selection", [] { return ae::GetFinderItemSelectionPathAE(); }, ""},
        {"version", [] { return ae::GetFinderVersionAE(); }, "10.5.NG"},
        {"bounds", [] { return ae::GetFinderWindowBoundsAE(); }, ""},
        {"class", [] { return ae::GetFinderWindowClassAE(); }, "Err"},
        {"name", [] { return ae::GetFinderWindowNameAE(); }, "NG"},
        {"path", [] { return ae::GetFinderWindowPathAE(); }, ""},
        {"sidebar", [] { return ae::GetFinderWindowSideBarSizeAE(); }, ""},
        {"kind", [] { return ae::GetFinderWindowKindAE(); }, "NG"},
        {"collapsed", [=] { return b(ae::CkFinderFrontWindowCollapsedAE()); }, "false"},
        {"set bounds", [] { return ae::SetFinderWindowBoundsAE(1, 2, 3, 4); }, "NG"},
        {"set sidebar", [] { return ae::SetFinderWindowSidebarWidthAE(1); }, "NG"},
        {"activate finder", [] { return ae::SetFinderActivateAE(); }, "NG"},
    };
}

TEST_F(FinderAETest, UnansweredEventGivesTheFixedFailureValue)
{
    // The target takes the event but never answers, as when its time-out
    // passes: the sender gives up with the failure value.
    failEverything();
    // Copied by value so the check at the end sees the window as it was before the two setter
    // cases ran.
    const standin::Window before = *model.FrontWindow();
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.failureValue);
    }
    EXPECT_EQ(*model.FrontWindow(), before); // a spoiled command changes nothing
}

TEST_F(FinderAETest, TargetNotRunningGivesTheFixedFailureValue)
{
    // Targets are looked up in a newly made, empty socket folder, so once the installation is
    // dropped no target can be reached.
    rt::testing::TempDir emptySocketFolder;
    rt::SetAppleEventSocketFolder(emptySocketFolder.path().string());
    installed.reset(); // nothing serves "MACS" or "sevs" now
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.failureValue);
    }
    // Restores the default folder for later tests. EXPECT_EQ does not abort the test, so this line
    // is reached even when a case fails.
    rt::SetAppleEventSocketFolder("");
}

TEST_F(FinderAETest, AnswerCarryingAnErrorIsReadLikeAnyOther)
{
    // With an error reply, the getters read empty text rather than their failure values "NG" and
    // "Err", and activation still reports "OK".
    service.InjectFault(standin::Fault::ErrorAnswer());
    EXPECT_EQ(ae::GetFinderWindowNameAE(), "");
    EXPECT_EQ(ae::GetFinderWindowClassAE(), "");
    EXPECT_EQ(ae::SetFinderActivateAE(), "OK");
}

// --- bounds -----------------------------------------------------------------

TEST(FinderAEBounds, DecodesTheRectangleInTheProcessorsOrder)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // Seven bytes, one short of four 16-bit fields, so the decoder must give empty text.
    std::string shortAnswer = rectangleBytes(22, 10, 600, 800).substr(0, 7);
    // Bytes go in as top, left, bottom, right and come out as left, top, right, bottom: (22, 10,
    // 600, 800) reads "10,22,800,600". The full signed 16-bit range survives, and bytes past the
    // eighth are ignored.
    const std::vector<Row> rows = {
        {"edges", rectangleBytes(22, 10, 600, 800), "10,22,800,600"},
        {"negative left", rectangleBytes(22, -100, 600, 800), "-100,22,800,600"},
        {"all negative", rectangleBytes(-5, -6, -7, -8), "-6,-5,-8,-7"},
        {"extremes", rectangleBytes(-32768, 32767, 0, 1), "32767,-32768,1,0"},
        {"extra bytes ignored", rectangleBytes(1, 2, 3, 4) + "xyz", "2,1,4,3"},
        {"seven bytes", shortAnswer, ""},
        {"empty", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ae::DecodeBounds(r.bytes), r.text);
    }
}

TEST(FinderAEBounds, NativeOrderMatchesTheTwoByteFields)
{
    // Left is the second 16-bit field; FF 9C is -100 read in either order
    // only as the processor stores it.
    std::int16_t fields[4] = {22, -100, 600, 800};
    std::string bytes(8, '\0');
    // memcpy lays the int16 values out in the host's byte order, which is the order DecodeBounds
    // must read each field in.
    std::memcpy(bytes.data(), fields, 8);
    EXPECT_EQ(ae::DecodeBounds(bytes), "-100,22,800,600");
}

TEST_F(FinderAETest, ShortBoundsAnswerGivesTheEmptyText)
{
    // A three-byte 'qdrt' answer hits the same short-input rule as the seven-byte row above.
    answerWith(rt::AppleEventDescriptor::Raw("qdrt", "abc"));
    EXPECT_EQ(ae::GetFinderWindowBoundsAE(), "");
}

// --- the kept front-window id -------------------------------------------------

TEST_F(FinderAETest, FailedIdQueryReturnsTheLastIdRead)
{
    EXPECT_EQ(ae::GetFinderWindowIdFrontAE(), "517");
    // A successful query stores its answer in finderFrontWindowId and marks the query as answered.
    EXPECT_TRUE(ae::LastFinderWindowIdQueryAnswered());
    failEverything();
    // A failed query returns the stored id and clears the answered flag; the stored id itself is
    // left unchanged.
    EXPECT_EQ(ae::GetFinderWindowIdFrontAE(), "517");
    EXPECT_FALSE(ae::LastFinderWindowIdQueryAnswered());
    EXPECT_EQ(finderFrontWindowId, "517");
}

TEST_F(FinderAETest, FailedIdQueryBeforeAnySuccessReturnsEmptyText)
{
    failEverything();
    // SetUp cleared the stored id, so a failure before any success has only empty text to return.
    EXPECT_EQ(ae::GetFinderWindowIdFrontAE(), "");
    EXPECT_FALSE(ae::LastFinderWindowIdQueryAnswered());
}

TEST_F(FinderAETest, AnsweredEmptyIdBecomesTheKeptId)
{
    EXPECT_EQ(ae::GetFinderWindowIdFrontAE(), "517");
    answerWith(rt::AppleEventDescriptor::UnicodeText(""));
    // An answered empty text counts as a real answer: unlike a failure, it replaces 517 as the
    // stored id and sets the answered flag.
    EXPECT_EQ(ae::GetFinderWindowIdFrontAE(), "");
    EXPECT_TRUE(ae::LastFinderWindowIdQueryAnswered());
    EXPECT_EQ(finderFrontWindowId, "");
}

TEST_F(FinderAETest, IdFollowsTheWindowInFront)
{
    standin::Window other;
    other.target = "HD:tmp:";
    // AddWindow returns the new window's id, and the first query shows the new window in front;
    // BringToFront then reorders the windows without changing their ids.
    const int id = model.AddWindow(other);
    EXPECT_EQ(ae::GetFinderWindowIdFrontAE(), std::to_string(id));
    model.BringToFront(517);
    EXPECT_EQ(ae::GetFinderWindowIdFrontAE(), "517");
}

// --- the selection ------------------------------------------------------------

TEST_F(FinderAETest, SelectionJoinsPathsWithCarriageReturns)
{
    struct Row {
        const char* name;
        std::vector<std::string> selection;
        std::string text;
    };
    // Position matters for empty items: a leading one leaves no separator, while one between two
    // items leaves "\r\r". An item that itself holds "\r" is dropped whole, and bytes that are not
    // UTF-8 are kept as they are.
    const std::vector<Row> rows = {
        {"none", {}, ""},
        {"one", {"HD:a"}, "HD:a"},
        {"two", {"HD:a", "HD:b:"}, "HD:a\rHD:b:"},
        {"empty first item leaves no trace", {"", "HD:b"}, "HD:b"},
        {"empty middle item keeps an empty line", {"HD:a", "", "HD:b"}, "HD:a\r\rHD:b"},
        {"every character kept", {"HD:かな:漢字:😀 ñ ①:"}, "HD:かな:漢字:😀 ñ ①:"},
        {"every byte kept, beside the name bearing its U+FFFD form",
         {"HD:caf\xE9.txt", "HD:caf\uFFFD.txt", "HD:\xC0\xAF:x\xE3\x81"},
         "HD:caf\xE9.txt\rHD:caf\uFFFD.txt\rHD:\xC0\xAF:x\xE3\x81"},
        {"name holding CR is left out", {"HD:a", "HD:bad\rname", "HD:c"}, "HD:a\rHD:c"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row replaces the whole selection, so nothing carries over from the previous row.
        model.SetSelection(r.selection);
        EXPECT_EQ(ae::GetFinderItemSelectionPathAE(), r.text);
    }
}

TEST_F(FinderAETest, SelectionAnswerWithoutAListRaisesNilObject)
{
    // A plain text answer where a list is expected makes the getter throw.
    answerWith(rt::AppleEventDescriptor::UnicodeText("HD:a"));
    EXPECT_THROW(ae::GetFinderItemSelectionPathAE(), rt::NilObjectException);

    // Through the dispatcher, as a handler calls it: caught and handed on.
    rt::testing::App().unhandled.clear();
    rt::Dispatch([] { ae::GetFinderItemSelectionPathAE(); });
    ASSERT_EQ(rt::testing::App().unhandled.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks that the recorded text
    // begins with the exception's name.
    EXPECT_EQ(rt::testing::App().unhandled[0].rfind("NilObjectException", 0), 0u);
}

// --- paths keep every character ------------------------------------------------

TEST_F(FinderAETest, FolderPathKeepsEveryCharacter)
{
    // Each path is shown in window 517 and read back. The list mixes non-ASCII UTF-8 with byte
    // sequences that are not valid UTF-8, and all of them must come back byte for byte.
    const std::vector<std::string> paths = {
        "HD:Users:me:Docs:",
        "HD:ひらがな:カタカナ:漢字:",
        "HD:😀 emoji:",
        "HD:ñ é ü:",
        "HD:~ \\ ¥:",
        // Names that are not UTF-8 keep every byte.
        "HD:caf\xE9:",
        "HD:\xED\xA0\x80:\xFF:",
        "HD:caf\uFFFD:",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        model.ShowFolder(517, path, standin::VIEW_MODE_TAKE_OVER);
        EXPECT_EQ(ae::GetFinderWindowPathAE(), path);
    }
}

TEST_F(FinderAETest, NameAndKindAreConvertedFromUnicodeText)
{
    model.UpdateWindow(517, [](standin::Window& w) {
        // The emoji lies outside the 16-bit range, so it needs a surrogate pair in the Unicode
        // text the name arrives in.
        w.name = "書類 😀";
        w.kind = "ボリューム";
    });
    EXPECT_EQ(ae::GetFinderWindowNameAE(), "書類 😀");
    EXPECT_EQ(ae::GetFinderWindowKindAE(), "ボリューム");
    // A window named after a folder whose name is not UTF-8.
    model.UpdateWindow(517, [](standin::Window& w) { w.name = "caf\xE9"; });
    // A name whose bytes are not UTF-8 still comes back unchanged.
    EXPECT_EQ(ae::GetFinderWindowNameAE(), "caf\xE9");
}

} // namespace
