// Orders whose folders are swapped for a link while the helper works: the
// destination folder, a folder on its way or the source folder, renamed
// and replaced by a link to another folder that holds items of the same
// names, as a sync tool or a script re-pointing a folder does. The helper
// acts through the folders it opened at the order's start: nothing of the
// other folder is read, written or removed, and the items it could no
// longer carry out are told as failures.
#include <algorithm>

#include "helperfixture.h"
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

} // namespace
} // namespace helpertest
