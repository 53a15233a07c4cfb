// TovarinHelper's progress window on an X server of the test's own: a click
// gives it the keyboard, and Ctrl+Q there (the menu bar's quit) ends the run
// as its cancel icon does. Skipped without Xvfb or xdotool.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "e2efixture.h"
#include "rt/files/folderitem.h"
#include "rt/io/process.h"
#include "rt/testing/fixtures.h"
#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* HELPER = TOVARIN_BUILD_FOLDER "/helper/TovarinHelper.app/Contents/MacOS/TovarinHelper";

class HelperQuitKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rt::testing::XvfbServer::installed())
            GTEST_SKIP() << "Xvfb is not installed";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        if (!m_x.start())
            GTEST_SKIP() << "Xvfb cannot be started";
        fs::permissions(m_run.path(), fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(m_run.path() / "com.varnoke.tmp");
        fs::create_directories(m_files.path() / "dst");
    }
    void TearDown() override { e2etest::stopProgram(m_helper); }

    std::string colon(const std::string& relative, bool folder) const
    {
        return rt::FolderItem::fromPosix((m_files.path() / relative).string(), folder).AbsolutePath();
    }
    // Files that do not compress, so that zipping them keeps the helper
    // busy for seconds.
    void makeNoise()
    {
        fs::create_directories(m_files.path() / "noise");
        std::string noise(64 << 20, '\0');
        std::mt19937_64 random(11);
        for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
            const std::uint64_t value = random();
            std::memcpy(noise.data() + i, &value, 8);
        }
        for (const char* name : {"n1", "n2", "n3"})
            std::ofstream(m_files.path() / "noise" / name, std::ios::binary) << noise;
    }
    // An order with its own progress window ("YES"): zip the noise folder.
    void writeOrder()
    {
        const std::string text = "<Dialog>YES</Dialog>\r<Mode>3</Mode>\r<SelectedFileListsPath>" + colon("", true)
                                 + "</SelectedFileListsPath>\r<ToPath>" + colon("dst", true)
                                 + "</ToPath>\r<FileCopyExecType>0</FileCopyExecType>\r<List>\r"
                                 + colon("noise", true) + "\r</List>\r\n";
        std::ofstream(m_run.path() / "com.varnoke.tmp" / "_sidebar_order_200835972", std::ios::binary) << text;
    }
    bool xdotool(const std::string& arguments) const
    {
        return std::system(("DISPLAY=" + m_x.name() + " xdotool " + arguments).c_str()) == 0;
    }
    bool focusedIn(xcb_window_t client) const
    {
        xcb_connection_t* c = m_x.connection();
        xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t focused = focus ? focus->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
        std::free(focus);
        return focused != XCB_WINDOW_NONE && focused != XCB_INPUT_FOCUS_POINTER_ROOT
               && (focused == client || m_x.topLevelOf(focused) == m_x.topLevelOf(client));
    }

    e2etest::XDisplay m_x;
    rt::testing::TempDir m_run;
    rt::testing::TempDir m_files;
    rt::Process m_helper;
};

// The run stops as a cancel stops it: the program ends with 0 and leaves
// neither the archive nor the temporary item it was building.
TEST_F(HelperQuitKey, CtrlQInTheClickedProgressWindowEndsTheRunAsACancel)
{
    makeNoise();
    writeOrder();
    ASSERT_TRUE(m_x.startProgram(m_helper, {HELPER}, {{"XDG_RUNTIME_DIR", m_run.path().string()}}).ok());
    std::vector<xcb_window_t> windows;
    ASSERT_TRUE(e2etest::waitFor([&] { return !(windows = m_x.windowsOf(m_helper.ProcessID())).empty(); }))
        << "no progress window";
    const e2etest::Rect place = m_x.geometryOf(windows.front());
    EXPECT_FALSE(focusedIn(windows.front())) << "it took the keyboard when it showed";

    // Its middle, left of the cancel icon (14 x 14 at 370, 26).
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(place.left + 200) + " " + std::to_string(place.top + 34)
                        + " click 1"));
    ASSERT_TRUE(e2etest::waitFor([&] { return focusedIn(windows.front()); }))
        << "the click did not give it the keyboard";
    ASSERT_TRUE(m_helper.IsRunning()) << "the run ended before the key";
    ASSERT_TRUE(xdotool("key ctrl+q"));

    ASSERT_TRUE(m_helper.Wait(e2etest::DEADLINE_MS).ok());
    ASSERT_FALSE(m_helper.IsRunning()) << "the helper runs on";
    EXPECT_EQ(m_helper.TerminationSignal(), 0);
    EXPECT_EQ(m_helper.ExitCode(), 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_files.path() / "dst"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "the zip was finished or its temporary left";
}

} // namespace
