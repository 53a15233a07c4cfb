#pragma once

#include <string>
#include <vector>

#include "rt/testing/testing.h"
#include "rt/testing/windowharness.h"
#include "rt/ui/window.h"

namespace uitest {

// A window that records its events in order. Activation is counted apart:
// the offscreen platform activates every window it shows.
class RecordingWindow : public rt::Window {
public:
    void Event_Open() override { log.push_back("Open"); }
    void Event_Close() override { log.push_back("Close"); }
    void Event_Resizing() override { log.push_back("Resizing " + size()); }
    void Event_Resized() override { log.push_back("Resized " + size()); }
    void Event_Moved() override { log.push_back("Moved"); }
    void Event_FrameChanged() override { log.push_back("FrameChanged " + std::to_string(TitleBarHeight())); }
    void Event_Activate() override { ++activations; }
    void Event_Deactivate() override { ++deactivations; }

    std::string size() const { return std::to_string(Width()) + "x" + std::to_string(Height()); }
    // Opens the window floating, its content at `left`,`top` and of that size.
    void OpenFloatingAt(int left, int top, int width, int height)
    {
        SetFrame(rt::Window::FrameGlobalFloating);
        SetLeft(left);
        SetTop(top);
        SetWidth(width);
        SetHeight(height);
        Open();
    }

    std::vector<std::string> log;
    int activations = 0;
    int deactivations = 0;
};

inline std::string at(const char* what, int x, int y)
{
    return std::string(what) + " " + std::to_string(x) + "," + std::to_string(y);
}

} // namespace uitest
