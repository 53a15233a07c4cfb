// The stand-in program's command line and its focus rule.

#include "standin/options.h"

#include <gtest/gtest.h>

#include "rt/files/volumes.h"
#include "rt/testing/testing.h"
#include "standin/standinprogram.h"

namespace {

using standin::Bounds;
using standin::Options;
using standin::WindowOption;

// Each row is a command line and the Options it must yield with an empty error. An Options row
// reads as socket folder, windows, owner pid, and each window reads as folder, bounds, sidebar
// width, with nullopt where the line gave none.
TEST(StandinOptions, ReadsWindowsWithTheirBoundsAndSidebars)
{
    struct Row {
        const char* name;
        std::vector<std::string> line;
        Options expected;
    };
    // "--bounds" and "--sidebar" belong to the "--window" before them. In the two-window row, the
    // sidebar 0 stays with "/a" and the bounds 1,2,3,4 go to the second window, whose folder is
    // empty. A sidebar of 0 and negative edges are both accepted.
    const std::vector<Row> rows = {
        {"nothing", {}, {}},
        {"one folder", {"--window", "/home/me"}, {"", {{"/home/me", std::nullopt, std::nullopt}}, {}}},
        {"bounds and sidebar",
         {"--window", "/a", "--bounds", "10,22,800,600", "--sidebar", "160"},
         {"", {{"/a", Bounds{10, 22, 800, 600}, 160}}, {}}},
        {"negative edges",
         {"--window", "/a", "--bounds", "-10,-5,20,30"},
         {"", {{"/a", Bounds{-10, -5, 20, 30}, {}}}, {}}},
        {"two windows keep their own settings",
         {"--window", "/a", "--sidebar", "0", "--window", "", "--bounds", "1,2,3,4"},
         {"", {{"/a", std::nullopt, 0}, {"", Bounds{1, 2, 3, 4}, std::nullopt}}, {}}},
        {"socket folder", {"--socket-folder", "/tmp/x", "--window", "HD:a:"}, {"/tmp/x", {{"HD:a:", {}, {}}}, {}}},
        {"owner alone", {"--owner-pid", "1"}, {"", {}, 1}},
        {"owner with a window", {"--window", "/a", "--owner-pid", "4242"}, {"", {{"/a", {}, {}}}, 4242}},
    };
    // SCOPED_TRACE puts the row's name in any failure, since all rows share one test.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const standin::ParsedOptions parsed = standin::ParseOptions(r.line);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options, r.expected);
    }
}

TEST(StandinOptions, RefusesWhatItCannotRead)
{
    // Each line must give a non-empty error. Set against the rows above, the limits are sharp: a
    // sidebar of 0 passes but -1 does not, and an owner pid of 1 passes but 0 does not.
    const std::vector<std::vector<std::string>> lines = {
        {"--bounds", "1,2,3,4"},                    // no window yet
        {"--window"},                               // no value
        {"--window", "/a", "--bounds", "1,2,3"},    // three edges
        {"--window", "/a", "--bounds", "5,2,3,4"},  // left past right
        {"--window", "/a", "--bounds", "1,2,3,x"},  // not a number
        {"--window", "/a", "--bounds", "1,2,3,4,"}, // trailing comma
        {"--window", "/a", "--sidebar", "-1"},      // negative width
        {"--window", "/a", "--sidebar", "12px"},    // not a number
        {"--owner-pid", "0"},                       // no process has id 0
        {"--owner-pid", "-5"},                      // nor a negative one
        {"--owner-pid", "12x"},                     // not a number
        {"--owner-pid"},                            // no value
        {"--frobnicate", "1"},                      // unknown
        {"stray"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.front());
        EXPECT_NE(standin::ParseOptions(line).error, "");
    }
}

// HolderFor turns the X focus owner and whether Qt reports the program active into a holder; with
// no display, the active flag alone decides. IsFrontmost is then true for every holder but
// OtherProgram, so Nobody still counts as frontmost.
TEST(StandinFocus, FileManagerIsFrontmostUnlessAnotherProgramHoldsTheFocus)
{
    using standin::FocusHolder;
    using standin::XFocusOwner;
    struct Row {
        const char* name;
        XFocusOwner owner;
        bool qtActive;
        FocusHolder holder;
    };
    const std::vector<Row> rows = {
        {"our window", XFocusOwner::Ours, false, FocusHolder::FileManager},
        {"another program", XFocusOwner::Other, true, FocusHolder::OtherProgram},
        {"bare X server", XFocusOwner::Nobody, false, FocusHolder::Nobody},
        {"no display, active", XFocusOwner::NoDisplay, true, FocusHolder::FileManager},
        {"no display, none active", XFocusOwner::NoDisplay, false, FocusHolder::Nobody},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(standin::HolderFor(r.owner, r.qtActive), r.holder);
        // A new Model per row, so no holder carries over from the row before.
        standin::Model model;
        model.Focus().SetHolder(r.holder);
        EXPECT_EQ(model.IsFrontmost(), r.holder != FocusHolder::OtherProgram);
    }
}

// A folder under a volume's root becomes the volume name and its folders, each followed by a
// colon; the root alone gives "Disk:". A colon path and the empty string pass unchanged, and a
// path outside every volume gives a result that is not ok.
TEST(StandinOptions, FolderOptionBecomesAColonPath)
{
    rt::testing::TempDir root;
    root.mkdir("Users/me");
    rt::SetVolumeTable({{"Disk", root.path().string()}});
    EXPECT_EQ(standin::ColonPathOfFolderOption((root.path() / "Users/me").string()).value(), "Disk:Users:me:");
    EXPECT_EQ(standin::ColonPathOfFolderOption(root.path().string()).value(), "Disk:");
    EXPECT_EQ(standin::ColonPathOfFolderOption("Disk:Users:").value(), "Disk:Users:");
    EXPECT_EQ(standin::ColonPathOfFolderOption("").value(), "");
    EXPECT_FALSE(standin::ColonPathOfFolderOption("/definitely/not/on/the/volume").ok());
    // The volume table is set for the whole process, so it is put back for the tests that follow.
    rt::ResetVolumeTable();
}

} // namespace
