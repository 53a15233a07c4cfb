/*
 * Tests the in-process AppleEvent path. An event is built with NewAppleEvent and the typed
 * parameter setters, then sent. A ScopedAppleEventHandler registered under the target signature
 * receives it. The reply that handler returns is read back through ReplyString, ReplyBoolean and
 * ReplyDescList. The fixture points the socket folder at a fresh temporary folder for each test,
 * so a signature with no in-process handler finds no server. Further tests cover how handlers nest
 * and restore, the empty signature standing for the program itself, how socket paths are named,
 * and how the wire encoder and decoder round-trip while refusing truncated, oversized or overly
 * nested input.
 */
#include "rt/ae/appleevent.h"

#include <gtest/gtest.h>

#include "rt/ae/wire.h"
#include "rt/core/exceptions.h"
#include "rt/files/specialfolders.h"
#include "rt/testing/testing.h"
#include "rt/text/textconverter.h"

namespace {

using rt::AppleEvent;
using rt::AppleEventDescList;
using rt::AppleEventDescriptor;
using rt::AppleEventReply;

// Converts UTF-8 into the UTF-16 bytes that a UnicodeText descriptor gives back through
// ReplyString and StringValue, so expected values can be written as UTF-8 literals.
std::string utf16(const std::string& utf8)
{
    return rt::GetTextConverter(rt::Encodings::UTF8, rt::Encodings::UTF16).convert(utf8);
}

// Every test sends into an empty socket folder of its own, so a target with
// no in-process handler is never running.
class AppleEventTest : public ::testing::Test {
protected:
    // Runs before each test, so every send to a signature without an in-process handler looks for
    // its socket in an empty folder and fails instead of reaching a server that happens to be
    // running.
    void SetUp() override { rt::SetAppleEventSocketFolder(m_sockets.path().string()); }
    // Undoes SetUp, so that this test's folder does not carry over to later tests in the same
    // process.
    void TearDown() override { rt::SetAppleEventSocketFolder(""); }

    // Owned by the fixture, this folder stays in place for the whole test and serves as the socket
    // folder throughout.
    rt::testing::TempDir m_sockets;
};

// The event the file-manager bridge sends for the bounds of the front window.
AppleEvent boundsQuery()
{
    // All the in-process tests share this request. Its target "TsT1" is the signature their
    // handlers register under, and its direct object "----" is a property of indexed element 1.
    AppleEvent ae = rt::NewAppleEvent("core", "getd", "TsT1");
    ae.SetObjectSpecifierParam(
        "----", rt::GetPropertyObjectDescriptor(rt::GetIndexedObjectDescriptor("cwin", {}, 1), "pbnd"));
    // The handler reads this value back through Timeout(), and Describe renders it as "timeout=3".
    ae.SetTimeout(3);
    return ae;
}

// Each typed setter must arrive unchanged at the handler, and each missing parameter must read as
// its type's empty default rather than throwing.
TEST_F(AppleEventTest, HandlerSeesEveryParameterAsSet)
{
    std::optional<AppleEvent> seen;
    // The handler copies the event it receives into seen. It returns an empty reply rather than
    // nullopt, because nullopt would fail the send, as AHandlerThatGivesNoAnswerFailsTheSend
    // shows.
    rt::ScopedAppleEventHandler handler("TsT1", [&](const AppleEvent& e) -> std::optional<AppleEventReply> {
        seen = e;
        return AppleEventReply{};
    });

    AppleEvent ae = boundsQuery();
    AppleEventDescList data;
    data.AppendInteger(10);
    data.AppendInteger(22);
    ae.SetDescListParam("data", data);
    ae.SetMacTypeParam("rtyp", "utxt");
    ae.SetIntegerParam("sbwi", 180);
    // Uses a non-ASCII path to check that StringParam returns the same UTF-8 bytes that were set.
    ae.SetStringParam("path", "HD:書類:");
    ASSERT_TRUE(ae.Send());

    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->TargetSignature(), "TsT1");
    EXPECT_EQ(seen->ObjectSpecifierParam("----").Describe(), "pbnd of cwin 1");
    EXPECT_EQ(seen->DescListParam("data").Count(), 2);
    // List items are numbered from 1, so item 2 is the second value appended, 22.
    EXPECT_EQ(seen->DescListParam("data").IntegerItem(2), 22);
    EXPECT_EQ(seen->MacTypeParam("rtyp"), "utxt");
    EXPECT_EQ(seen->IntegerParam("sbwi"), 180);
    EXPECT_EQ(seen->StringParam("path"), "HD:書類:");
    EXPECT_EQ(seen->Timeout(), 3);
    // Missing parameters read as defaults.
    EXPECT_TRUE(seen->ObjectSpecifierParam("nope").IsNil());
    EXPECT_TRUE(seen->DescListParam("nope").IsNil());
    // "path" holds a string, so reading it through the type-code getter yields the empty default
    // instead of its text.
    EXPECT_EQ(seen->MacTypeParam("path"), "");
    // Describe lists keys in sorted order, not in the order they were set. "path" was set last but
    // appears before "rtyp" and "sbwi". Strings appear in double quotes, type codes in single
    // quotes and lists in brackets, and the timeout comes at the end.
    EXPECT_EQ(seen->Describe(),
              "TsT1 core/getd ----=pbnd of cwin 1 data=[10, 22] path=\"HD:書類:\" rtyp='utxt' sbwi=180 timeout=3");
}

// Each case holds one reply that a handler returns, together with what each of the three reply
// readers should give for it.
struct ReplyCase {
    const char* name;
    AppleEventReply reply;
    std::string text;
    bool boolean;
    int listCount; // -1: no list
};

// Deriving from the fixture gives every parameterized case its own empty socket folder.
class AppleEventReplyTest : public AppleEventTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(AppleEventReplyTest, ReadsTheDirectObjectOfTheAnswer)
{
    const ReplyCase& c = GetParam();
    // Captures the case by reference. The handler answers each call with a copy of that case's
    // reply.
    rt::ScopedAppleEventHandler handler("TsT1", [&](const AppleEvent&) { return std::optional(c.reply); });
    AppleEvent ae = boundsQuery();
    ASSERT_TRUE(ae.Send());
    EXPECT_EQ(ae.ReplyString(), c.text);
    EXPECT_EQ(ae.ReplyBoolean(), c.boolean);
    // A reply whose direct object is not a list gives a nil DescList, and Count on it throws
    // rather than returning 0. The EmptyList case shows that 0 comes only from a real list with no
    // items.
    if (c.listCount < 0)
        EXPECT_THROW((void)ae.ReplyDescList().Count(), rt::NilObjectException);
    else
        EXPECT_EQ(ae.ReplyDescList().Count(), c.listCount);
}

// Worked readings: Integer 517 reads as "517" and as true because it is nonzero. UnicodeText reads
// as its UTF-16 bytes, not as UTF-8. Boolean true reads as "true". Lists read as "" and false. An
// error reply and an empty reply both read as though no value came back.
INSTANTIATE_TEST_SUITE_P(
    Answers, AppleEventReplyTest,
    ::testing::Values(
        ReplyCase{"WindowId", AppleEventReply::Value(AppleEventDescriptor::Integer(517)), "517", true, -1},
        ReplyCase{"UnicodeName", AppleEventReply::Value(AppleEventDescriptor::UnicodeText("書類")), utf16("書類"),
                  false, -1},
        ReplyCase{"ClassCode", AppleEventReply::Value(AppleEventDescriptor::TypeCode("cdis")), "cdis", false, -1},
        ReplyCase{"Frontmost", AppleEventReply::Value(AppleEventDescriptor::Boolean(true)), "true", true, -1},
        ReplyCase{"Selection",
                  AppleEventReply::Value(AppleEventDescriptor::List({AppleEventDescriptor::UnicodeText("HD:a"),
                                                                     AppleEventDescriptor::UnicodeText("HD:b")})),
                  "", false, 2},
        ReplyCase{"EmptyList", AppleEventReply::Value(AppleEventDescriptor::List({})), "", false, 0},
        // An answer that carries an error is read like any other: no value.
        ReplyCase{"ErrorInstead", AppleEventReply::Error(-1728, "no such window"), "", false, -1},
        ReplyCase{"NothingAnswered", AppleEventReply{}, "", false, -1}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// After the handler's scope ends, a send that fails must also clear the reply of the earlier
// successful send, so "7" can no longer be read.
TEST_F(AppleEventTest, ATargetNobodyServesFailsAndForgetsTheEarlierAnswer)
{
    AppleEvent ae = boundsQuery();
    {
        rt::ScopedAppleEventHandler handler("TsT1", [](const AppleEvent&) {
            return std::optional(AppleEventReply::Value(AppleEventDescriptor::Integer(7)));
        });
        ASSERT_TRUE(ae.Send());
        ASSERT_EQ(ae.ReplyString(), "7");
    }
    // The scoped handler drops its registration when it is destroyed. Since the socket folder is
    // empty, nothing serves "TsT1" any more.
    EXPECT_FALSE(rt::HasAppleEventHandler("TsT1"));
    EXPECT_FALSE(ae.Send());
    EXPECT_EQ(ae.ReplyString(), "");
    EXPECT_FALSE(ae.ReplyBoolean());
    // After a failed send the reply list is nil, not an empty list.
    EXPECT_TRUE(ae.ReplyDescList().IsNil());
}

// A handler that returns nullopt gives no answer, and the in-process send counts this as a
// time-out.
TEST_F(AppleEventTest, AHandlerThatGivesNoAnswerFailsTheSend)
{
    rt::ScopedAppleEventHandler handler("TsT1", [](const AppleEvent&) { return std::optional<AppleEventReply>(); });
    AppleEvent ae = boundsQuery();
    const rt::AppleEventSendCounts before = rt::AppleEventSends();
    EXPECT_FALSE(ae.Send());
    // The timedOut counter rises by exactly one, even though nothing waited in-process.
    EXPECT_EQ(rt::AppleEventSends().timedOut, before.timedOut + 1) << "across processes it would wait";
}

// The empty signature is served by a default handler that is always present. A scoped handler can
// stand in for it, and destroying that handler brings the default back.
TEST_F(AppleEventTest, TheEmptySignatureIsTheProgramItself)
{
    AppleEvent activate = rt::NewAppleEvent("misc", "actv", "");
    EXPECT_TRUE(activate.Send()) << "the program always runs and answers";
    EXPECT_EQ(activate.ReplyString(), "");

    std::vector<std::string> seen;
    {
        rt::ScopedAppleEventHandler own("", [&](const AppleEvent& e) -> std::optional<AppleEventReply> {
            // Records the class/ID pair, which shows exactly which sends reached this handler.
            seen.push_back(e.EventClass() + "/" + e.EventID());
            return AppleEventReply{};
        });
        EXPECT_TRUE(activate.Send());
    }
    // Only the send made while `own` existed reached it. The sends before and after went to the
    // default handler.
    EXPECT_EQ(seen, std::vector<std::string>{"misc/actv"});
    EXPECT_TRUE(activate.Send());
    EXPECT_EQ(seen.size(), 1u) << "the scoped handler was put back to the default";
}

// Handlers registered under one signature stack up. The innermost live handler answers, and
// destroying it restores the one it replaced.
TEST_F(AppleEventTest, ScopedHandlersNestAndRestore)
{
    // answering(n) makes a handler that always replies Integer(n), so the reply text shows which
    // handler served the send.
    auto answering = [](int n) {
        return [n](const AppleEvent&) {
            return std::optional(AppleEventReply::Value(AppleEventDescriptor::Integer(n)));
        };
    };
    AppleEvent ae = boundsQuery();
    rt::ScopedAppleEventHandler outer("TsT1", answering(1));
    {
        rt::ScopedAppleEventHandler inner("TsT1", answering(2));
        ASSERT_TRUE(ae.Send());
        EXPECT_EQ(ae.ReplyString(), "2");
    }
    ASSERT_TRUE(ae.Send());
    EXPECT_EQ(ae.ReplyString(), "1");
}

// A plain test without the fixture, so it sets and clears the folder itself. The path is the
// folder, then "/ae.", then the signature with unsafe bytes percent-encoded. For example, "ID  "
// becomes "ID%20%20" and "../x" becomes "..%2Fx", so a slash in a signature cannot name another
// folder.
TEST(AppleEventSocketPathTest, NamesTheSocketAfterTheSignatureSafely)
{
    rt::testing::TempDir folder;
    rt::SetAppleEventSocketFolder(folder.path().string());
    const std::string base = folder.path().string() + "/ae.";
    EXPECT_EQ(rt::AppleEventSocketPath("MACS").value(), base + "MACS");
    EXPECT_EQ(rt::AppleEventSocketPath("ID  ").value(), base + "ID%20%20");
    EXPECT_EQ(rt::AppleEventSocketPath("../x").value(), base + "..%2Fx");
    rt::SetAppleEventSocketFolder("");

    // Without a test's folder the sockets live in the private runtime folder.
    const auto privateFolder = rt::privateRuntimeFolder();
    // The folder lookup returns a result that can hold an error, and its message is printed if no
    // private runtime folder can be found.
    ASSERT_TRUE(privateFolder) << privateFolder.error().message;
    EXPECT_EQ(rt::AppleEventSocketPath("sevs").value(), privateFolder.value() + "/ae.sevs");
}

// --- the wire form ---

AppleEvent richEvent()
{
    // Builds an event that uses every descriptor shape the wire form has to carry: a nested object
    // specifier, a list holding a negative integer, an empty string and a nested list of Unicode
    // text, a rectangle, a null descriptor and raw data.
    AppleEvent ae = rt::NewAppleEvent("core", "setd", "MACS");
    ae.SetObjectSpecifierParam(
        "----",
        rt::GetPropertyObjectDescriptor(
            rt::GetPropertyObjectDescriptor(rt::GetIndexedObjectDescriptor("cwin", {}, 1), "fvtg"), "pcls"));
    AppleEventDescList list;
    list.AppendInteger(-100);
    list.AppendString("");
    list.AppendDescriptor(AppleEventDescriptor::List({AppleEventDescriptor::UnicodeText("ゴミ箱")}));
    ae.SetDescListParam("data", list);
    ae.SetParam("pbnd", AppleEventDescriptor::Rectangle(1, 2, 3, 4));
    ae.SetParam("null", AppleEventDescriptor());
    // The two-argument std::string constructor keeps the leading zero byte, which a plain literal
    // would treat as the end of the string.
    ae.SetParam("raw ", AppleEventDescriptor::Raw("????", std::string("\0\xff", 2)));
    ae.SetTimeout(10);
    return ae;
}

// Encoding and then decoding must preserve the class, ID, signature, timeout and every parameter.
// Comparing Params() checks all the parameters at once.
TEST(AppleEventWireTest, RequestsAndRepliesComeBackAsTheyWent)
{
    const AppleEvent sent = richEvent();
    const auto decoded = rt::detail::decodeRequest(rt::detail::encodeRequest(sent));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded.value().EventClass(), "core");
    EXPECT_EQ(decoded.value().EventID(), "setd");
    EXPECT_EQ(decoded.value().TargetSignature(), "MACS");
    EXPECT_EQ(decoded.value().Timeout(), 10);
    EXPECT_EQ(decoded.value().Params(), sent.Params());

    // Each reply shape must come back equal to what was encoded: a value, an error with a code and
    // a message, and an empty reply.
    for (const AppleEventReply& reply :
         {AppleEventReply::Value(sent.Param("data")), AppleEventReply::Error(-1728, "ない"), AppleEventReply{}}) {
        const auto back = rt::detail::decodeReply(rt::detail::encodeReply(reply));
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back.value(), reply);
    }
}

// Every proper prefix of an encoded request must be refused, from the empty string (n = 0) up to
// one byte short, and so must the whole request with one extra byte. Together these show the
// decoder accepts only input it consumes exactly.
TEST(AppleEventWireTest, RefusesEveryTruncationAndTrailingBytes)
{
    const std::string request = rt::detail::encodeRequest(richEvent());
    for (std::size_t n = 0; n < request.size(); ++n)
        EXPECT_FALSE(rt::detail::decodeRequest(request.substr(0, n))) << "cut at " << n;
    EXPECT_FALSE(rt::detail::decodeRequest(request + "x"));

    const std::string reply = rt::detail::encodeReply(AppleEventReply::Value(richEvent().Param("data")));
    for (std::size_t n = 0; n < reply.size(); ++n)
        EXPECT_FALSE(rt::detail::decodeReply(reply.substr(0, n))) << "cut at " << n;
    // A complete, valid reply is refused by decodeRequest, so the two frame kinds cannot be
    // mistaken for each other.
    EXPECT_FALSE(rt::detail::decodeRequest(reply)) << "a reply is no request";
}

TEST(AppleEventWireTest, RefusesHugeCountsAndDeepNesting)
{
    // A reply whose list claims four thousand million items in a few bytes.
    std::string huge = std::string("AEr1") + std::string(4, '\0') + std::string(4, '\0');
    huge += std::string("\x01", 1) + std::string("\0\0\0\x04list", 8) + std::string("\xff\xff\xff\xff", 4);
    // The decoder must reject the impossible count before it tries to allocate or read that many
    // items.
    EXPECT_FALSE(rt::detail::decodeReply(huge));

    // An integer wrapped in MAX_DEPTH + 1 lists must be refused, while the same integer wrapped in
    // MAX_DEPTH - 1 lists must decode. Encoding succeeds in both cases, so only the decoder
    // enforces the limit.
    AppleEventDescriptor deep = AppleEventDescriptor::Integer(1);
    for (int i = 0; i < rt::detail::MAX_DEPTH + 1; ++i)
        deep = AppleEventDescriptor::List({deep});
    EXPECT_FALSE(rt::detail::decodeReply(rt::detail::encodeReply(AppleEventReply::Value(deep))));

    AppleEventDescriptor fits = AppleEventDescriptor::Integer(1);
    for (int i = 0; i < rt::detail::MAX_DEPTH - 1; ++i)
        fits = AppleEventDescriptor::List({fits});
    EXPECT_TRUE(rt::detail::decodeReply(rt::detail::encodeReply(AppleEventReply::Value(fits))));
}

} // namespace
