// The stack section's controls: made here with their start properties and
// bound to the section's handlers, in the window's holder. Positions are
// those of the 300 x 433 design size; the window's layout places the section
// when it opens.

#include "stack/window1stack.h"

#include "pictures/palette.h"
#include "pictures/pictures.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/window.h"
#include "stack/mycontainercontrol.h"

namespace tovarin {

void Window1Stack::createStackControls(rt::Window& window)
{
    {
        auto& c = window.AddControl<rt::StaticText>("StaticText2");
        c.SetBounds(20, 384, 260, 20);
        c.SetLocks(true, false, true, true);
        c.SetText("スタック");
        c.SetTextAlign(rt::StaticText::AlignLeft);
        c.SetTextColor(pictures::palette::DARK_HEADER);
        c.SetTextFont("Osaka");
        c.SetTextSize(11);
        c.SetBold(true);
        c.MouseUp = [this](int x, int y) { StaticText2_MouseUp(x, y); };
        c.MouseDown = [this](int x, int y) { return StaticText2_MouseDown(x, y); };
        StaticText2 = &c;
    }
    {
        auto& c = window.AddControl<rt::Canvas>("Canvas2");
        c.SetBackdrop(pictures::listaddicon4());
        c.SetBounds(286, 390, 11, 11);
        c.SetLocks(false, false, true, true);
        c.MouseDown = [this](int x, int y) { return Canvas2_MouseDown(x, y); };
        c.MouseUp = [this](int x, int y) { Canvas2_MouseUp(x, y); };
        c.MouseEnter = [this] { Canvas2_MouseEnter(); };
        c.MouseExit = [this] { Canvas2_MouseExit(); };
        Canvas2 = &c;
    }
    {
        auto& c = window.AddControl<myContainerControl>("myContainerControl1");
        c.SetBounds(309, 382, 152, 22);
        c.SetLocks(true, false, true, true);
        c.SetVisible(false);
        c.ButtonDownIdx = -1;
        c.Action = [this](int index, const std::string& path) { myContainerControl1_Action(index, path); };
        myContainerControl1 = &c;
    }
}

} // namespace tovarin
