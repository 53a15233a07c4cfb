// The POSIX path helpers that rt's file operations and TovarinHelper share:
// whole names only, a link at the end taken as itself.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "filesfixture.h"
#include "rt/files/folderitem.h"
#include "rt/files/posixpath.h"

namespace {

// Paths compare whole names, not string prefixes: "/a/bc" is not within "/a/b". A path is within
// itself, and every absolute path is within "/".
TEST(PosixPathTest, WithinComparesWholeNames)
{
    struct Row {
        const char* path;
        const char* folder;
        bool within;
    };
    const Row rows[] = {
        {"/a/b", "/a/b", true}, {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false}, {"/a", "/a/b", false},
        {"/a/b", "/", true},    {"/", "/", true},         {"/ab/c", "/a", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rt::isWithin(row.path, row.folder), row.within) << row.path << " in " << row.folder;
}

// Joining onto "/" adds no second slash. The parent of "/" stays "/". A bare name is its own base
// name.
TEST(PosixPathTest, PartsOfAPath)
{
    EXPECT_EQ(rt::joinPath("/", "a"), "/a");
    EXPECT_EQ(rt::joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(rt::parentPath("/a/b"), "/a");
    EXPECT_EQ(rt::parentPath("/a"), "/");
    EXPECT_EQ(rt::parentPath("/"), "/");
    EXPECT_EQ(rt::baseName("/a/b"), "b");
    EXPECT_EQ(rt::baseName("b"), "b");
}

// Disk/Proj/sub/x, Disk/toProj -> Proj, Disk/Proj/sub/up -> ..
class PlaceTest : public VolumesFixture {
protected:
    // The base SetUp runs first, so Disk and Data exist and the volume table is set before files
    // are written into them.
    void SetUp() override
    {
        VolumesFixture::SetUp();
        write("Disk/Proj/sub/x", "x");
        symlink("Proj", "Disk/toProj");
        // "up" is relative to sub, so it leads to Disk/Proj.
        symlink("..", "Disk/Proj/sub/up");
        // The expected places are built on the canonical temp path, so they match even if the temp
        // folder itself lies behind a link. If canonicalPath fails, the root is the empty string.
        m_root = rt::canonicalPath(path()).value_or("");
    }
    std::string real(const std::string& relative) const { return m_root + "/" + relative; }
    std::string m_root;
};

TEST_F(PlaceTest, APlaceResolvesItsFolderAndKeepsALinkAtTheEnd)
{
    struct Row {
        std::string path;
        std::optional<std::string> place;
    };
    // The folders along a path are resolved, but a link at the end is kept. Disk/toProj stays
    // toProj, while toProj/sub/x becomes Proj/sub/x, and up/sub becomes Proj/sub. A missing last
    // name is allowed; a missing folder before it gives nullopt.
    const Row rows[] = {
        {path("Disk/toProj"), real("Disk/toProj")},
        {path("Disk/toProj/sub/x"), real("Disk/Proj/sub/x")},
        {path("Disk/Proj/sub/up"), real("Disk/Proj/sub/up")},
        {path("Disk/Proj/sub/up/sub"), real("Disk/Proj/sub")},
        {path("Disk/Proj/sub/.."), real("Disk/Proj")},
        {path("Disk/Proj/new"), real("Disk/Proj/new")},
        {path("Disk/missing/new"), std::nullopt},
        {"/", "/"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rt::canonicalPlace(row.path), row.place) << row.path;
}

TEST_F(PlaceTest, AnItemHoldsAPathOnlyAsItselfOrAsARealFolder)
{
    struct Row {
        const char* name;
        std::string item;
        std::string path;
        bool holds;
    };
    // The path's folders are resolved, so Proj holds a path taken through toProj. toProj, being a
    // link item, holds nothing below it, and a file holds no path beneath it.
    const Row rows[] = {
        {"ItselfThroughALink", path("Disk/Proj"), path("Disk/toProj/sub/.."), true},
        {"Itself", path("Disk/Proj/sub/x"), path("Disk/toProj/sub/x"), true},
        {"ARealFolder", path("Disk/Proj"), path("Disk/toProj/sub/x"), true},
        {"ALinkToTheFolder", path("Disk/toProj"), path("Disk/Proj/sub/x"), false},
        {"ASibling", path("Disk/Proj/sub/x"), path("Disk/Proj/sub"), false},
        {"AFile", path("Disk/Proj/sub/x"), path("Disk/Proj/sub/x/y"), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(rt::isOrHolds(row.item, row.path), row.holds) << row.name;
    // A link inside the folder part still names the same item, but a link at the end is not its
    // target.
    EXPECT_TRUE(rt::sameItem(path("Disk/Proj/sub/x"), path("Disk/toProj/sub/x")));
    EXPECT_FALSE(rt::sameItem(path("Disk/toProj"), path("Disk/Proj")));
}

// rt's copy takes the engine's rule for where an item lies: a folder never
// goes inside itself, while an alias of it is only a link and may.
TEST_F(PlaceTest, ACopyIntoItselfIsRefusedForAFolderButNotForItsAlias)
{
    rt::FolderItem proj = rt::GetFolderItem("Disk:Proj:");
    EXPECT_EQ(rt::testing::errorCode(proj.copyTo(rt::GetFolderItem("Disk:Proj:sub:"))), EINVAL);

    rt::FolderItem alias = rt::GetTrueFolderItem("Disk:toProj");
    // Copying the alias copies only the link, so a symlink named toProj appears inside sub.
    EXPECT_EQ(rt::testing::errorCode(alias.copyTo(rt::GetFolderItem("Disk:Proj:sub:"))), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(path("Disk/Proj/sub/toProj")));
}

} // namespace
