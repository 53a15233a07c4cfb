// The pick-up box and the four operations with the real programs: items
// selected in the stand-in window, picked up, another folder shown, then the
// operation's button; each checked on disk. Also the progress display and
// its cancel button during a large copy, and name clashes under each policy
// chosen in the preferences window.

#include <cstdio>
#include <functional>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "rt/testing/foldertree.h"
#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;
using e2etest::DEADLINE_MS;
using e2etest::Rect;

// The toolbar's buttons, 15 pixels square, 20 pixels above the window's
// bottom edge.
enum Button { PICK_UP = 1, COPY = 2, MOVE = 3, ALIAS = 4, ZIP = 5 };
constexpr int BUTTON_LEFTS[] = {6, 32, 49, 64, 79, 94};

using Tree = std::map<std::string, std::string>;

// Every file under `root` (relative path to content) and every link (to
// "-> target"). Read while the helper works: an entry gone between the
// listing and its reading (a hidden name the helper renames) is left out.
Tree treeOf(const fs::path& root)
{
    Tree tree;
    for (const rt::testing::TreeItem& item : rt::testing::readTree(root)) {
        if (item.kind == rt::testing::TreeItem::Kind::Link)
            tree[item.path] = "-> " + item.content;
        else if (item.kind == rt::testing::TreeItem::Kind::File)
            tree[item.path] = item.content;
    }
    return tree;
}

void writeTree(const fs::path& root, const Tree& tree)
{
    for (const auto& [relative, content] : tree)
        rt::testing::writeFile(root / relative, content);
}

// The names `unzip -Z1` lists in `archive`.
std::set<std::string> archiveListing(const fs::path& archive)
{
    std::set<std::string> names;
    FILE* pipe = ::popen(("unzip -Z1 '" + archive.string() + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        names.insert(name);
    }
    ::pclose(pipe);
    return names;
}

const Tree SOURCE = {
    {"a.txt", "first"},
    {"b \"quoted\" name.txt", std::string(200000, 'b')},
    {"かな/inner.txt", "inside"},
};

class SystemFileOps : public e2etest::SystemTest {
protected:
    // A sidebar of 200 pixels: the companion window is as wide, so the
    // progress bar and its cancel button (up to x 192) show whole.
    // Every folder the flows show exists before the start, so that the
    // tree lists it.
    bool launch(e2etest::System& s) override
    {
        fs::create_directories(s.home() / "start");
        for (const char* flow :
             {"copy", "move", "alias", "zip", "bytes", "large", "clash-skip", "clash-numbered", "clash-replace"}) {
            fs::create_directories(s.home() / flow / "src");
            fs::create_directories(s.home() / flow / "dst");
        }
        e2etest::writeLarge(s.home() / "large/src/big");
        s_emptyFace.clear();
        return s.startStandin(s.home() / "start", "200,100,1000,640", 200) && s.startTovarin() && s.docked();
    }

    Rect button(int index)
    {
        const Rect w = sys().companion().value_or(Rect{});
        return {w.left + BUTTON_LEFTS[index], w.bottom() - 20, 15, 15};
    }
    bool press(int index)
    {
        const Rect b = button(index);
        return sys().clickTovarin(b.left + 7, b.top + 7);
    }

    // The user's steps: every item of `from` selected in the stand-in and
    // picked up (the box emptied first, Alt with the pick-up button), `to`
    // shown, then the operation's button. Under a window manager the Alt
    // click shows that it reaches Tovarin rather than the window manager.
    void pickAndRun(const fs::path& from, std::size_t items, const fs::path& to, Button operation)
    {
        e2etest::System& s = sys();
        // The copy button's face shows whether the box holds items.
        const Rect copyFace = button(COPY);
        ASSERT_TRUE(s.xdotool("keydown alt"));
        const bool emptied = press(PICK_UP);
        ASSERT_TRUE(s.xdotool("keyup alt"));
        ASSERT_TRUE(emptied);
        ASSERT_TRUE(s.showFolderAndFollow(from));
        ASSERT_TRUE(s.selectAllItems(items)) << s.selection();
        // The suite's first flow starts with the box empty: its face then
        // is the empty box's face for every flow after.
        if (s_emptyFace.empty())
            s_emptyFace = s.pixels(copyFace);
        ASSERT_TRUE(e2etest::waitFor([&] { return s.pixels(copyFace) == s_emptyFace; }))
            << "the pick-up box was not emptied by Alt with a click";
        ASSERT_TRUE(press(PICK_UP));
        ASSERT_TRUE(e2etest::waitFor([&] { return s.pixels(copyFace) != s_emptyFace; }))
            << "the pick-up box stayed empty";
        ASSERT_TRUE(s.showFolderAndFollow(to));
        ASSERT_TRUE(press(operation));
    }

    // The copy button's face with the pick-up box empty.
    static inline std::vector<e2etest::Rgb> s_emptyFace;

    // Waits until the helper has run and ended and `done` holds.
    bool finished(const std::function<bool()>& done)
    {
        return e2etest::waitFor([&] { return done() && !sys().helperRunning(); }, DEADLINE_MS * 2);
    }

    // The flow's folders, emptied, with `source` in src.
    fs::path fresh(const std::string& name, const Tree& source)
    {
        const fs::path root = sys().home() / name;
        for (const char* side : {"src", "dst"})
            for (const auto& entry : fs::directory_iterator(root / side))
                fs::remove_all(entry.path());
        writeTree(root / "src", source);
        return root;
    }
};

TEST_P(SystemFileOps, CopyPutsEqualCopiesInTheFolderShown)
{
    const fs::path root = fresh("copy", SOURCE);
    ASSERT_NO_FATAL_FAILURE(pickAndRun(root / "src", 3, root / "dst", COPY));
    EXPECT_TRUE(finished([&] { return treeOf(root / "dst") == SOURCE; }));
    EXPECT_EQ(treeOf(root / "dst"), SOURCE);
    EXPECT_EQ(treeOf(root / "src"), SOURCE);
}

TEST_P(SystemFileOps, MoveTakesTheItemsOutOfTheirFolder)
{
    const fs::path root = fresh("move", SOURCE);
    ASSERT_NO_FATAL_FAILURE(pickAndRun(root / "src", 3, root / "dst", MOVE));
    EXPECT_TRUE(finished([&] { return treeOf(root / "dst") == SOURCE; }));
    EXPECT_EQ(treeOf(root / "dst"), SOURCE);
    EXPECT_TRUE(fs::is_empty(root / "src"));
}

TEST_P(SystemFileOps, AliasMakesLinksToTheItems)
{
    const fs::path root = fresh("alias", SOURCE);
    const fs::path src = fs::canonical(root / "src");
    ASSERT_NO_FATAL_FAILURE(pickAndRun(root / "src", 3, root / "dst", ALIAS));
    const Tree links = {
        {"a.txt", "-> " + (src / "a.txt").string()},
        {"b \"quoted\" name.txt", "-> " + (src / "b \"quoted\" name.txt").string()},
        {"かな", "-> " + (src / "かな").string()},
    };
    EXPECT_TRUE(finished([&] { return treeOf(root / "dst") == links; }));
    EXPECT_EQ(treeOf(root / "dst"), links);
    EXPECT_EQ(rt::testing::readFile(root / "dst/かな/inner.txt"), "inside");
    EXPECT_EQ(treeOf(root / "src"), SOURCE);
}

TEST_P(SystemFileOps, ZipMakesOneArchiveOfTheItems)
{
    const fs::path root = fresh("zip", SOURCE);
    ASSERT_NO_FATAL_FAILURE(pickAndRun(root / "src", 3, root / "dst", ZIP));
    auto archives = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(root / "dst"))
            found.push_back(entry.path());
        return found;
    };
    EXPECT_TRUE(finished([&] { return archives().size() == 1 && archives().front().extension() == ".zip"; }));
    const std::vector<fs::path> made = archives();
    ASSERT_EQ(made.size(), 1u);
    const std::set<std::string> expected = {"a.txt", "b \"quoted\" name.txt", "かな/", "かな/inner.txt"};
    EXPECT_EQ(archiveListing(made.front()), expected) << made.front();
    EXPECT_EQ(treeOf(root / "src"), SOURCE);
}

TEST_P(SystemFileOps, CopyActsOnANameThatIsNotUtf8AndNotOnItsLookAlike)
{
    // "caf\xE9.txt" is no UTF-8; "caf\uFFFD.txt" bears the form it takes
    // where bytes that do not decode are replaced. Both picked, each copied
    // as itself: from the stand-in's list through the events, the pick-up
    // box and the order file to the helper.
    const Tree source = {{"caf\xE9.txt", "picked"}, {"caf\uFFFD.txt", "mangled"}};
    const fs::path root = fresh("bytes", source);
    ASSERT_NO_FATAL_FAILURE(pickAndRun(root / "src", 2, root / "dst", COPY));
    EXPECT_TRUE(finished([&] { return treeOf(root / "dst") == source; }));
    EXPECT_EQ(treeOf(root / "dst"), source);
    EXPECT_EQ(treeOf(root / "src"), source);
}

TEST_P(SystemFileOps, CancelDuringALargeCopyLeavesTheSourceWholeAndNoItemInTheDestination)
{
    e2etest::System& s = sys();
    // One folder of many small files: the copy of the one item takes a
    // while, and lands under its own name only once complete.
    const fs::path root = s.home() / "large";
    const Tree before = treeOf(root / "src");
    ASSERT_EQ(before.size(), 30000u);

    const Rect w = s.companion().value_or(Rect{});
    // The progress bar (117, 60 wide) and the cancel button (181, 11
    // square), 18 pixels above the bottom edge, in place of the status text.
    const Rect bar{w.left + 117, w.bottom() - 18, 60, 15};
    const Rect cancel{w.left + 181, w.bottom() - 18, 11, 11};
    const std::vector<e2etest::Rgb> idleBar = s.pixels(bar);
    const std::vector<e2etest::Rgb> idleCancel = s.pixels(cancel);
    ASSERT_NO_FATAL_FAILURE(pickAndRun(root / "src", 1, root / "dst", COPY));
    ASSERT_TRUE(
        e2etest::waitFor([&] { return s.pixels(bar) != idleBar && s.pixels(cancel) != idleCancel; }, DEADLINE_MS))
        << "no progress display";
    ASSERT_TRUE(s.clickTovarin(cancel.left + 5, cancel.top + 5));
    EXPECT_TRUE(e2etest::waitFor([&] { return s.pixels(cancel) == idleCancel; }, DEADLINE_MS))
        << "the progress display stayed";
    EXPECT_TRUE(e2etest::waitFor([&] { return !s.helperRunning(); }, DEADLINE_MS));
    for (const auto& entry : fs::directory_iterator(root / "dst"))
        EXPECT_EQ(entry.path().filename().string().front(), '.') << "left under a real name: " << entry.path();
    EXPECT_TRUE(treeOf(root / "src") == before) << "the source changed";
}

TEST_P(SystemFileOps, NameClashFollowsThePolicyChosenInThePreferencesWindow)
{
    e2etest::System& s = sys();
    struct Case {
        const char* name;
        int entry; // of the policy pop-up: skip, numbered name, replace
        Tree expected;
    };
    const Case cases[] = {
        {"skip", 0, {{"a.txt", "old"}, {"z.txt", "new z"}}},
        {"numbered", 1, {{"a.txt", "old"}, {"a 1.txt", "new a"}, {"z.txt", "new z"}}},
        {"replace", 2, {{"a.txt", "new a"}, {"z.txt", "new z"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Rect> prefs = s.openPrefsWindow();
        ASSERT_TRUE(prefs) << "no preferences window";
        // The name-clash pop-up on the first page: 95 wide at 141, 288.
        ASSERT_TRUE(s.choosePopupEntry(prefs->left + 141 + 47, prefs->top + 288 + 10, c.entry));
        ASSERT_TRUE(s.applyPrefs(*prefs));
        ASSERT_TRUE(s.docked());

        const fs::path root = fresh(std::string("clash-") + c.name, {{"a.txt", "new a"}, {"z.txt", "new z"}});
        rt::testing::writeFile(root / "dst/a.txt", "old");
        ASSERT_NO_FATAL_FAILURE(pickAndRun(root / "src", 2, root / "dst", COPY));
        // z.txt, which clashes with nothing, comes last: once it is there
        // and the helper has ended, a.txt is settled.
        EXPECT_TRUE(finished([&] { return fs::exists(root / "dst/z.txt"); }));
        EXPECT_EQ(treeOf(root / "dst"), c.expected);
    }
}

INSTANTIATE_SYSTEM_SUITE(SystemFileOps);

} // namespace
