// The stack section's controls: the header, the "+" button with the
// new-tab place of the preferences, and a picked tab shown in the target
// window through the open-path worker.

#include <optional>

#include "pictures/pictures.h"
#include "rt/files/specialfolders.h"
#include "rt/testing/fixtures.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "settings/preference.h"
#include "stack/mycontainercontrol.h"
#include "tests/tree/treefixture.h"

namespace {

namespace pref = tovarin::preference;

class StackSectionTest : public treetest::TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        m_home.emplace("HOME", m_disk.mkdir("home/bob").string());
        mkdirs("Work/Deep");
    }
    void TearDown() override
    {
        m_home.reset();
        TreeTest::TearDown();
    }

    tovarin::myContainerControl& stack() { return *window().myContainerControl1; }

    // The front (target) window on `folder`.
    void frontWindowOn(const std::string& folder)
    {
        standin::Window w;
        w.classCode = "cfol";
        w.name = "w";
        w.target = folder;
        w.bounds = {0, 0, 800, 600};
        tovarin::AppData().targetWindowID = std::to_string(model.AddWindow(w));
    }

    std::optional<rt::testing::ScopedEnv> m_home;
};

TEST_F(StackSectionTest, TheHeaderTakesTheHighlightOffAndKeepsTheCurrentTab)
{
    tree();
    stack().AddList("Disk:Work:", 0, "");
    ASSERT_EQ(stack().ButtonDownIdx, 0);
    EXPECT_TRUE(window().StaticText2_MouseDown(3, 3));
    window().StaticText2_MouseUp(3, 3);
    EXPECT_EQ(stack().ButtonDownIdx, -1);
    EXPECT_EQ(stack().SelectedRowNum, 0);
}

TEST_F(StackSectionTest, ThePlusButtonAnswersInsideItsBoxOnly)
{
    tree();
    frontWindowOn("Disk:Work:");
    tovarin::Window1& w = window();
    struct Case {
        int x;
        int y;
        bool inside;
    };
    // The box is 1 < x < 11 and 1 < y < 11: each edge with its neighbour.
    const Case cases[] = {{1, 5, false}, {2, 5, true}, {10, 5, true}, {11, 5, false},
                          {5, 1, false}, {5, 2, true}, {5, 10, true}, {5, 11, false}};
    for (const Case& c : cases) {
        const int before = stack().ListCount();
        w.Canvas2->SetBackdrop(pictures::listaddicon4());
        EXPECT_TRUE(w.Canvas2_MouseDown(c.x, c.y));
        EXPECT_EQ(w.Canvas2->Backdrop() == pictures::listaddicondownx(), c.inside) << c.x << "," << c.y;
        w.Canvas2_MouseUp(c.x, c.y);
        EXPECT_EQ(stack().ListCount(), before + (c.inside ? 1 : 0)) << c.x << "," << c.y;
    }
    EXPECT_EQ(stack().PathList.front(), "Disk:Work:");
    EXPECT_EQ(w.Canvas2->Backdrop(), pictures::listaddicon4());
}

TEST_F(StackSectionTest, ThePlusButtonOpensTheSectionAndAddsTheFrontFolderOnTop)
{
    tree();
    frontWindowOn("Disk:Work:");
    window().DisclosureTriangle2->SetValue(false);
    service.ClearLog();
    window().Canvas2_MouseUp(5, 5);
    EXPECT_TRUE(window().DisclosureTriangle2->Value());
    frontWindowOn("Disk:Work:Deep:");
    window().Canvas2_MouseUp(5, 5);
    ASSERT_EQ(stack().ListCount(), 2);
    EXPECT_EQ(stack().PathList[0], "Disk:Work:Deep:");
    EXPECT_EQ(stack().SelectedRowNum, 0);
    EXPECT_EQ(stack().ButtonDownIdx, 0);
    finishWorkers();
    // The place of mode 0 is where the window is: nothing is shown.
    EXPECT_TRUE(sent("shwf").empty());
}

TEST_F(StackSectionTest, TheNewTabPlaceSendsTheWindowHomeOrToTheRoot)
{
    tree();
    struct Case {
        int mode;
        std::string place;
    };
    const Case cases[] = {{1, rt::SpecialFolder::UserHome().AbsolutePath()}, {2, "Disk:"}};
    for (const Case& c : cases) {
        frontWindowOn("Disk:Work:");
        pref::NewTabPathMode = c.mode;
        service.ClearLog();
        window().Canvas2_MouseUp(5, 5);
        // The tab first holds the folder the window showed, then follows.
        EXPECT_EQ(stack().PathList.front(), "Disk:Work:");
        finishWorkers();
        EXPECT_EQ(sent("shwf"), (std::vector<std::string>{c.place})) << c.mode;
        EXPECT_EQ(stack().PathList.front(), c.place) << c.mode;
    }
}

TEST_F(StackSectionTest, NoFolderFromTheFileManagerNoTab)
{
    tree();
    window().Canvas2_MouseUp(5, 5);
    EXPECT_EQ(stack().ListCount(), 0);
}

TEST_F(StackSectionTest, APickedTabIsShownThroughTheOpenPathWorker)
{
    tree();
    frontWindowOn("Disk:");
    service.ClearLog();
    window().myContainerControl1_Action(0, "Disk:Work:");
    window().myContainerControl1_Action(0, "Disk:Work:Deep:"); // replaces the first
    finishWorkers();
    EXPECT_EQ(sent("shwf"), (std::vector<std::string>{"Disk:Work:Deep:"}));
    EXPECT_EQ(window().generalExecMode, 2);
    EXPECT_EQ(window().currentSelectedPath, "Disk:Work:Deep:");

    // An empty path, or one with a folder missing on the way, starts nothing
    // and leaves a running tree loader alone.
    window().Thread1->RestartWith("Disk:Work:Deep:");
    for (const char* path : {"", "Disk:gone:x:"})
        window().myContainerControl1_Action(0, path);
    EXPECT_EQ(window().Thread1->State(), rt::Thread::Running);
    finishWorkers();
    EXPECT_EQ(sent("shwf").size(), 1u);
}

} // namespace
