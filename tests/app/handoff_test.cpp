// The hand-off module both programs share: an order Tovarin's writer puts in
// the folder is what the helper's claim takes, and a claimed order is no
// longer the writer's to withdraw.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/common/handoff.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"

namespace {

namespace fs = std::filesystem;

class HandOffModuleTest : public ::testing::Test {
protected:
    // The folder does not exist yet, and the test relies on OpenHandOffFolder with true to make
    // it.
    rt::FolderItem handOff() const { return rt::FolderItem::fromPosix((m_dir.path() / "handoff").string(), true); }

    rt::testing::TempDir m_dir;
};

TEST_F(HandOffModuleTest, AnOrderWrittenByOneSideIsClaimedWholeByTheOther)
{
    auto made = shared::OpenHandOffFolder(handOff(), true);
    ASSERT_TRUE(made.ok()) << made.error().message;
    // The writer takes the opened folder as a shared pointer to const, so the folder outlives the
    // local result.
    const auto folder = std::make_shared<const rt::Folder>(std::move(made.value()));
    shared::OrderWriter writer;
    // The order uses carriage returns as line ends and an escaped ampersand, and the claim must
    // give it back byte for byte.
    const std::string text = "<Dialog>NO</Dialog>\r<List>\rDisk:a&amp;b\r</List>\r";
    const auto written = writer.Write(folder, "_sidebar_order_1", text);
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(written.value(), (m_dir.path() / "handoff" / "_sidebar_order_1").string());

    const auto listing = folder->list();
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(listing.value().size(), 1u) << "the placeholder went once the order stood under its name";
    EXPECT_TRUE(shared::HoldsOrderFiles(*folder));

    // The claim is given what was seen under the order's name just before, together with the name
    // itself.
    const shared::OrderFile seen(*folder, "_sidebar_order_1");
    const shared::Claim claim = shared::ClaimOrder(*folder, "_sidebar_order_1", seen);
    EXPECT_TRUE(claim.claimed);
    ASSERT_TRUE(claim.text.has_value());
    EXPECT_EQ(*claim.text, text);
    EXPECT_TRUE(fs::is_empty(m_dir.path() / "handoff")) << "the claimed file is removed once read";
    // WithdrawAll answers how many orders it withdrew. That is zero here because the only order
    // written was claimed and removed.
    EXPECT_EQ(writer.WithdrawAll(), 0) << "a claimed order is not withdrawn";
}

TEST_F(HandOffModuleTest, AHandOffFolderThatIsALinkOrAFileIsNotOpened)
{
    fs::create_directory(m_dir.path() / "elsewhere");
    fs::create_directory_symlink(m_dir.path() / "elsewhere", m_dir.path() / "handoff");
    // A link to a real folder is refused, and so is a plain file, which keeps its text. An empty
    // FolderItem is refused as well.
    EXPECT_FALSE(shared::OpenHandOffFolder(handOff(), true).ok());
    fs::remove(m_dir.path() / "handoff");
    rt::testing::writeFile(m_dir.path() / "handoff", "not a folder");
    EXPECT_FALSE(shared::OpenHandOffFolder(handOff(), true).ok());
    EXPECT_EQ(rt::testing::readFile(m_dir.path() / "handoff"), "not a folder");
    EXPECT_FALSE(shared::OpenHandOffFolder(rt::FolderItem(), true).ok());
}

} // namespace
