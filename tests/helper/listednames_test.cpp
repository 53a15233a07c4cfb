// The destination's names listed once for a pooled copy order: when the
// folder is listed, and what the listing answers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "helper/listednames.h"
#include "rt/files/posixio.h"

namespace {

namespace fs = std::filesystem;

using helper::ListedNames;

class ListedNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tovarin-listednames-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        std::ofstream(m_folder + "/a.txt") << "a";
        fs::create_directory(m_folder + "/sub");
        const auto folder = rt::Folder::open(m_folder);
        ASSERT_TRUE(folder.ok());
        if (!folder.value().namesAreExact())
            GTEST_SKIP() << m_folder << " lies on a file system whose names are not known to be exact";
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ignored);
    }

    // The most items for which the folder is still larger than their share.
    long itemsBelowTheShare() const
    {
        struct stat st {};
        EXPECT_EQ(::stat(m_folder.c_str(), &st), 0);
        return (st.st_size - 1) / ListedNames::LIST_BYTES_PER_ITEM;
    }

    std::string m_folder;
};

TEST_F(ListedNamesTest, AFolderIsListedOnlyWhenNotLargerThanTheOrdersShareOfIt)
{
    const long below = itemsBelowTheShare();
    EXPECT_TRUE(ListedNames(m_folder, static_cast<int>(below + 1)).Listed());
    EXPECT_FALSE(ListedNames(m_folder, static_cast<int>(below)).Listed());
    EXPECT_FALSE(ListedNames(m_folder + "/gone", 1000).Listed());
    EXPECT_FALSE(ListedNames(m_folder + "/a.txt", 1000).Listed());
}

TEST_F(ListedNamesTest, AListingHoldsTheNamesExactlyAndThoseAdded)
{
    ListedNames listed(m_folder, 1000);
    ASSERT_TRUE(listed.Listed());
    EXPECT_TRUE(listed.Holds("a.txt"));
    EXPECT_TRUE(listed.Holds("sub"));
    EXPECT_FALSE(listed.Holds("A.TXT"));
    EXPECT_FALSE(listed.Holds("b.txt"));
    listed.Add("b.txt");
    EXPECT_TRUE(listed.Holds("b.txt"));

    // Without a listing nothing is held: every name is looked up.
    ListedNames unlisted(m_folder, static_cast<int>(itemsBelowTheShare()));
    ASSERT_FALSE(unlisted.Listed());
    unlisted.Add("b.txt");
    EXPECT_FALSE(unlisted.Holds("b.txt"));
    EXPECT_FALSE(unlisted.Holds("a.txt"));
}

TEST_F(ListedNamesTest, TheOpenedDestinationIsListedThroughItselfNotItsPath)
{
    const auto opened = rt::Folder::open(m_folder);
    ASSERT_TRUE(opened.ok());
    // The path now leads elsewhere: the listing is still of the folder opened.
    fs::rename(m_folder, m_folder + "-moved");
    fs::create_directory(m_folder);
    const ListedNames listed(opened.value(), 1000);
    ASSERT_TRUE(listed.Listed());
    EXPECT_TRUE(listed.Holds("a.txt"));
    EXPECT_TRUE(listed.Holds("sub"));
    fs::remove_all(m_folder + "-moved");
}

// A pooled copy's name is under way from its hand-over until the pool has
// drained, listed or not; then it counts as placed (held where listed).
TEST_F(ListedNamesTest, ANameIsUnderWayFromItsHandOverUntilThePoolSettles)
{
    for (const bool listing : {true, false}) {
        SCOPED_TRACE(listing ? "listed" : "not listed");
        ListedNames names(m_folder, static_cast<int>(listing ? 1000 : itemsBelowTheShare()));
        ASSERT_EQ(names.Listed(), listing);
        EXPECT_FALSE(names.UnderWay("a.txt"));
        names.AddUnderWay("b.txt");
        EXPECT_TRUE(names.UnderWay("b.txt"));
        EXPECT_FALSE(names.UnderWay("c.txt"));
        names.Settle();
        EXPECT_FALSE(names.UnderWay("b.txt"));
        EXPECT_EQ(names.Holds("b.txt"), listing);
        names.AddUnderWay("b.txt");
        EXPECT_TRUE(names.UnderWay("b.txt"));
    }
}

} // namespace
