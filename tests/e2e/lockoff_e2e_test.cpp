// Tovarin on a bare X server of the test's own (Xvfb) with the target lock
// off: each move of the companion window by the user moves the file-manager
// window, and the companion window stays where the user put it. The test
// plays the file manager itself (the stand-in's model served over the real
// sockets), so that it sees every tracking pass Tovarin makes and answers
// the bounds query with an error, which the tracking takes as no answer, as
// it takes a pass on which its bounds poll rests. Skipped without Xvfb.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "e2efixture.h"
#include "rt/ae/appleevent.h"
#include "rt/ae/appleeventserver.h"
#include "rt/files/folderitem.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "standin/model.h"
#include "standin/service.h"

namespace {

namespace fs = std::filesystem;
using Geometry = e2etest::Rect;

std::string describe(const standin::Bounds& b)
{
    return std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + ","
           + std::to_string(b.bottom);
}

constexpr standin::Bounds TARGET{200, 100, 1000, 640};
constexpr int SIDEBAR = 170;
// Over the sidebar: below the title bar and toolbar (44), above the bottom strip (24).
constexpr Geometry DOCKED{200, 144, SIDEBAR, 640 - 144 - 24};

class LockOffOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rt::testing::XvfbServer::installed())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!m_x.start())
            GTEST_SKIP() << "Xvfb cannot be started or did not come up";

        m_folders.lay();
        fs::create_directories(m_folders.config() / "com.varnoke.preferences");
        fs::create_directories(m_folders.home());
        std::ofstream(m_folders.config() / "com.varnoke.preferences/tovarin.prefs")
            << "<prop>\r<targetrock>NO</targetrock>\r</prop>\r";

        // The file manager: one folder window, served to Tovarin.
        standin::Window w;
        w.bounds = TARGET;
        w.sidebarWidth = SIDEBAR;
        m_target = m_model.AddWindow(w);
        m_model.ShowFolder(m_target, rt::FolderItem::fromPosix(m_folders.home().string(), true).AbsolutePath(),
                           standin::VIEW_MODE_DEFAULT);
        m_finder = std::make_unique<rt::AppleEventServer>("MACS", m_service.Handler());
        m_systemEvents = std::make_unique<rt::AppleEventServer>("sevs", m_service.Handler());
        ASSERT_TRUE(m_finder->Listen().ok());
        ASSERT_TRUE(m_systemEvents->Listen().ok());
    }

    void TearDown() override
    {
        e2etest::stopProgram(m_tovarin);
        m_finder.reset();
        m_systemEvents.reset();
        rt::SetAppleEventSocketFolder("");
        m_x.close();
    }

    // The one viewable top-level window of Tovarin, if it has exactly one.
    std::optional<xcb_window_t> companionWindow() const
    {
        const std::vector<xcb_window_t> windows = m_x.windowsOf(m_tovarin.ProcessID());
        if (windows.size() != 1)
            return std::nullopt;
        return windows.front();
    }

    std::optional<Geometry> companionGeometry() const
    {
        const std::optional<xcb_window_t> w = companionWindow();
        if (!w)
            return std::nullopt;
        return m_x.geometryOf(*w);
    }

    // Docking passes Tovarin has made: each asks the front window's class once.
    int dockingPasses() const
    {
        int n = 0;
        for (const std::string& text : m_service.LogTexts()) {
            if (text.rfind("MACS core/getd", 0) == 0 && text.find("----=pcls of ") != std::string::npos)
                ++n;
        }
        return n;
    }

    standin::Bounds targetBounds() const { return m_model.FindWindow(m_target)->bounds; }

    e2etest::XDisplay m_x;
    e2etest::ProgramFolders m_folders;
    standin::Model m_model;
    standin::Service m_service{m_model};
    std::unique_ptr<rt::AppleEventServer> m_finder;
    std::unique_ptr<rt::AppleEventServer> m_systemEvents;
    int m_target = 0;
    rt::Process m_tovarin;
};

TEST_F(LockOffOnX, TwentyMovesOfTheCompanionWindowAreEachFollowedAndNoneSnapsBack)
{
    ASSERT_TRUE(m_x.startProgram(m_tovarin, {m_folders.tovarinProgram()},
                                 {{"XDG_RUNTIME_DIR", m_folders.runtime().string()},
                                  {"XDG_CONFIG_HOME", m_folders.config().string()}})
                    .ok());
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return companionGeometry() == DOCKED; }, e2etest::DEADLINE_MS))
        << "companion window: " << ::testing::PrintToString(companionGeometry());
    const xcb_window_t companion = *companionWindow();
    // A move is followed once a docking pass has recorded where the window
    // stands (the second one has begun when the first is done).
    ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return dockingPasses() >= 2; }, e2etest::DEADLINE_MS))
        << "no docking pass";

    // From here the tracking learns nothing new of the bounds from the file manager.
    m_service.InjectFault(standin::Fault::ErrorAnswer().Target("MACS").Event("core", "getd").Property("pbnd"));

    for (int move = 0; move < 20; ++move) {
        SCOPED_TRACE("move " + std::to_string(move));
        const int left = 150 + 11 * move;
        const int top = 120 + 7 * move;
        const Geometry moved{left, top, DOCKED.width, DOCKED.height};
        const standin::Bounds followed{left, top - 44, TARGET.right, top + DOCKED.height + 24};
        m_x.moveWindow(companion, left, top);
        ASSERT_TRUE(rt::testing::RunEventsUntil([&] { return companionGeometry() == moved; }, e2etest::DEADLINE_MS))
            << "companion window: " << ::testing::PrintToString(companionGeometry());

        // Followed on a docking pass, then two more passes, with the window
        // kept where the user put it all along.
        std::optional<Geometry> away;
        const auto watch = [&](const std::function<bool()>& done) {
            return rt::testing::RunEventsUntil(
                [&] {
                    if (const std::optional<Geometry> now = companionGeometry(); now != moved) {
                        away = now;
                        return true;
                    }
                    return done();
                },
                e2etest::DEADLINE_MS);
        };
        ASSERT_TRUE(watch([&] { return targetBounds() == followed; }))
            << "file-manager window: " << describe(targetBounds());
        ASSERT_FALSE(away) << "went back to " << ::testing::PrintToString(away);
        const int passes = dockingPasses();
        ASSERT_TRUE(watch([&] { return dockingPasses() >= passes + 2; })) << "no docking pass";
        ASSERT_FALSE(away) << "went back to " << ::testing::PrintToString(away);
        EXPECT_EQ(targetBounds(), followed);
        EXPECT_EQ(m_model.FindWindow(m_target)->sidebarWidth, SIDEBAR);
        m_service.ClearLog();
    }
}

} // namespace
