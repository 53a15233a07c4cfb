// The companion window's controls, in the order of creation (later controls
// lie on top). Each section makes and binds its own (tree/controls.cpp,
// stack/controls.cpp, pickup/controls.cpp); the window makes only its own
// here: the two triangles and the directory header, the patch and the lines,
// and the separator bar, bound to its handlers (`Control_Event`). Positions
// are those of the 300 x 433 design size; the layout places the sections
// when the window opens.

#include "companion/window1.h"

#include "pictures/palette.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"

namespace tovarin {

namespace {

constexpr rt::Color LINE_COLOR = rt::RGB(158, 158, 158);
constexpr rt::Color PATCH_COLOR = rt::RGB(214, 221, 229);

} // namespace

void Window1::CreateControls()
{
    rt_CreateControls0();
}

void Window1::rt_CreateControls0()
{
    createTreeControls(*this);
    createSectionHeaders();
    createStackControls(*this);
    createLinesAndSeparator();
    createPickupControls(*this);
}

void Window1::createSectionHeaders()
{
    // The triangles are open before their handlers are bound, so creating
    // them lays nothing out.
    {
        auto& c = AddControl<rt::DisclosureTriangle>("DisclosureTriangle1");
        c.SetBounds(3, 0, 18, 18);
        c.SetLocks(false, false, false, false);
        c.SetValue(true);
        c.Action = [this] { DisclosureTriangle1_Action(); };
        DisclosureTriangle1 = &c;
    }
    {
        auto& c = AddControl<rt::StaticText>("StaticText1");
        c.SetBounds(20, 0, 281, 20);
        c.SetLocks(true, false, true, false);
        c.SetText("ディレクトリ");
        c.SetTextAlign(rt::StaticText::AlignLeft);
        c.SetTextColor(pictures::palette::DARK_HEADER);
        c.SetTextFont("Osaka");
        c.SetTextSize(11);
        c.SetBold(true);
        StaticText1 = &c;
    }
    {
        auto& c = AddControl<rt::DisclosureTriangle>("DisclosureTriangle2");
        c.SetBounds(3, 384, 18, 18);
        c.SetLocks(false, false, false, true);
        c.SetValue(true);
        c.Action = [this] { DisclosureTriangle2_Action(); };
        DisclosureTriangle2 = &c;
    }
}

void Window1::createLinesAndSeparator()
{
    {
        auto& c = AddControl<rt::Rectangle>("Rectangle1");
        c.SetBounds(309, 341, 152, 29);
        c.SetLocks(false, false, false, false);
        c.SetFillColor(PATCH_COLOR);
        c.SetBorderWidth(1);
        c.SetTopLeftColor(PATCH_COLOR);
        c.SetBottomRightColor(PATCH_COLOR);
        Rectangle1 = &c;
    }
    {
        auto& c = AddControl<rt::Line>("Line1");
        c.SetPoints(232, 411, 291, 461);
        c.SetLineWidth(1);
        c.SetLineColor(LINE_COLOR);
        c.SetEnabled(false);
        c.SetVisible(false);
        Line1 = &c;
    }
    {
        auto& c = AddControl<rt::Line>("Line2");
        c.SetPoints(270, 411, 329, 461);
        c.SetLineWidth(1);
        c.SetLineColor(LINE_COLOR);
        c.SetEnabled(false);
        c.SetVisible(false);
        Line2 = &c;
    }
    {
        auto& c = AddControl<rt::Canvas>("Canvas1");
        c.SetBounds(309, 417, 152, 26);
        c.SetLocks(true, false, true, false);
        c.MouseEnter = [this] { Canvas1_MouseEnter(); };
        c.MouseExit = [this] { Canvas1_MouseExit(); };
        c.MouseDown = [this](int x, int y) { return Canvas1_MouseDown(x, y); };
        c.Paint = [this](rt::Graphics& g) { Canvas1_Paint(g); };
        c.MouseDrag = [this](int x, int y) { Canvas1_MouseDrag(x, y); };
        Canvas1 = &c;
    }
}

} // namespace tovarin
