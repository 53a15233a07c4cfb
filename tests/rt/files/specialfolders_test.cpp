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
    const auto checked = rt::checkPrivateFolder(path("p"), true);
    ASSERT_TRUE(checked.ok()) << checked.error().message;
    struct stat st {};
    ASSERT_EQ(::lstat(path("p").c_str(), &st), 0);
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
    ASSERT_EQ(::chown(path("foreign").c_str(), getuid() + 4242, static_cast<gid_t>(-1)), 0);
    m_tmp.mkdir("open");
    ::chmod(path("open").c_str(), 0755);
    m_tmp.mkdir("group");
    ::chmod(path("group").c_str(), 0770);
    m_tmp.write("file");
    ::chmod(path("file").c_str(), 0700);

    struct Row {
        const char* name;
        const char* reason;  // a word of the message
    };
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
        EXPECT_EQ(rt::TemporaryFolder().ShellPath(), path("runtime"));
        EXPECT_EQ(rt::SpecialFolder::Temporary(), rt::TemporaryFolder());
    }
    ::chmod(path("runtime").c_str(), 0755);
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", path("runtime"));
        const std::string own = "/tmp/tovarin-" + std::to_string(::getuid());
        const rt::FolderItem temp = rt::TemporaryFolder();
        ASSERT_FALSE(temp.IsNil());
        EXPECT_EQ(temp.ShellPath(), own);
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
}

TEST_F(PrivateFolderTest, PreferencesFolderFollowsTheConfigHome)
{
    {
        ScopedEnv config("XDG_CONFIG_HOME", path("conf/deep"));
        const rt::FolderItem prefs = rt::PreferencesFolder();
        EXPECT_EQ(prefs.ShellPath(), path("conf/deep"));
        EXPECT_TRUE(prefs.Directory());
    }
    ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv home("HOME", path("home"));
    m_tmp.mkdir("home");
    EXPECT_EQ(rt::PreferencesFolder().ShellPath(), path("home/.config"));
    EXPECT_EQ(rt::SpecialFolder::UserHome().ShellPath(), path("home"));
}

class BundleTest : public testing::Test {
protected:
    void TearDown() override { rt::SetExecutablePath(""); }
    std::string path(const std::string& relative) const { return (m_tmp.path() / relative).string(); }
    rt::testing::TempDir m_tmp;
};

TEST_F(BundleTest, AProgramFindsItsBundleFromItsExecutable)
{
    m_tmp.write("build/Tovarin.app/Contents/MacOS/Tovarin");
    m_tmp.mkdir("build/helper/TovarinHelper.app");
    rt::SetExecutablePath(path("build/Tovarin.app/Contents/MacOS/Tovarin"));
    EXPECT_EQ(rt::ExecutableFile().Parent().Parent().ShellPath(), path("build/Tovarin.app/Contents"));
    EXPECT_EQ(rt::BundleFolder().ShellPath(), path("build/Tovarin.app"));
    EXPECT_EQ(rt::BundleResourcesFolder().ShellPath(), path("build/Tovarin.app/Contents/Resources"));
    EXPECT_EQ(rt::ApplicationFolder().ShellPath(), path("build"));
    EXPECT_EQ(rt::GetFolderItem("").ShellPath(), path("build"));
    EXPECT_TRUE(rt::GetFolderItem("").Child("helper").Child("TovarinHelper.app").Exists());

    // Outside a bundle the program's own folder stands in.
    m_tmp.write("bin/prog");
    rt::SetExecutablePath(path("bin/prog"));
    EXPECT_TRUE(rt::BundleFolder().IsNil());
    EXPECT_TRUE(rt::BundleResourcesFolder().IsNil());
    EXPECT_EQ(rt::GetTrueFolderItem("").ShellPath(), path("bin"));
}

TEST_F(BundleTest, TheRealExecutableIsThisProgram)
{
    const rt::FolderItem exe = rt::ExecutableFile();
    ASSERT_FALSE(exe.IsNil());
    EXPECT_TRUE(exe.Exists());
    EXPECT_EQ(fs::path(exe.ShellPath()), fs::canonical("/proc/self/exe"));
}

} // namespace
