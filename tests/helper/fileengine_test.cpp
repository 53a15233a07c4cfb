// The copy engine as the helper uses it, with its journal of temporaries
// (the engine alone: tests/rt/files/copyengine_test.cpp).
#include <csignal>
#include <iostream>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "rt/files/copyengine.h"
#include "rt/testing/engineitems.h"
#include "rt/files/posixpath.h"
#include "helper/tempjournal.h"
#include "helperfixture.h"
#include "rt/files/internal.h"
#include "rt/testing/testing.h"

namespace helpertest {
namespace {

using Tree = std::vector<std::string>;
using rt::engine::Clash;
using rt::engine::Target;

class FileEngineTest : public HelperFixture {
protected:
    static Target into(const std::string& folder, const std::string& name, Clash clash = Clash::Number)
    {
        return Target{folder,  [name](int n) { return n == 0 ? name : name + "." + std::to_string(n); },
                      0,       clash,
                      nullptr, nullptr};
    }
    static rt::engine::KeepGoing always()
    {
        return [] { return true; };
    }
    // The names in a folder, sorted.
    static Tree names(const std::string& folder) { return rt::testing::namesIn(folder); }
    // What tree() shows of a folder, without its hidden items and what they
    // hold; and the paths of its hidden items.
    Tree visible(const std::string& folder) const
    {
        Tree result;
        for (const std::string& item : tree(folder))
            if (item[0] != '.')
                result.push_back(item);
        return result;
    }
    static Tree hidden(const std::string& folder)
    {
        Tree result;
        for (const std::string& name : names(folder))
            if (name[0] == '.')
                result.push_back(folder + "/" + name);
        return result;
    }
    std::string runFolder() const { return m_run.path().string(); }
    // A folder src/d with one new file, to replace dst/d, which holds an old
    // file and a subfolder.
    void writeFolderAndTheOneItReplaces()
    {
        write(disk("src/d/new"), "n");
        write(disk("dst/d/old"), "o");
        write(disk("dst/d/sub/deeper"), "o");
    }
    // The journal of the run with this process id, as the helper keeps it.
    static void keepJournal(helper::TemporaryJournal& journal)
    {
        rt::engine::SetTemporaryLog([&journal](const std::string& path, bool made) { journal.Note(path, made); });
        rt::engine::SetHiddenLog(
            [&journal](const rt::engine::HiddenItem& item) { return journal.NoteHidden(item); });
    }
    // The paths a journal file lists: every record's path ("+" a temporary
    // to be made, "t" made, "M" and "o" an item of the user's hidden, with
    // identities before and where it belongs after; "N" and "O" the same with
    // the item's type, size and time too), less those a "-" record ended.
    static Tree listedIn(const std::string& journal)
    {
        Tree items;
        const std::string text = fs::exists(journal) ? read(journal) : std::string();
        for (std::size_t at = 0; at < text.size();) {
            const char kind = text[at];
            std::size_t field = at + 1;
            const int numbers = kind == 'N'                    ? 8
                                : kind == 'O'                  ? 6
                                : kind == 'M'                  ? 4
                                : (kind == 't' || kind == 'o') ? 2
                                                               : 0;
            for (int i = 0; i < numbers; ++i)
                field = text.find(':', field) + 1;
            const std::size_t end = text.find('\0', field);
            if (end == std::string::npos)
                break;
            const std::string path = text.substr(field, end - field);
            at = end + 1;
            for (int i = 0, after = (kind == 'M' || kind == 'N')   ? 2
                                    : (kind == 'o' || kind == 'O') ? 1
                                                                   : 0;
                 i < after; ++i)
                at = text.find('\0', at) + 1;
            if (kind == '-')
                std::erase(items, path);
            else if (std::find(items.begin(), items.end(), path) == items.end())
                items.push_back(path);
        }
        std::sort(items.begin(), items.end());
        return items;
    }
    // Runs `work` in a forked child, which is killed (an _exit, as a
    // SIGKILL would end it: no destructor runs) right after the engine's
    // step number `killAt`, counted from 1 (0: never). Answers the child's
    // pid and whether it was killed.
    static std::pair<pid_t, bool> runKilledAfterStep(int killAt, const std::function<void()>& work)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            int steps = 0;
            rt::files::setCopyStepHook([&steps, killAt](rt::files::CopyStep, const std::string&) {
                if (++steps == killAt)
                    ::_exit(KILLED);
            });
            work();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return {child, WIFEXITED(status) && WEXITSTATUS(status) == KILLED};
    }
    static constexpr int KILLED = 99;
    // Another user, who owns items in a folder shared with the test's user.
    static constexpr uid_t COLLEAGUE = 12345;
    // Gives `path` and everything below it to `user`.
    static void giveTo(uid_t user, const std::string& path)
    {
        (void)::lchown(path.c_str(), user, user);
        if (fs::is_directory(fs::symlink_status(path)))
            for (const auto& entry : fs::recursive_directory_iterator(path))
                (void)::lchown(entry.path().c_str(), user, user);
    }
};

// A move with replace within one file system exchanges the items, then
// removes the old one, which takes a while for a large tree. A process
// doing it is killed in the middle of that removal: no part of the old item
// stands under a real name, the new item stands whole, and the journal
// lets the next run remove the rest.
TEST_F(FileEngineTest, AMoveReplacingKilledWhileRemovingTheOldItemLeavesOnlyWholeItems)
{
    write(disk("src/d/new"), "n");
    for (int folder = 0; folder < 100; ++folder)
        for (int i = 0; i < 200; ++i)
            write(disk("dst/d/f" + std::to_string(folder) + "/o" + std::to_string(i)));
    const pid_t mover = ::fork();
    ASSERT_GE(mover, 0);
    if (mover == 0) {
        helper::TemporaryJournal journal(m_run.path().string());
        keepJournal(journal);
        (void)rt::testing::moveItem(disk("src/d"), into(disk("dst"), "d", Clash::Replace), always());
        ::_exit(0);
    }
    // Once the new item stands in place, the old one is on its way out.
    const std::string placed = disk("dst/d/new");
    struct stat st {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::lstat(placed.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline) {}
    ::kill(mover, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(mover, &status, 0), mover);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the move ended before the kill";

    // The old item is on its way out under a hidden name: none of it
    // stands under a real name, here or under the source's.
    EXPECT_EQ(visible(disk("dst")), (Tree{"d/", "d/new=n"}));
    EXPECT_EQ(visible(disk("src")), Tree{});

    // The next run removes the hidden rest.
    {
        helper::TemporaryJournal next(m_run.path().string());
    }
    EXPECT_EQ(tree(disk("dst")), (Tree{"d/", "d/new=n"}));
    EXPECT_EQ(tree(disk("src")), Tree{});
}

// A replace killed right after any one of its steps: every item stands
// under its own name, or hidden under a name that the journal listed
// before the item took it, and the journal lists hidden names only. The
// next run then finishes the replace or undoes it, whole: the new item in
// place (and, for a move, gone from its source) or everything as before;
// so too when the items belong to a colleague (a shared folder).
TEST_F(FileEngineTest, AReplaceKilledAfterAnyStepLeavesEveryItemUnderItsOwnNameAndTheNextRunFinishesIt)
{
    const Tree newItem{"d/", "d/new=n"};
    const Tree oldItem{"d/", "d/old=o", "d/sub/", "d/sub/deeper=o"};
    struct Row {
        const char* name;
        bool move;
        int leastSteps;          // the steps the replace takes, at least
        bool colleagues = false; // the items belong to another user
    };
    const Row rows[] = {{"Move", true, 3},
                        {"Copy", false, 2},
                        {"MoveOfAColleaguesItems", true, 3, true},
                        {"CopyOverAColleaguesItem", false, 2, true}};
    for (const Row& row : rows) {
        if (row.colleagues && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << row.name << ": only root can give items to another user\n";
            continue;
        }
        int killed = 0;
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE(std::string(row.name) + ", killed after step " + std::to_string(killAt));
            fs::remove_all(disk("src"));
            fs::remove_all(disk("dst"));
            writeFolderAndTheOneItReplaces();
            if (row.colleagues)
                for (const char* item : {"src/d", "dst/d"})
                    giveTo(COLLEAGUE, disk(item));
            const std::string run = runFolder();
            const std::string source = disk("src/d");
            const Target target = into(disk("dst"), "d", Clash::Replace);
            const auto [pid, wasKilled] = runKilledAfterStep(killAt, [&] {
                helper::TemporaryJournal journal(run);
                keepJournal(journal);
                if (row.move)
                    (void)rt::testing::moveItem(source, target, always());
                else
                    (void)rt::testing::copyItem(source, target, always());
            });
            if (!wasKilled) {
                EXPECT_EQ(tree(disk("dst")), newItem);
                EXPECT_EQ(tree(disk("src")), row.move ? Tree{} : newItem);
                break;
            }
            ++killed;

            const Tree visibleSource = visible(disk("src"));
            const Tree visibleDestination = visible(disk("dst"));
            EXPECT_TRUE(visibleSource == newItem || (row.move && visibleSource.empty()))
                << "under the source's name: " << testing::PrintToString(visibleSource);
            EXPECT_TRUE(visibleDestination == oldItem || visibleDestination == newItem
                        || visibleDestination.empty())
                << "under the old item's name: " << testing::PrintToString(visibleDestination);
            const Tree listed = listedIn(run + "/" + helper::TemporaryJournal::FileName(pid));
            Tree hiddenItems = hidden(disk("src"));
            for (const std::string& item : hidden(disk("dst")))
                hiddenItems.push_back(item);
            for (const std::string& item : hiddenItems)
                EXPECT_NE(std::find(listed.begin(), listed.end(), item), listed.end()) << "not listed: " << item;
            for (const std::string& item : listed)
                EXPECT_TRUE(rt::engine::IsTemporaryName(rt::baseName(item))) << "listed: " << item;

            {
                helper::TemporaryJournal next(run);
            }
            const bool done = tree(disk("dst")) == newItem;
            EXPECT_EQ(tree(disk("dst")), done ? newItem : oldItem);
            EXPECT_EQ(tree(disk("src")), done && row.move ? Tree{} : newItem);
            EXPECT_EQ(names(run), Tree{"com.varnoke.tmp"});
        }
        EXPECT_GE(killed, row.leastSteps) << row.name;
    }
}

// The journal cannot take a record (its file system is full): no item of
// the user's takes a hidden name; the replace puts the new item beside the
// old one under the next name instead, and says so on the standard error.
TEST_F(FileEngineTest, AReplaceWhoseRecordCannotBeWrittenHidesNothingAndPutsTheNewItemBeside)
{
    const ScratchFileSystem journalPlace(m_tmp.path() / "state", "256k", 0700);
    if (!journalPlace.mounted())
        GTEST_SKIP() << "no file system of its own can be mounted here to fill up";
    const Tree newItem{"d/", "d/new=n"};
    const Tree both{"d.1/", "d.1/new=n", "d/", "d/old=o", "d/sub/", "d/sub/deeper=o"};
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move ? "Move" : "Copy");
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
        writeFolderAndTheOneItReplaces();
        std::vector<rt::files::CopyStep> steps;
        std::string reported;
        {
            helper::TemporaryJournal journal(journalPlace.path().string());
            ASSERT_TRUE(journal.IsOpen());
            journalPlace.fill();
            keepJournal(journal);
            rt::files::setCopyStepHook(
                [&steps](rt::files::CopyStep step, const std::string&) { steps.push_back(step); });
            testing::internal::CaptureStderr();
            const Target target = into(disk("dst"), "d", Clash::Replace);
            const auto placed = move ? rt::testing::moveItem(disk("src/d"), target, always())
                                     : rt::testing::copyItem(disk("src/d"), target, always());
            reported = testing::internal::GetCapturedStderr();
            rt::files::setCopyStepHook({});
            rt::engine::SetTemporaryLog({});
            rt::engine::SetHiddenLog({});
            ASSERT_TRUE(placed.ok()) << placed.error().message;
            EXPECT_EQ(placed.value(), "d.1");
        }
        journalPlace.empty();

        EXPECT_EQ(steps, std::vector<rt::files::CopyStep>{rt::files::CopyStep::Placing});
        EXPECT_NE(reported.find(disk("dst/d") + " is not replaced"), std::string::npos) << reported;
        EXPECT_EQ(tree(disk("dst")), both);
        EXPECT_EQ(tree(disk("src")), move ? Tree{} : newItem);
    }
}

// A move with replace killed after any of its steps, then the folder it
// came from removed or renamed by the person: after the next run nothing
// is hidden. The moved item stands where it was going, or numbered beside
// the old item when the replace had not gone that far.
TEST_F(FileEngineTest, AMoveKilledAfterAnyStepWhoseSourceFolderIsGoneLeavesEveryItemVisible)
{
    const Tree done{"d/", "d/new=n"};
    const Tree beside{"d 1/", "d 1/new=n", "d/", "d/old=o", "d/sub/", "d/sub/deeper=o"};
    struct Row {
        const char* name;
        const char* renamedTo; // nullptr: removed
    };
    for (const Row& row : {Row{"SourceFolderRemoved", nullptr}, Row{"SourceFolderRenamed", "renamed"}}) {
        int killed = 0;
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE(std::string(row.name) + ", killed after step " + std::to_string(killAt));
            for (const char* folder : {"src", "dst", "renamed"})
                fs::remove_all(disk(folder));
            writeFolderAndTheOneItReplaces();
            const std::string run = runFolder();
            const std::string source = disk("src/d");
            const Target target = into(disk("dst"), "d", Clash::Replace);
            const auto [pid, wasKilled] = runKilledAfterStep(killAt, [&] {
                helper::TemporaryJournal journal(run);
                keepJournal(journal);
                (void)rt::testing::moveItem(source, target, always());
            });
            if (!wasKilled)
                break;
            ++killed;
            if (row.renamedTo)
                fs::rename(disk("src"), disk(row.renamedTo));
            else
                fs::remove_all(disk("src"));

            {
                helper::TemporaryJournal next(run);
            }

            const Tree destination = tree(disk("dst"));
            EXPECT_TRUE(destination == done || destination == beside) << testing::PrintToString(destination);
            EXPECT_EQ(tree(disk("src")), Tree{});
            if (row.renamedTo) {
                EXPECT_EQ(tree(disk(row.renamedTo)), Tree{});
            }
            EXPECT_EQ(names(run), Tree{"com.varnoke.tmp"});
        }
        EXPECT_GE(killed, 3) << row.name;
    }
}

constexpr uid_t NOBODY = rt::testing::NOBODY;

// Whether a child can become a user for whom an item can be made that it
// cannot remove: nobody where the test runs as root (which removes
// anything), else the test's own user.
bool canRunAsAnotherUser()
{
    return ::geteuid() != 0 || rt::testing::CanBecomeUser(NOBODY);
}

// A replace whose old item is a folder that cannot be emptied: a folder
// inside it that its user may not write to, holding a file.
class UnremovableOldItemTest : public FileEngineTest {
protected:
    void SetUp() override
    {
        FileEngineTest::SetUp();
        if (!canRunAsAnotherUser())
            GTEST_SKIP() << "no user here who cannot remove what the test makes";
    }
    void makeItems(const std::string& name = "d")
    {
        write(disk("src/" + name + "/new"), "n");
        write(disk("dst/" + name + "/ro/f"), "o");
        ::chmod(disk("dst/" + name + "/ro").c_str(), 0555);
    }
    // Runs `work` in a forked child as that user, killed after the engine's
    // step `killAt` (0: never); the test's folders are given to it first,
    // then `asRoot` runs. True when the child was killed.
    bool runAsUser(int killAt, const std::function<void()>& work, const std::function<void()>& asRoot = {})
    {
        const std::vector<std::string> folders{m_tmp.path().string(), runFolder()};
        return runKilledAfterStep(killAt,
                                  [&] {
                                      if (::geteuid() == 0) {
                                          for (const std::string& folder : folders) {
                                              (void)::lchown(folder.c_str(), NOBODY, NOBODY);
                                              for (const auto& entry : fs::recursive_directory_iterator(folder))
                                                  (void)::lchown(entry.path().c_str(), NOBODY, NOBODY);
                                          }
                                          if (asRoot)
                                              asRoot();
                                          if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
                                              ::_exit(2);
                                      }
                                      work();
                                  })
            .second;
    }
    void replace(const std::string& name = "d")
    {
        helper::TemporaryJournal journal(runFolder());
        keepJournal(journal);
        (void)rt::testing::moveItem(disk("src/" + name), into(disk("dst"), name, Clash::Replace), always());
    }
    void nextRun() { helper::TemporaryJournal next(runFolder()); }

    const Tree m_broughtBack{"d 1/", "d 1/ro/", "d 1/ro/f=o", "d/", "d/new=n"};
};

TEST_F(UnremovableOldItemTest, ComesBackUnderANumberedNameAtTheEndOfTheRun)
{
    makeItems();
    EXPECT_FALSE(runAsUser(0, [this] { replace(); }));

    EXPECT_EQ(tree(disk("dst")), m_broughtBack);
    EXPECT_EQ(tree(disk("src")), Tree{});
    EXPECT_EQ(names(runFolder()), Tree{"com.varnoke.tmp"});
}

// An old item whose name has 255 bytes comes back under a numbered name that
// fits the file system: its stem gives way, never inside a character.
TEST_F(UnremovableOldItemTest, AnOldItemOfTheLongestNameComesBackUnderANumberedNameThatFits)
{
    const std::string e = "\xc3\xa9"; // two bytes
    std::string name = "x";
    std::string numbered = "x";
    for (int i = 0; i < 127; ++i) {
        name += e;
        if (i < 126)
            numbered += e;
    }
    numbered += " 1";
    ASSERT_EQ(name.size(), 255u);
    makeItems(name);
    EXPECT_FALSE(runAsUser(0, [&] { replace(name); }));

    Tree broughtBack{numbered + "/", numbered + "/ro/", numbered + "/ro/f=o", name + "/", name + "/new=n"};
    std::sort(broughtBack.begin(), broughtBack.end());
    EXPECT_EQ(tree(disk("dst")), broughtBack);
    EXPECT_EQ(names(runFolder()), Tree{"com.varnoke.tmp"});
}

// An old item that can be neither removed nor brought back (its folder
// made read-only meanwhile) is told at the end of the run, with where it
// stays hidden, and stays listed; a later run brings it back.
TEST_F(UnremovableOldItemTest, AnOldItemThatCannotComeBackIsToldAndStaysListed)
{
    makeItems();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(runAsUser(0, [this] {
        helper::TemporaryJournal journal(runFolder());
        keepJournal(journal);
        (void)rt::testing::moveItem(disk("src/d"), into(disk("dst"), "d", Clash::Replace), always());
        ::chmod(disk("dst").c_str(), 0555);
        for (const auto& [name, reason] : journal.Finish())
            std::fprintf(stderr, "left: %s: %s\n", name.c_str(), reason.c_str());
    }));
    const std::string told = testing::internal::GetCapturedStderr();
    ::chmod(disk("dst").c_str(), 0755);

    EXPECT_NE(told.find("left: d: it could be neither removed nor brought back as " + disk("dst/d 1")),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("it stays hidden as " + disk("dst/.tovarin-")), std::string::npos) << told;
    Tree listed;
    for (const std::string& name : names(runFolder()))
        if (name.ends_with(".journal"))
            listed = listedIn(runFolder() + "/" + name);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].rfind(disk("dst/.tovarin-"), 0), 0u) << listed[0];
    EXPECT_EQ(visible(disk("dst")), (Tree{"d/", "d/new=n"}));

    EXPECT_FALSE(runAsUser(0, [this] { nextRun(); }));
    EXPECT_EQ(tree(disk("dst")), m_broughtBack);
    EXPECT_EQ(names(runFolder()), Tree{"com.varnoke.tmp"});
}

// The old item belongs to a colleague, and the user who replaces it cannot
// empty it: it comes back all the same, whoever owns it.
TEST_F(UnremovableOldItemTest, AColleaguesOldItemComesBackUnderANumberedNameAtTheEndOfTheRun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give an item to another user";
    makeItems();
    EXPECT_FALSE(runAsUser(
        0, [this] { replace(); }, [this] { giveTo(COLLEAGUE, disk("dst/d")); }));

    EXPECT_EQ(tree(disk("dst")), m_broughtBack);
    EXPECT_EQ(tree(disk("src")), Tree{});
    EXPECT_EQ(names(runFolder()), Tree{"com.varnoke.tmp"});
}

// A run killed right after the exchange, before it could try to remove the
// old item: the next run tries, and brings it back when it cannot; while it
// can do neither, the entry stays for the run after.
TEST_F(UnremovableOldItemTest, AfterAKillTheNextRunsTryAgainUntilItIsRemovedOrBack)
{
    const Tree removed{"d/", "d/new=n"};
    struct Row {
        const char* name;
        bool removableByNow;      // the folder inside has become writable
        bool destinationReadOnly; // for the first run after: nothing can be renamed there
        Tree afterwards;
    };
    const Row rows[] = {
        {"StillUnremovable", false, false, m_broughtBack},
        {"RemovableByNow", true, false, removed},
        {"NeitherRemovableNorToBeBroughtBack", false, true, m_broughtBack},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        makeItems();
        // The steps of a move replacing: the moved item hidden, then the exchange.
        ASSERT_TRUE(runAsUser(2, [this] { replace(); }));
        const Tree hiddenOld = hidden(disk("dst"));
        ASSERT_EQ(hiddenOld.size(), 1u);
        EXPECT_EQ(visible(disk("dst")), removed);
        if (row.removableByNow)
            ::chmod((hiddenOld[0] + "/ro").c_str(), 0755);
        if (row.destinationReadOnly) {
            ::chmod(disk("dst").c_str(), 0555);
            EXPECT_FALSE(runAsUser(0, [this] { nextRun(); }));
            ::chmod(disk("dst").c_str(), 0755);
            EXPECT_EQ(hidden(disk("dst")), hiddenOld) << "dropped, or brought back where nothing can go";
            Tree journals = names(runFolder());
            std::erase(journals, "com.varnoke.tmp");
            ASSERT_EQ(journals.size(), 1u);
            EXPECT_EQ(listedIn(runFolder() + "/" + journals[0]), hiddenOld);
        }

        EXPECT_FALSE(runAsUser(0, [this] { nextRun(); }));

        EXPECT_EQ(tree(disk("dst")), row.afterwards);
        EXPECT_EQ(names(runFolder()), Tree{"com.varnoke.tmp"});
        ::chmod(disk("dst/d 1/ro").c_str(), 0755);
        fs::remove_all(disk("src"));
        fs::remove_all(disk("dst"));
    }
}

// A copy of a folder holding a read-only folder, killed just before it
// takes its name: the copy stands whole under its hidden name, the
// read-only folder with its mode. The next run removes it all the same
// (the program's own copy gets its write permission back first), as the
// user, whom modes bind.
TEST_F(UnremovableOldItemTest, AKilledCopyOfAReadOnlyFolderIsRemovedByTheNextRun)
{
    write(disk("src/d/ro/f"), "f");
    ::chmod(disk("src/d/ro").c_str(), 0555);
    fs::create_directories(disk("dst"));
    ASSERT_TRUE(runAsUser(1, [this] {
        helper::TemporaryJournal journal(runFolder());
        keepJournal(journal);
        (void)rt::testing::copyItem(disk("src/d"), into(disk("dst"), "d"), always());
    }));
    ASSERT_EQ(hidden(disk("dst")).size(), 1u);

    EXPECT_FALSE(runAsUser(0, [this] { nextRun(); }));

    EXPECT_EQ(tree(disk("dst")), Tree{});
    EXPECT_EQ(names(runFolder()), Tree{"com.varnoke.tmp"});
    ::chmod(disk("src/d/ro").c_str(), 0755);
}

} // namespace
} // namespace helpertest
