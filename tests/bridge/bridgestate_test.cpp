// The bridge's answers to Tovarin's events, from what X, FileManager1 and
// the extension pushed: built as the Finder bridge sends them, answered at
// once, and the requests carried to the file manager (a fake here) without
// waiting for it.

#include "bridge/bridgestate.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/location.h"
#include "rt/files/volumes.h"
#include "rt/testing/testing.h"
#include "rt/text/textconverter.h"

namespace {

using bridge::Active;
using bridge::BridgeState;
using bridge::XId;
using rt::AppleEvent;
using rt::AppleEventDescriptor;
using Spec = rt::AppleEventObjectSpecifier;

// Every request, in order, as text; each answers `accept`.
class FakeRequests final : public bridge::Requests {
public:
    // Records the window, its object path and the URI as one line of text.
    bool OpenInWindow(XId xid, const std::string& objectPath, const std::string& uri) override
    {
        return note("open-in " + std::to_string(xid) + " " + objectPath + " " + uri);
    }
    bool OpenNewWindow(const std::string& uri) override { return note("new-window " + uri); }
    bool Reveal(const std::string& uri) override { return note("reveal " + uri); }
    bool ShowInfo(const std::string& uri) override { return note("info " + uri); }
    bool Activate(XId xid) override { return note("activate " + std::to_string(xid)); }
    bool MoveWindow(XId xid, const standin::Bounds& b) override
    {
        return note("move " + std::to_string(xid) + " " + std::to_string(b.left) + "," + std::to_string(b.top) + ","
                    + std::to_string(b.right) + "," + std::to_string(b.bottom));
    }

    std::vector<std::string> asked;
    bool accept = true;

private:
    // Records each request, then answers `accept`. Setting it to false makes every later request
    // fail.
    bool note(std::string what)
    {
        asked.push_back(std::move(what));
        return accept;
    }
};

// Window `index` of the application, as an indexed cwin specifier with no container.
Spec window(int index)
{
    return rt::GetIndexedObjectDescriptor("cwin", {}, index);
}

Spec prop(const Spec& container, const std::string& code)
{
    return rt::GetPropertyObjectDescriptor(container, code);
}

// The direct object is set only when it is not nil. rtyp asks for UTF-8 text back.
AppleEvent event(const std::string& signature, const std::string& cls, const std::string& id, const Spec& direct)
{
    AppleEvent ae = rt::NewAppleEvent(cls, id, signature);
    if (!direct.IsNil())
        ae.SetObjectSpecifierParam("----", direct);
    ae.SetMacTypeParam("rtyp", "utf8");
    return ae;
}

// A Tovarin suite event, sent as from MACS, with each parameter as a string.
AppleEvent suite(const std::string& id, std::vector<std::pair<std::string, std::string>> params)
{
    AppleEvent ae = rt::NewAppleEvent(standin::SUITE, id, "MACS");
    for (const auto& [keyword, value] : params)
        ae.SetStringParam(keyword, value);
    return ae;
}

// The answer's direct object as UTF-8, or "error N".
std::string answerOf(BridgeState& state, const AppleEvent& ae)
{
    const std::optional<rt::AppleEventReply> reply = state.Handle(ae);
    // Handle gave no reply at all.
    if (!reply)
        return "no answer";
    if (reply->errorNumber != 0)
        return "error " + std::to_string(reply->errorNumber);
    const AppleEventDescriptor& d = reply->directObject;
    if (d.Type() == "long")
        return std::to_string(d.IntegerValue());
    if (d.Type() == "bool")
        return d.BooleanValue() ? "true" : "false";
    // The four int16 edges are stored as top, left, bottom, right. They are printed as
    // e[1],e[0],e[3],e[2] so the text reads left,top,right,bottom, the same order as
    // standin::Bounds.
    if (d.Type() == "qdrt") {
        std::int16_t e[4];
        std::memcpy(e, d.Data().data(), sizeof e);
        return std::to_string(e[1]) + "," + std::to_string(e[0]) + "," + std::to_string(e[3]) + ","
               + std::to_string(e[2]);
    }
    if (d.IsList()) {
        std::string all;
        for (const AppleEventDescriptor& item : d.Items())
            all += (all.empty() ? "" : "|") + item.Utf8Value();
        return all;
    }
    return d.Utf8Value();
}

class BridgeStateTest : public ::testing::Test {
protected:
    // The HD volume holds folders named "a", "a b", a name with a byte that is not valid UTF-8,
    // and Trash, plus the file a/f.txt.
    void SetUp() override
    {
        for (const char* folder : {"a", "a b", "x\xFFy", "Trash"})
            hd.mkdir(folder);
        hd.write("a/f.txt", "f");
        rt::SetVolumeTable({{"HD", hd.path().string()}});
        // Counts each change BridgeState reports, so tests can check how many each step caused.
        state.SetChangeHook([this] { ++changes; });
    }
    void TearDown() override { rt::ResetVolumeTable(); }

    // An empty relative path gives the URI of the volume's root.
    std::string uri(const std::string& relative) const
    {
        return bridge::FileUri(hd.path().string() + (relative.empty() ? "" : "/" + relative));
    }

    std::string ask(const AppleEvent& ae) { return answerOf(state, ae); }
    // Gets property `code` of the front window.
    std::string front(const std::string& code) { return ask(event("MACS", "core", "getd", prop(window(1), code))); }
    std::string frontTarget(const std::string& code)
    {
        // Gets property `code` of the front window's target (fvtg).
        return ask(event("MACS", "core", "getd", prop(prop(window(1), "fvtg"), code)));
    }

    rt::testing::TempDir hd;
    FakeRequests requests;
    // Uses Nautilus traits, so the top in pbnd is X's top plus 28.
    BridgeState state{bridge::Traits(bridge::FileManager::Nautilus), requests};
    int changes = 0;
};

TEST_F(BridgeStateTest, TheFrontWindowIsAnsweredFromWhatXAndTheExtensionPushed)
{
    // The bounds are checked below: 20 + 28 = 48.
    EXPECT_EQ(front("ID  "), "error -1728") << "no window before X shows one";

    state.WindowShown(0x1e00004, {10, 20, 810, 620}, "/org/gnome/Nautilus/window/1");
    state.ActiveChanged(Active::FileManagerWindow, 0x1e00004);
    state.ExtensionLocation(0x1e00004, uri("a b"));

    EXPECT_EQ(front("ID  "), std::to_string(0x1e00004));
    EXPECT_EQ(front("pbnd"), "10,48,810,620")
        << "the top: Nautilus's side pane's less the stand-in's strip, lower by the companion's frame";
    EXPECT_EQ(front("sbwi"), "240") << "Nautilus keeps no width: the stated default";
    EXPECT_EQ(front("fvtg"), "HD:a b:");
    EXPECT_EQ(front("pnam"), "a b");
    EXPECT_EQ(frontTarget("pcls"), "cfol");
    EXPECT_EQ(frontTarget("kind"), "フォルダ");
    EXPECT_EQ(ask(event("sevs", "core", "getd", prop(rt::GetNamedObjectDescriptor("pcap", {}, "Finder"), "pisf"))),
              "true");

    state.ExtensionLocation(0x1e00004, uri(""));
    EXPECT_EQ(front("fvtg"), "HD:");
    EXPECT_EQ(frontTarget("pcls"), "cdis") << "a volume's root";

    state.BoundsChanged(0x1e00004, {0, 0, 400, 300});
    state.SetSidebarWidth(172);
    // Here the top is 0 + 28, and the sidebar width just set replaces the default.
    EXPECT_EQ(front("pbnd"), "0,28,400,300");
    EXPECT_EQ(front("sbwi"), "172");

    state.WindowGone(0x1e00004);
    EXPECT_EQ(front("ID  "), "error -1728") << "the window closed: no window";
    EXPECT_EQ(front("fvtg"), "error -1728");
}

// Tovarin docks its companion window's content the stand-in's strip below
// the top it is told, and sets the bounds back so. Told X's own top, it
// docked inside a real file manager's header bar (Nautilus) or over its
// toolbar and location bar (Caja); told the side pane's top less the strip,
// lower by the companion's frame (20), it docks over the side pane, its
// frame too, and a bounds set comes back to X's own top.
TEST(BridgeStateSidePane, TheTopToldIsTheSidePanesLessTheStripAndASetIsTranslatedBack)
{
    using bridge::FileManager;
    // Each window is shown at 100,200 to 900 and `bottom`; Tovarin sets
    // 10,300,700,900 back.
    struct Row {
        // Each row gives the told top and the moved top. For Caja, 67 - 44 + 20 = 43, so the told
        // top is 200 + 43 = 243 and the set top 300 comes back as 300 - 43 = 257.
        const char* name;
        FileManager fm;
        int bottom;
        // The offset is measured - 24. A measure of 102 gives 200 + 78 = 278, and 0 gives 176.
        int measured; // the extension's measure (-2: none pushed)
        int toldTop;  // getd pbnd's top
        int movedTop; // the top X is asked for after the set
    };
    const Row rows[] = {
        {"Nautilus: its header bar, 52", FileManager::Nautilus, 800, -2, 228, 272},
        {"Caja: menu bar and toolbar, 67", FileManager::Caja, 800, -2, 243, 257},
        {"Nemo: menu bar and toolbar, 70", FileManager::Nemo, 800, -2, 246, 254},
        {"Thunar: not measured, the stand-in's strip", FileManager::Thunar, 800, -2, 220, 280},
        {"the extension's measure over the fixed one", FileManager::Nautilus, 800, 102, 278, 222},
        {"a measure of 0", FileManager::Caja, 800, 0, 176, 324},
        {"a measure of 400, the largest taken", FileManager::Caja, 800, 400, 576, -76},
        {"a measure of 401 is none", FileManager::Caja, 800, 401, 243, 257},
        {"a measure of -1 is none", FileManager::Caja, 800, -1, 243, 257},
        {"a window one pixel taller than the told top needs", FileManager::Caja, 244, -2, 243, 257},
        {"a window as low as that: its bounds stay a rectangle", FileManager::Caja, 243, -2, 242, 257},
    };
    // Each row gets a fresh state and fresh requests, so the rows share nothing.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeRequests requests;
        BridgeState state{bridge::Traits(row.fm), requests};
        state.WindowShown(7, {100, 200, 900, row.bottom}, "/w/7");
        state.ActiveChanged(Active::FileManagerWindow, 7);
        // -2 means no measure is pushed. Out-of-range measures such as 401 and -1 are pushed, and
        // they give the same result as none.
        if (row.measured != -2)
            state.ExtensionSidePane(7, row.measured);
        EXPECT_EQ(answerOf(state, event("MACS", "core", "getd", prop(window(1), "pbnd"))),
                  "100," + std::to_string(row.toldTop) + ",900," + std::to_string(row.bottom));

        AppleEvent set = event("MACS", "core", "setd", prop(window(1), "pbnd"));
        rt::AppleEventDescList edges;
        for (int edge : {10, 300, 700, 900})
            edges.AppendInteger(edge);
        set.SetDescListParam("data", edges);
        // A set answers with no direct object, so the result is an empty string.
        EXPECT_EQ(answerOf(state, set), "");
        EXPECT_EQ(requests.asked,
                  std::vector<std::string>{"move 7 10," + std::to_string(row.movedTop) + ",700,900"});
    }

    // Set back to the bounds it was told, a window stays where X shows it.
    FakeRequests requests;
    BridgeState state{bridge::Traits(FileManager::Caja), requests};
    state.WindowShown(7, {100, 200, 900, 800}, "/w/7");
    AppleEvent set = event("MACS", "core", "setd", prop(window(1), "pbnd"));
    rt::AppleEventDescList edges;
    for (int edge : {100, 243, 900, 800})
        edges.AppendInteger(edge);
    set.SetDescListParam("data", edges);
    EXPECT_EQ(answerOf(state, set), "");
    // 243 - 43 = 200, so the move puts the window back at X's own top.
    EXPECT_EQ(requests.asked, std::vector<std::string>{"move 7 100,200,900,800"});
    // The extension gone, its measure goes with it.
    state.ExtensionSidePane(7, 102);
    // With a measure of 102, the offset is 78.
    EXPECT_EQ(answerOf(state, event("MACS", "core", "getd", prop(window(1), "pbnd"))), "100,278,900,800");
    state.ExtensionGone();
    // Back to Caja's fixed offset of 43.
    EXPECT_EQ(answerOf(state, event("MACS", "core", "getd", prop(window(1), "pbnd"))), "100,243,900,800");
}

TEST_F(BridgeStateTest, AFolderThatIsNotLocalOrNotKnownIsNeverAnsweredAsAPath)
{
    struct Row {
        const char* name;
        std::string uri; // "" pushes nothing
        std::string windowName;
    };
    const Row rows[] = {
        {"trash", "trash:///", "Trash"},
        {"a network share", "smb://host/share/", "smb://host/share/"},
        {"recent files", "recent:///", "recent:///"},
        {"another machine", "file://elsewhere/a", "file://elsewhere/a"},
        {"nothing told yet", "", ""},
    };
    XId xid = 0x400001;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new window, which is then made active. That way each row's checks look
        // at the window just shown.
        ++xid;
        state.WindowShown(xid, {0, 0, 500, 400}, "/org/gnome/Nautilus/window/" + std::to_string(xid));
        state.ActiveChanged(Active::FileManagerWindow, xid);
        if (!row.uri.empty())
            state.ExtensionLocation(xid, row.uri);
        EXPECT_EQ(front("ID  "), std::to_string(xid));
        EXPECT_EQ(front("fvtg"), "error -1728");
        // doex on a target that is not a path answers false, not an error.
        EXPECT_EQ(ask(event("MACS", "core", "doex", prop(window(1), "fvtg"))), "false");
        EXPECT_EQ(front("pnam"), row.windowName);
        // Docked to all the same; its kind is none the tracking follows.
        EXPECT_EQ(frontTarget("pcls"), "cfol");
        EXPECT_EQ(frontTarget("kind"), "");
    }
}

TEST_F(BridgeStateTest, FileManager1GivesTheFolderOfAWindowOfOneTabAndTheExtensionTheActiveTab)
{
    state.WindowShown(7, {0, 0, 500, 400}, "/w/1");
    state.ActiveChanged(Active::FileManagerWindow, 7);

    // FileManager1 reports window /w/1 with one tab, so that tab's folder is the window's folder.
    state.OpenLocations({{"/w/1", {uri("a")}}});
    EXPECT_EQ(front("fvtg"), "HD:a:");

    state.OpenLocations({{"/w/1", {uri("a"), uri("a b")}}});
    EXPECT_EQ(front("fvtg"), "error -1728") << "two tabs: which one is in front is not known";

    state.ExtensionLocation(7, uri("a b"));
    EXPECT_EQ(front("fvtg"), "HD:a b:");

    // Once the extension is gone, only the two-tab report is left, so again no folder.
    state.ExtensionGone();
    EXPECT_EQ(front("fvtg"), "error -1728");
    // FileManagerGone between reports clears what the file manager told, so the one-tab report
    // that follows stands alone.
    state.FileManagerGone();
    state.OpenLocations({{"/w/1", {uri("a")}}});
    EXPECT_EQ(front("fvtg"), "HD:a:");
    state.FileManagerGone();
    EXPECT_EQ(front("fvtg"), "error -1728") << "what a file manager that quit told is forgotten";
}

TEST(BridgeStateTitles, ThunarAndDolphinTellTheFolderOnlyByAFullPathInTheTitle)
{
    // Every request is refused. Only titles are checked here.
    class None final : public bridge::Requests {
    public:
        bool OpenInWindow(XId, const std::string&, const std::string&) override { return false; }
        bool OpenNewWindow(const std::string&) override { return false; }
        bool Reveal(const std::string&) override { return false; }
        bool ShowInfo(const std::string&) override { return false; }
        bool Activate(XId) override { return false; }
        bool MoveWindow(XId, const standin::Bounds&) override { return false; }
    } none;
    struct Row {
        bridge::FileManager which;
        std::string title;
        std::string path; // "" when none is told
    };
    const Row rows[] = {
        {bridge::FileManager::Thunar, "/tmp/a b - Thunar", "/tmp/a b"},
        {bridge::FileManager::Thunar, "a b - Thunar", ""},
        {bridge::FileManager::Dolphin, "/tmp/x \xE2\x80\x94 Dolphin", "/tmp/x"},
        {bridge::FileManager::Dolphin, "/tmp/x - y \xE2\x80\x94 Dolphin", "/tmp/x - y"},
        {bridge::FileManager::Nautilus, "/tmp/a - Thunar", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        // A state is built per row, with the row's file manager traits.
        BridgeState state(bridge::Traits(row.which), none);
        state.WindowShown(5, {0, 0, 10, 10}, "/w/5");
        state.TitleChanged(5, row.title);
        const std::optional<bridge::Location> location = state.LocationOf(5);
        // A path is taken only from a title that begins with '/' and ends in the file manager's
        // own separator. A " - " inside the path stays part of it. Nautilus's titles are not read
        // at all.
        EXPECT_EQ(location ? location->posixPath : std::string(), row.path);
    }
}

TEST_F(BridgeStateTest, TheActiveWindowIsInFrontAndAnotherProgramTakesTheFront)
{
    state.WindowShown(1, {0, 0, 100, 100}, "/w/1");
    state.ActiveChanged(Active::FileManagerWindow, 1);
    state.WindowShown(2, {0, 0, 200, 200}, "/w/2");
    // A window shown while another is active goes behind that window.
    EXPECT_EQ(front("ID  "), "1") << "shown behind the active one";
    state.ActiveChanged(Active::FileManagerWindow, 2);
    EXPECT_EQ(front("ID  "), "2");
    state.ActiveChanged(Active::FileManagerWindow, 1);
    EXPECT_EQ(front("ID  "), "1");
    // Window 2 is the second in front-to-back order.
    EXPECT_EQ(ask(event("MACS", "core", "getd", prop(window(2), "ID  "))), "2");

    const Spec finder = rt::GetNamedObjectDescriptor("pcap", {}, "Finder");
    state.ActiveChanged(Active::OtherProgram);
    // pisf turns false when another program is active, and true again when nobody is.
    EXPECT_EQ(ask(event("sevs", "core", "getd", prop(finder, "pisf"))), "false");
    EXPECT_EQ(front("ID  "), "1") << "its front window stays its front window";
    state.ActiveChanged(Active::Nobody);
    EXPECT_EQ(ask(event("sevs", "core", "getd", prop(finder, "pisf"))), "true");

    // A window shown while none of the file manager's is active is its front one.
    state.ActiveChanged(Active::OtherProgram);
    // When no file manager window is active, a newly shown window goes to the front.
    state.WindowShown(3, {0, 0, 100, 100}, "/w/3");
    EXPECT_EQ(front("ID  "), "3");
    state.WindowGone(3);

    // Hidden (iconified) it leaves the front, and comes back with what it showed.
    state.ExtensionLocation(1, uri("a"));
    // Hiding window 1 passes the front to window 2. Shown and activated again, window 1 still has
    // the folder pushed before it was hidden.
    state.WindowHidden(1);
    EXPECT_EQ(front("ID  "), "2");
    state.WindowShown(1, {0, 0, 100, 100}, "/w/1");
    state.ActiveChanged(Active::FileManagerWindow, 1);
    EXPECT_EQ(front("fvtg"), "HD:a:");
}

TEST_F(BridgeStateTest, TheSelectionIsTheFrontWindowsLocalItemsUpToItsBound)
{
    state.WindowShown(1, {0, 0, 100, 100}, "/w/1");
    state.WindowShown(2, {0, 0, 100, 100}, "/w/2");
    state.ActiveChanged(Active::FileManagerWindow, 1);
    // The trash item is dropped. The local file and the folder with the odd byte in its name are
    // kept.
    state.ExtensionSelection(1, {uri("a/f.txt"), "trash:///gone.txt", uri("x\xFFy")});
    state.ExtensionSelection(2, {uri("a")});
    // Window 1 is in front, so only its selection is answered, with items joined by "|".
    EXPECT_EQ(ask(event("MACS", "core", "getd", prop({}, "sele"))), "HD:a:f.txt|HD:x\xFFy:");
    state.ActiveChanged(Active::FileManagerWindow, 2);
    EXPECT_EQ(ask(event("MACS", "core", "getd", prop({}, "sele"))), "HD:a:");

    // The bound, on each side of it.
    for (const std::size_t count : {BridgeState::MAX_SELECTION, BridgeState::MAX_SELECTION + 1}) {
        // The non-local push comes first, so the count is the same with or without items that are
        // not local. Either count just under or over the bound ends at exactly MAX_SELECTION.
        state.ExtensionSelection(2, std::vector<std::string>(count, "trash:///x"));
        state.ExtensionSelection(2, std::vector<std::string>(count, uri("a")));
        EXPECT_EQ(state.model().Selection().size(), BridgeState::MAX_SELECTION) << count;
    }

    // All windows' selections together are held to the same bound: the
    // front one's whole, the others' dropped from the back.
    state.ExtensionSelection(2, std::vector<std::string>(BridgeState::MAX_SELECTION - 1, uri("a")));
    state.ExtensionSelection(1, {uri("a/f.txt")});
    state.ActiveChanged(Active::FileManagerWindow, 1);
    EXPECT_EQ(state.model().Selection().size(), 1U) << "within the bound, both are kept";
    state.ActiveChanged(Active::FileManagerWindow, 2);
    EXPECT_EQ(state.model().Selection().size(), BridgeState::MAX_SELECTION - 1);
    // The front window now has the whole bound, so window 1's item behind it is dropped.
    state.ExtensionSelection(2, std::vector<std::string>(BridgeState::MAX_SELECTION, uri("a")));
    EXPECT_EQ(state.model().Selection().size(), BridgeState::MAX_SELECTION);
    state.ActiveChanged(Active::FileManagerWindow, 1);
    EXPECT_TRUE(state.model().Selection().empty()) << "the window behind's selection was dropped";
}

TEST_F(BridgeStateTest, RequestsGoToTheFileManagerAndAreAnsweredAtOnce)
{
    state.WindowShown(0x2a, {0, 0, 100, 100}, "/org/gnome/Nautilus/window/3");
    state.ActiveChanged(Active::FileManagerWindow, 0x2a);
    const std::string odd = uri("x\xFFy");
    // The odd byte is percent-encoded in the URI as %FF.
    ASSERT_EQ(odd.substr(odd.size() - 5), "x%FFy") << odd;

    // The answer is the window's id, 42 (0x2a). The request carries the window's object path and
    // the folder's URI.
    EXPECT_EQ(ask(suite("shwf", {{"wnid", "42"}, {"path", "HD:x\xFFy:"}, {"vmod", "0"}})), "42");
    // An empty wnid means the front window.
    EXPECT_EQ(ask(suite("shwf", {{"wnid", ""}, {"path", "HD:a b:"}, {"vmod", "1"}})), "42") << "the front window";
    EXPECT_EQ(ask(suite("opnw", {{"path", "HD:a:"}, {"vmod", "0"}})), "");
    EXPECT_EQ(ask(suite("revl", {{"path", "HD:a:f.txt"}})), "");
    EXPECT_EQ(ask(suite("info", {{"path", "HD:a:"}})), "");
    EXPECT_EQ(ask(event("MACS", "misc", "actv", {})), "");
    AppleEvent move = event("MACS", "core", "setd", prop(window(1), "pbnd"));
    rt::AppleEventDescList edges;
    for (int edge : {5, 6, 705, 506})
        edges.AppendInteger(edge);
    move.SetDescListParam("data", edges);
    EXPECT_EQ(ask(move), "");
    // The requests must be recorded in exactly the order the events were sent.
    const std::vector<std::string> expected = {
        "open-in 42 /org/gnome/Nautilus/window/3 " + odd,
        "open-in 42 /org/gnome/Nautilus/window/3 " + uri("a b"),
        "new-window " + uri("a"),
        "reveal " + uri("a/f.txt"),
        "info " + uri("a"),
        "activate 42",
        "move 42 5,-22,705,506", // X's top: 28 above the top Tovarin set
    };
    EXPECT_EQ(requests.asked, expected);

    // Nothing is asked of the file manager for what cannot be done here.
    requests.asked.clear();
    EXPECT_EQ(ask(suite("shwf", {{"wnid", "43"}, {"path", "HD:a:"}, {"vmod", "0"}})), "error -1728")
        << "no such window: never another one";
    // An id too large for any window is also no such window.
    EXPECT_EQ(ask(suite("shwf", {{"wnid", "99999999999"}, {"path", "HD:a:"}, {"vmod", "0"}})), "error -1728");
    EXPECT_EQ(ask(suite("shwf", {{"wnid", "42"}, {"path", "HD:missing:"}, {"vmod", "0"}})), "error -1728");
    // An empty path is the computer, which is refused without asking the file manager.
    EXPECT_EQ(ask(suite("shwf", {{"wnid", "42"}, {"path", ""}, {"vmod", "0"}})), "error -10000")
        << "the computer is not shown";
    // A path of 5000 characters is refused.
    EXPECT_EQ(ask(suite("opnw", {{"path", std::string(5000, 'a')}, {"vmod", "0"}})), "error -1703");
    // Sorting has no request to carry it, so it fails.
    EXPECT_EQ(ask(suite("sort", {{"skey", "1"}})), "error -1708");
    AppleEvent width = event("MACS", "core", "setd", prop(window(1), "sbwi"));
    width.SetIntegerParam("data", 300);
    EXPECT_EQ(ask(width), "error -10006") << "no file manager takes its sidebar's width";
    // None of the failed events above reached FakeRequests.
    EXPECT_TRUE(requests.asked.empty());

    // A file manager that cannot be asked now: the person is told.
    requests.accept = false;
    // When the file manager refuses, each of these requests answers error -10000.
    EXPECT_EQ(ask(suite("shwf", {{"wnid", "42"}, {"path", "HD:a:"}, {"vmod", "0"}})), "error -10000");
    EXPECT_EQ(ask(suite("opnw", {{"path", "HD:a:"}, {"vmod", "0"}})), "error -10000");
    EXPECT_EQ(ask(suite("revl", {{"path", "HD:a:"}})), "error -10000");
}

// A folder opened in a window is that window's folder from the answer on,
// as the stand-in shows it before it answers, and Tovarin is told: its next
// check sees it, before any folder the person opens there after it. The
// file manager's own push then decides; one that tells nothing new of the
// window (FileManager1 before it carried the request out) leaves it.
TEST_F(BridgeStateTest, AFolderOpenedInAWindowIsItsFolderFromTheAnswerUntilTheFileManagerTells)
{
    state.WindowShown(7, {0, 0, 500, 400}, "/w/1");
    state.ActiveChanged(Active::FileManagerWindow, 7);
    // Both the extension and FileManager1 agree on "a" before the request is made.
    state.ExtensionLocation(7, uri("a"));
    state.OpenLocations({{"/w/1", {uri("a")}}});
    ASSERT_EQ(front("fvtg"), "HD:a:");

    int before = changes;
    // The reply names window 7, and the folder is switched before the file manager acts on the
    // request.
    ASSERT_EQ(ask(suite("shwf", {{"wnid", "7"}, {"path", "HD:a b:"}, {"vmod", "0"}})), "7");
    EXPECT_EQ(front("fvtg"), "HD:a b:") << "answered before the file manager shows it";
    EXPECT_EQ(front("pnam"), "a b");
    EXPECT_EQ(changes - before, 1) << "Tovarin is told at once";

    // /w/1 still reports "a", as before the request, so the pending folder stands. The report on
    // /w/2 does not touch window 7.
    state.OpenLocations({{"/w/1", {uri("a")}}, {"/w/2", {uri("x\xFFy")}}});
    EXPECT_EQ(front("fvtg"), "HD:a b:") << "a push that tells nothing new of the window";
    state.ExtensionLocation(7, uri("a b"));
    EXPECT_EQ(front("fvtg"), "HD:a b:");
    before = changes;
    // A push from the extension that differs from the pending folder wins and is reported as one
    // change.
    state.ExtensionLocation(7, uri("a"));
    EXPECT_EQ(front("fvtg"), "HD:a:") << "the person opened another folder there";
    EXPECT_EQ(changes - before, 1);

    // FileManager1 alone (no extension): its change of the window decides.
    state.ExtensionGone();
    ASSERT_EQ(ask(suite("shwf", {{"wnid", "7"}, {"path", "HD:a b:"}, {"vmod", "0"}})), "7");
    EXPECT_EQ(front("fvtg"), "HD:a b:");
    // With no extension, FileManager1's new folder for /w/1 replaces the pending one.
    state.OpenLocations({{"/w/1", {uri("x\xFFy")}}});
    EXPECT_EQ(front("fvtg"), "HD:x\xFFy:");

    // A request the file manager refuses changes nothing.
    requests.accept = false;
    before = changes;
    // A refused request leaves the folder as it was and reports no change.
    EXPECT_EQ(ask(suite("shwf", {{"wnid", "7"}, {"path", "HD:a:"}, {"vmod", "0"}})), "error -10000");
    EXPECT_EQ(front("fvtg"), "HD:x\xFFy:");
    EXPECT_EQ(changes, before);
}

TEST_F(BridgeStateTest, TovarinIsToldWhenTheFrontWindowItsFolderOrItsBoundsChange)
{
    // Each step runs in turn against the same state, so each step's count depends on the steps
    // before it.
    struct Step {
        const char* name;
        std::function<void()> act;
        int told; // changes told by the step
    };
    // A change is reported only when it touches the front window: that window itself, its folder
    // or its bounds. A selection, or anything about the window behind, is never reported.
    const Step steps[] = {
        {"a window shown",
         [&] {
             state.WindowShown(1, {0, 0, 100, 100}, "/w/1");
         },
         1},
        {"it is active", [&] { state.ActiveChanged(Active::FileManagerWindow, 1); }, 0},
        {"another behind it",
         [&] {
             state.WindowShown(2, {0, 0, 100, 100}, "/w/2");
         },
         0},
        {"the other in front", [&] { state.ActiveChanged(Active::FileManagerWindow, 2); }, 1},
        {"its folder", [&] { state.ExtensionLocation(2, uri("a")); }, 1},
        {"the same folder again", [&] { state.ExtensionLocation(2, uri("a")); }, 0},
        {"the window behind's folder", [&] { state.ExtensionLocation(1, uri("a")); }, 0},
        {"its selection", [&] { state.ExtensionSelection(2, {uri("a/f.txt")}); }, 0},
        {"its bounds",
         [&] {
             state.BoundsChanged(2, {1, 1, 100, 100});
         },
         1},
        {"the window behind's bounds",
         [&] {
             state.BoundsChanged(1, {1, 1, 100, 100});
         },
         0},
        {"the front closed", [&] { state.WindowGone(2); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = changes;
        step.act();
        EXPECT_EQ(changes - before, step.told);
    }
}

TEST_F(BridgeStateTest, AThousandWindowsAreHeldAndAnsweredInXsOrder)
{
    // 1000 windows are shown one by one, and each is made active, so the last one ends in front.
    // Odd ids show "a" and even ids show "a b".
    constexpr XId COUNT = 1000;
    for (XId xid = 1; xid <= COUNT; ++xid) {
        state.WindowShown(xid, {0, 0, 100, 100}, "/w/" + std::to_string(xid));
        state.ExtensionLocation(xid, uri(xid % 2 ? "a" : "a b"));
        state.ActiveChanged(Active::FileManagerWindow, xid);
    }
    ASSERT_EQ(state.model().Windows().size(), COUNT);
    EXPECT_EQ(front("ID  "), "1000");
    EXPECT_EQ(front("fvtg"), "HD:a b:");
    // Window 1000 in front-to-back order is the first one shown. Index 1001 is past the end.
    EXPECT_EQ(ask(event("MACS", "core", "getd", prop(window(1000), "ID  "))), "1");
    EXPECT_EQ(ask(event("MACS", "core", "getd", prop(window(1001), "ID  "))), "error -1728");
    for (XId xid = 1; xid <= COUNT; ++xid)
        state.WindowGone(xid);
    EXPECT_TRUE(state.model().Windows().empty());

    // Pushes for windows X never showed are held only up to the bound, and
    // never keep out a window X shows.
    for (XId xid = 1; xid <= BridgeState::MAX_WINDOWS + 10; ++xid)
        state.ExtensionLocation(xid, uri("a"));
    EXPECT_FALSE(state.LocationOf(BridgeState::MAX_WINDOWS + 1));
    // A window shown after the bound is full still becomes the front one.
    const XId shown = BridgeState::MAX_WINDOWS + 20;
    state.WindowShown(shown, {0, 0, 1, 1}, "");
    state.ActiveChanged(Active::FileManagerWindow, shown);
    EXPECT_EQ(front("ID  "), std::to_string(shown));
}

} // namespace
