// The journal of temporary items: what a run records, and what the next run
// removes after a run that was killed.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "rt/files/copyengine.h"
#include "helper/tempjournal.h"
#include "helperfixture.h"

namespace helpertest {
namespace {

using Tree = std::vector<std::string>;
using helper::TemporaryJournal;

// Sets or clears the append-only flag of the folder `path` (chattr +a):
// items can be made in it, but none renamed or removed. False where it
// cannot be set (no such right, a file system without it).
bool setAppendOnly(const std::string& path, bool appendOnly)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = appendOnly ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// A folder append-only for as long as it lives, so that a failed test
// leaves nothing its temporary folder cannot remove.
class AppendOnly final {
public:
    explicit AppendOnly(std::string path)
        : m_path(std::move(path))
        , m_set(setAppendOnly(m_path, true))
    {
    }
    ~AppendOnly() { end(); }
    AppendOnly(const AppendOnly&) = delete;
    AppendOnly& operator=(const AppendOnly&) = delete;
    bool set() const { return m_set; }
    void end()
    {
        if (m_set)
            m_set = !setAppendOnly(m_path, false);
    }

private:
    std::string m_path;
    bool m_set = false;
};

// A process id that no run of this test has.
constexpr int ENDED_RUN = 999999;

class TemporaryJournalTest : public HelperFixture {
protected:
    std::string runFolder() const { return m_run.path().string(); }
    std::string journalOf(int pid) const { return runFolder() + "/" + TemporaryJournal::FileName(pid); }
    // A next run opening its journal in the run folder, and going at once:
    // it deals with what ended runs left. What it told on stderr.
    std::string nextRunTells() const
    {
        testing::internal::CaptureStderr();
        {
            TemporaryJournal next(runFolder());
        }
        return testing::internal::GetCapturedStderr();
    }
    // Writes a journal as a run writes it: "+" made (and, for an item that
    // exists, which item it became), "-" gone, each record ended by a NUL.
    void writeJournal(int pid, const std::vector<std::pair<char, std::string>>& records,
                      const std::string& tail = {})
    {
        std::string text;
        for (const auto& [kind, path] : records) {
            text += std::string(1, kind) + path + '\0';
            if (kind == '+' && fs::exists(fs::symlink_status(path)))
                text += told(path, path);
        }
        write(journalOf(pid), text + tail);
    }
    // Records as a run writes them: a temporary to be made, the item it
    // became (with the identity of the item at `of`), its end.
    static std::string made(const std::string& path) { return "+" + path + std::string(1, '\0'); }
    static std::string gone(const std::string& path) { return "-" + path + std::string(1, '\0'); }
    static std::string told(const std::string& path, const std::string& of)
    {
        struct stat st {};
        ::lstat(of.c_str(), &st);
        return "t" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + path
               + std::string(1, '\0');
    }
    // The items a journal file lists, "+" records not undone by a "-".
    static std::vector<std::string> listed(const std::string& journal)
    {
        std::vector<std::string> items;
        const std::string text = read(journal);
        for (std::size_t at = 0, end = 0; (end = text.find('\0', at)) != std::string::npos; at = end + 1) {
            const std::string path = text.substr(at + 1, end - at - 1);
            if (text[at] == '+')
                items.push_back(path);
            else
                std::erase(items, path);
        }
        return items;
    }
};

// A temporary item is removed only when it is the very item its record
// names (its identity, told once it was made); any other item, whoever owns
// it, is left alone and reported.
TEST_F(TemporaryJournalTest, AnEndedRunsJournalHasOnlyItsOwnTemporariesRemoved)
{
    const std::string folderTemp = disk(".tovarin-copy-0123456789ab");
    const std::string fileTemp = disk(".tovarin-zip-abcdef012345");
    const std::string realName = disk("Report.txt");
    const std::string renamedMeanwhile = disk(".tovarin-old-111111111111");
    const std::string cutShort = disk(".tovarin-alias-222222222222");
    const std::string othersTemp = disk(".tovarin-copy-333333333333");
    const std::string neverTold = disk(".tovarin-copy-666666666666");
    const std::string anotherItem = disk(".tovarin-copy-777777777777");
    // Killed between making a temporary and telling which item it is: an
    // empty one of the user's, or a link, holds nothing to lose and goes; one with
    // something in it, another user's, or a file with a second name stays.
    const std::string emptyFolder = disk(".tovarin-zip-888888888888");
    const std::string emptyFile = disk(".tovarin-copy-999999999999");
    const std::string othersEmpty = disk(".tovarin-zip-aaaaaaaaaaaa");
    const std::string linkedEmpty = disk(".tovarin-copy-bbbbbbbbbbbb");
    const std::string fullFolder = disk(".tovarin-zip-cccccccccccc");
    const std::string aliasTemp = disk(".tovarin-alias-dddddddddddd");
    fs::create_symlink(realName, aliasTemp);
    fs::create_directory(emptyFolder);
    write(emptyFile, "");
    fs::create_directory(othersEmpty);
    (void)::chown(othersEmpty.c_str(), 12345, 12345);
    write(linkedEmpty, "");
    fs::create_hard_link(linkedEmpty, disk("second-name"));
    write(fullFolder + "/f", "keep");
    write(folderTemp + "/sub/f", "x");
    write(fileTemp, "x");
    write(realName, "keep");
    write(renamedMeanwhile, "keep");
    write(cutShort, "keep");
    write(othersTemp, "x");
    write(neverTold, "keep");
    write(anotherItem, "keep");
    // Run as root, the test can give an item to another user: a temporary
    // item made in a colleague's folder may end up theirs.
    (void)::chown(othersTemp.c_str(), 12345, 12345);
    std::string journal;
    for (const std::string& path : {folderTemp, fileTemp, othersTemp})
        journal += made(path) + told(path, path);
    journal += told(realName, realName) + made(renamedMeanwhile) + told(renamedMeanwhile, renamedMeanwhile)
               + gone(renamedMeanwhile) + made(".tovarin-copy-444444444444")
               + told(".tovarin-copy-444444444444", fileTemp) + made(disk(".tovarin-copy-555555555555"))
               + made(neverTold) + made(anotherItem) + told(anotherItem, realName) + made(emptyFolder)
               + made(emptyFile) + made(othersEmpty) + made(linkedEmpty) + made(fullFolder) + made(aliasTemp) + "+"
               + cutShort;
    write(journalOf(ENDED_RUN), journal);

    const std::string reported = nextRunTells();

    EXPECT_EQ(tree(disk()), (Tree{".tovarin-alias-222222222222=keep", ".tovarin-copy-666666666666=keep",
                                  ".tovarin-copy-777777777777=keep",
                                  ".tovarin-copy-bbbbbbbbbbbb=", ".tovarin-old-111111111111=keep",
                                  ".tovarin-zip-aaaaaaaaaaaa/", ".tovarin-zip-cccccccccccc/",
                                  ".tovarin-zip-cccccccccccc/f=keep", "Report.txt=keep", "second-name="}));
    EXPECT_FALSE(fs::exists(journalOf(ENDED_RUN)));
    for (const std::string& path : {realName, neverTold, anotherItem, std::string(".tovarin-copy-444444444444"),
                                    othersEmpty, linkedEmpty, fullFolder})
        EXPECT_NE(reported.find("left alone: " + path + ":"), std::string::npos) << path << "\n" << reported;
    EXPECT_EQ(reported.find(renamedMeanwhile), std::string::npos) << reported;
}

TEST_F(TemporaryJournalTest, TheJournalOfARunThatGoesOnIsLeftAlone)
{
    const std::string temp = disk(".tovarin-copy-0123456789ab");
    write(temp, "being copied");
    writeJournal(ENDED_RUN + 1, {{'+', temp}});
    // The other run's lock, as it holds it while it runs.
    const int held = ::open(journalOf(ENDED_RUN + 1).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    {
        TemporaryJournal meanwhile(runFolder());
    }

    EXPECT_TRUE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(journalOf(ENDED_RUN + 1)));

    ::close(held);
    {
        TemporaryJournal afterwards(runFolder());
    }

    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(journalOf(ENDED_RUN + 1)));
}

TEST_F(TemporaryJournalTest, ARunListsWhatItHasMadeUntilItIsGoneAndKeepsWhatStaysForTheNextRun)
{
    const std::string own = journalOf(static_cast<int>(::getpid()));
    const std::string a = disk(".tovarin-copy-aaaaaaaaaaaa");
    const std::string b = disk("new\nline/.tovarin-old-bbbbbbbbbbbb");
    {
        TemporaryJournal journal(runFolder());
        ASSERT_TRUE(journal.IsOpen());
        journal.Note(a, true);
        journal.Note(b, true);
        EXPECT_EQ(listed(own), (std::vector<std::string>{a, b}));
        journal.Note(a, false);
        journal.Note(disk("never-listed"), false);
        EXPECT_EQ(listed(own), std::vector<std::string>{b});
        journal.Note(b, false);
        EXPECT_EQ(listed(own), std::vector<std::string>{});
        journal.Note(a, true);
        journal.Note(a, false);
    }
    EXPECT_FALSE(fs::exists(own));

    {
        TemporaryJournal journal(runFolder());
        journal.Note(b, true);
    }
    EXPECT_EQ(listed(own), std::vector<std::string>{b});
}

TEST_F(TemporaryJournalTest, AJournalOfTheBoundIsRewrittenWithWhatItStillLists)
{
    const std::string own = journalOf(static_cast<int>(::getpid()));
    const long bound = TemporaryJournal::COMPACT_SIZE;
    const std::string live = disk(".tovarin-old-bbbbbbbbbbbb");
    const auto recordSize = [](const std::string& path) { return static_cast<long>(path.size()) + 2; };
    struct Row {
        const char* name;
        long before; // the journal's size when the last item ends
        bool withLive;
        bool rewritten;
    };
    const Row rows[] = {
        {"BelowTheBound", bound - 1, false, false},
        {"AtTheBound", bound, false, true},
        {"BelowTheBoundWithAnItemListed", bound - 1, true, false},
        {"AtTheBoundWithAnItemListed", bound, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            TemporaryJournal journal(runFolder());
            ASSERT_TRUE(journal.IsOpen());
            // A padding item made and gone, then the last item made, bring
            // the journal to exactly `before` bytes.
            long size = 0;
            if (row.withLive) {
                journal.Note(live, true);
                size += recordSize(live);
            }
            std::string last = disk(".tovarin-copy-aaaaaaaaaaaa");
            if ((row.before - size - recordSize(last)) % 2 != 0)
                last = disk("dd/.tovarin-copy-aaaaaaaaaaaa");
            const std::string padding =
                "/" + std::string(static_cast<std::size_t>((row.before - size - recordSize(last)) / 2 - 3), 'p');
            journal.Note(padding, true);
            journal.Note(padding, false);
            journal.Note(last, true);
            ASSERT_EQ(static_cast<long>(fs::file_size(own)), row.before);

            journal.Note(last, false);

            const long rewrittenSize = row.withLive ? recordSize(live) : 0;
            EXPECT_EQ(static_cast<long>(fs::file_size(own)),
                      row.rewritten ? rewrittenSize : row.before + recordSize(last));
            EXPECT_EQ(listed(own), row.withLive ? std::vector<std::string>{live} : std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(own + "-new"));
            // Rewritten or not, the journal is this run's, locked.
            const int other = ::open(own.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
            ::close(other);
            // And it goes on recording.
            journal.Note(last, true);
            EXPECT_EQ(listed(own),
                      row.withLive ? (std::vector<std::string>{live, last}) : std::vector<std::string>{last});
            journal.Note(last, false);
            journal.Note(live, false);
        }
        EXPECT_FALSE(fs::exists(own));
    }
}

TEST_F(TemporaryJournalTest, ARewriteThatNeverTookTheJournalsPlaceIsOnlyRemoved)
{
    const std::string listedTemp = disk(".tovarin-copy-0123456789ab");
    const std::string rewriteOnly = disk(".tovarin-copy-abcdef012345");
    write(listedTemp, "x");
    write(rewriteOnly, "keep");
    writeJournal(ENDED_RUN, {{'+', listedTemp}});
    write(journalOf(ENDED_RUN) + "-new", std::string("+") + rewriteOnly + '\0');
    // Another run's rewrite in progress, locked, is left alone.
    write(journalOf(ENDED_RUN + 1) + "-new", std::string("+") + rewriteOnly + '\0');
    const int held = ::open((journalOf(ENDED_RUN + 1) + "-new").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    {
        TemporaryJournal next(runFolder());
    }

    EXPECT_EQ(tree(disk()), Tree{".tovarin-copy-abcdef012345=keep"});
    EXPECT_FALSE(fs::exists(journalOf(ENDED_RUN)));
    EXPECT_FALSE(fs::exists(journalOf(ENDED_RUN) + "-new"));
    EXPECT_TRUE(fs::exists(journalOf(ENDED_RUN + 1) + "-new"));
    ::close(held);
}

// Items of the user's that a replace hid, left by a run that was killed:
// which item stands under the hidden name (its identity) says what the next
// run does with it. A moved item goes back where it came from (under a
// numbered name when that is taken), or, when that folder is no longer the
// folder it left, stays where it was going, under that name or numbered
// beside it; an old item is removed once its replacement stands, and goes
// back when its name is free (the replace never completed). An item the
// journal does not know, and a record that would act outside the folders
// of its operation, are left alone and reported.
TEST_F(TemporaryJournalTest, AnEndedRunsHiddenItemsGoBackOrGoByWhichItemStandsThere)
{
    using rt::engine::HiddenItem;
    using Kind = HiddenItem::Kind;
    const std::string hiddenName = disk("dst/.tovarin-move-aaaaaaaaaaaa");
    const auto identity = [](const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return std::pair<unsigned long long, unsigned long long>{st.st_dev, st.st_ino};
    };
    // What a run told its journal, given the hidden item and the old item.
    using Told = std::function<std::vector<HiddenItem>(const std::string& hidden, const std::string& old)>;
    const auto moving = [&](const std::string& path, const std::string& of, const std::string& target = {}) {
        const auto [device, inode] = identity(of);
        return HiddenItem{Kind::Moving, path, disk("src/x"), target.empty() ? disk("dst/x") : target,
                          device,       inode};
    };
    const auto oldOne = [&](const std::string& path, const std::string& of,
                            const std::optional<std::string>& home = {}) {
        const auto [device, inode] = identity(of);
        return HiddenItem{Kind::Old, path, home ? *home : disk("dst/x"), {}, device, inode};
    };
    const auto movedAlone = [&](auto& h, auto&) { return std::vector{moving(h, h)}; };
    struct Row {
        const char* name;
        Tree before; // besides the hidden item, which holds "hidden"
        Told told;
        Tree after;
        std::function<void()> meanwhile = {}; // what the person does after the kill
        bool reported = false;
    };
    const Row rows[] = {
        {"AMovedItemGoesBack", {"src/"}, movedAlone, {"src/x=hidden"}},
        {"AMovedItemWhoseNameIsTakenGoesBackNumbered",
         {"src/x=other"},
         movedAlone,
         {"src/x 1=hidden", "src/x=other"}},
        {"AnOldItemWhoseReplacementStandsIsRemoved",
         {"dst/x=new"},
         [&](auto& h, auto&) { return std::vector{oldOne(h, h)}; },
         {"dst/x=new"}},
        {"AnOldItemWhoseReplaceNeverCompletedGoesBack",
         {"dst/"},
         [&](auto& h, auto&) { return std::vector{oldOne(h, h)}; },
         {"dst/x=hidden"}},
        {"TheExchangedNameHoldsTheOldItem",
         {"dst/x=new", "src/"},
         [&](auto& h, auto& o) {
             return std::vector{moving(h, o), oldOne(h, h)};
         },
         {"dst/x=new"}},
        {"TheExchangedNameStillHoldsTheMovedItem",
         {"dst/x=old", "src/"},
         [&](auto& h, auto& o) {
             return std::vector{moving(h, h), oldOne(h, o)};
         },
         {"dst/x=old", "src/x=hidden"}},
        {"AMovedItemWhoseFolderIsGoneTakesTheNameItWasGoingTo",
         {"src/"},
         movedAlone,
         {"dst/x=hidden"},
         [&] { fs::remove_all(disk("src")); }},
        {"AMovedItemWhoseFolderIsGoneComesNumberedBesideTheItemItWasToReplace",
         {"src/", "dst/x=old"},
         movedAlone,
         {"dst/x 1=hidden", "dst/x=old"},
         [&] { fs::remove_all(disk("src")); }},
        {"AMovedItemWhoseFolderWasRenamedStaysWhereItWasGoing",
         {"src/"},
         movedAlone,
         {"dst/x=hidden", "renamed/"},
         [&] { fs::rename(disk("src"), disk("renamed")); }},
        {"AMovedItemWhoseFolderWasRemovedAndMadeAgainStaysWhereItWasGoing",
         {"src/"},
         movedAlone,
         {"dst/x=hidden"},
         [&] {
             // The new folder is made while the old one still stands, so it
             // cannot take over its identity.
             fs::rename(disk("src"), disk("gone"));
             fs::create_directories(disk("src"));
             fs::remove_all(disk("gone"));
         }},
        {"AnItemTheJournalDoesNotKnowIsLeftAlone",
         {"dst/x=old"},
         [&](auto&, auto& o) { return std::vector{oldOne(hiddenName, o)}; },
         {".tovarin-move-aaaaaaaaaaaa=hidden", "dst/x=old"},
         {},
         true},
        {"AnOldItemWithoutAHomeIsLeftAlone",
         {"dst/"},
         [&](auto& h, auto&) { return std::vector{oldOne(h, h, "")}; },
         {".tovarin-move-aaaaaaaaaaaa=hidden"},
         {},
         true},
        {"AnOldItemWhoseHomeIsTheRootIsLeftAlone",
         {"dst/"},
         [&](auto& h, auto&) { return std::vector{oldOne(h, h, "/")}; },
         {".tovarin-move-aaaaaaaaaaaa=hidden"},
         {},
         true},
        {"AnOldItemWhoseHomeIsRelativeIsLeftAlone",
         {"dst/"},
         [&](auto& h, auto&) { return std::vector{oldOne(h, h, "dst/x")}; },
         {".tovarin-move-aaaaaaaaaaaa=hidden"},
         {},
         true},
        {"AnOldItemWhoseHomeLiesInAnotherFolderIsLeftAlone",
         {"dst/", "src/"},
         [&](auto& h, auto&) { return std::vector{oldOne(h, h, disk("src/x"))}; },
         {".tovarin-move-aaaaaaaaaaaa=hidden"},
         {},
         true},
        {"AMovedItemGoingToAnotherFolderIsLeftAlone",
         {"dst/", "src/"},
         [&](auto& h, auto&) { return std::vector{moving(h, h, disk("src/y"))}; },
         {".tovarin-move-aaaaaaaaaaaa=hidden"},
         [&] { fs::remove_all(disk("src")); },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* folder : {"src", "dst", "renamed"})
            fs::remove_all(disk(folder));
        for (const std::string& item : row.before) {
            if (item.ends_with("/"))
                fs::create_directories(disk(item));
            else
                write(disk(item.substr(0, item.find('='))), item.substr(item.find('=') + 1));
        }
        write(hiddenName, "hidden");
        const std::vector<HiddenItem> told = row.told(hiddenName, disk("dst/x"));
        // The run that told its journal so, killed before it went on.
        const pid_t run = ::fork();
        if (run == 0) {
            TemporaryJournal journal(runFolder());
            for (const HiddenItem& item : told)
                if (!journal.NoteHidden(item))
                    ::_exit(1);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(run, &status, 0), run);
        ASSERT_EQ(status, 0);
        if (row.meanwhile)
            row.meanwhile();

        const std::string reported = nextRunTells();

        Tree after;
        for (const std::string& item : tree(disk()))
            if (item != "src/" && item != "dst/")
                after.push_back(item.rfind("dst/.", 0) == 0 ? item.substr(4) : item);
        EXPECT_EQ(after, row.after);
        EXPECT_EQ(tree(runFolder()), Tree{"com.varnoke.tmp/"});
        EXPECT_EQ(reported.find("left alone: " + hiddenName) != std::string::npos, row.reported) << reported;
    }
}

// A moved item hidden by a run that was killed, then its folder renamed or
// its file system mounted again (another device number, and items numbered
// anew): the next run finds it where that is safe, in a renamed folder
// beside its own by its identity, or under its hidden name by its type,
// size and modification time on another device. Otherwise its record is
// kept, and the run says where the item was hidden; nothing that may still
// lie hidden loses its record.
TEST_F(TemporaryJournalTest, AHiddenItemIsFoundWhereItWentOrKeepsItsRecordAndIsTold)
{
    const std::string hidden = disk("dst/.tovarin-move-aaaaaaaaaaaa");
    const std::string oldHidden = disk("dst/.tovarin-copy-bbbbbbbbbbbb");
    const auto numbers = [](const std::vector<unsigned long long>& values) {
        std::string text;
        for (const unsigned long long value : values)
            text += std::to_string(value) + ":";
        return text;
    };
    // How the record tells the item at `of` apart from the item there.
    struct Changes {
        unsigned long long device = 0; // added to the device number
        unsigned long long inode = 0;  // added to the inode number
        unsigned long long size = 0;
        unsigned long long nanoseconds = 0;
    };
    const auto identityAndDetails = [&](const std::string& of, const Changes& changes) {
        struct stat st {};
        ::lstat(of.c_str(), &st);
        return std::vector<unsigned long long>{st.st_dev + changes.device,
                                               st.st_ino + changes.inode,
                                               st.st_mode & S_IFMT,
                                               st.st_size + changes.size,
                                               static_cast<unsigned long long>(st.st_mtim.tv_sec),
                                               st.st_mtim.tv_nsec + changes.nanoseconds};
    };
    // A moved item on its way from src/x to dst/x, as this version tells it.
    const auto moving = [&](const std::string& of, const Changes& changes) {
        auto values = identityAndDetails(of, changes);
        struct stat folder {};
        ::stat(disk("src").c_str(), &folder);
        values.insert(values.begin() + 2, {folder.st_dev, folder.st_ino});
        return "N" + numbers(values) + hidden + '\0' + disk("src/x") + '\0' + disk("dst/x") + '\0';
    };
    // An old item of dst/x on its way out.
    const auto old = [&](const std::string& path, const std::string& of, const Changes& changes) {
        return "O" + numbers(identityAndDetails(of, changes)) + path + '\0' + disk("dst/x") + '\0';
    };
    const auto renameDestination = [&] { fs::rename(disk("dst"), disk("dst2")); };
    struct Row {
        const char* name;
        std::function<std::string()> journal;
        std::function<void()> meanwhile;
        Tree after;
        bool kept; // the record stays, and the run says where the item is
    };
    const Row rows[] = {
        {"AMovedItemInTheRenamedFolderGoesBack",
         [&] { return moving(hidden, {}); },
         renameDestination,
         {"dst2/", "src/", "src/x=hidden"},
         false},
        {"AnOldItemInTheRenamedFolderIsRemovedThere",
         [&] { return old(oldHidden, oldHidden, {}); },
         [&] {
             write(disk("dst/x"), "new");
             renameDestination();
         },
         {"dst2/", "dst2/x=new", "src/"},
         false},
        {"AFolderMovedIntoAnotherFolderIsNotLookedFor",
         [&] { return moving(hidden, {}); },
         [&] {
             fs::create_directories(disk("away"));
             fs::rename(disk("dst"), disk("away/dst"));
         },
         {"away/", "away/dst/", "away/dst/.tovarin-move-aaaaaaaaaaaa=hidden", "src/"},
         true},
        {"ARenamedFolderHoldingAnotherItemUnderTheNameKeepsTheRecord",
         [&] { return moving(hidden, {}); },
         [&] {
             renameDestination();
             write(disk("dst2/other"), "other");
             fs::rename(disk("dst2/other"), disk("dst2/.tovarin-move-aaaaaaaaaaaa"));
         },
         {"dst2/", "dst2/.tovarin-move-aaaaaaaaaaaa=other", "src/"},
         true},
        {"OnAnotherDeviceTheSameSizeAndTimeGoBack",
         [&] {
             return moving(hidden, {1, 7});
         },
         {},
         {"dst/", "src/", "src/x=hidden"},
         false},
        {"InARenamedFolderOnAnotherDeviceTheSameSizeAndTimeGoBack",
         [&] {
             return moving(hidden, {1, 7});
         },
         renameDestination,
         {"dst2/", "src/", "src/x=hidden"},
         false},
        {"OnAnotherDeviceAnotherSizeKeepsTheRecord",
         [&] {
             return moving(hidden, {1, 7, 1});
         },
         {},
         {"dst/", "dst/.tovarin-move-aaaaaaaaaaaa=hidden", "src/"},
         true},
        {"OnAnotherDeviceAnotherTimeKeepsTheRecord",
         [&] {
             return moving(hidden, {1, 7, 0, 1});
         },
         {},
         {"dst/", "dst/.tovarin-move-aaaaaaaaaaaa=hidden", "src/"},
         true},
        {"OnTheSameDeviceTheSameSizeAndTimeAreNotEnough",
         [&] {
             return moving(hidden, {0, 7});
         },
         {},
         {"dst/", "dst/.tovarin-move-aaaaaaaaaaaa=hidden", "src/"},
         true},
        {"TwoItemsOfTheSameSizeAndTimeOnAnotherDeviceKeepTheirRecords",
         [&] {
             return moving(hidden, {1, 7}) + old(hidden, hidden, {1, 9});
         },
         {},
         {"dst/", "dst/.tovarin-move-aaaaaaaaaaaa=hidden", "src/"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* folder : {"src", "dst", "dst2", "away"})
            fs::remove_all(disk(folder));
        fs::create_directories(disk("src"));
        write(hidden, "hidden");
        write(oldHidden, "old");
        // A time of its own, to the nanosecond, as a file system keeps it.
        const timespec times[] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
        ::utimensat(AT_FDCWD, hidden.c_str(), times, AT_SYMLINK_NOFOLLOW);
        ::utimensat(AT_FDCWD, oldHidden.c_str(), times, AT_SYMLINK_NOFOLLOW);
        const std::string journal = row.journal();
        // Only what the records name stays of the two.
        for (const std::string& item : {hidden, oldHidden})
            if (journal.find(item) == std::string::npos)
                fs::remove(item);
        write(journalOf(ENDED_RUN), journal);
        if (row.meanwhile)
            row.meanwhile();

        const std::string reported = nextRunTells();

        EXPECT_EQ(tree(disk()), row.after);
        EXPECT_EQ(fs::exists(journalOf(ENDED_RUN)), row.kept);
        if (row.kept) {
            EXPECT_NE(read(journalOf(ENDED_RUN)).find(hidden), std::string::npos);
        }
        EXPECT_EQ(reported.find("still hidden: " + hidden) != std::string::npos, row.kept) << reported;
        fs::remove(journalOf(ENDED_RUN));
    }
}

// Journals of earlier runs in the former place (the runtime folder, which
// the system empties at logout) are read once: what they list is dealt
// with, and what must wait moves into the journal of the new place,
// private to the user; the former place keeps nothing.
TEST_F(TemporaryJournalTest, TheFormerPlacesJournalsAreReadOnceAndWhatWaitsMovesToTheNewPlace)
{
    const std::string state = (m_tmp.path() / "state").string();
    fs::create_directories(state);
    ::chmod(state.c_str(), 0700);
    // A moved item on its way from src/x to dst/x: it goes back.
    const std::string moved = disk("dst/.tovarin-move-aaaaaaaaaaaa");
    write(moved, "moved");
    fs::create_directories(disk("src"));
    struct stat st {};
    ::lstat(moved.c_str(), &st);
    struct stat home {};
    ::lstat(disk("src").c_str(), &home);
    std::string journal = "M" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":"
                          + std::to_string(home.st_dev) + ":" + std::to_string(home.st_ino) + ":" + moved + '\0'
                          + disk("src/x") + '\0' + disk("dst/x") + '\0';
    // A temporary that cannot be removed yet: a file system is mounted
    // inside it.
    const std::string busy = disk("dst/.tovarin-copy-bbbbbbbbbbbb");
    fs::create_directories(busy);
    journal += made(busy) + told(busy, busy);
    auto mounted = std::make_unique<ScratchFileSystem>(busy + "/inner", "256k", 0700);
    if (!mounted->mounted())
        GTEST_SKIP() << "no file system of its own can be mounted here to keep an item in use";
    write(journalOf(ENDED_RUN), journal);
    const std::string own = state + "/" + TemporaryJournal::FileName(static_cast<int>(::getpid()));

    {
        TemporaryJournal next(state, runFolder());
    }

    EXPECT_EQ(tree(disk("src")), Tree{"x=moved"});
    EXPECT_EQ(tree(runFolder()), Tree{"com.varnoke.tmp/"});
    ASSERT_TRUE(fs::exists(own));
    EXPECT_NE(read(own).find(busy), std::string::npos);
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    mounted.reset();
    {
        TemporaryJournal after(state, runFolder());
    }

    EXPECT_EQ(tree(disk("dst")), Tree{});
    EXPECT_EQ(tree(state), Tree{});
}

TEST_F(TemporaryJournalTest, WithoutAFolderNothingIsKept)
{
    TemporaryJournal journal("");
    EXPECT_FALSE(journal.IsOpen());
    journal.Note(disk(".tovarin-copy-aaaaaaaaaaaa"), true);
    EXPECT_EQ(tree(m_run.path().string()), Tree{"com.varnoke.tmp/"});
}

// The record of an old item on its way out of `home`'s folder, hidden at
// `path`, as a run writes it.
std::string oldRecord(const std::string& path, const std::string& home)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return "o" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + path + '\0' + home + '\0';
}

// A killed replace's old item whose folder's parent, or a folder further
// up, the person then renamed: the next run finds it there by its identity
// and deals with it as it would where it was hidden. Found in two places at
// once, it is touched in neither: the record stays, and it is told.
TEST_F(TemporaryJournalTest, AHiddenItemWhoseFolderAboveWasRenamedIsFoundThereByItsIdentity)
{
    const std::string hidden = disk("a/top/dst/.tovarin-copy-aaaaaaaaaaaa");
    const std::string home = disk("a/top/dst/x");
    struct Row {
        const char* name;
        std::function<void()> meanwhile;
        Tree after;
        bool kept;
    };
    const Row rows[] = {
        {"ItsFoldersParentRenamedAndTheReplacementStands",
         [&] {
             write(home, "new");
             fs::rename(disk("a/top"), disk("a/top2"));
         },
         {"a/", "a/top2/", "a/top2/dst/", "a/top2/dst/x=new"},
         false},
        {"AFolderTwoAboveRenamedAndTheReplaceNeverCompleted",
         [&] { fs::rename(disk("a"), disk("a2")); },
         {"a2/", "a2/top/", "a2/top/dst/", "a2/top/dst/x=old"},
         false},
        {"FoundInTwoRenamedFolders",
         [&] {
             fs::create_directories(disk("a3/top/dst"));
             fs::create_hard_link(hidden, disk("a3/top/dst/.tovarin-copy-aaaaaaaaaaaa"));
             fs::rename(disk("a"), disk("a2"));
         },
         {"a2/", "a2/top/", "a2/top/dst/", "a2/top/dst/.tovarin-copy-aaaaaaaaaaaa=old", "a3/", "a3/top/",
          "a3/top/dst/", "a3/top/dst/.tovarin-copy-aaaaaaaaaaaa=old"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* folder : {"a", "a2", "a3"})
            fs::remove_all(disk(folder));
        write(hidden, "old");
        write(journalOf(ENDED_RUN), oldRecord(hidden, home));
        row.meanwhile();

        const std::string reported = nextRunTells();

        EXPECT_EQ(tree(disk()), row.after);
        EXPECT_EQ(fs::exists(journalOf(ENDED_RUN)), row.kept);
        EXPECT_EQ(reported.find("still hidden: " + hidden) != std::string::npos, row.kept) << reported;
        fs::remove(journalOf(ENDED_RUN));
    }
}

// The folder that holds a renamed folder may be reached through a person's
// link (a synced folder, say): it is looked in all the same, and the item
// is dealt with in the renamed folder, opened from there without following
// a link.
TEST_F(TemporaryJournalTest, AFolderRenamedInsideALinkedFolderIsLookedForThere)
{
    const std::string hidden = disk("real/dst/.tovarin-copy-aaaaaaaaaaaa");
    write(hidden, "old");
    fs::create_directory_symlink(disk("real"), disk("linked"));
    // Recorded through the link, as the run saw it.
    std::string record = oldRecord(hidden, disk("linked/dst/x"));
    const std::string viaLink = disk("linked/dst/.tovarin-copy-aaaaaaaaaaaa");
    record.replace(record.find(hidden), hidden.size(), viaLink);
    write(journalOf(ENDED_RUN), record);
    fs::rename(disk("real/dst"), disk("real/dst2"));

    const std::string reported = nextRunTells();

    EXPECT_EQ(tree(disk("real")), (Tree{"dst2/", "dst2/x=old"}));
    EXPECT_FALSE(fs::exists(journalOf(ENDED_RUN))) << reported;
}

// An item of the user's that an ended run left hidden and that the next run
// can neither find nor bring back is told in that run's progress messages
// as a failure, not only on the standard error.
TEST_F(TemporaryJournalTest, AHiddenItemThatStaysHiddenIsToldInTheRunsProgressMessages)
{
    const std::string hidden = disk("dst/.tovarin-copy-aaaaaaaaaaaa");
    write(hidden, "old");
    write(journalOf(ENDED_RUN), oldRecord(hidden, disk("dst/x")));
    fs::create_directories(disk("away"));
    fs::rename(disk("dst"), disk("away/dst"));
    write(disk("src/a"), "a");
    fs::create_directories(disk("to"));
    writeOrder(order(0, {"Disk:src:a"}, "Disk:to:", "Disk:src:"));
    m_journalFolder = runFolder();
    testing::internal::CaptureStderr();

    runHelper();

    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|a", "||failed|x", "||end"}));
    EXPECT_NE(reported.find("TovarinHelper: x was not carried out whole: it stays hidden as " + hidden),
              std::string::npos)
        << reported;
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
    EXPECT_EQ(tree(disk("away")), (Tree{"dst/", "dst/.tovarin-copy-aaaaaaaaaaaa=old"}));
}

// An order that fails in a folder that lets nothing go (chattr +a) leaves
// the hidden item it built there: a folder's copy, a folder moved across
// file systems, the new item of a replace, an alias, zip's work folder
// (beside an archive placed whole). The run tells it with its path in its
// progress messages, its record stays, every next run tries again and
// tells it while it stays, and the run that removes it drops the record.
// (cp -a and mv build nothing hidden: they fail with the name they wrote,
// and leave what they made of it.)
TEST_F(TemporaryJournalTest, AHiddenItemThatCannotBeRemovedIsToldWithItsPathByEveryRunUntilOneRemovesIt)
{
    struct Row {
        const char* name;
        int mode;
        std::vector<std::string> items;
        int policy;
        Tree told; // the order's own messages, before the leftover's
        Tree placed;
    };
    const Row rows[] = {
        {"AFolderCopy", 0, {"Disk:src:fold:"}, 0, {"1|0|", "1|1|fold", "||failed|fold"}, {"a.txt=old"}},
        {"AMoveAcrossFileSystems", 1, {"Shm:fold:"}, 0, {"1|0|", "1|1|fold", "||failed|fold"}, {"a.txt=old"}},
        {"AReplace", 0, {"Disk:src:a.txt"}, 2, {"1|0|", "1|1|a.txt", "||failed|a.txt"}, {"a.txt=old"}},
        {"AnAlias", 2, {"Disk:src:a.txt"}, 0, {"1|0|", "1|1|a.txt", "||failed|a.txt"}, {"a.txt=old"}},
        {"AZip", 3, {"Disk:src:a.txt"}, 0, {"1|0|"}, {"a.txt=old", "a.zip"}},
    };
    m_journalFolder = runFolder() + "/journals";
    fs::create_directories(m_journalFolder);
    const auto hiddenIn = [](const std::string& folder) {
        Tree hidden;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(".tovarin-"))
                hidden.push_back(entry.path().string());
        return hidden;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& folder : {disk("src"), disk("dst"), shm("fold")})
            fs::remove_all(folder);
        write(disk("src/fold/f"), "f");
        write(shm("fold/f"), "f");
        write(disk("src/a.txt"), "new");
        write(disk("dst/a.txt"), "old");
        AppendOnly appendOnly(disk("dst"));
        if (!appendOnly.set())
            GTEST_SKIP() << "no folder can be made append-only here (chattr +a needs root and a file system "
                            "that keeps the flag, such as ext4)";
        writeOrder(order(row.mode, row.items, "Disk:dst:", "", row.policy));

        runHelper();

        const Tree left = hiddenIn(disk("dst"));
        ASSERT_EQ(left.size(), 1u);
        Tree told = row.told;
        told.push_back("||failed|" + left.front());
        told.push_back("||end");
        EXPECT_EQ(messages(), told);
        EXPECT_EQ(m_host.quits, std::vector<int>{1});

        // The next run, with nothing to do, tries again and tells it.
        writeOrder(order(0, {}, "Disk:dst:"));
        runHelper();
        EXPECT_EQ(messages(), (Tree{"0|0|", "||failed|" + left.front(), "||end"}));
        EXPECT_EQ(hiddenIn(disk("dst")), left);

        // Once the folder lets it go, the next run removes it and its record.
        appendOnly.end();
        writeOrder(order(0, {}, "Disk:dst:"));
        runHelper();
        EXPECT_EQ(messages(), (Tree{"0|0|", "||end"}));
        EXPECT_EQ(hiddenIn(disk("dst")), Tree{});
        EXPECT_EQ(rt::testing::namesIn(m_journalFolder), Tree{});
        Tree placed;
        for (const std::string& line : tree(disk("dst")))
            placed.push_back(line.ends_with(".zip") || line.find(".zip=") != std::string::npos ? "a.zip" : line);
        EXPECT_EQ(placed, row.placed);

        // A run that keeps no journal (its folder unusable) still tells it,
        // and that no later run will try again.
        fs::remove_all(disk("dst"));
        write(disk("dst/a.txt"), "old");
        AppendOnly again(disk("dst"));
        ASSERT_TRUE(again.set());
        m_journalFolder = runFolder() + "/no such folder";
        writeOrder(order(row.mode, row.items, "Disk:dst:", "", row.policy));
        testing::internal::CaptureStderr();
        runHelper();
        const std::string reported = testing::internal::GetCapturedStderr();
        m_journalFolder = runFolder() + "/journals";
        const Tree unjournalled = hiddenIn(disk("dst"));
        ASSERT_EQ(unjournalled.size(), 1u);
        EXPECT_EQ(messages().end()[-2], "||failed|" + unjournalled.front());
        EXPECT_NE(reported.find(unjournalled.front()
                                + " was not carried out whole: a hidden item TovarinHelper made "
                                  "cannot be removed: Operation not permitted; no journal of "
                                  "hidden items is kept, so no later run will try again"),
                  std::string::npos)
            << reported;
        again.end();
    }
}

// A temporary of a run that ended while its folder had been put aside for a
// link to another folder still stands in the folder it was made in: its
// record stays, and the next run removes it there, by its identity. The
// clean-up never acts through a link into another folder, and a person's
// items named like ours are left alone.
TEST_F(TemporaryJournalTest, ATemporaryOfAFolderSwappedForALinkIsRemovedWhereItWasMadeAndNothingElse)
{
    using rt::engine::HiddenItem;
    const std::string temporary = disk("dst/.tovarin-copy-0123456789ab");
    write(disk("other/keep"), "keep");
    // Named like ours in the folder the link leads to: an empty file, which
    // a killed run's note of a temporary about to be made would let go.
    write(disk("other/.tovarin-copy-111111111111"), "");
    write(disk("other/.tovarin-copy-draft"), "draft");
    fs::create_directories(disk("dst"));
    {
        TemporaryJournal journal(runFolder());
        ASSERT_TRUE(journal.IsOpen());
        journal.Note(temporary, true);
        write(temporary + "/f", "copy");
        struct stat st {};
        ::lstat(temporary.c_str(), &st);
        ASSERT_TRUE(journal.NoteHidden({HiddenItem::Kind::Temporary, temporary, {}, {}, st.st_dev, st.st_ino}));
        fs::rename(disk("dst"), disk("aside"));
        fs::create_directory_symlink(disk("other"), disk("dst"));
    }
    // An ended run's records of temporaries in the linked folder's place.
    struct stat draft {};
    ::lstat(disk("other/.tovarin-copy-draft").c_str(), &draft);
    write(journalOf(ENDED_RUN), made(disk("dst/.tovarin-copy-111111111111")) + made(disk("dst/.tovarin-copy-draft"))
                                    + "t" + std::to_string(draft.st_dev) + ":" + std::to_string(draft.st_ino) + ":"
                                    + disk("dst/.tovarin-copy-draft") + '\0');

    // A person's file beside the journals, named like one.
    const std::string notes = runFolder() + "/tovarin-helper-notes.journal";
    write(notes, made(disk("other/.tovarin-copy-111111111111")));

    const std::string told = nextRunTells();

    EXPECT_TRUE(fs::exists(notes));
    EXPECT_EQ(tree(disk("aside")), Tree{}) << told;
    EXPECT_EQ(tree(disk("other")), (Tree{".tovarin-copy-111111111111=", ".tovarin-copy-draft=draft", "keep=keep"}));
    EXPECT_FALSE(fs::exists(journalOf(ENDED_RUN)));
}

} // namespace
} // namespace helpertest
