/*
 * Forwards each call the core makes on the companion window to the one Window1, reached through
 * its accessor on every call. Calls that act on a child control go through control(), which throws
 * NilObjectException when that control's pointer is null, as the framework does on a nil object.
 */
#include "app/program/window1companion.h"

#include "app/core/workers.h"
#include "companion/window1.h"
#include "rt/core/exceptions.h"
#include "rt/ui/controls.h"
#include "rt/ui/listbox.h"
#include "stack/mycontainercontrol.h"

namespace tovarin {

namespace {

// A control the window makes; nil before, as the framework's would be.
template <class T>
T& control(T* pointer, const char* name)
{
    // The message names the window and the field, for example "Window1.Thread1 does not exist", so
    // the failing control can be told apart.
    if (!pointer)
        throw rt::NilObjectException(std::string("Window1.") + name + " does not exist");
    return *pointer;
}

} // namespace

int Window1Companion::Top()
{
    return Window1::Instance().Top();
}

int Window1Companion::Left()
{
    return Window1::Instance().Left();
}

void Window1Companion::Show()
{
    Window1::Instance().Show();
}

void Window1Companion::Hide()
{
    Window1::Instance().Hide();
}

void Window1Companion::SetVisible(bool visible)
{
    Window1::Instance().SetVisible(visible);
}

bool Window1Companion::changeVorelPoundsFlg()
{
    // The tracking pass reads this flag to see that the user is resizing the companion window, and
    // clears it through the setter below.
    return Window1::Instance().changeVorelPoundsFlg;
}

void Window1Companion::SetchangeVorelPoundsFlg(bool value)
{
    Window1::Instance().changeVorelPoundsFlg = value;
}

void Window1Companion::SetpreviousOSMode(int mode)
{
    Window1::Instance().previousOSMode = mode;
}

void Window1Companion::SetWindowBounds()
{
    Window1::Instance().SetWindowBounds();
}

void Window1Companion::SetFinderWindowBounds()
{
    Window1::Instance().SetFinderWindowBounds();
}

void Window1Companion::ModifyList(const std::string& path)
{
    Window1& window = Window1::Instance();
    control(window.myContainerControl1, "myContainerControl1").ModifyList(path);
}

void Window1Companion::RestartTreeLoader(const std::string& path)
{
    Window1& window = Window1::Instance();
    // RestartWith stops a running loader before storing the path, so the loader reads only the
    // newest path when it starts.
    control(window.Thread1, "Thread1").RestartWith(path);
}

void Window1Companion::RegularListModify()
{
    Window1::Instance().RegularListModify();
}

void Window1Companion::ShowVolumeList()
{
    Window1::Instance().ShowVolumeList();
}

void Window1Companion::SetPopupMenu()
{
    Window1::Instance().SetPopupMenu();
}

void Window1Companion::OpenDirectory(const std::string& path, bool flag)
{
    Window1::Instance().OpenDirectory(path, flag);
}

bool Window1Companion::DirectorySectionOpen()
{
    Window1& window = Window1::Instance();
    // The disclosure triangle's Value is what counts as the directory section being open.
    return control(window.DisclosureTriangle1, "DisclosureTriangle1").Value();
}

void Window1Companion::RefreshFolderTree()
{
    Window1& window = Window1::Instance();
    control(window.ListBox1, "ListBox1").Refresh(true);
}

} // namespace tovarin
