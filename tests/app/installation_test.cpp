// Installing TovarinHelper into the bundle, the agent mark in its
// Info.plist, and the hand-off folder, on real files.

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "appfixture.h"
#include "failurelogfolder.h"
#include "rt/files/specialfolders.h"

namespace apptest {
namespace {

using tovarin::AppData;

// A missing file reads as an empty string, because the unopened stream inserts nothing.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parent folders are made first, so a test can write a deep path in one call. The temporary stream
// is flushed and closed at the end of the statement.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The CFBundleVersion key is indented three spaces, the form before which the agent mark is
// inserted (see BundleVersionGetsTheKeyBeforeIt).
const std::string HELPER_PLIST = "<plist version=\"1.0\">\n<dict>\n"
                                 "   <key>CFBundleExecutable</key>\n   <string>TovarinHelper</string>\n"
                                 "   <key>CFBundleVersion</key>\n   <string>1.0</string>\n"
                                 "</dict>\n</plist>\n";

// A build folder laid out as the build lays out the programs, with the
// running program taken to be Tovarin inside it.
class InstallationTest : public ::testing::Test {
protected:
    // The running program is taken to be build/Tovarin.app/Contents/MacOS/Tovarin, so the helper
    // is installed under Tovarin.app/Contents/Agent, and the source bundle sits at
    // build/helper/TovarinHelper.app.
    void SetUp() override
    {
        writeFile(build() / "Tovarin.app/Contents/MacOS/Tovarin", "program");
        writeFile(source() / "Contents/MacOS/TovarinHelper", "helper program");
        writeFile(source() / "Contents/Info.plist", HELPER_PLIST);
        writeFile(source() / "Contents/Resources/169.png", "picture");
        rt::SetExecutablePath((build() / "Tovarin.app/Contents/MacOS/Tovarin").string());
        m_core = std::make_unique<tovarin::AppCore>(std::make_unique<FakeCompanion>());
    }

    void TearDown() override
    {
        m_core.reset();
        // The executable path is cleared so the next test does not inherit this one's build
        // folder.
        rt::SetExecutablePath("");
    }

    fs::path build() const { return m_root.path() / "build"; }
    fs::path source() const { return build() / "helper/TovarinHelper.app"; }
    fs::path agent() const { return build() / "Tovarin.app/Contents/Agent"; }
    fs::path installed() const { return agent() / "TovarinHelper.app"; }
    tovarin::AppCore& core() { return *m_core; }
    // Lists the names directly inside Agent, hidden ones included. The directory iterator throws
    // when Agent is missing.
    std::set<std::string> agentEntries() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(agent()))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Whether the installed copy is the source's, marked.
    bool installedWhole() const
    {
        // Both parts must hold: the program's exact text and an LSUIElement key in the installed
        // Info.plist.
        return readFile(installed() / "Contents/MacOS/TovarinHelper") == "helper program"
               && readFile(installed() / "Contents/Info.plist").find("LSUIElement") != std::string::npos;
    }

    PrivateFolders folders;
    apptest::FailureLogFolder log;

private:
    rt::testing::TempDir m_root;
    std::unique_ptr<tovarin::AppCore> m_core;
};

TEST_F(InstallationTest, MissingCopyIsInstalledWholeAndMarkedAsAnAgent)
{
    core().InitHelperApp();
    EXPECT_EQ(AppData().helperApp.ShellPath(), installed().string());
    EXPECT_EQ(readFile(installed() / "Contents/MacOS/TovarinHelper"), "helper program");
    EXPECT_EQ(readFile(installed() / "Contents/Resources/169.png"), "picture");
    // The program's permission bits are carried over from the source.
    EXPECT_EQ(fs::status(installed() / "Contents/MacOS/TovarinHelper").permissions(),
              fs::status(source() / "Contents/MacOS/TovarinHelper").permissions());
    const std::string plist = readFile(installed() / "Contents/Info.plist");
    // The mark goes before the three-space CFBundleVersion line, which then stands indented six
    // spaces, as the expected text spells out.
    EXPECT_NE(plist.find("   <key>LSUIElement</key>\n   <string>1</string>\n      <key>CFBundleVersion</key>"),
              std::string::npos)
        << plist;
    // Nothing else stands in Agent but the installers' lock file: no
    // temporary is left behind.
    EXPECT_EQ(agentEntries(), (std::set<std::string>{".TovarinHelper.lock", "TovarinHelper.app"}));
    // The source stays as it was.
    EXPECT_EQ(readFile(source() / "Contents/Info.plist"), HELPER_PLIST);
}

TEST_F(InstallationTest, InstalledCopyIsNeverTouched)
{
    // A copy with a plist and a non-empty program counts as installed and is kept as found, old
    // text and all.
    writeFile(installed() / "Contents/Info.plist", "old");
    writeFile(installed() / "Contents/MacOS/TovarinHelper", "old program");
    core().InitHelperApp();
    EXPECT_EQ(AppData().helperApp.ShellPath(), installed().string());
    EXPECT_EQ(readFile(installed() / "Contents/Info.plist"), "old");
    EXPECT_EQ(readFile(installed() / "Contents/MacOS/TovarinHelper"), "old program");
}

TEST_F(InstallationTest, InterruptedInstallationIsClearedAndDoneAgain)
{
    // What a start that ended in the middle of its copy left behind.
    writeFile(agent() / ".TovarinHelper.installing/TovarinHelper.app/Contents/MacOS/TovarinHelper", "half");
    core().InitHelperApp();
    EXPECT_EQ(readFile(installed() / "Contents/MacOS/TovarinHelper"), "helper program");
    EXPECT_NE(readFile(installed() / "Contents/Info.plist").find("LSUIElement"), std::string::npos);
    EXPECT_FALSE(fs::exists(agent() / ".TovarinHelper.installing"));
}

TEST_F(InstallationTest, CopyWithoutItsWholeProgramIsSetAsideAndInstalledAgain)
{
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> make; // what stands at the installed copy's place
    };
    // None of these is a whole copy. Each is set aside and replaced. The leftover staging and
    // discarded folders with the twelve-character suffix are cleared, while a name merely starting
    // with the same prefix is kept.
    const Row rows[] = {
        {"an empty folder", [](const fs::path& at) { fs::create_directories(at); }},
        {"a torn copy", [](const fs::path& at) { writeFile(at / "Contents/Info.plist", HELPER_PLIST); }},
        {"an empty program", [](const fs::path& at) { writeFile(at / "Contents/MacOS/TovarinHelper", ""); }},
        {"the program an alias",
         [this](const fs::path& at) {
             fs::create_directories(at / "Contents/MacOS");
             // A program that is a link counts as not whole, even though it leads to the real
             // program.
             fs::create_symlink(source() / "Contents/MacOS/TovarinHelper", at / "Contents/MacOS/TovarinHelper");
         }},
        {"a file", [](const fs::path& at) { writeFile(at, "not a bundle"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Agent is wiped for each row, so no row sees another row's leftovers.
        fs::remove_all(agent());
        row.make(installed());
        // What starts that died left: their staging folders and a copy set aside.
        writeFile(agent() / ".TovarinHelper.installing.0123456789ab/TovarinHelper.app/Contents/Info.plist", "x");
        writeFile(agent() / ".TovarinHelper.discarded.0123456789ab/Contents/Info.plist", "x");
        writeFile(agent() / ".TovarinHelper.installing-not-ours", "kept");
        core().InitHelperApp();
        EXPECT_TRUE(installedWhole());
        EXPECT_EQ(agentEntries(), (std::set<std::string>{".TovarinHelper.installing-not-ours",
                                                         ".TovarinHelper.lock", "TovarinHelper.app"}));
        // The source stays unchanged, even for the row whose link leads into it.
        EXPECT_EQ(readFile(source() / "Contents/MacOS/TovarinHelper"), "helper program");
    }
}

TEST_F(InstallationTest, ManyStartsAtOnceEachFindAWholeHelper)
{
    // A bundle of many files, so that a copy takes long enough for the
    // starts to meet in the middle of it.
    for (int i = 0; i < 300; ++i)
        writeFile(source() / "Contents/Resources" / ("picture" + std::to_string(i) + ".png"),
                  std::string(512, 'p'));
    struct Row {
        const char* name;
        bool emptyFolder; // the installed copy an empty folder at the start
    };
    constexpr int ROUNDS = 6, STARTS = 6;
    // Each kind of start is raced ROUNDS times, and each round begins from an empty Agent.
    for (const Row row : {Row{"no helper installed", false}, Row{"an empty helper folder", true}}) {
        SCOPED_TRACE(row.name);
        for (int round = 0; round < ROUNDS; ++round) {
            fs::remove_all(agent());
            if (row.emptyFolder)
                fs::create_directories(installed());
            // Every start waits on the pipe, which the test closes once all
            // of them stand ready: they go at once.
            int go[2];
            // Every child blocks reading the pipe until all write ends are closed. The read then
            // returns end-of-file in every child at once.
            ASSERT_EQ(::pipe(go), 0);
            std::vector<pid_t> starts;
            for (int i = 0; i < STARTS; ++i) {
                const pid_t pid = ::fork();
                if (pid == 0) {
                    ::close(go[1]);
                    char byte = 0;
                    (void)!::read(go[0], &byte, 1);
                    // Each child runs its own forked copy of the core. The children share only the
                    // files on disk.
                    core().InitHelperApp();
                    // Each start ends with a whole helper to use.
                    ::_exit(installedWhole() ? 0 : 1);
                }
                ASSERT_GT(pid, 0);
                starts.push_back(pid);
            }
            ::close(go[0]);
            ::close(go[1]);
            int whole = 0;
            for (const pid_t pid : starts) {
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                // Only a normal exit with status 0 counts as a whole helper.
                whole += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
            }
            EXPECT_EQ(whole, STARTS) << "round " << round;
            EXPECT_TRUE(installedWhole()) << "round " << round;
            // After the race, no staging folder or set-aside copy is left beside the lock and the
            // helper.
            EXPECT_EQ(agentEntries(), (std::set<std::string>{".TovarinHelper.lock", "TovarinHelper.app"}))
                << "round " << round;
        }
    }
}

TEST_F(InstallationTest, FailedCopyLeavesNoHelperUnderTheName)
{
    // A socket file cannot be copied: the copy fails part way through.
    const fs::path socketPath = source() / "Contents/Resources/zz.sock";
    // Binding a Unix socket to a path leaves a socket file after the descriptor closes. The path
    // is cut to fit sun_path with its last byte kept zero.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    core().InitHelperApp();
    EXPECT_FALSE(fs::exists(installed()));
    EXPECT_FALSE(fs::exists(agent() / ".TovarinHelper.installing"));
    // The helper's path still names the install place, even though nothing stands there.
    EXPECT_EQ(AppData().helperApp.ShellPath(), installed().string());
    EXPECT_EQ(readFile(source() / "Contents/Info.plist"), HELPER_PLIST);

    // The next start, with a source that copies, installs it.
    fs::remove(socketPath);
    // Once the socket file is gone the source copies, and the same call installs it.
    core().InitHelperApp();
    EXPECT_TRUE(fs::exists(installed() / "Contents/MacOS/TovarinHelper"));
}

// An installation that fails is logged with its reason; one that succeeds,
// or finds the helper installed, logs nothing.
TEST_F(InstallationTest, AFailedInstallationIsLoggedWithItsReason)
{
    struct Row {
        const char* name;
        std::function<void()> given;
        std::string reason; // a part of it; "" for none logged
    };
    const fs::path socketPath = source() / "Contents/Resources/zz.sock";
    // The rows run in order and build on each other. The first installs, and the second finds the
    // helper installed. The third wipes Agent and adds an uncopyable socket, and the fourth
    // removes the socket and puts a file where Agent goes.
    const Row rows[] = {
        {"installed", [] {}, ""},
        {"already installed", [] {}, ""},
        {"a copy that fails part way",
         [&] {
             fs::remove_all(agent());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         socketPath.string()},
        {"a file where Agent goes",
         [&] {
             fs::remove(socketPath);
             fs::remove_all(agent());
             writeFile(agent(), "not a folder");
         },
         agent().string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.given();
        // The count is taken before the call, so each row checks only the lines it added.
        const std::size_t before = log.lines().size();
        core().InitHelperApp();
        const std::vector<std::string> lines = log.lines();
        if (row.reason.empty()) {
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        ASSERT_EQ(lines.size(), before + 1);
        // The item is the text "TovarinHelper's installation". The reason must contain the
        // socket's path or Agent's path, whichever made the step fail.
        EXPECT_TRUE(log.tells("TovarinHelper's installation", row.reason)) << lines.back();
    }
}

TEST_F(InstallationTest, MissingSourceInstallsNothingButNamesThePlace)
{
    fs::remove_all(source());
    core().InitHelperApp();
    EXPECT_FALSE(fs::exists(installed()));
    // Agent is still made, and the helper's path names the place even though there is nothing to
    // copy.
    EXPECT_TRUE(fs::is_directory(agent()));
    EXPECT_EQ(AppData().helperApp.ShellPath(), installed().string());
}

TEST_F(InstallationTest, ProgramOutsideABundleInstallsNothing)
{
    // The program does not lie in an .app/Contents/MacOS layout, so the helper stays nil and no
    // Agent is made beside it.
    writeFile(build() / "plain/Tovarin", "program");
    rt::SetExecutablePath((build() / "plain/Tovarin").string());
    core().InitHelperApp();
    EXPECT_TRUE(AppData().helperApp.IsNil());
    EXPECT_FALSE(fs::exists(build() / "Agent"));
}

TEST_F(InstallationTest, AnAliasInTheCopiedBundleIsNotWrittenThrough)
{
    // Aliases copied from the source bundle lead out of the copy: the file
    // they lead to is never edited.
    const fs::path outside = build() / "outside";
    writeFile(outside / "Info.plist", HELPER_PLIST);
    writeFile(outside / "Contents/Info.plist", HELPER_PLIST);
    const fs::path plistAlias = build() / "PlistAlias.app";
    fs::create_directories(plistAlias / "Contents");
    fs::create_symlink(outside / "Info.plist", plistAlias / "Contents/Info.plist");
    const fs::path contentsAlias = build() / "ContentsAlias.app";
    fs::create_directories(contentsAlias);
    fs::create_symlink(outside / "Contents", contentsAlias / "Contents");

    // One bundle's Info.plist is a link, and the other's whole Contents is a link. Neither target
    // may change, and the link stays a link.
    core().SaveBundlePlist(rt::FolderItem::fromPosix(plistAlias.string(), true));
    core().SaveBundlePlist(rt::FolderItem::fromPosix(contentsAlias.string(), true));
    EXPECT_EQ(readFile(outside / "Info.plist"), HELPER_PLIST);
    EXPECT_EQ(readFile(outside / "Contents/Info.plist"), HELPER_PLIST);
    EXPECT_TRUE(fs::is_symlink(plistAlias / "Contents/Info.plist"));
}

// ---- The agent mark ----

struct PlistCase {
    const char* name;
    std::string before;
    std::string after; // the file afterwards
    bool rewritten;    // typed "TEXT" / "????" afterwards
};

// The test framework prints a parameter through this function in its messages, and only the case's
// name is shown.
void PrintTo(const PlistCase& c, std::ostream* os)
{
    *os << c.name;
}

// Derives from InstallationTest, so each case gets a build folder and a running program as usual.
class PlistTest : public InstallationTest, public ::testing::WithParamInterface<PlistCase> {};

TEST_P(PlistTest, MarksTheBundleAsAnAgent)
{
    const PlistCase& c = GetParam();
    const fs::path bundle = build() / "Some.app";
    writeFile(bundle / "Contents/Info.plist", c.before);
    core().SaveBundlePlist(rt::FolderItem::fromPosix(bundle.string(), true));
    EXPECT_EQ(readFile(bundle / "Contents/Info.plist"), c.after);
    const rt::FolderItem plist = rt::FolderItem::fromPosix((bundle / "Contents/Info.plist").string());
    if (c.rewritten) {
        EXPECT_EQ(plist.MacType(), "TEXT");
        EXPECT_EQ(plist.MacCreator(), "????");
    } else {
        EXPECT_EQ(plist.MacType(), "");
    }
}

// The cases are as follows. Under WindowState, NSUIElement goes before only the first key and
// keeps the tab indent. A three-space CFBundleVersion gets LSUIElement. Without those spaces, or
// with neither key, nothing is inserted, but the file is still rewritten with a final line end. A
// file already marked is left byte for byte. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Installation, PlistTest,
    ::testing::Values(
        PlistCase{"WindowStateTwiceGetsTheKeyBeforeTheFirstOnly",
                  "<dict>\n\t<key>WindowState</key>\n\t<key>WindowState</key>\n</dict>",
                  "<dict>\n\t<key>NSUIElement</key>\n\t<string>1</string>\n\t<key>WindowState</key>\n"
                  "\t<key>WindowState</key>\n</dict>\n",
                  true},
        PlistCase{
            "BundleVersionGetsTheKeyBeforeIt", "<dict>\n   <key>CFBundleVersion</key>\n</dict>",
            "<dict>\n   <key>LSUIElement</key>\n   <string>1</string>\n      <key>CFBundleVersion</key>\n</dict>\n",
            true},
        PlistCase{"BundleVersionWithoutItsThreeSpacesStays", "<dict>\n<key>CFBundleVersion</key>\n</dict>",
                  "<dict>\n<key>CFBundleVersion</key>\n</dict>\n", true},
        PlistCase{"NeitherKeyIsRewrittenWithALineEnd", "<dict>\n</dict>", "<dict>\n</dict>\n", true},
        PlistCase{"AlreadyMarkedIsLeftAlone", "<dict>\n<key>NSUIElement</key>\n</dict>",
                  "<dict>\n<key>NSUIElement</key>\n</dict>", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The hand-off folder ----

class HandOffTest : public InstallationTest {
protected:
    // The hand-off folder lies in the fixture's private runtime folder, so the user's own is never
    // touched.
    fs::path handOff() const { return folders.handOff(); }
};

TEST_F(HandOffTest, MissingFolderIsCreatedEmpty)
{
    core().CleanupTempFolder();
    EXPECT_TRUE(fs::is_directory(handOff()));
    EXPECT_TRUE(fs::is_empty(handOff()));
}

TEST_F(HandOffTest, EveryEntryIsDeleted)
{
    for (const char* name : {"_sidebar_order_1", "_sidebar_order_2", "_sidebar_order_3", ".hidden"})
        writeFile(handOff() / name, "order");
    writeFile(handOff() / "folder/inside", "x");
    // The link leads to the private config folder. It is removed as an entry, and the folder it
    // leads to must stay.
    fs::create_directory_symlink(folders.config(), handOff() / "alias");
    core().CleanupTempFolder();
    EXPECT_TRUE(fs::is_directory(handOff()));
    EXPECT_TRUE(fs::is_empty(handOff()));
    // An alias goes, never what it points to.
    EXPECT_TRUE(fs::is_directory(folders.config()));
}

TEST_F(HandOffTest, FileUnderTheNameGivesWayToTheFolder)
{
    // A plain file under the folder's name is replaced by a folder.
    writeFile(handOff(), "not a folder");
    core().CleanupTempFolder();
    EXPECT_TRUE(fs::is_directory(handOff()));
}

// Sets or clears the immutable flag; false where the file system or the
// user's rights do not allow it.
bool setImmutable(const fs::path& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the immutable bit changes, and the other file flags are written back as read.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

TEST_F(HandOffTest, EntryThatCannotBeDeletedLeavesTheOthersGoing)
{
    writeFile(handOff() / "_sidebar_order_1", "order");
    writeFile(handOff() / "_sidebar_order_2", "order");
    writeFile(handOff() / "_sidebar_order_3", "order");
    const fs::path stuck = handOff() / "_sidebar_order_1";
    if (!setImmutable(stuck, true))
        GTEST_SKIP() << "the immutable flag cannot be set here";
    core().CleanupTempFolder();
    // The outcomes are read first and the flag cleared before any check, so the stuck file can be
    // removed with the temporary folder.
    const bool secondGone = !fs::exists(handOff() / "_sidebar_order_2");
    const bool thirdGone = !fs::exists(handOff() / "_sidebar_order_3");
    const bool stuckStays = fs::exists(stuck);
    setImmutable(stuck, false);
    EXPECT_TRUE(stuckStays);
    EXPECT_TRUE(secondGone);
    EXPECT_TRUE(thirdGone);
}

TEST_F(HandOffTest, CloseEmptiesTheFolder)
{
    writeFile(handOff() / "_sidebar_order_1", "order");
    // Closing runs the same emptying of the hand-off folder.
    core().Event_Close();
    EXPECT_TRUE(fs::is_empty(handOff()));
}

} // namespace
} // namespace apptest
