#pragma once

// The companion window's test fixture: a manual clock, a 1440 x 900 main
// screen, the stand-in file manager in-process, one volume "Disk" in a temp
// folder, a preferences folder of its own, the bundle's pictures, and every
// setting and field of App at its start value with following on, the target
// lock on and a toolbar 44 pixels high. The window is built by the first
// window() and destroyed after each test.

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/appfields.h"
#include "companion/window1.h"
#include "finder/finderae.h"
#include "finder/scriptitems.h"
#include "pictures/pictures.h"
#include "rt/files/volumes.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "rt/ui/resourcefork.h"
#include "settings/preference.h"
#include "standin/model.h"
#include "standin/service.h"

namespace companiontest {

class CompanionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_configHome.emplace("XDG_CONFIG_HOME", m_config.path().string());
        rt::SetAppResourceFolder(TOVARIN_RESOURCES_DIR);
        m_disk.mkdir("Work");
        m_disk.mkdir("Work/Sub");
        rt::SetVolumeTable({{"Disk", m_disk.path().string()}});
        finder::RegisterTovarinScripts();
        finder::FinderAE::finderFrontWindowId.clear();
        tovarin::AppData() = {};
        resetSettings();
    }

    void TearDown() override
    {
        tovarin::Window1::DestroyInstance();
        pictures::ReleasePictures();
        tovarin::AppData() = {};
        tovarin::preference::resetToStartValues();
        finder::FinderAE::finderFrontWindowId.clear();
        rt::ResetVolumeTable();
        rt::SetAppResourceFolder({});
        m_configHome.reset();
    }

    static void resetSettings()
    {
        namespace pref = tovarin::preference;
        pref::resetToStartValues();
        pref::SyncFinderState = "YES";
        pref::targetrock = true;
        pref::TopLine = 44;
        pref::WinColorMode = 0;
        pref::WindowBaseColor = rt::RGB(214, 221, 229);
    }

    tovarin::Window1& window() { return tovarin::Window1::Instance(); }

    // A target window in front, made the target; answers its id.
    std::string addTarget(standin::Bounds bounds, int sidebarWidth, const std::string& name = "Work")
    {
        standin::Window w;
        w.name = name;
        w.classCode = "cfol";
        w.kind = "フォルダ";
        w.target = "Disk:" + name + ":";
        w.bounds = bounds;
        w.sidebarWidth = sidebarWidth;
        const std::string id = std::to_string(model.AddWindow(w));
        tovarin::AppData().targetWindowID = id;
        return id;
    }

    // The commands that moved or resized the target window, in order.
    std::vector<std::string> commandsSent() const
    {
        std::vector<std::string> sent;
        for (const std::string& text : service.LogTexts()) {
            if (text.find("core/setd") != std::string::npos)
                sent.push_back(text);
        }
        return sent;
    }

    rt::testing::ScopedManualClock clock;
    rt::testing::ScopedScreen screen{1440, 900};
    rt::testing::TempDir m_config;
    rt::testing::TempDir m_disk;
    std::optional<rt::testing::ScopedEnv> m_configHome;
    standin::Model model;
    standin::Service service{model};
    std::unique_ptr<standin::Service::Installation> installed = service.InstallInProcess();
};

} // namespace companiontest
