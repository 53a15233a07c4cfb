// Orders whose folders are swapped for a link while the helper works: the
// destination folder, a folder on its way or the source folder, renamed
// and replaced by a link to another folder that holds items of the same
// names, as a sync tool or a script re-pointing a folder does. The helper
// acts through the folders it opened at the order's start: nothing of the
// other folder is read, written or removed, and the items it could no
// longer carry out are told as failures.
#include <algorithm>

#include "app/common/progressmessage.h"
#include "helperfixture.h"
#include "rt/files/copyengine.h"
#include "rt/files/internal.h"

namespace helpertest {
namespace {

using Tree = std::vector<std::string>;

class SwappedFoldersTest : public HelperFixture {
protected:
    // At the order's first step (its first item under way), `folder` is
    // renamed aside and a link to `other` takes its name; `swapped` says
    // whether that came.
    static void swapAtFirstStep(const std::string& folder, const std::string& other, bool& swapped)
    {
        swapped = false;
        rt::files::setCopyStepHook([folder, other, &swapped](rt::files::CopyStep, const std::string&) {
            if (swapped)
                return;
            swapped = true;
            fs::rename(folder, folder + ".aside");
            fs::create_directory_symlink(other, folder);
        });
    }
};

TEST_F(SwappedFoldersTest, AFolderSwappedForALinkDuringAnOrderLeadsNothingIntoTheOtherFolder)
{
    struct Swap {
        const char* name;
        std::string folder; // swapped for a link to `other`
        std::string other;
    };
    const Swap swaps[] = {
        {"Destination", disk("way/dst"), disk("other")},
        {"FolderOnTheDestinationsWay", disk("way"), disk("otherway")},
        {"Source", disk("src"), disk("other")},
    };
    struct Kind {
        const char* name;
        int mode;
        int policy;
    };
    const Kind kinds[] = {
        {"CopyNumbered", 0, 1},  {"CopyReplacing", 0, 2}, {"MoveNumbered", 1, 1},
        {"MoveReplacing", 1, 2}, {"Alias", 2, 1},
    };
    for (const Swap& swap : swaps)
        for (const Kind& kind : kinds) {
            // An alias reads nothing of its item: it names it.
            if (kind.mode == 2 && swap.folder == disk("src"))
                continue;
            SCOPED_TRACE(std::string(swap.name) + ", " + kind.name);
            for (const char* name : {"a.txt", "b.txt"}) {
                write(disk("src/") + name, "picked");
                write(disk("way/dst/") + name, "old");
                write(disk("other/") + name, "other's");
                write(disk("otherway/dst/") + name, "other's");
            }
            const Tree other = tree(disk("other"));
            const Tree otherWay = tree(disk("otherway"));
            writeOrder(
                order(kind.mode, {"Disk:src:a.txt", "Disk:src:b.txt"}, "Disk:way:dst:", "Disk:src:", kind.policy));
            // Swapped while its first item is under way, before its second.
            bool swapped = false;
            swapAtFirstStep(swap.folder, swap.other, swapped);

            runHelper();

            rt::files::setCopyStepHook({});
            EXPECT_TRUE(swapped);
            EXPECT_EQ(tree(disk("other")), other);
            EXPECT_EQ(tree(disk("otherway")), otherWay);
            int picked = 0;
            for (const std::string& entry : tree(disk())) {
                EXPECT_TRUE(entry.rfind("other", 0) == 0 || entry.find("other's") == std::string::npos) << entry;
                if (entry.ends_with("=picked"))
                    ++picked;
            }
            // Nothing of the order lost: a move leaves each item once.
            if (kind.mode == 1) {
                EXPECT_EQ(picked, 2);
            }
            const Tree told = messages();
            EXPECT_NE(std::find(told.begin(), told.end(), "||failed|b.txt"), told.end())
                << ::testing::PrintToString(told);
            EXPECT_EQ(m_host.quits, std::vector<int>{1});
            for (const char* gone : {"src", "src.aside", "way", "way.aside", "other", "otherway"})
                fs::remove_all(disk(gone));
        }
}

// A pooled order (copies several at once) looks at its folders' paths once
// for a few copies, not for each: its destination or source folder swapped
// for a link as its first copy is placed leads nothing into the other
// folder, the copies under way stay in the folder opened, and every later
// copy fails, told, from the next look on.
TEST_F(SwappedFoldersTest, AFolderSwappedForALinkDuringAPooledOrderLeadsNothingElsewhereAndFailsTheLaterItems)
{
    constexpr int FILES = 2 * helper::AppCore::POOL_FROM_ITEMS;
    struct Swap {
        const char* name;
        std::string folder; // swapped for a link to `other`
        std::string placedIn;
    };
    const Swap swaps[] = {
        {"Destination", disk("dst"), disk("dst.aside")},
        {"Source", disk("src"), disk("dst")},
    };
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.name);
        std::vector<std::string> list;
        for (int i = 0; i < FILES; ++i) {
            const std::string name = "f" + std::to_string(i);
            write(disk("src/") + name, "picked");
            write(disk("other/") + name, "other's");
            list.push_back("Disk:src:" + name);
        }
        fs::create_directories(disk("dst"));
        const Tree other = tree(disk("other"));
        writeOrder(order(0, list, "Disk:dst:", "Disk:src:", 1));
        bool swapped = false;
        swapAtFirstStep(swap.folder, disk("other"), swapped);

        runHelper();

        rt::files::setCopyStepHook({});
        EXPECT_TRUE(swapped);
        EXPECT_EQ(tree(disk("other")), other);
        const Tree placed = tree(swap.placedIn);
        for (const std::string& entry : placed)
            EXPECT_TRUE(entry.ends_with("=picked")) << entry;
        int failed = 0;
        for (const std::string& message : messages())
            if (message.rfind("||failed|", 0) == 0)
                ++failed;
        // Each item is placed in the folder opened or told; only the copies
        // handed over before the next look may have been placed.
        EXPECT_EQ(static_cast<int>(placed.size()) + failed, FILES);
        EXPECT_GE(failed, FILES - 2 * shared::REPORTS_AHEAD);
        EXPECT_EQ(m_host.quits, std::vector<int>{1});
        for (const char* gone : {"src", "src.aside", "dst", "dst.aside", "other"})
            fs::remove_all(disk(gone));
    }
}

// Only the folder of the latest item stays open: a folder whose items come
// again after another folder's is opened again, and must then be the folder
// first opened there. Swapped for a link meanwhile, its later item fails,
// told, and nothing of the other folder is read.
TEST_F(SwappedFoldersTest, AFolderOpenedAgainForALaterItemMustBeTheOneFirstOpened)
{
    write(disk("src/a.txt"), "picked");
    write(disk("src/b.txt"), "picked");
    write(disk("src2/c.txt"), "picked");
    write(disk("other/b.txt"), "other's");
    fs::create_directories(disk("dst"));
    writeOrder(order(0, {"Disk:src:a.txt", "Disk:src2:c.txt", "Disk:src:b.txt"}, "Disk:dst:", "", 1));
    bool swapped = false;
    swapAtFirstStep(disk("src"), disk("other"), swapped);

    runHelper();

    rt::files::setCopyStepHook({});
    EXPECT_TRUE(swapped);
    EXPECT_EQ(tree(disk("dst")), (Tree{"a.txt=picked", "c.txt=picked"}));
    EXPECT_EQ(tree(disk("other")), Tree{"b.txt=other's"});
    const Tree told = messages();
    EXPECT_NE(std::find(told.begin(), told.end(), "||failed|b.txt"), told.end()) << ::testing::PrintToString(told);
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
}

// Each alias is made in the destination as the order opened it while its
// path is exchanged for a link to another folder and back, alias after
// alias: an alias is made through the opened folder, then placed there or
// removed from there and told. Nothing of the order is ever made in the
// other folder, and nothing hidden stays behind in either.
TEST_F(SwappedFoldersTest, AliasesUnderADestinationSwappedBackAndForthLeaveNothingElsewhere)
{
    std::vector<std::string> picked;
    for (const char* name : {"a", "b", "c", "d"}) {
        write(disk("src/") + name, "picked");
        picked.push_back(std::string("Disk:src:") + name);
    }
    fs::create_directories(disk("dst"));
    write(disk("other/mine"), "other's");
    writeOrder(order(2, picked, "Disk:dst:", "Disk:src:", 1));
    // As each alias is about to be made, the destination's path changes
    // sides: a link to the other folder, then the folder again.
    int swaps = 0;
    rt::engine::SetTemporaryLog([this, &swaps](const std::string& path, bool made) {
        if (!made || path.find(".tovarin-alias-") == std::string::npos)
            return;
        ++swaps;
        if (fs::is_symlink(disk("dst"))) {
            fs::remove(disk("dst"));
            fs::rename(disk("dst.aside"), disk("dst"));
        } else {
            fs::rename(disk("dst"), disk("dst.aside"));
            fs::create_directory_symlink(disk("other"), disk("dst"));
        }
    });

    runHelper();

    rt::engine::SetTemporaryLog({});
    EXPECT_EQ(swaps, 4);
    EXPECT_EQ(tree(disk("other")), Tree{"mine=other's"});
    // The aliases made while the path led to the folder stand there; the
    // others are told. The fourth swap put the folder back in its place.
    EXPECT_FALSE(fs::exists(fs::symlink_status(disk("dst.aside"))));
    EXPECT_EQ(tree(disk("dst")), (Tree{"b-><Disk>/src/b", "d-><Disk>/src/d"}));
    const Tree told = messages();
    for (const char* failed : {"||failed|a", "||failed|c"})
        EXPECT_NE(std::find(told.begin(), told.end(), failed), told.end()) << ::testing::PrintToString(told);
    EXPECT_EQ(m_host.quits, std::vector<int>{1});
}

// A replace whose destination is swapped for a link just as the new item
// takes the old one's name is carried out in the folder the order opened:
// the new item stands there and the old one is gone. It is told as done,
// and the journal keeps no record of it for a later run to tell again.
TEST_F(SwappedFoldersTest, AReplaceCarriedOutAsItsDestinationIsSwappedIsDoneAndLeavesNoRecord)
{
    struct Row {
        const char* name;
        int mode;
    };
    const Row rows[] = {{"Copy", 0}, {"Move", 1}};
    m_journalFolder = disk("journal");
    fs::create_directories(m_journalFolder);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write(disk("src/a.txt"), "picked");
        write(disk("dst/a.txt"), "old");
        write(disk("other/a.txt"), "other's");
        writeOrder(order(row.mode, {"Disk:src:a.txt"}, "Disk:dst:", "Disk:src:", 2));
        bool swapped = false;
        rt::files::setCopyStepHook([this, &swapped](rt::files::CopyStep step, const std::string&) {
            if (step != rt::files::CopyStep::Exchanged || swapped)
                return;
            swapped = true;
            fs::rename(disk("dst"), disk("dst.aside"));
            fs::create_directory_symlink(disk("other"), disk("dst"));
        });
        testing::internal::CaptureStderr();

        runHelper();

        const std::string reported = testing::internal::GetCapturedStderr();
        rt::files::setCopyStepHook({});
        ASSERT_TRUE(swapped);
        EXPECT_EQ(tree(disk("dst.aside")), Tree{"a.txt=picked"});
        EXPECT_EQ(tree(disk("other")), Tree{"a.txt=other's"});
        EXPECT_EQ(messages(), (Tree{"1|0|", "1|1|a.txt", "||end"}));
        EXPECT_EQ(m_host.quits, std::vector<int>{0});
        EXPECT_EQ(reported, "");
        EXPECT_EQ(rt::testing::namesIn(m_journalFolder), std::vector<std::string>{});
        for (const char* gone : {"src", "dst", "dst.aside", "other"})
            fs::remove_all(disk(gone));
    }
}

} // namespace
} // namespace helpertest
