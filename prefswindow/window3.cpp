#include "prefswindow/window3.h"

#include "app/appfields.h"
#include "companion/window1.h"
#include "rt/ui/controls.h"

namespace tovarin {

namespace {

// The preferences window. Unlike the companion window it is closed and
// opened again while the program runs: a closed one is kept until the next
// is built (it may be closing from inside its own events).
std::unique_ptr<Window3> g_window;
std::unique_ptr<Window3> g_closed;

} // namespace

myPreferenceControl::myPreferenceControl(rt::ControlHolder& holder, std::string name, int index)
    : rt::ContainerControl(holder, std::move(name), index)
{
}

myPreferenceControl::~myPreferenceControl() = default;

// Not built yet: the panel's controls.
void myPreferenceControl::initSettings() {}

Window3& Window3::Instance()
{
    if (g_window && g_window->Closed())
        g_closed = std::move(g_window);
    if (!g_window) {
        g_window.reset(new Window3());
        g_window->Open();
    }
    return *g_window;
}

bool Window3::Exists()
{
    return g_window != nullptr;
}

void Window3::DestroyInstance()
{
    g_window.reset();
    g_closed.reset();
}

Window3::Window3()
{
    SetFrame(FrameGlobalFloating);
    SetTitle("トヴァリン環境設定");
    SetResizeable(false);
    SetMinimizeButton(false);
    SetMaximizeButton(false);
    SetWidth(257);
    SetHeight(441);
    // Built hidden: App.ShowPrefWindow places and shows it.
    SetVisible(false);
    myPreferenceControl1 = &AddControl<myPreferenceControl>("myPreferenceControl1");
    myPreferenceControl1->SetBounds(0, 0, 257, 441);
    PushButton1 = &AddControl<rt::PushButton>("PushButton1");
    PushButton1->SetCaption("閉じる");
    PushButton1->SetBounds(257 - 20 - 80, 441 - 20 - 20, 80, 20);
    PushButton1->Action = [this] {
        AppData().preferenceMode = false;
        Window1::Instance().Show();
        Close();
    };
}

Window3::~Window3()
{
    DestroyControls();
}

void Window3::Event_Close()
{
    AppData().prefWinLeft = Left();
    AppData().prefWinTop = Top();
}

} // namespace tovarin
