// The stand-in's answers to the events the file-manager bridge and its
// scripts send, built here exactly as they send them.

#include "standin/service.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "rt/ae/appleeventserver.h"
#include "rt/files/volumes.h"
#include "rt/testing/testing.h"
#include "rt/text/textconverter.h"

namespace {

using rt::AppleEvent;
using rt::AppleEventDescriptor;
using rt::AppleEventObjectSpecifier;
using standin::Fault;
using standin::FocusHolder;
using standin::Model;
using standin::Service;
using standin::Window;

using Spec = AppleEventObjectSpecifier;

// Converts UTF-8 to UTF-16 through the runtime's converter; replies that carry Unicode text, such
// as a selection item or an injected wrong answer, are compared against these bytes rather than
// against the UTF-8 source.
std::string utf16(const std::string& utf8)
{
    return rt::GetTextConverter(rt::Encodings::UTF8, rt::Encodings::UTF16).convert(utf8);
}

// An indexed "cwin" element of the application (the empty container); index 1 is the front window,
// which after SetUp is 517, the window added last, and index 2 is 516.
Spec window(int index)
{
    return rt::GetIndexedObjectDescriptor("cwin", {}, index);
}

// Wraps a container in a property specifier; nesting it gives chains such as the log's "kind of
// fvtg of cwin 1", read from the innermost property outwards.
Spec prop(const Spec& container, const std::string& code)
{
    return rt::GetPropertyObjectDescriptor(container, code);
}

// A "pcap" element named by its string, e.g. process("Finder"); the tests send these to the "sevs"
// target, and sent to "MACS" nothing in this file addresses them.
Spec process(const std::string& name)
{
    return rt::GetNamedObjectDescriptor("pcap", {}, name);
}

// The direct object goes in under "----" only when a specifier is given, so an event built with {}
// (activate, quit) carries no direct parameter; the log then shows just the target, event and
// timeout, e.g. "MACS misc/actv timeout=3".
AppleEvent event(const std::string& signature, const std::string& cls, const std::string& id, const Spec& direct,
                 int timeout = 3)
{
    AppleEvent ae = rt::NewAppleEvent(cls, id, signature);
    if (!direct.IsNil())
        ae.SetObjectSpecifierParam("----", direct);
    ae.SetTimeout(timeout);
    return ae;
}

// An empty requestedType leaves "rtyp" unset, and the log then omits it; when given, the reply
// comes in that type, so "pnam" asked as "utf8" answers type "utf8" instead of "utxt".
AppleEvent getd(const std::string& signature, const Spec& direct, const std::string& requestedType = "")
{
    AppleEvent ae = event(signature, "core", "getd", direct);
    if (!requestedType.empty())
        ae.SetMacTypeParam("rtyp", requestedType);
    return ae;
}

// Always addresses window 1's "pbnd" with a timeout of 5; the edges go into the list in left, top,
// right, bottom order, which the log shows as data=[10, 22, 800, 600].
AppleEvent setBounds(int left, int top, int right, int bottom)
{
    AppleEvent ae = event("MACS", "core", "setd", prop(window(1), "pbnd"), 5);
    rt::AppleEventDescList data;
    for (int edge : {left, top, right, bottom})
        data.AppendInteger(edge);
    ae.SetDescListParam("data", data);
    return ae;
}

// A request in standin::SUITE addressed to "MACS", with its parameters set in the order given; no
// timeout is set here, and the log shows such a request with timeout=60, not the 3 or 5 that
// event() sets.
AppleEvent request(const std::string& id, std::vector<std::pair<std::string, AppleEventDescriptor>> params)
{
    AppleEvent ae = rt::NewAppleEvent(standin::SUITE, id, "MACS");
    for (auto& [keyword, value] : params)
        ae.SetParam(keyword, value);
    return ae;
}

// Plain text descriptor; several tests send the same path as UnicodeText instead, so both forms of
// a path parameter are exercised.
AppleEventDescriptor text(const std::string& t)
{
    return AppleEventDescriptor::Text(t);
}

// A model with two folder windows, installed in-process for "MACS" and "sevs",
// over a volume "HD" that holds the items the requests name.
class ServiceTest : public ::testing::Test {
protected:
    // Every folder a request names must exist on the temporary volume, since requests naming no
    // item are refused; mapping "HD" to the temporary directory lets paths such as "HD:new:f.txt"
    // resolve to real files.
    void SetUp() override
    {
        // Non-ASCII folder names check that UTF-8 paths reach the file system intact, and that
        // window names are taken from them.
        for (const char* folder : {"Users/me/書類/b", "Apps", "a", "new", "写真", "x"})
            m_hd.mkdir(folder);
        m_hd.write("new/f.txt", "f");
        rt::SetVolumeTable({{"HD", m_hd.path().string()}});
        // Any socket server a test starts puts its socket in this temporary folder, which TearDown
        // clears again.
        rt::SetAppleEventSocketFolder(m_sockets.path().string());
        // Window 516 is added first and so ends up second; it has no class code and no bounds,
        // unlike 517.
        Window back;
        back.id = 516;
        back.target = "HD:Users:";
        back.name = "Users";
        back.kind = "フォルダ";
        model.AddWindow(back);
        // Added last, so it is window 1: the one the index-1 specifiers and the empty "wnid"
        // requests reach.
        Window front;
        front.id = 517;
        front.name = "書類";
        front.classCode = "cfol";
        front.kind = "フォルダ";
        front.target = "HD:Users:me:書類:";
        front.bounds = {10, 22, 800, 600};
        front.sidebarWidth = 180;
        model.AddWindow(front);
        // One item path and one folder path (ending in a colon), so the selection reply lists both
        // kinds.
        model.SetSelection({"HD:a", "HD:Users:me:書類:b:"});
    }
    // Both settings are process-wide, so they are reset here lest the next test inherit this
    // test's volume and socket folder.
    void TearDown() override
    {
        rt::SetAppleEventSocketFolder("");
        rt::ResetVolumeTable();
    }

    // The temporary directories are members so they outlive every request a test sends and are
    // removed with the fixture.
    rt::testing::TempDir m_hd;
    rt::testing::TempDir m_sockets;
    // Declared before service, which is built over it, so the model exists when the service is
    // made and is destroyed after it.
    Model model;
    Service service{model};
    // Installed when the fixture is constructed, before SetUp runs; resetting it uninstalls the
    // service, after which sends to "MACS" and "sevs" fail.
    std::unique_ptr<Service::Installation> installed = service.InstallInProcess();
};

// One row of the parameterised query test; name becomes the test's name, so each must be unique
// and use only letters, digits and underscores.
struct QueryCase {
    const char* name;
    // A builder rather than an event, so the event is made when the test runs, after SetUp has
    // built the model and installed the service.
    std::function<AppleEvent()> build;
    // The descriptor type code the reply must carry, e.g. "long", "utxt", "bool" or "type".
    std::string type;
    std::string value; // the answer as UTF-8
};

class ServiceQueryTest : public ServiceTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(ServiceQueryTest, AnswersTheQuery)
{
    // A fresh event per case; Send is true once any reply arrives, and a zero error number then
    // marks a real answer.
    AppleEvent ae = GetParam().build();
    ASSERT_TRUE(ae.Send());
    EXPECT_EQ(ae.Reply().errorNumber, 0);
    EXPECT_EQ(ae.Reply().directObject.Type(), GetParam().type);
    EXPECT_EQ(ae.Reply().directObject.Utf8Value(), GetParam().value);
}

// The name lambda turns each row's name into the test's name, giving e.g.
// Queries/ServiceQueryTest.WindowId.
INSTANTIATE_TEST_SUITE_P(
    Queries, ServiceQueryTest,
    ::testing::Values(
        QueryCase{"WindowId", [] { return getd("MACS", prop(window(1), "ID  ")); }, "long", "517"},
        QueryCase{"SecondWindowId", [] { return getd("MACS", prop(window(2), "ID  ")); }, "long", "516"},
        QueryCase{"Name", [] { return getd("MACS", prop(window(1), "pnam")); }, "utxt", "書類"},
        QueryCase{"SidebarWidth", [] { return getd("MACS", prop(window(1), "sbwi")); }, "long", "180"},
        QueryCase{"Collapsed", [] { return getd("MACS", prop(window(1), "wshd")); }, "bool", "false"},
        QueryCase{"Folder", [] { return getd("MACS", prop(window(1), "fvtg"), "utxt"); }, "utxt",
                  "HD:Users:me:書類:"},
        QueryCase{"Class", [] { return getd("MACS", prop(prop(window(1), "fvtg"), "pcls")); }, "type", "cfol"},
        QueryCase{"Kind", [] { return getd("MACS", prop(prop(window(1), "fvtg"), "kind"), "utxt"); }, "utxt",
                  "フォルダ"},
        QueryCase{"Version", [] { return getd("MACS", prop({}, "vers")); }, "utxt", "10.5"},
        QueryCase{"NameAsUtf8", [] { return getd("MACS", prop(window(1), "pnam"), "utf8"); }, "utf8", "書類"},
        QueryCase{"FinderFrontmost", [] { return getd("sevs", prop(process("Finder"), "pisf")); }, "bool", "true"},
        QueryCase{"SystemEventsHidden", [] { return getd("sevs", prop(process("System Events"), "pvis")); }, "bool",
                  "false"},
        QueryCase{"SystemEventsExists",
                  [] { return event("sevs", "core", "doex", prop(process("System Events"), "pvis")); }, "bool",
                  "true"},
        QueryCase{"UnknownProcessDoesNotExist",
                  [] { return event("sevs", "core", "doex", prop(process("Nope"), "pvis")); }, "bool", "false"},
        QueryCase{"WindowExists", [] { return event("MACS", "core", "doex", prop(window(2), "ID  ")); }, "bool",
                  "true"},
        QueryCase{"NoThirdWindow", [] { return event("MACS", "core", "doex", prop(window(3), "ID  ")); }, "bool",
                  "false"}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

// The model's bounds are set as left, top, right, bottom = -100, 22, 800, 600; the reply holds
// four 16-bit edges in top, left, bottom, right order, copied in host byte order, so it reads 22,
// -100, 600, 800, and a negative left keeps its sign.
TEST_F(ServiceTest, BoundsComeAsARectangleInTheProcessorsOrder)
{
    model.SetWindowBounds(517, {-100, 22, 800, 600});
    AppleEvent ae = getd("MACS", prop(window(1), "pbnd"));
    ASSERT_TRUE(ae.Send());
    const std::string bytes = ae.ReplyString();
    ASSERT_EQ(bytes.size(), 8u);
    std::int16_t edges[4];
    std::memcpy(edges, bytes.data(), 8);
    EXPECT_EQ(edges[0], 22);   // top
    EXPECT_EQ(edges[1], -100); // left
    EXPECT_EQ(edges[2], 600);  // bottom
    EXPECT_EQ(edges[3], 800);  // right
}

// The list is 1-based; item 1 is compared as UTF-16 bytes and item 2 through its UTF-8 value, so
// each item is Unicode text as "utxt" asked.
TEST_F(ServiceTest, SelectionIsAListOfUnicodePaths)
{
    AppleEvent ae = getd("MACS", prop({}, "sele"), "utxt");
    ae.SetTimeout(10);
    ASSERT_TRUE(ae.Send());
    rt::AppleEventDescList list = ae.ReplyDescList();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.StringItem(1), utf16("HD:a"));
    EXPECT_EQ(list.Item(2).Utf8Value(), "HD:Users:me:書類:b:");

    // The same event is sent again after the selection is emptied; its reply is replaced, and an
    // empty selection answers an empty list, not an error.
    model.SetSelection({});
    ASSERT_TRUE(ae.Send());
    EXPECT_EQ(ae.ReplyDescList().Count(), 0);
}

TEST_F(ServiceTest, SetDataMovesTheFrontWindowAndItsSidebar)
{
    // The event is built before the bounds are spoiled to {0, 0, 1, 1}, so the check below can
    // only pass if the send moved the window back to {10, 22, 800, 600}.
    AppleEvent bounds = setBounds(10, 22, 800, 600);
    model.SetWindowBounds(517, {0, 0, 1, 1});
    ASSERT_TRUE(bounds.Send());
    EXPECT_EQ(bounds.Reply().errorNumber, 0);
    EXPECT_EQ(model.FindWindow(517)->bounds, (standin::Bounds{10, 22, 800, 600}));

    // Sets the sidebar width of window 1 only; 516's width is checked as well to show the second
    // window is untouched.
    AppleEvent sidebar = event("MACS", "core", "setd", prop(window(1), "sbwi"), 5);
    sidebar.SetIntegerParam("data", 0);
    ASSERT_TRUE(sidebar.Send());
    EXPECT_EQ(model.FindWindow(517)->sidebarWidth, 0);
    EXPECT_EQ(model.FindWindow(516)->sidebarWidth, 0) << "only window 1 is addressed";
}

TEST_F(ServiceTest, BoundsAskedForStayInsideTheAvailableArea)
{
    // The available area is given as a callable, asked when bounds are set; here it answers 1280
    // by 800 from the origin.
    model.SetAvailableArea([] { return std::optional<standin::Bounds>({0, 0, 1280, 800}); });
    struct Row {
        const char* name;
        standin::Bounds asked;
        standin::Bounds set;
    };
    // A request past the area is clipped, not refused: {0, 0, 1281, 800} becomes {0, 0, 1280,
    // 800}, and a million pixels each way ends at the same rectangle; error 0 in every row.
    const Row rows[] = {
        {"Inside", {10, 22, 800, 600}, {10, 22, 800, 600}},
        {"TheWholeArea", {0, 0, 1280, 800}, {0, 0, 1280, 800}},
        {"OnePixelWider", {0, 0, 1281, 800}, {0, 0, 1280, 800}},
        {"AMillionPixels", {0, 0, 1000000, 1000000}, {0, 0, 1280, 800}},
    };
    for (const Row& row : rows) {
        AppleEvent bounds = setBounds(row.asked.left, row.asked.top, row.asked.right, row.asked.bottom);
        ASSERT_TRUE(bounds.Send()) << row.name;
        EXPECT_EQ(bounds.Reply().errorNumber, 0) << row.name;
        EXPECT_EQ(model.FindWindow(517)->bounds, row.set) << row.name;
    }
    // A person's own move is not held to it (the program reports it so).
    model.SetWindowBounds(517, {-10, 0, 1400, 900});
    EXPECT_EQ(model.FindWindow(517)->bounds, (standin::Bounds{-10, 0, 1400, 900}));
}

TEST_F(ServiceTest, OpeningAWindowFailsOnceTheMostAreOpen)
{
    // Each call opens a new window on "HD:a:" and returns the reply's error number; EXPECT_TRUE is
    // used because ASSERT cannot return from a lambda that returns a value.
    const auto openWindow = [] {
        AppleEvent ae = request("opnw", {{"path", text("HD:a:")}, {"vmod", text("0")}});
        EXPECT_TRUE(ae.Send());
        return ae.Reply().errorNumber;
    };
    // Opens windows until one short of the limit: with the two from SetUp and a limit of, say, 5,
    // it opens two, the next open is the fifth and succeeds, and the sixth fails with
    // ERROR_EVENT_FAILED, leaving the count at the limit.
    while (model.Windows().size() + 1 < Model::MAX_WINDOWS)
        ASSERT_EQ(openWindow(), 0);
    EXPECT_EQ(openWindow(), 0) << "the last window that may open";
    ASSERT_EQ(model.Windows().size(), Model::MAX_WINDOWS);
    EXPECT_EQ(openWindow(), standin::ERROR_EVENT_FAILED);
    EXPECT_EQ(model.Windows().size(), Model::MAX_WINDOWS);
}

// A path that names an alias to a folder shows the folder it leads to, on
// every route a script shows a folder by: the front window, a window by id,
// with view settings, a new window, and the first window of all.
class ServiceAliasTest : public ServiceTest {
protected:
    // Symbolic links stand in for aliases: one leads to the folder Real, one leads to that link by
    // a relative name, one leads to nothing and one to a plain file.
    void SetUp() override
    {
        ServiceTest::SetUp();
        m_disk.mkdir("Users/me/Real");
        m_disk.write("Users/me/file.txt", "x");
        const std::filesystem::path me = m_disk.path() / "Users/me";
        std::filesystem::create_symlink(me / "Real", me / "alias");
        std::filesystem::create_symlink("alias", me / "alias to alias");
        std::filesystem::create_symlink(me / "Missing", me / "alias to nothing");
        std::filesystem::create_symlink(me / "file.txt", me / "alias to file");
        // Maps the volume name "Disk" to this directory, so the rows' paths reach the links.
        rt::SetVolumeTable({{"Disk", m_disk.path().string()}});
    }
    // Resets before the base TearDown does the same, so the "Disk" mapping never outlives the
    // test.
    void TearDown() override
    {
        rt::ResetVolumeTable();
        ServiceTest::TearDown();
    }

    rt::testing::TempDir m_disk;
};

TEST_F(ServiceAliasTest, EveryRouteShowsTheFolderAnAliasLeadsTo)
{
    // Eleven view settings, the first "1" and the rest empty, the same count as the list applied
    // in ShowFolderWithViewSettingsAppliesThemAll.
    std::vector<AppleEventDescriptor> settings;
    for (int i = 0; i < 11; ++i)
        settings.push_back(text(i == 0 ? "1" : ""));
    struct Route {
        const char* name;
        std::function<AppleEvent(const std::string& path)> event;
        // When true, every window is closed before each row, so the request has no window to reuse
        // and the reply must name the window it opened.
        bool noWindows = false;
    };
    const Route routes[] = {
        {"FrontWindow",
         [](const std::string& path) {
             return request("shwf", {{"wnid", text("")}, {"path", text(path)}, {"vmod", text("1")}});
         }},
        {"WindowById",
         [](const std::string& path) {
             return request("shwf", {{"wnid", text("516")}, {"path", text(path)}, {"vmod", text("0")}});
         }},
        {"WithViewSettings",
         [&](const std::string& path) {
             return request(
                 "shwf",
                 {{"wnid", text("")}, {"path", text(path)}, {"vset", AppleEventDescriptor::List(settings)}});
         }},
        {"NewWindow",
         [](const std::string& path) {
             return request("opnw", {{"path", AppleEventDescriptor::UnicodeText(path)}, {"vmod", text("0")}});
         }},
        {"FirstWindow",
         [](const std::string& path) {
             return request("shwf", {{"wnid", text("")}, {"path", text(path)}, {"vmod", text("0")}});
         },
         true},
    };
    struct Row {
        const char* path;
        const char* shown;
        const char* name;
    };
    // A path to an alias, with or without a final colon, and a chain of two aliases all show
    // Real's folder, written with a trailing colon and named by its last component.
    const Row rows[] = {
        {"Disk:Users:me:alias", "Disk:Users:me:Real:", "Real"},
        {"Disk:Users:me:alias:", "Disk:Users:me:Real:", "Real"},
        {"Disk:Users:me:alias to alias", "Disk:Users:me:Real:", "Real"},
        // Nothing to lead to, or no folder: the path as it stands.
        {"Disk:Users:me:alias to nothing", "Disk:Users:me:alias to nothing", "alias to nothing"},
        {"Disk:Users:me:alias to file", "Disk:Users:me:alias to file", "alias to file"},
        {"Disk:Users:me:Real:", "Disk:Users:me:Real:", "Real"},
    };
    // Every route runs every row, with the model as earlier rows left it, so the windows change
    // between rows.
    for (const Route& route : routes) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(route.name) + " " + row.path);
            // Closes the first window each time round, since each CloseWindow shortens the list
            // the loop reads.
            if (route.noWindows) {
                while (!model.Windows().empty())
                    model.CloseWindow(model.Windows().front().id);
            }
            AppleEvent ae = route.event(row.path);
            ASSERT_TRUE(ae.Send());
            ASSERT_EQ(ae.Reply().errorNumber, 0);
            // The reply's direct object is the id of the window that shows the path; FindWindow
            // answers null for an id it does not hold, which the next assertion catches.
            const Window* shown = model.FindWindow(ae.Reply().directObject.IntegerValue());
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->target, row.shown);
            EXPECT_EQ(shown->name, row.name);
        }
    }
}

// Each row is a request the service must refuse; the window list taken here must still be equal at
// the end, so no failed request may change a window.
TEST_F(ServiceTest, BadRequestsAreAnsweredWithAnErrorAndChangeNothing)
{
    const auto before = model.Windows();
    struct Row {
        const char* name;
        AppleEvent event;
        int error;
    };
    // A bounds list of three edges instead of four, refused as wrong data rather than padded.
    AppleEvent threeEdges = event("MACS", "core", "setd", prop(window(1), "pbnd"), 5);
    rt::AppleEventDescList three;
    three.AppendInteger(1);
    three.AppendInteger(2);
    three.AppendInteger(3);
    threeEdges.SetDescListParam("data", three);
    // A text where the sidebar width takes a number is wrong data; the window's name can be read
    // but not set, so setting it is ERROR_CANNOT_SET.
    AppleEvent textWidth = event("MACS", "core", "setd", prop(window(1), "sbwi"), 5);
    textWidth.SetStringParam("data", "wide");
    AppleEvent setName = event("MACS", "core", "setd", prop(window(1), "pnam"), 5);
    setName.SetStringParam("data", "x");

    // Unknown windows, properties and processes, and a window asked of "sevs", all answer
    // ERROR_NO_SUCH_OBJECT; an event of a class and id the service does not handle answers
    // ERROR_NOT_HANDLED.
    std::vector<Row> rows{
        {"ThreeEdges", threeEdges, standin::ERROR_WRONG_DATA},
        {"TextWidth", textWidth, standin::ERROR_WRONG_DATA},
        {"ReadOnlyName", setName, standin::ERROR_CANNOT_SET},
        {"NoSuchWindow", getd("MACS", prop(window(3), "ID  ")), standin::ERROR_NO_SUCH_OBJECT},
        {"NoSuchProperty", getd("MACS", prop(window(1), "zzzz")), standin::ERROR_NO_SUCH_OBJECT},
        {"NoSuchProcess", getd("sevs", prop(process("Nope"), "pisf")), standin::ERROR_NO_SUCH_OBJECT},
        {"WindowsAreNotSystemEvents", getd("sevs", prop(window(1), "ID  ")), standin::ERROR_NO_SUCH_OBJECT},
        {"UnknownEvent", event("MACS", "aevt", "quit", {}), standin::ERROR_NOT_HANDLED},
    };
    for (Row& row : rows) {
        // Send is true even for an error reply, and every error reply has an empty direct object.
        ASSERT_TRUE(row.event.Send()) << row.name << ": an error is still an answer";
        EXPECT_EQ(row.event.Reply().errorNumber, row.error) << row.name;
        EXPECT_EQ(row.event.ReplyString(), "") << row.name;
    }
    EXPECT_EQ(model.Windows(), before);
}

// With both windows closed, window 1 names nothing, so each window property, bounds and folder
// included, answers ERROR_NO_SUCH_OBJECT with no data, and ReplyBoolean reads false.
TEST_F(ServiceTest, WithNoWindowEveryWindowQueryAnswersAnError)
{
    model.CloseWindow(516);
    model.CloseWindow(517);
    for (const char* code : {"ID  ", "pbnd", "pnam", "sbwi", "wshd", "fvtg"}) {
        AppleEvent ae = getd("MACS", prop(window(1), code));
        ASSERT_TRUE(ae.Send()) << code;
        EXPECT_EQ(ae.Reply().errorNumber, standin::ERROR_NO_SUCH_OBJECT) << code;
        EXPECT_EQ(ae.ReplyString(), "") << code;
        EXPECT_FALSE(ae.ReplyBoolean()) << code;
    }
}

TEST_F(ServiceTest, FinderIsFrontmostUnlessAnotherProgramHasTheFocus)
{
    // One event is built and sent under each focus holder; only another program holding the focus
    // makes the answer false.
    AppleEvent ae = getd("sevs", prop(process("Finder"), "pisf"));
    for (auto [holder, frontmost] :
         {std::pair{FocusHolder::Nobody, true}, std::pair{FocusHolder::FileManager, true},
          std::pair{FocusHolder::OtherProgram, false}}) {
        model.Focus().SetHolder(holder);
        ASSERT_TRUE(ae.Send());
        EXPECT_EQ(ae.ReplyBoolean(), frontmost);
    }
}

TEST_F(ServiceTest, ActivateBringsTheFileManagerForward)
{
    // One activate goes to each target, yet the count ends at 1: only one of the two targets
    // counts an activation.
    EXPECT_TRUE(event("MACS", "misc", "actv", {}).Send());
    EXPECT_TRUE(event("sevs", "misc", "actv", {}).Send());
    EXPECT_EQ(model.ActivationCount(), 1);
}

// --- the scripts' requests ---

TEST_F(ServiceTest, ShowFolderInTheWindowWithTheIdOrTheFrontOne)
{
    // Shows a folder in window 516 by its id; the reply names the window used, and the new name is
    // the path's last component without its colon.
    AppleEvent byId = request(
        "shwf",
        {{"wnid", text("516")}, {"path", AppleEventDescriptor::UnicodeText("HD:写真:")}, {"vmod", text("1")}});
    ASSERT_TRUE(byId.Send());
    EXPECT_EQ(byId.Reply().directObject.IntegerValue(), 516);
    EXPECT_EQ(model.FindWindow(516)->target, "HD:写真:");
    EXPECT_EQ(model.FindWindow(516)->name, "写真");

    // An empty "wnid" picks the front window, 517.
    AppleEvent front = request("shwf", {{"wnid", text("")}, {"path", text("HD:Apps:")}, {"vmod", text("0")}});
    ASSERT_TRUE(front.Send());
    EXPECT_EQ(front.Reply().directObject.IntegerValue(), 517);
    EXPECT_EQ(model.FindWindow(517)->target, "HD:Apps:");

    // A missing id, a non-numeric one and a negative one all answer ERROR_NO_SUCH_OBJECT, and the
    // front window keeps "HD:Apps:", so nothing is shown elsewhere instead.
    for (const char* id : {"999", "12a", "-5"}) {
        AppleEvent unknown = request("shwf", {{"wnid", text(id)}, {"path", text("HD:x:")}, {"vmod", text("0")}});
        ASSERT_TRUE(unknown.Send());
        EXPECT_EQ(unknown.Reply().errorNumber, standin::ERROR_NO_SUCH_OBJECT) << id;
    }
    EXPECT_EQ(model.FindWindow(517)->target, "HD:Apps:");
}

TEST_F(ServiceTest, ShowFolderWithAViewModeAndNoPathShowsTheComputer)
{
    // An empty path with a view mode turns window 516 into the computer window: class "ccmp" with
    // no target; window 517 keeps its folder.
    AppleEvent ae = request("shwf", {{"wnid", text("516")}, {"path", text("")}, {"vmod", text("0")}});
    ASSERT_TRUE(ae.Send());
    EXPECT_EQ(ae.Reply().directObject.IntegerValue(), 516);
    EXPECT_EQ(model.FindWindow(516)->classCode, "ccmp");
    EXPECT_EQ(model.FindWindow(516)->target, "");
    EXPECT_EQ(model.FindWindow(517)->target, "HD:Users:me:書類:");
}

TEST_F(ServiceTest, ShowFolderWithViewSettingsAppliesThemAll)
{
    // The eleven texts map in order onto the eleven fields of ViewSettings, so the window's
    // settings must equal a ViewSettings built from the same list.
    std::vector<AppleEventDescriptor> settings;
    for (const char* t : {"1", "ON", "small", "14", "kind", "OFF", "i", "l", "65535", "0", ""})
        settings.push_back(text(t));
    AppleEvent ae = request(
        "shwf", {{"wnid", text("517")}, {"path", text("")}, {"vset", AppleEventDescriptor::List(settings)}});
    ASSERT_TRUE(ae.Send());
    const standin::ViewSettings& v = model.FindWindow(517)->view;
    const standin::ViewSettings expected{"1", "ON", "small", "14", "kind", "OFF", "i", "l", "65535", "0", ""};
    EXPECT_EQ(v, expected);
    EXPECT_EQ(model.FindWindow(517)->target, "HD:Users:me:書類:") << "an empty path keeps the folder";
}

// An id that names a window answers true; a missing, empty or non-numeric id answers false rather
// than an error.
TEST_F(ServiceTest, WindowExistsAnswersForIdsOnly)
{
    for (auto [id, exists] : {std::pair{"517", true}, std::pair{"516", true}, std::pair{"999", false},
                              std::pair{"", false}, std::pair{"x", false}}) {
        AppleEvent ae = request("wexi", {{"wnid", text(id)}});
        ASSERT_TRUE(ae.Send());
        EXPECT_EQ(ae.ReplyBoolean(), exists) << id;
    }
}

TEST_F(ServiceTest, OpenInformationSortAndRevealRequests)
{
    // Opening a window makes it the front one; its id comes back as the reply's direct object.
    AppleEvent open =
        request("opnw", {{"path", AppleEventDescriptor::UnicodeText("HD:new:")}, {"vmod", text("2")}});
    ASSERT_TRUE(open.Send());
    const int id = open.Reply().directObject.IntegerValue();
    EXPECT_EQ(model.FrontWindow()->id, id);
    EXPECT_EQ(model.FrontWindow()->target, "HD:new:");

    // Each information request records its path in InfoWindows, here the single entry "HD:a".
    AppleEvent info = request("info", {{"path", text("HD:a")}});
    ASSERT_TRUE(info.Send());
    EXPECT_EQ(model.InfoWindows(), std::vector<std::string>{"HD:a"});

    // Sort key "3" sets the front window's arrangement to "size"; key "9" is out of range and
    // answers ERROR_WRONG_DATA.
    AppleEvent sort = request("sort", {{"skey", text("3")}});
    ASSERT_TRUE(sort.Send());
    EXPECT_EQ(model.FrontWindow()->view.arrangement, "size");
    AppleEvent badSort = request("sort", {{"skey", text("9")}});
    ASSERT_TRUE(badSort.Send());
    EXPECT_EQ(badSort.Reply().errorNumber, standin::ERROR_WRONG_DATA);

    // Reveal replaces the whole selection with the one item revealed.
    AppleEvent reveal = request("revl", {{"path", text("HD:new:f.txt")}});
    ASSERT_TRUE(reveal.Send());
    EXPECT_EQ(model.Selection(), std::vector<std::string>{"HD:new:f.txt"});

    // An empty path to reveal is refused as wrong data, not as a missing item.
    AppleEvent emptyReveal = request("revl", {{"path", text("")}});
    ASSERT_TRUE(emptyReveal.Send());
    EXPECT_EQ(emptyReveal.Reply().errorNumber, standin::ERROR_WRONG_DATA);
}

// Every request that names an item answers truthfully: a path that names
// no item is answered as an object that does not exist, and nothing opens,
// moves or is selected.
TEST_F(ServiceTest, ARequestNamingNoItemIsAnsweredWithAnErrorAndChangesNothing)
{
    // The windows and selection are taken before any row, and each row is checked against them, so
    // a failed row also may not carry out part of its work.
    const std::vector<Window> windows = model.Windows();
    const std::vector<std::string> selection = model.Selection();
    const std::vector<std::pair<const char*, AppleEvent>> rows = {
        {"show in the front window",
         request("shwf", {{"wnid", text("")}, {"path", text("HD:gone:")}, {"vmod", text("0")}})},
        {"open in a new window", request("opnw", {{"path", text("HD:gone:")}, {"vmod", text("0")}})},
        {"information", request("info", {{"path", text("HD:gone:")}})},
        {"reveal", request("revl", {{"path", text("HD:gone:f.txt")}})},
        {"a volume that is not there", request("info", {{"path", text("Nowhere:")}})},
    };
    // The structured binding copies each pair out of the const vector, so Send runs on a copy of
    // the event that can take a reply.
    for (auto [name, ae] : rows) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ae.Send());
        EXPECT_EQ(ae.Reply().errorNumber, standin::ERROR_NO_SUCH_OBJECT);
        EXPECT_EQ(model.Windows(), windows);
        EXPECT_TRUE(model.InfoWindows().empty());
        EXPECT_EQ(model.Selection(), selection);
    }
}

// A path longer than the system takes is refused at once as bad data, on
// either side of the bound: PATH_MAX bytes are looked up (and found
// missing), one more is refused, and so is one of 4 MiB.
TEST_F(ServiceTest, APathLongerThanTheSystemTakesIsRefused)
{
    // Each length counts the whole path, "HD:" included: with a PATH_MAX of 4096 the first path is
    // "HD:" plus 4093 x's, which is looked up and not found, while 4097 bytes is refused before
    // any lookup.
    const std::string head = "HD:";
    const std::vector<std::pair<std::size_t, int>> rows = {
        {PATH_MAX, standin::ERROR_NO_SUCH_OBJECT},
        {PATH_MAX + 1, standin::ERROR_WRONG_DATA},
        {std::size_t{4} << 20, standin::ERROR_WRONG_DATA},
    };
    // All four path requests get the same rows; each is sent with a "vmod", and the model must
    // still hold exactly the two windows from SetUp and no information windows.
    for (const char* id : {"info", "opnw", "revl", "shwf"}) {
        for (const auto& [length, error] : rows) {
            SCOPED_TRACE(std::string(id) + " " + std::to_string(length));
            const std::string path = head + std::string(length - head.size(), 'x');
            AppleEvent ae = request(id, {{"path", AppleEventDescriptor::UnicodeText(path)}, {"vmod", text("0")}});
            ASSERT_TRUE(ae.Send());
            EXPECT_EQ(ae.Reply().errorNumber, error);
            EXPECT_TRUE(model.InfoWindows().empty());
            EXPECT_EQ(model.Windows().size(), 2u);
        }
    }
}

// What the service keeps per information request is bounded: one entry
// per item however often it is asked for, at most MAX_INFO_WINDOWS at once
// (the next is refused), and a closed one is forgotten, making room.
TEST_F(ServiceTest, InformationWindowsAreKeptOncePerItemAndBounded)
{
    // Sends one information request for the path and returns its error number.
    const auto info = [](const std::string& path) {
        AppleEvent ae = request("info", {{"path", text(path)}});
        EXPECT_TRUE(ae.Send());
        return ae.Reply().errorNumber;
    };
    // A thousand requests for the same item keep a single entry.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(info("HD:a"), 0);
    EXPECT_EQ(model.InfoWindows(), std::vector<std::string>{"HD:a"});

    // Creates the files f0 to fMAX so every path below names a real item; f1 to f(MAX-1) plus
    // "HD:a" fill the list to exactly MAX_INFO_WINDOWS.
    for (std::size_t i = 0; i <= Model::MAX_INFO_WINDOWS; ++i)
        m_hd.write("f" + std::to_string(i), "");
    for (std::size_t i = 1; i < Model::MAX_INFO_WINDOWS; ++i)
        ASSERT_EQ(info("HD:f" + std::to_string(i)), 0);
    ASSERT_EQ(model.InfoWindows().size(), Model::MAX_INFO_WINDOWS);
    // Asking again for an item already held succeeds and moves it to the back, even with the list
    // full.
    EXPECT_EQ(info("HD:a"), 0) << "one already open is raised";
    EXPECT_EQ(model.InfoWindows().back(), "HD:a");
    // A new item on a full list is refused with ERROR_EVENT_FAILED and the list keeps its size.
    EXPECT_EQ(info("HD:f0"), standin::ERROR_EVENT_FAILED);
    EXPECT_EQ(model.InfoWindows().size(), Model::MAX_INFO_WINDOWS);

    // Closing "HD:a" frees one place, so f0 then fits and the list is back at MAX_INFO_WINDOWS.
    EXPECT_TRUE(model.CloseInfoWindow("HD:a"));
    EXPECT_EQ(info("HD:f0"), 0);
    EXPECT_EQ(model.InfoWindows().size(), Model::MAX_INFO_WINDOWS);
}

// --- failure injection and the log ---

TEST_F(ServiceTest, NoAnswerFailsTheSendForAsManyEventsAsAsked)
{
    // The fault matches only "MACS" getd events of "pbnd" and is spent after one: the bounds send
    // fails, the ID send is untouched, and the second bounds send is answered.
    service.InjectFault(Fault::NoAnswer().Target("MACS").Event("core", "getd").Property("pbnd").Times(1));
    AppleEvent bounds = getd("MACS", prop(window(1), "pbnd"));
    AppleEvent id = getd("MACS", prop(window(1), "ID  "));
    EXPECT_FALSE(bounds.Send());
    EXPECT_TRUE(id.Send()) << "another property is not spoiled";
    EXPECT_TRUE(bounds.Send()) << "the fault was for one event";

    // The log keeps the spoiled event as well, with "no answer", so it holds all three sends in
    // order.
    std::vector<std::string> outcomes;
    for (const auto& entry : service.Log())
        outcomes.push_back(entry.outcome);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"no answer", "answered", "answered"}));
}

TEST_F(ServiceTest, SpoiledEventsAreNotCarriedOut)
{
    // With no Times, this fault spoils every "core"/"setd" event, and a spoiled event is not
    // carried out, so the bounds stay as SetUp made them.
    service.InjectFault(Fault::NoAnswer().Event("core", "setd"));
    AppleEvent move = setBounds(1, 2, 3, 4);
    EXPECT_FALSE(move.Send());
    EXPECT_FALSE(move.Send()) << "times -1 spoils every event";
    EXPECT_EQ(model.FindWindow(517)->bounds, (standin::Bounds{10, 22, 800, 600}));

    // ClearFaults removes the fault, and the same event then moves the window.
    service.ClearFaults();
    EXPECT_TRUE(move.Send());
    EXPECT_EQ(model.FindWindow(517)->bounds, (standin::Bounds{1, 2, 3, 4}));
}

TEST_F(ServiceTest, ErrorAndWrongAnswersReplaceTheValue)
{
    // The error fault covers every event to "sevs"; the wrong-answer fault replaces the reply's
    // value for "MACS" "ID  " queries with the text "NG", which arrives as UTF-16 bytes.
    service.InjectFault(Fault::ErrorAnswer(-600).Target("sevs"));
    service.InjectFault(
        Fault::WrongAnswer(AppleEventDescriptor::UnicodeText("NG")).Target("MACS").Property("ID  "));

    AppleEvent front = getd("sevs", prop(process("Finder"), "pisf"));
    ASSERT_TRUE(front.Send());
    EXPECT_EQ(front.Reply().errorNumber, -600);
    EXPECT_FALSE(front.ReplyBoolean());

    AppleEvent id = getd("MACS", prop(window(1), "ID  "));
    ASSERT_TRUE(id.Send());
    EXPECT_EQ(id.ReplyString(), utf16("NG"));

    // Each fault names its outcome in the log, in the order the events were sent.
    EXPECT_EQ(service.Log()[0].outcome, "error -600");
    EXPECT_EQ(service.Log()[1].outcome, "wrong answer");
}

TEST_F(ServiceTest, TheLogNamesEveryEventInOrder)
{
    EXPECT_TRUE(getd("MACS", prop(window(1), "ID  ")).Send());
    EXPECT_TRUE(setBounds(10, 22, 800, 600).Send());
    EXPECT_TRUE(getd("MACS", prop(prop(window(1), "fvtg"), "kind"), "utxt").Send());
    EXPECT_TRUE(getd("sevs", prop(process("Finder"), "pisf")).Send());
    EXPECT_TRUE(event("MACS", "misc", "actv", {}).Send());
    EXPECT_TRUE(request("revl", {{"path", text("HD:a")}}).Send());

    // Each line is the target, class/id, then each parameter as keyword=value with specifiers
    // written innermost first, then the timeout; the four-character "ID  " is followed by one more
    // space, hence three.
    const std::vector<std::string> expected{
        "MACS core/getd ----=ID   of cwin 1 timeout=3",
        "MACS core/setd ----=pbnd of cwin 1 data=[10, 22, 800, 600] timeout=5",
        "MACS core/getd ----=kind of fvtg of cwin 1 rtyp='utxt' timeout=3",
        "sevs core/getd ----=pisf of pcap \"Finder\" timeout=3",
        "MACS misc/actv timeout=3",
        "MACS stnd/revl path=\"HD:a\" timeout=60",
    };
    EXPECT_EQ(service.LogTexts(), expected);
    // A log entry keeps the event itself, so its parameters can be read back: the fourth edge of
    // the setd list is 600.
    EXPECT_EQ(service.Log()[1].event.DescListParam("data").IntegerItem(4), 600);
    service.ClearLog();
    EXPECT_TRUE(service.Log().empty());
}

TEST_F(ServiceTest, TheLogKeepsOnlyTheLatestEntries)
{
    // Builds a window-exists request whose "wnid" is the given number, so each log entry can be
    // told apart.
    auto exists = [](int id) { return request("wexi", {{"wnid", text(std::to_string(id))}}); };
    // Fills the log exactly, with ids 1 to MAX_LOG_ENTRIES; a full log still holds its first
    // entry.
    for (int i = 1; i <= static_cast<int>(Service::MAX_LOG_ENTRIES); ++i)
        ASSERT_TRUE(exists(i).Send());
    ASSERT_EQ(service.Log().size(), Service::MAX_LOG_ENTRIES);
    EXPECT_EQ(service.Log().front().event.StringParam("wnid"), "1") << "a full log still holds the first";

    // One more request drops the oldest entry, id 1, and adds id 0 at the back, so the log stays
    // at its bound.
    ASSERT_TRUE(exists(0).Send());
    ASSERT_EQ(service.Log().size(), Service::MAX_LOG_ENTRIES);
    EXPECT_EQ(service.Log().front().event.StringParam("wnid"), "2") << "the oldest made room";
    EXPECT_EQ(service.Log().back().event.StringParam("wnid"), "0");
}

// A text parameter counts in the log's bound with its keyword, its type and
// its bytes ("path" "HD:a" is 4 + 4 + 4), and with its one descriptor.
constexpr std::size_t BUDGET = Service::MAX_LOGGED_PARAM_BYTES;
// The cost the log counts for each descriptor, besides its keyword, type and data bytes.
constexpr std::size_t DESCRIPTOR = Service::LOGGED_DESCRIPTOR_COST;
// Four bytes of keyword plus four of type, counted for every parameter.
constexpr std::size_t TEXT_OVERHEAD = 4 + 4;
// The "path" parameter "HD:a": 8 + 4 data bytes + one descriptor.
constexpr std::size_t PATH_BYTES = TEXT_OVERHEAD + 4 + DESCRIPTOR;

TEST_F(ServiceTest, AnEventOverTheBoundIsLoggedWithoutItsLargeParameters)
{
    struct Case {
        const char* name;
        std::size_t bytes;
        bool keptWhole;
    };
    // At the bound the junk's cost, 8 + bytes + DESCRIPTOR, plus PATH_BYTES is exactly BUDGET:
    // with BUDGET 1000 and DESCRIPTOR 16, PATH_BYTES is 32 and the junk holds 944 bytes; one byte
    // more and the junk is replaced.
    const Case cases[] = {
        {"at the bound", BUDGET - PATH_BYTES - TEXT_OVERHEAD - DESCRIPTOR, true},
        {"one byte over", BUDGET - PATH_BYTES - TEXT_OVERHEAD - DESCRIPTOR + 1, false},
        {"16 MiB", 16 * 1024 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.ClearLog();
        AppleEvent ae = request("revl", {{"path", text("HD:a")}, {"junk", text(std::string(c.bytes, 'x'))}});
        ASSERT_TRUE(ae.Send());
        ASSERT_EQ(service.Log().size(), 1u);
        const standin::LogEntry& entry = service.Log().front();
        EXPECT_EQ(entry.event.StringParam("path"), "HD:a") << "a small parameter is kept";
        if (c.keptWhole) {
            EXPECT_EQ(entry.event.StringParam("junk").size(), c.bytes);
        } else {
            // A dropped parameter is replaced by a summary of its cost without the descriptor: 8 +
            // bytes, in 1 descriptor, and the entry's text stays short.
            EXPECT_EQ(entry.event.StringParam("junk"),
                      "(" + std::to_string(c.bytes + TEXT_OVERHEAD) + " bytes in 1 descriptor, not kept)");
            EXPECT_LT(entry.text.size(), 200u) << entry.text.substr(0, 200);
        }
    }
}

TEST_F(ServiceTest, AnEventOfCountlessSmallParametersIsLoggedWithinTheBound)
{
    // Twenty thousand small text parameters, each within the bound alone, must not all be kept.
    AppleEvent ae = request("wexi", {{"wnid", text("517")}});
    for (int i = 0; i < 20000; ++i)
        ae.SetStringParam("p" + std::to_string(100000 + i), "12345678");
    ASSERT_TRUE(ae.Send());
    ASSERT_EQ(service.Log().size(), 1u);
    const standin::LogEntry& entry = service.Log().front();
    // At most one parameter per 16 bytes of budget, plus two, is kept, and a "more" parameter
    // marks that others were dropped.
    EXPECT_LE(entry.event.Params().size(), BUDGET / 16 + 2);
    EXPECT_TRUE(entry.event.HasParam("more"));
    EXPECT_LT(entry.text.size(), 2 * BUDGET);
}

// A list of `count` empty descriptors (no type, no data): what a peer packs
// most of into a request, 9 bytes each on the wire.
AppleEventDescriptor emptyItems(std::size_t count)
{
    // Each item is a raw descriptor with empty type and data, so a list costs descriptors while
    // adding almost no bytes.
    return AppleEventDescriptor::List(std::vector<AppleEventDescriptor>(count, AppleEventDescriptor::Raw("", "")));
}

TEST_F(ServiceTest, AListIsLoggedByItsCountOfDescriptorsNotOnlyItsBytes)
{
    // "wnid" "1" costs 4 + 4 + 1 and a descriptor; "data" 4 + 4 ("list")
    // and a descriptor for the list and each item.
    const std::size_t fitting = (BUDGET - (9 + DESCRIPTOR) - 8) / DESCRIPTOR - 1;
    struct Case {
        const char* name;
        std::size_t items;
        bool keptWhole;
    };
    // "wnid" costs 9 + DESCRIPTOR, "data" 8 plus one descriptor for the list and one per item;
    // with BUDGET 1000 and DESCRIPTOR 16, (1000 - 25 - 8) / 16 - 1 is 59 items, costing 993, while
    // 60 items cost 1009.
    const Case cases[] = {
        {"at the bound", fitting, true},
        {"one item over", fitting + 1, false},
        {"100,000 items", 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.ClearLog();
        AppleEvent ae = request("wexi", {{"wnid", text("1")}, {"data", emptyItems(c.items)}});
        ASSERT_TRUE(ae.Send());
        ASSERT_EQ(service.Log().size(), 1u);
        const standin::LogEntry& entry = service.Log().front();
        EXPECT_EQ(entry.event.StringParam("wnid"), "1");
        if (c.keptWhole) {
            EXPECT_EQ(entry.event.Param("data").Items().size(), c.items);
        } else {
            // The summary counts the list itself as a descriptor, so n items read "n + 1
            // descriptors", and 8 bytes: keyword and type only, as the items hold no data.
            EXPECT_EQ(entry.event.StringParam("data"),
                      "(" + std::string("8 bytes in ") + std::to_string(c.items + 1) + " descriptors, not kept)");
        }
        // Its text describes what it kept.
        EXPECT_LE(service.LogHeldBytes(), 2 * BUDGET);
    }
}

TEST_F(ServiceTest, TheLogHoldsABoundedAmountAfterManyLargeListRequests)
{
    // Lists of empty items and lists of lists: neither is kept whole.
    std::vector<AppleEventDescriptor> nested(300, emptyItems(300));
    const AppleEventDescriptor lists[] = {emptyItems(100000), AppleEventDescriptor::List(nested)};
    constexpr std::size_t REQUESTS = 30;
    for (const AppleEventDescriptor& list : lists) {
        service.ClearLog();
        for (std::size_t i = 0; i < REQUESTS; ++i) {
            AppleEvent ae = request("revl", {{"path", text("HD:a")}});
            ae.SetParam("data", list);
            ASSERT_TRUE(ae.Send());
        }
        ASSERT_EQ(service.Log().size(), REQUESTS);
        // Thirty entries may hold at most twice the budget each, and at least two descriptors'
        // cost each, so large lists neither fill the log nor are counted as nothing.
        EXPECT_LE(service.LogHeldBytes(), REQUESTS * 2 * BUDGET);
        EXPECT_GE(service.LogHeldBytes(), REQUESTS * (2 * DESCRIPTOR));
    }
    service.ClearLog();
    // Clearing the log releases everything it counted.
    EXPECT_EQ(service.LogHeldBytes(), 0u);
}

TEST_F(ServiceTest, UninstallingPutsTheTargetsOutOfReach)
{
    // Uninstalling the in-process service leaves no answer for either target, and the failed sends
    // leave no entries in the log.
    installed.reset();
    EXPECT_FALSE(getd("MACS", prop(window(1), "ID  ")).Send());
    EXPECT_FALSE(getd("sevs", prop(process("Finder"), "pisf")).Send());
    EXPECT_TRUE(service.Log().empty());
}

TEST_F(ServiceTest, ServesTheSameAnswersOverTheSocket)
{
    installed.reset(); // the socket, not the in-process table, must answer
    // Serves "MACS" through the service's handler on a socket in the folder SetUp set.
    rt::AppleEventServer server("MACS", service.Handler());
    ASSERT_TRUE(server.Listen());

    AppleEvent ae = getd("MACS", prop(window(1), "fvtg"), "utxt");
    std::atomic<bool> done{false};
    bool ok = false;
    // The send blocks until its reply, so it runs on another thread while this one runs events
    // until done is set or RunEventsUntil's limit of 20000 is reached.
    std::thread sender([&] {
        ok = ae.Send();
        done = true;
    });
    EXPECT_TRUE(rt::testing::RunEventsUntil([&] { return done.load(); }, 20000));
    // Joining before reading ok orders the sender's write before this thread's read.
    sender.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(ae.Reply().directObject.Utf8Value(), "HD:Users:me:書類:");
    // The socket route logs the same line the in-process route would, and only that one.
    EXPECT_EQ(service.LogTexts(),
              std::vector<std::string>{"MACS core/getd ----=fvtg of cwin 1 rtyp='utxt' timeout=3"});
}

} // namespace
