/*
 * Builds one Apple event per operation, aimed at the file manager ("MACS"), at system events
 * ("sevs") or at this program. It sends the event once and turns the reply into text or a Boolean.
 * Window queries start from frontWindow and narrow it with propertyOf. getData adds the get-data
 * event's direct object, the optional "utxt" return type and the time-out. Replies in UTF-16 pass
 * through a converter made for each call. The only state is the front window id and its answered
 * flag, written together by GetFinderWindowIdFrontAE and read by LastFinderWindowIdQueryAnswered.
 */
#include "finder/finderae.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "rt/ae/appleevent.h"
#include "rt/core/exceptions.h"
#include "rt/core/thread.h"
#include "rt/text/strings.h"
#include "rt/text/textconverter.h"

namespace finder::FinderAE {

// Keeps its last value when a later id query fails, so it can name a window that is no longer in
// front.
std::string finderFrontWindowId;

namespace {

// Each id query overwrites this with that query's Send result, so it describes the latest query
// only.
bool finderFrontWindowIdAnswered = false;

const std::string FINDER = "MACS";
const std::string SYSTEM_EVENTS = "sevs";
const std::string SELF; // the program's own process

// The class codes and names of IsTargetWindowClass, IsDockingWindowClass,
// IsFolderWindowClass and IsTrashWindowName.
constexpr std::array<std::string_view, 3> TARGET_CLASSES = {"cfol", "cdis", "ccmp"};
// The docking set is the union of the other two sets. A "hdsk" window is docked but never becomes
// the target, and a "ccmp" window is a target but not a folder window.
constexpr std::array<std::string_view, 4> DOCKING_CLASSES = {"cfol", "cdis", "hdsk", "ccmp"};
constexpr std::array<std::string_view, 3> FOLDER_CLASSES = {"cfol", "cdis", "hdsk"};
constexpr std::array<std::string_view, 2> TRASH_NAMES = {"ゴミ箱", "Trash"};

template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& values)
{
    // The comparison is exact and case-sensitive, so "CFOL" or "cfol " with a trailing space
    // matches nothing.
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The front window: the window at absolute position 1 of the application.
rt::AppleEventObjectSpecifier frontWindow()
{
    // The default specifier stands as the container, as in applicationProperty, so the index
    // counts the application's own windows.
    return rt::GetIndexedObjectDescriptor("cwin", rt::AppleEventObjectSpecifier(), 1);
}

rt::AppleEventObjectSpecifier propertyOf(const rt::AppleEventObjectSpecifier& container, const std::string& code)
{
    return rt::GetPropertyObjectDescriptor(container, code);
}

rt::AppleEventObjectSpecifier applicationProperty(const std::string& code)
{
    return propertyOf(rt::AppleEventObjectSpecifier(), code);
}

// A get-data event for `object`, with its time-out; `utxt` asks for the
// answer as Unicode text.
rt::AppleEvent getData(const std::string& target, const rt::AppleEventObjectSpecifier& object, int timeout,
                       bool utxt = false)
{
    rt::AppleEvent event = rt::NewAppleEvent("core", "getd", target);
    event.SetObjectSpecifierParam("----", object);
    if (utxt)
        event.SetMacTypeParam("rtyp", "utxt");
    event.SetTimeout(timeout);
    return event;
}

std::string sendCommand(rt::AppleEvent& event)
{
    // Only whether Send succeeded decides the text; the reply itself is not read here.
    return event.Send() ? "OK" : "NG";
}

} // namespace

bool CkAppActivateAE(const std::string& processName)
{
    // An empty name returns false before any event is built or sent.
    if (processName.empty())
        return false;
    const auto process = rt::GetNamedObjectDescriptor("pcap", rt::AppleEventObjectSpecifier(), processName);
    rt::AppleEvent event = rt::NewAppleEvent("core", "doex", SYSTEM_EVENTS);
    event.SetObjectSpecifierParam("----", propertyOf(process, "pvis"));
    event.SetTimeout(QUERY_TIMEOUT);
    // The && keeps the reply from being read when the send failed.
    return event.Send() && event.ReplyBoolean();
}

bool CkFinderFrontAE()
{
    const auto process = rt::GetNamedObjectDescriptor("pcap", rt::AppleEventObjectSpecifier(), "Finder");
    rt::AppleEvent event = getData(SYSTEM_EVENTS, propertyOf(process, "pisf"), QUERY_TIMEOUT);
    return event.Send() && event.ReplyBoolean();
}

std::string GetFinderWindowIdFrontAE()
{
    rt::AppleEvent event = getData(FINDER, propertyOf(frontWindow(), "ID  "), QUERY_TIMEOUT);
    // The flag is written before the id so that both describe this query. On failure the id keeps
    // its earlier value and is returned as it stands.
    finderFrontWindowIdAnswered = event.Send();
    if (finderFrontWindowIdAnswered)
        finderFrontWindowId = event.ReplyString();
    return finderFrontWindowId;
}

bool LastFinderWindowIdQueryAnswered()
{
    return finderFrontWindowIdAnswered;
}

std::string GetFinderItemSelectionPathAE()
{
    const rt::TextConverter fromUtf16 = rt::GetTextConverter(rt::Encodings::UTF16, rt::Encodings::UTF8);
    rt::AppleEvent event = getData(FINDER, applicationProperty("sele"), SELECTION_TIMEOUT, true);
    if (!event.Send())
        return {};
    // A nil list (an answer without one) throws NilObjectException here.
    const int count = event.ReplyDescList().Count();
    std::string result;
    // Indices run from 1 to count inclusive; a count of 0 skips the loop and leaves the result
    // empty.
    for (int i = 1; i <= count; ++i) {
        // The list is read afresh for each item, as the answer holds it.
        const std::string path = fromUtf16.convert(event.ReplyDescList().StringItem(i));
        // A CR inside a name would split the item in two in the joined text:
        // leave the item out rather than hand on two wrong paths.
        if (path.find('\r') == std::string::npos) {
            // The CR goes before each kept item except the first, so skipped items leave no empty
            // line: paths "A:", "A:b\rc", "B:" give "A:\rB:".
            if (!result.empty())
                result += '\r';
            result += path;
        }
        // Yields to the cooperative threads after every item, kept or skipped, so a long selection
        // does not hold them up.
        rt::Yield();
    }
    return result;
}

std::string GetFinderVersionAE()
{
    const rt::TextConverter fromUtf16 = rt::GetTextConverter(rt::Encodings::UTF16, rt::Encodings::UTF8);
    rt::AppleEvent event = getData(FINDER, applicationProperty("vers"), QUERY_TIMEOUT);
    if (!event.Send())
        return "10.5.NG";
    return fromUtf16.convert(event.ReplyString());
}

std::string GetFinderWindowBoundsAE()
{
    rt::AppleEvent event = getData(FINDER, propertyOf(frontWindow(), "pbnd"), QUERY_TIMEOUT);
    if (!event.Send())
        return {};
    // The reply string holds the raw rectangle bytes, and DecodeBounds reorders them to
    // left,top,right,bottom.
    return DecodeBounds(event.ReplyString());
}

std::string GetFinderWindowClassAE()
{
    // Reads the class of the window's target ("fvtg"), not of the window itself; this code is what
    // the Is...WindowClass checks compare against.
    rt::AppleEvent event = getData(FINDER, propertyOf(propertyOf(frontWindow(), "fvtg"), "pcls"), QUERY_TIMEOUT);
    if (!event.Send())
        return "Err";
    return event.ReplyString();
}

std::string GetFinderWindowNameAE()
{
    const rt::TextConverter fromUtf16 = rt::GetTextConverter(rt::Encodings::UTF16, rt::Encodings::UTF8);
    rt::AppleEvent event = getData(FINDER, propertyOf(frontWindow(), "pnam"), QUERY_TIMEOUT);
    if (!event.Send())
        return "NG";
    return fromUtf16.convert(event.ReplyString());
}

bool IsTargetWindowClass(std::string_view windowClass)
{
    return isOneOf(windowClass, TARGET_CLASSES);
}

bool IsDockingWindowClass(std::string_view windowClass)
{
    return isOneOf(windowClass, DOCKING_CLASSES);
}

bool IsFolderWindowClass(std::string_view windowClass)
{
    return isOneOf(windowClass, FOLDER_CLASSES);
}

bool IsTrashWindowName(std::string_view name)
{
    return isOneOf(name, TRASH_NAMES);
}

std::string GetFinderWindowPathAE()
{
    // Straight from UTF-16 to UTF-8: a path keeps every character, so the
    // folder it names can be found again (docs/decisions.md, "Paths keep every
    // character").
    const rt::TextConverter fromUtf16 = rt::GetTextConverter(rt::Encodings::UTF16, rt::Encodings::UTF8);
    rt::AppleEvent event = getData(FINDER, propertyOf(frontWindow(), "fvtg"), QUERY_TIMEOUT, true);
    if (!event.Send())
        return {};
    return fromUtf16.convert(event.ReplyString());
}

std::string GetFinderWindowSideBarSizeAE()
{
    rt::AppleEvent event = getData(FINDER, propertyOf(frontWindow(), "sbwi"), QUERY_TIMEOUT);
    if (!event.Send())
        return {};
    return event.ReplyString();
}

std::string GetFinderWindowKindAE()
{
    const rt::TextConverter fromUtf16 = rt::GetTextConverter(rt::Encodings::UTF16, rt::Encodings::UTF8);
    rt::AppleEvent event =
        getData(FINDER, propertyOf(propertyOf(frontWindow(), "fvtg"), "kind"), QUERY_TIMEOUT, true);
    if (!event.Send())
        return "NG";
    return fromUtf16.convert(event.ReplyString());
}

bool CkFinderFrontWindowCollapsedAE()
{
    rt::AppleEvent event = getData(FINDER, propertyOf(frontWindow(), "wshd"), QUERY_TIMEOUT);
    return event.Send() && event.ReplyBoolean();
}

std::string SetFinderWindowBoundsAE(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    rt::AppleEvent event = rt::NewAppleEvent("core", "setd", FINDER);
    event.SetObjectSpecifierParam("----", propertyOf(frontWindow(), "pbnd"));
    rt::AppleEventDescList edges;
    // Appended as left, top, right, bottom, the order of GetFinderWindowBoundsAE's text, not the
    // top, left, bottom, right order of the rectangle answer that DecodeBounds reads.
    edges.AppendInteger(left);
    edges.AppendInteger(top);
    edges.AppendInteger(right);
    edges.AppendInteger(bottom);
    event.SetDescListParam("data", edges);
    event.SetTimeout(SET_TIMEOUT);
    return sendCommand(event);
}

std::string SetFinderWindowSidebarWidthAE(std::int32_t width)
{
    rt::AppleEvent event = rt::NewAppleEvent("core", "setd", FINDER);
    event.SetObjectSpecifierParam("----", propertyOf(frontWindow(), "sbwi"));
    event.SetIntegerParam("data", width);
    event.SetTimeout(SET_TIMEOUT);
    return sendCommand(event);
}

std::string SetFinderActivateAE()
{
    // The activate event ("misc"/"actv") carries no parameters; only its target decides which
    // process comes forward.
    rt::AppleEvent event = rt::NewAppleEvent("misc", "actv", FINDER);
    event.SetTimeout(QUERY_TIMEOUT);
    return sendCommand(event);
}

std::string SetActivateMeAE()
{
    rt::AppleEvent event = rt::NewAppleEvent("misc", "actv", SELF);
    event.SetTimeout(QUERY_TIMEOUT);
    return sendCommand(event);
}

std::string DecodeBounds(std::string_view rectangle)
{
    // Fewer than 8 bytes hold no rectangle: the failure value, never a read
    // past the end.
    if (rectangle.size() < 8)
        return {};
    std::int16_t edges[4]; // top, left, bottom, right in the processor's order
    // Copies exactly 8 bytes, ignores any beyond them and keeps the processor's byte order; memcpy
    // avoids reading int16 values through a possibly unaligned char pointer.
    std::memcpy(edges, rectangle.data(), sizeof edges);
    const std::int16_t top = edges[0];
    const std::int16_t left = edges[1];
    const std::int16_t bottom = edges[2];
    const std::int16_t right = edges[3];
    // Reorders to left,top,right,bottom: edges top 40, left 10, bottom 300, right 500 give
    // "10,40,500,300".
    return rt::Str(left) + "," + rt::Str(top) + "," + rt::Str(right) + "," + rt::Str(bottom);
}

} // namespace finder::FinderAE
