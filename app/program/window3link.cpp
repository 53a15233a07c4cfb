/*
 * Forwards each preferences-window call to the one Window3 through its accessor. initSettings
 * alone checks its control: with no preference control it does nothing instead of throwing.
 */
#include "app/program/window3link.h"

#include "prefswindow/window3.h"

namespace tovarin {

int Window3Link::Width()
{
    return Window3::Instance().Width();
}

void Window3Link::SetLeft(int left)
{
    Window3::Instance().SetLeft(left);
}

void Window3Link::SetTop(int top)
{
    Window3::Instance().SetTop(top);
}

void Window3Link::Show()
{
    Window3::Instance().Show();
}

void Window3Link::BringToFront()
{
    Window3::Instance().BringToFront();
}

void Window3Link::initSettings()
{
    Window3& window = Window3::Instance();
    if (window.myPreferenceControl1)
        window.myPreferenceControl1->initSettings();
}

} // namespace tovarin
