// A walk through rt::Folder alone: where an opened folder lies, a link's
// target, and the innermost folder of a FolderChain as a Folder of its own.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/files/posixio.h"
#include "rt/testing/fixtures.h"

namespace {

namespace fs = std::filesystem;

class FolderWalkTest : public ::testing::Test {
protected:
    rt::testing::TempDir m_dir;
    std::string at(const std::string& name) const { return (m_dir.path() / name).string(); }
};

// A folder opened through a link lies where the link led; renamed, or its
// path swapped for a link, it is still found where it lies now. The
// innermost folder of a walk, taken as a Folder, stays the folder entered
// (below FOLDERS_KEPT_OPEN and above it, on the way down and back up),
// whatever the paths lead to meanwhile, and reads a link's target as its
// bytes.
TEST_F(FolderWalkTest, TheInnermostFolderOfAWalkStaysTheFolderEnteredWhateverItsPathLeadsToNow)
{
    std::string deep = at("base");
    std::vector<std::string> levels;
    for (std::size_t i = 0; i < rt::FOLDERS_KEPT_OPEN + 2; ++i) {
        levels.push_back("l" + std::to_string(i));
        deep += "/" + levels.back();
    }
    fs::create_directories(deep);
    const std::string target = "elsewhere/\xff name";
    fs::create_symlink(target, deep + "/link");
    fs::create_directory_symlink(at("base"), at("via"));
    fs::create_directories(at("other"));

    auto base = rt::Folder::open(at("via"));
    ASSERT_TRUE(base.ok());
    ASSERT_TRUE(base.value().place().ok());
    EXPECT_EQ(base.value().place().value(), at("base"));

    rt::FolderChain chain(base.value());
    std::vector<rt::ItemId> entered;
    for (const std::string& level : levels) {
        ASSERT_TRUE(chain.enter(level, level).ok());
        auto current = chain.current();
        ASSERT_TRUE(current.ok());
        entered.push_back(current.value().id());
    }
    // The first level renamed and a link to another folder in its place.
    fs::rename(at("base/l0"), at("base/l0.kept"));
    fs::create_directory_symlink(at("other"), at("base/l0"));

    auto innermost = chain.current();
    ASSERT_TRUE(innermost.ok());
    ASSERT_TRUE(innermost.value().readLink("link").ok());
    EXPECT_EQ(innermost.value().readLink("link").value(), target);
    EXPECT_FALSE(innermost.value().readLink("missing").ok());
    EXPECT_EQ(innermost.value().place().value(), at("base/l0.kept") + deep.substr(at("base/l0").size()));
    for (std::size_t i = levels.size(); i-- > 0;) {
        auto current = chain.current();
        ASSERT_TRUE(current.ok());
        EXPECT_EQ(current.value().id(), entered[i]) << levels[i];
        ASSERT_TRUE(chain.leave().ok());
    }
    auto top = chain.current();
    ASSERT_TRUE(top.ok());
    EXPECT_EQ(top.value().id(), base.value().id());
    EXPECT_TRUE(top.value().holds("l0.kept"));
}

} // namespace
