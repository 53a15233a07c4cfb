#pragma once

// What the application core's tests share: a recording companion window, the
// environment of a private runtime and configuration folder, and a fixture
// that runs an AppCore against the stand-in file manager's in-process model
// on the manual clock, with a test volume table.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/appcore.h"
#include "app/core/companionwindow.h"
#include "app/core/timers.h"
#include "finder/finderae.h"
#include "finder/scriptitems.h"
#include "rt/ae/scriptrunner.h"
#include "rt/files/volumes.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "settings/preference.h"
#include "standin/model.h"
#include "standin/service.h"

namespace apptest {

namespace fs = std::filesystem;

using rt::testing::ScopedEnv;

// A private runtime folder (0700) and a configuration folder of the test's
// own, so nothing of the user's hand-off folder or preferences is touched.
class PrivateFolders {
public:
    PrivateFolders()
    {
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(config());
    }
    fs::path runtime() const { return m_dir.path() / "run"; }
    fs::path config() const { return m_dir.path() / "config"; }
    fs::path handOff() const { return runtime() / "com.varnoke.tmp"; }

private:
    rt::testing::TempDir m_dir;
    ScopedEnv m_runtimeEnv{"XDG_RUNTIME_DIR", (m_dir.path() / "run").string()};
    ScopedEnv m_configEnv{"XDG_CONFIG_HOME", (m_dir.path() / "config").string()};
};

// The companion window as the application core sees it, recording each call.
// Docking places it over the stored bounds as the real window does (left
// edge on the target's, top below the toolbar) and records that place as the
// tracking's, so a pass after a docking sees it where it was put; then it
// runs `duringDockingEvents` once, as the events the docking lets run.
class FakeCompanion final : public tovarin::CompanionWindow {
public:
    std::vector<std::string> calls;
    int top = 0;
    int left = 0;
    bool visible = false;
    bool resizing = false;
    int previousOSMode = 0;
    bool directoryOpen = true;
    // Raised by SetWindowBounds when set (a failing start-up step).
    bool failDocking = false;
    // Run once by the next SetWindowBounds after it placed the window.
    std::function<void()> duringDockingEvents;

    int Top() override { return top; }
    int Left() override { return left; }
    void Show() override
    {
        visible = true;
        calls.push_back("Show");
    }
    void Hide() override
    {
        visible = false;
        calls.push_back("Hide");
    }
    void SetVisible(bool value) override
    {
        visible = value;
        calls.push_back(value ? "Visible" : "Invisible");
    }
    bool changeVorelPoundsFlg() override { return resizing; }
    void SetchangeVorelPoundsFlg(bool value) override { resizing = value; }
    void SetpreviousOSMode(int mode) override { previousOSMode = mode; }
    void SetWindowBounds() override;
    void SetFinderWindowBounds() override { calls.push_back("SetFinderWindowBounds"); }
    void ModifyList(const std::string& path) override { calls.push_back("ModifyList " + path); }
    void RestartTreeLoader(const std::string& path) override { calls.push_back("TreeLoader " + path); }
    void RegularListModify() override { calls.push_back("RegularListModify"); }
    void ShowVolumeList() override { calls.push_back("ShowVolumeList"); }
    void SetPopupMenu() override { calls.push_back("SetPopupMenu"); }
    void OpenDirectory(const std::string& path, bool) override { calls.push_back("OpenDirectory " + path); }
    bool DirectorySectionOpen() override { return directoryOpen; }
    void RefreshFolderTree() override { calls.push_back("RefreshFolderTree"); }

    // The calls that start with `prefix`, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    int count(const std::string& call) const;
};

// An AppCore with a FakeCompanion, the stand-in's model serving the file
// manager in-process, the manual clock, a test volume "Disk" and private
// folders. The model starts with one folder window on Disk:Users:me: in
// front. Start() runs the open event; fastTick() steps the clock to the fast
// timer's next tick.
class AppFixture : public ::testing::Test {
protected:
    static constexpr standin::Bounds FRONT_BOUNDS{100, 60, 900, 600};
    static constexpr int FRONT_SIDEBAR = 160;

    void SetUp() override;
    void TearDown() override;

    // The open event, then the log and the calls forgotten.
    void Start();
    // Steps the clock to the fast timer's next tick (the slow timer ticks
    // on the way when due). Answers the index that tick had.
    int fastTick();
    // Steps until the fast timer's next tick has index `index`.
    void fastTicksUntilIndex(int index);

    // A folder window put in front; answers its id.
    int addFolderWindow(const std::string& folder, standin::Bounds bounds, int sidebar);
    // Entries of the service log that asked `property` of the front window
    // ("pbnd", "fvtg", "pnam", ...; "pcls" and "kind" of its target).
    int asked(const std::string& property) const;
    void forgetHistory();

    tovarin::AppCore& core() { return *m_core; }
    FakeCompanion& window() { return *m_window; }
    rt::Timer& fastTimer() { return *tovarin::AppData().myTimer1; }
    std::string folderPath(const std::string& relative) const;

    PrivateFolders folders;
    rt::testing::TempDir volumes;
    rt::testing::ScopedManualClock clock;
    standin::Model model;
    standin::Service service{model};
    int frontId = 0;

private:
    std::unique_ptr<standin::Service::Installation> m_installation;
    FakeCompanion* m_window = nullptr;
    std::unique_ptr<tovarin::AppCore> m_core;
};

} // namespace apptest
