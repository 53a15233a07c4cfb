// Installing the extension into the person's own extension folder: written
// whole and only when it differs, the loader package named when missing,
// nothing written elsewhere; and the command line that asks for it.

#include "bridge/install.h"

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "bridge/options.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;
using bridge::FileManager;
using bridge::InstallExtension;
using bridge::Traits;

// Package checks for InstallExtension: installed says yes to any name, missing says no.
bool installed(const std::string&)
{
    return true;
}
bool missing(const std::string&)
{
    return false;
}

class InstallTest : public ::testing::Test {
protected:
    // The source folder holds only the Caja extension file.
    void SetUp() override { source.write("tovarin_caja.py", "# the extension\n"); }

    std::string joined(const std::vector<std::string>& lines)
    {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }

    rt::testing::TempDir source;
    rt::testing::TempDir home;
};

TEST_F(InstallTest, TheFileIsWrittenWholeOnlyWhenItDiffers)
{
    // The data folder is not created by the test; InstallExtension makes every folder on the way
    // to the target.
    const std::string data = (home.path() / "data").string();
    const fs::path target = fs::path(data) / "caja-python" / "extensions" / "tovarin_caja.py";

    auto first = InstallExtension(Traits(FileManager::Caja), source.path().string(), data, &installed);
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_TRUE(first.value().written);
    EXPECT_EQ(first.value().destination, target.string());
    EXPECT_EQ(rt::testing::readFile(target), "# the extension\n");
    // One of the lines must contain "again", telling the person to start the file manager again.
    EXPECT_NE(joined(first.value().lines).find("again"), std::string::npos) << "started again to load it";
    // Only the file itself: no temporary is left beside it.
    EXPECT_EQ(rt::testing::namesIn(target.parent_path()), std::vector<std::string>{"tovarin_caja.py"});

    // The file's inode is kept so a rewrite of the same content would show as a new inode.
    const struct stat before = [&] {
        struct stat s {};
        ::stat(target.c_str(), &s);
        return s;
    }();
    auto second = InstallExtension(Traits(FileManager::Caja), source.path().string(), data, &installed);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second.value().written) << "the same content is left alone";
    struct stat after {};
    ::stat(target.c_str(), &after);
    // The same inode means the file was neither replaced nor rewritten through a new file.
    EXPECT_EQ(after.st_ino, before.st_ino);

    source.write("tovarin_caja.py", "# a newer one\n");
    auto third = InstallExtension(Traits(FileManager::Caja), source.path().string(), data, &installed);
    ASSERT_TRUE(third.ok());
    EXPECT_TRUE(third.value().written);
    EXPECT_EQ(rt::testing::readFile(target), "# a newer one\n");
}

TEST_F(InstallTest, TheLoaderPackageIsNamedWhenItIsMissing)
{
    const std::string data = (home.path() / "data").string();
    // With the loader missing, a line names python3-caja; with it installed, no line does.
    auto outcome = InstallExtension(Traits(FileManager::Caja), source.path().string(), data, &missing);
    ASSERT_TRUE(outcome.ok());
    EXPECT_NE(joined(outcome.value().lines).find("python3-caja"), std::string::npos)
        << joined(outcome.value().lines);
    auto withLoader = InstallExtension(Traits(FileManager::Caja), source.path().string(), data, &installed);
    EXPECT_EQ(joined(withLoader.value().lines).find("python3-caja"), std::string::npos);
}

TEST_F(InstallTest, NothingIsWrittenWithoutAFileToInstall)
{
    const std::string data = (home.path() / "data").string();
    // There is no tovarin_nautilus.py in the source, so Nautilus fails.
    auto none = InstallExtension(Traits(FileManager::Nautilus), source.path().string(), data, &installed);
    EXPECT_FALSE(none.ok()) << "no tovarin_nautilus.py in the source";
    // Thunar succeeds with nothing written, and the data folder is never created.
    auto thunar = InstallExtension(Traits(FileManager::Thunar), source.path().string(), data, &installed);
    ASSERT_TRUE(thunar.ok());
    EXPECT_FALSE(thunar.value().written);
    EXPECT_FALSE(fs::exists(data));
}

TEST(BridgeOptions, TheLineNamesTheFileManager)
{
    struct Row {
        std::vector<std::string> line;
        std::string error;
        bool installOnly;
    };
    // Each row gives the expected error text, or an empty one when the line is accepted;
    // installOnly is compared only for accepted lines.
    const Row rows[] = {
        {{"--file-manager", "caja"}, "", false},
        {{"--file-manager", "nautilus", "--install-extension"}, "", true},
        {{"--install-extension"}, "which file manager? --file-manager is missing", true},
        {{"--file-manager", "finder"}, "no such file manager: finder", false},
        {{"--file-manager"}, "not understood: --file-manager", false},
    };
    for (const Row& row : rows) {
        const bridge::ParsedOptions parsed = bridge::ParseOptions(row.line);
        EXPECT_EQ(parsed.error, row.error);
        if (row.error.empty()) {
            EXPECT_EQ(parsed.options.installOnly, row.installOnly);
        }
    }
}

} // namespace
