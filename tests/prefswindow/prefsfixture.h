#pragma once

// The preferences window's test fixture: a manual clock, a 1024 x 768 main
// screen, a preferences folder of its own, the bundle's pictures, every
// setting and field of App at its start value, a colour picker that answers
// without a dialog, and in-process handlers for the two activation requests.
// The picker's calls and the activation requests go into one log in order.
// open() builds, shows and loads the window as the application core does;
// the windows are destroyed after each test.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/appfields.h"
#include "companion/window1.h"
#include "pictures/pictures.h"
#include "prefswindow/window3.h"
#include "rt/ae/appleevent.h"
#include "rt/testing/fixtures.h"
#include "rt/testing/testing.h"
#include "rt/ui/colorpicker.h"
#include "rt/ui/resourcefork.h"
#include "settings/finderviewsetrecord.h"
#include "settings/preference.h"

namespace prefstest {

// Answers the colour set beforehand (nothing: the user cancels) and logs
// each call with its starting colour and prompt.
class FakePicker final : public rt::ColorPicker {
public:
    explicit FakePicker(std::vector<std::string>& log)
        : m_log(log)
    {
    }

    std::optional<rt::Color> Pick(rt::Color start, const std::string& prompt) override
    {
        m_log.push_back("pick " + std::to_string(start.Red) + "," + std::to_string(start.Green) + ","
                        + std::to_string(start.Blue) + " " + prompt);
        return answer;
    }

    std::optional<rt::Color> answer;

private:
    std::vector<std::string>& m_log;
};

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_configHome.emplace("XDG_CONFIG_HOME", m_config.path().string());
        rt::SetAppResourceFolder(TOVARIN_RESOURCES_DIR);
        tovarin::AppData() = {};
        tovarin::preference::resetToStartValues();
        tovarin::FinderViewSetRecord::resetToStartValues();
        rt::SetColorPicker(&picker);
    }

    void TearDown() override
    {
        rt::SetColorPicker(nullptr);
        tovarin::Window3::DestroyInstance();
        tovarin::Window1::DestroyInstance();
        pictures::ReleasePictures();
        tovarin::AppData() = {};
        tovarin::preference::resetToStartValues();
        tovarin::FinderViewSetRecord::resetToStartValues();
        rt::SetAppResourceFolder({});
        rt::testing::App().unhandled.clear();
        m_configHome.reset();
    }

    // As App.ShowPrefWindow: preference mode, the window shown, the settings loaded.
    tovarin::myPreferenceControl& open()
    {
        tovarin::AppData().preferenceMode = true;
        tovarin::Window3& window = tovarin::Window3::Instance();
        window.SetLeft(200);
        window.SetTop(150);
        window.Show();
        window.myPreferenceControl1->initSettings();
        return panel();
    }

    tovarin::Window3& window() { return tovarin::Window3::Instance(); }
    tovarin::myPreferenceControl& panel() { return *tovarin::Window3::Instance().myPreferenceControl1; }

    std::vector<std::string> log;
    FakePicker picker{log};
    rt::ScopedAppleEventHandler self{"", [this](const rt::AppleEvent& e) -> std::optional<rt::AppleEventReply> {
                                         log.push_back("activate " + e.Describe());
                                         return rt::AppleEventReply{};
                                     }};
    rt::ScopedAppleEventHandler finder{"MACS",
                                       [this](const rt::AppleEvent& e) -> std::optional<rt::AppleEventReply> {
                                           log.push_back("activate " + e.Describe());
                                           return rt::AppleEventReply{};
                                       }};
    rt::testing::ScopedManualClock clock;
    rt::testing::ScopedScreen screen{1024, 768};
    rt::testing::TempDir m_config;
    std::optional<rt::testing::ScopedEnv> m_configHome;
};

} // namespace prefstest
