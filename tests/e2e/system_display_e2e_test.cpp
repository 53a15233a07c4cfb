// The display ending under the running programs, as a session's end or a
// closed virtual display ends it before any signal arrives: Tovarin saves as
// its close box does and ends with 0, the stand-in ends cleanly, and a
// helper in the middle of a copy stops as a cancel does, leaving nothing
// hidden. Each flow ends its display, so each starts a system of its own.

#include <fstream>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "rt/testing/foldertree.h"
#include "systemfixture.h"

namespace {

namespace fs = std::filesystem;
using e2etest::DEADLINE_MS;
using e2etest::Rect;

// The toolbar's pick-up and copy buttons, 15 pixels square, 20 pixels
// above the window's bottom edge.
constexpr int PICK_UP_LEFT = 32;
constexpr int COPY_LEFT = 49;

// Every file under `root`, relative path to content. Read while the helper
// works: an entry gone between its listing and its reading is left out.
std::map<std::string, std::string> filesOf(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const rt::testing::TreeItem& item : rt::testing::readTree(root))
        if (item.kind == rt::testing::TreeItem::Kind::File)
            files[item.path] = item.content;
    return files;
}

// The names in `folder` that start with "." (the helper's hidden items).
std::vector<std::string> hiddenIn(const fs::path& folder)
{
    std::vector<std::string> hidden;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().starts_with('.'))
            hidden.push_back(entry.path().filename().string());
    return hidden;
}

// The socket files left in the private runtime folder.
std::vector<std::string> socketsIn(const fs::path& folder)
{
    std::vector<std::string> sockets;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_socket())
            sockets.push_back(entry.path().filename().string());
    return sockets;
}

class SystemDisplayGone : public ::testing::TestWithParam<e2etest::WindowManager> {
protected:
    void SetUp() override
    {
        m_system = std::make_unique<e2etest::System>(GetParam());
        if (const std::string skip = m_system->start(); !skip.empty())
            GTEST_SKIP() << skip;
    }

    e2etest::System& sys() { return *m_system; }

    bool launch(const fs::path& folder)
    {
        return sys().startStandin(folder, "200,100,1000,640", 200) && sys().startTovarin() && sys().docked();
    }

    // A click on the companion window's toolbar button at `left`.
    bool press(int left)
    {
        const Rect w = sys().companion().value_or(Rect{});
        return sys().clickTovarin(w.left + left + 7, w.bottom() - 20 + 7);
    }

private:
    std::unique_ptr<e2etest::System> m_system;
};

TEST_P(SystemDisplayGone, TovarinSavesItsTabAndBoundsAndEndsWithZeroAndTheStandinEndsCleanly)
{
    e2etest::System& s = sys();
    ASSERT_TRUE(launch(s.home()));
    const Rect w = s.companion().value_or(Rect{});
    // "+" at the stack list header's right end adds the folder shown.
    ASSERT_TRUE(s.clickAndWaitChange(w.right() - 9, w.bottom() - 38, {w.left, w.bottom() - 48, w.width, 22}));
    const std::string tab = s.colonPath(s.home());

    s.endDisplay();
    EXPECT_TRUE(s.tovarinEnded()) << "Tovarin: " << s.tovarinEnding();
    EXPECT_TRUE(s.standinEnded()) << "the stand-in did not end with 0";

    ASSERT_TRUE(fs::exists(s.prefsFile())) << "the settings were not written";
    const std::string prefs = rt::testing::readFile(s.prefsFile());
    EXPECT_NE(prefs.find("<COL>" + tab + "</COL>"), std::string::npos) << "the new tab is missing: " << prefs;
    const std::string bounds = "<left>" + std::to_string(w.left) + "</left><top>" + std::to_string(w.top)
                               + "</top><width>" + std::to_string(w.width) + "</width><height>"
                               + std::to_string(w.height) + "</height>";
    EXPECT_NE(prefs.find(bounds), std::string::npos) << "the bounds " << bounds << " are missing: " << prefs;
    EXPECT_TRUE(socketsIn(s.runtime()).empty()) << "a socket file stayed: " << socketsIn(s.runtime()).front();
}

TEST_P(SystemDisplayGone, AHelperInTheMiddleOfACopyStopsLeavingNothingHiddenAndTheSourceWhole)
{
    e2etest::System& s = sys();
    const fs::path src = s.home() / "large/src";
    const fs::path dst = s.home() / "large/dst";
    e2etest::writeLarge(src / "big");
    fs::create_directories(dst);
    const auto before = filesOf(src);
    ASSERT_EQ(before.size(), 30000u);
    ASSERT_TRUE(launch(s.home()));

    // The item picked up, the destination shown, then copy.
    const Rect w = s.companion().value_or(Rect{});
    const Rect copyFace{w.left + COPY_LEFT, w.bottom() - 20, 15, 15};
    const std::vector<e2etest::Rgb> emptyFace = s.pixels(copyFace);
    ASSERT_TRUE(s.showFolderAndFollow(src));
    ASSERT_TRUE(s.selectAllItems(1)) << s.selection();
    ASSERT_TRUE(press(PICK_UP_LEFT));
    ASSERT_TRUE(e2etest::waitFor([&] { return s.pixels(copyFace) != emptyFace; })) << "nothing was picked up";
    ASSERT_TRUE(s.showFolderAndFollow(dst));
    ASSERT_TRUE(press(COPY_LEFT));
    // The copy runs: the helper builds it under a hidden name.
    ASSERT_TRUE(e2etest::waitFor([&] { return s.helperRunning() && !hiddenIn(dst).empty(); }))
        << "no copy under way";

    s.endDisplay();
    EXPECT_TRUE(s.tovarinEnded()) << "Tovarin: " << s.tovarinEnding();
    EXPECT_TRUE(e2etest::waitFor([&] { return !s.helperRunning(); }, DEADLINE_MS)) << "the helper runs on";
    EXPECT_TRUE(hiddenIn(dst).empty()) << "left hidden: " << hiddenIn(dst).front();
    // Stopped, or finished: never a part under the real name.
    if (fs::exists(dst / "big")) {
        EXPECT_TRUE(filesOf(dst / "big") == filesOf(src / "big")) << "an incomplete copy under the real name";
    }
    EXPECT_TRUE(filesOf(src) == before) << "the source changed";
}

INSTANTIATE_SYSTEM_SUITE(SystemDisplayGone);

} // namespace
