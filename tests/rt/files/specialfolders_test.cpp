/*
 * Tests for locating folders: checking and creating owner-only folders, choosing the temporary,
 * preferences and state folders from XDG variables with $HOME fallbacks, reading user folders from
 * user-dirs.dirs, and finding a program's bundle from its executable path. Each fixture gives
 * every test its own temporary directory, and path() turns a relative name into an absolute path
 * inside it. Environment variables are set through ScopedEnv objects, so each expectation reflects
 * the variables of its enclosing block. Folder getters are called after the environment and files
 * are in place, because the expected paths depend on both.
 */
#include "rt/files/specialfolders.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "filesfixture.h"

namespace {

namespace fs = std::filesystem;

class PrivateFolderTest : public testing::Test {
protected:
    std::string path(const std::string& relative) const { return (m_tmp.path() / relative).string(); }
    rt::testing::TempDir m_tmp;
};

TEST_F(PrivateFolderTest, AMissingFolderIsCreatedPrivate)
{
    ::umask(022);
    // With umask 022 a plain mkdir would give 0755, so the 0700 checked below shows
    // checkPrivateFolder sets the mode itself; true asks it to create a missing folder, false only
    // to check one.
    const auto checked = rt::checkPrivateFolder(path("p"), true);
    ASSERT_TRUE(checked.ok()) << checked.error().message;
    struct stat st {};
    ASSERT_EQ(::lstat(path("p").c_str(), &st), 0);
    // The 07777 mask also keeps setuid, setgid and sticky bits, so none of them may be set.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(rt::checkPrivateFolder(path("p"), false).ok());
    EXPECT_FALSE(rt::checkPrivateFolder(path("missing"), false).ok());
}

TEST_F(PrivateFolderTest, RefusesWhatOthersCouldReachOrReplace)
{
    m_tmp.mkdir("real");
    ::chmod(path("real").c_str(), 0700);
    fs::create_symlink(path("real"), path("alias"));
    m_tmp.mkdir("foreign");
    ::chmod(path("foreign").c_str(), 0700);
    // Handing the folder to a uid other than the caller's makes the ownership check fail even
    // though its mode is 0700.
    ASSERT_EQ(::chown(path("foreign").c_str(), getuid() + 4242, static_cast<gid_t>(-1)), 0);
    m_tmp.mkdir("open");
    ::chmod(path("open").c_str(), 0755);
    m_tmp.mkdir("group");
    ::chmod(path("group").c_str(), 0770);
    m_tmp.write("file");
    ::chmod(path("file").c_str(), 0700);

    struct Row {
        const char* name;
        const char* reason; // a word of the message
    };
    // Each row pairs a candidate with a word its refusal message must contain; the message must
    // also name the full path.
    for (const Row& row : {Row{"alias", "alias"}, Row{"foreign", "belongs to user"}, Row{"open", "open to other"},
                           Row{"group", "open to other"}, Row{"file", "Not a directory"}}) {
        const auto checked = rt::checkPrivateFolder(path(row.name), true);
        ASSERT_FALSE(checked.ok()) << row.name;
        EXPECT_NE(checked.error().message.find(row.reason), std::string::npos) << checked.error().message;
        EXPECT_NE(checked.error().message.find(path(row.name)), std::string::npos) << checked.error().message;
    }
    // Nothing was changed to make them pass.
    struct stat st {};
    ::lstat(path("open").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(fs::is_symlink(path("alias")));
}

TEST_F(PrivateFolderTest, TemporaryFolderTakesAGoodRuntimeFolderElseItsOwn)
{
    m_tmp.mkdir("runtime");
    ::chmod(path("runtime").c_str(), 0700);
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", path("runtime"));
        // A runtime folder of ours at 0700 is used as it stands, and SpecialFolder::Temporary()
        // yields the same item.
        EXPECT_EQ(rt::TemporaryFolder().ShellPath(), path("runtime"));
        EXPECT_EQ(rt::SpecialFolder::Temporary(), rt::TemporaryFolder());
    }
    ::chmod(path("runtime").c_str(), 0755);
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", path("runtime"));
        // After the chmod to 0755 the runtime folder is refused, so the fallback is a per-user
        // folder in /tmp, e.g. /tmp/tovarin-1000 for uid 1000.
        const std::string own = "/tmp/tovarin-" + std::to_string(::getuid());
        const rt::FolderItem temp = rt::TemporaryFolder();
        ASSERT_FALSE(temp.IsNil());
        EXPECT_EQ(temp.ShellPath(), own);
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::getuid());
        // Masking with 077 requires the fallback folder to have no group or other permission bits.
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
}

TEST_F(PrivateFolderTest, PreferencesFolderFollowsTheConfigHome)
{
    {
        ScopedEnv config("XDG_CONFIG_HOME", path("conf/deep"));
        const rt::FolderItem prefs = rt::PreferencesFolder();
        EXPECT_EQ(prefs.ShellPath(), path("conf/deep"));
        // The nested config home did not exist beforehand; Directory() being true shows it is
        // there after the call.
        EXPECT_TRUE(prefs.Directory());
    }
    // A relative config home is ignored, so the preferences folder falls back to $HOME/.config.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv home("HOME", path("home"));
    m_tmp.mkdir("home");
    EXPECT_EQ(rt::PreferencesFolder().ShellPath(), path("home/.config"));
    EXPECT_EQ(rt::SpecialFolder::UserHome().ShellPath(), path("home"));
}

// The state folder outlives a logout: the program's folder in it is made
// private (with the folders above it), and one that others could reach or
// replace is refused, as the private runtime folder is.
TEST_F(PrivateFolderTest, AStateFolderIsMadePrivateInTheStateHome)
{
    ::umask(022);
    {
        ScopedEnv state("XDG_STATE_HOME", path("state/deep"));
        const auto folder = rt::privateStateFolder("ours");
        ASSERT_TRUE(folder.ok()) << folder.error().message;
        EXPECT_EQ(folder.value(), path("state/deep/ours"));
        struct stat st {};
        ASSERT_EQ(::lstat(path("state/deep/ours").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_EQ(::lstat(path("state/deep").c_str(), &st), 0);
        // The folder above the program's own is made 0700 too, not left at the 0755 that umask 022
        // would give.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    ScopedEnv state("XDG_STATE_HOME", "relative/ignored");
    ScopedEnv home("HOME", path("home"));
    m_tmp.mkdir("home");
    // A relative state home falls back to $HOME/.local/state; valueOr("") yields an empty string
    // on failure, which cannot match.
    EXPECT_EQ(rt::privateStateFolder("ours").valueOr(""), path("home/.local/state/ours"));

    m_tmp.mkdir("home/.local/state/real");
    ::chmod(path("home/.local/state/real").c_str(), 0700);
    fs::create_symlink(path("home/.local/state/real"), path("home/.local/state/alias"));
    m_tmp.mkdir("home/.local/state/open");
    ::chmod(path("home/.local/state/open").c_str(), 0755);
    // An alias to a private folder and a 0755 folder are both refused, as checkPrivateFolder
    // refuses them.
    for (const char* refused : {"alias", "open"}) {
        const auto folder = rt::privateStateFolder(refused);
        EXPECT_FALSE(folder.ok()) << refused;
    }
}

// The user's folders, with a home and a config home of the test's own.
class UserDirsTest : public testing::Test {
protected:
    std::string path(const std::string& relative) const { return (m_tmp.path() / relative).string(); }
    // The file goes into config/, the folder the fixture sets as XDG_CONFIG_HOME.
    void writeUserDirs(const std::string& text) const { m_tmp.write("config/user-dirs.dirs", text); }

    rt::testing::TempDir m_tmp;
    // Members are initialized in declaration order, so m_tmp exists before path() is called here.
    ScopedEnv m_home{"HOME", path("home")};
    ScopedEnv m_config{"XDG_CONFIG_HOME", path("config")};
};

// One row per user folder: its getter, its key in user-dirs.dirs, and its name under $HOME when no
// usable line is found.
struct UserDir {
    rt::FolderItem (*folder)();
    const char* key;
    const char* fallback; // below $HOME
};

const UserDir USER_DIRS[] = {
    {rt::SpecialFolder::Desktop, "XDG_DESKTOP_DIR", "Desktop"},
    {rt::SpecialFolder::Documents, "XDG_DOCUMENTS_DIR", "Documents"},
    {rt::SpecialFolder::Downloads, "XDG_DOWNLOAD_DIR", "Downloads"},
    {rt::SpecialFolder::Music, "XDG_MUSIC_DIR", "Music"},
    {rt::SpecialFolder::Pictures, "XDG_PICTURES_DIR", "Pictures"},
    {rt::SpecialFolder::Movies, "XDG_VIDEOS_DIR", "Videos"},
    {rt::SpecialFolder::Public, "XDG_PUBLICSHARE_DIR", "Public"},
};

TEST_F(UserDirsTest, EachFolderHasItsOwnLineAndItsOwnDefault)
{
    for (const UserDir& dir : USER_DIRS) {
        const rt::FolderItem item = dir.folder();
        EXPECT_EQ(item.ShellPath(), path("home/") + dir.fallback) << dir.key;
        // Without a file each folder is $HOME/<fallback>, and reading it does not create it.
        EXPECT_FALSE(item.Exists()) << dir.key;
    }
    std::string text = "# written by the desktop\n";
    for (const UserDir& dir : USER_DIRS)
        text += std::string(dir.key) + "=\"/data/" + dir.key + "\"\n";
    writeUserDirs(text);
    for (const UserDir& dir : USER_DIRS)
        EXPECT_EQ(dir.folder().ShellPath(), std::string("/data/") + dir.key);
}

TEST_F(UserDirsTest, ValuesAreTakenAsTheDesktopWritesThem)
{
    struct Case {
        const char* name;
        const char* text;
        const char* desktop; // below the home when relative, "/..." as it stands
    };
    // Accepted values are quoted and either absolute or starting with $HOME; anything else leaves
    // the Desktop fallback. A later unusable line still overrides an earlier good one, as
    // UnusableLastLine shows.
    const Case cases[] = {
        {"BelowHome", "XDG_DESKTOP_DIR=\"$HOME/Desk top\"\n", "Desk top"},
        {"Absolute", "XDG_DESKTOP_DIR=\"/srv/desk\"", "/srv/desk"},
        {"BlanksAroundTheSign", "  XDG_DESKTOP_DIR =\t\"$HOME/spaced\"\n", "spaced"},
        {"HomeItself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", ""},
        {"HomeWithoutSlash", "XDG_DESKTOP_DIR=\"$HOME\"\n", ""},
        {"EscapedQuote", "XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", "a\"b"},
        {"DoubledSlashes", "XDG_DESKTOP_DIR=\"//srv//desk/\"\n", "/srv/desk"},
        {"LastLineDecides", "XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"/second\"\n", "/second"},
        {"UnusableLastLine", "XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"desk\"\n", "Desktop"},
        {"Comment", "# XDG_DESKTOP_DIR=\"/commented\"\n", "Desktop"},
        {"Relative", "XDG_DESKTOP_DIR=\"desk\"\n", "Desktop"},
        {"OtherVariable", "XDG_DESKTOP_DIR=\"$HOMEDIR/desk\"\n", "Desktop"},
        {"EscapedDollar", "XDG_DESKTOP_DIR=\"\\$HOME/desk\"\n", "Desktop"},
        {"Unquoted", "XDG_DESKTOP_DIR=/srv/desk\n", "Desktop"},
        {"Unclosed", "XDG_DESKTOP_DIR=\"/srv/desk\n", "Desktop"},
        {"LeavesItsPlace", "XDG_DESKTOP_DIR=\"$HOME/../etc\"\n", "Desktop"},
        {"LongerKey", "XDG_DESKTOP_DIRS=\"/srv/desk\"\n", "Desktop"},
        {"Empty", "", "Desktop"},
    };
    for (const Case& c : cases) {
        writeUserDirs(c.text);
        // "/..." stays as it is, "" means the home itself, and other names go under it, e.g. "Desk
        // top" gives <tmp>/home/Desk top.
        const std::string expected = c.desktop[0] == '/' ? std::string(c.desktop)
                                     : c.desktop[0] == 0 ? path("home")
                                                         : path("home/") + c.desktop;
        EXPECT_EQ(rt::SpecialFolder::Desktop().ShellPath(), expected) << c.name;
    }
}

TEST_F(UserDirsTest, TheFileLiesInTheConfigHomeAndNothingIsCreated)
{
    m_tmp.write("home/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    writeUserDirs("XDG_MUSIC_DIR=\"$HOME/Songs\"\n");
    // The file in XDG_CONFIG_HOME wins over the one in $HOME/.config.
    EXPECT_EQ(rt::SpecialFolder::Music().ShellPath(), path("home/Songs"));
    {
        // A config home that is not absolute counts as unset.
        ScopedEnv config("XDG_CONFIG_HOME", "config");
        EXPECT_EQ(rt::SpecialFolder::Music().ShellPath(), path("home/Tunes"));
    }
    ScopedEnv config("XDG_CONFIG_HOME", path("elsewhere"));
    // A config home that does not exist gives the Music fallback, and neither it nor the fallback
    // folder is created.
    EXPECT_EQ(rt::SpecialFolder::Music().ShellPath(), path("home/Music"));
    EXPECT_FALSE(fs::exists(path("elsewhere")));
    EXPECT_FALSE(fs::exists(path("home/Music")));
}

class BundleTest : public testing::Test {
protected:
    // An empty path is set after each test so a path set here does not carry into the next,
    // including the real-executable test.
    void TearDown() override { rt::SetExecutablePath(""); }
    std::string path(const std::string& relative) const { return (m_tmp.path() / relative).string(); }
    rt::testing::TempDir m_tmp;
};

TEST_F(BundleTest, AProgramFindsItsBundleFromItsExecutable)
{
    m_tmp.write("build/Tovarin.app/Contents/MacOS/Tovarin");
    m_tmp.mkdir("build/helper/TovarinHelper.app");
    rt::SetExecutablePath(path("build/Tovarin.app/Contents/MacOS/Tovarin"));
    // The executable sits in Contents/MacOS, so two Parent() steps reach Contents.
    EXPECT_EQ(rt::ExecutableFile().Parent().Parent().ShellPath(), path("build/Tovarin.app/Contents"));
    EXPECT_EQ(rt::BundleFolder().ShellPath(), path("build/Tovarin.app"));
    EXPECT_EQ(rt::BundleResourcesFolder().ShellPath(), path("build/Tovarin.app/Contents/Resources"));
    // The application folder is the one holding the .app bundle, and GetFolderItem("") resolves to
    // the same folder.
    EXPECT_EQ(rt::ApplicationFolder().ShellPath(), path("build"));
    EXPECT_EQ(rt::GetFolderItem("").ShellPath(), path("build"));
    EXPECT_TRUE(rt::GetFolderItem("").Child("helper").Child("TovarinHelper.app").Exists());

    // Outside a bundle the program's own folder stands in.
    m_tmp.write("bin/prog");
    rt::SetExecutablePath(path("bin/prog"));
    // Outside a .app bundle both bundle getters give nil items, and the executable's own folder is
    // used instead.
    EXPECT_TRUE(rt::BundleFolder().IsNil());
    EXPECT_TRUE(rt::BundleResourcesFolder().IsNil());
    EXPECT_EQ(rt::GetTrueFolderItem("").ShellPath(), path("bin"));
}

TEST_F(BundleTest, TheRealExecutableIsThisProgram)
{
    const rt::FolderItem exe = rt::ExecutableFile();
    ASSERT_FALSE(exe.IsNil());
    EXPECT_TRUE(exe.Exists());
    // /proc/self/exe is the Linux link to the running program, canonicalized so symlinks in either
    // path do not matter.
    EXPECT_EQ(fs::path(exe.ShellPath()), fs::canonical("/proc/self/exe"));
}

} // namespace
