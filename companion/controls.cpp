// The companion window's controls, in the order of creation, with their
// start properties and the binding of their events to the window's handler
// methods (`Control_Event`). Positions are those of the 300 x 433 design
// size; the layout places the sections when the window opens.

#include "companion/window1.h"

#include <array>

#include "app/common/handoff.h"
#include "app/core/workers.h"
#include "pickup/mylistview.h"
#include "pictures/pictures.h"
#include "rt/core/thread.h"
#include "rt/core/timer.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/listbox.h"
#include "stack/mycontainercontrol.h"

namespace tovarin {

namespace {

constexpr rt::Color HEADER_TEXT = rt::RGB(88, 88, 88);
constexpr rt::Color STATUS_TEXT = rt::RGB(101, 101, 101);
constexpr rt::Color LINE_COLOR = rt::RGB(158, 158, 158);
constexpr rt::Color PATCH_COLOR = rt::RGB(214, 221, 229);

constexpr std::array<int, 6> TOOLBAR_LEFTS = {6, 32, 49, 64, 79, 94};

} // namespace

void Window1::CreateControls()
{
    rt_CreateControls0();
}

void Window1::rt_CreateControls0()
{
    // 1. The local socket to TovarinHelper, in the private runtime folder.
    {
        auto socket = std::make_unique<myIPCSocket>();
        if (const rt::Result<std::string> path = shared::SocketPath(); path.ok())
            socket->SetPath(path.value());
        socket->SetDataAvailableHandler([this] { myIPCSocket1_DataAvailable(); });
        socket->SetErrorHandler([this] { myIPCSocket1_Error(); });
        socket->SetConnectedHandler([this] { myIPCSocket1_Connected(); });
        myIPCSocket1 = socket.get();
        m_socket = std::move(socket);
    }

    // 2. The folder tree.
    {
        auto& c = AddControl<rt::Listbox>("ListBox1");
        c.SetBounds(-1, 42, 302, 341);
        c.SetLocks(true, true, true, true);
        c.SetColumnCount(4);
        c.SetColumnWidths("*,0,0,0");
        c.SetHierarchical(true);
        c.SetDefaultRowHeight(18);
        c.SetScrollBarVertical(true);
        c.SetTextFont("Osaka");
        c.SetTextSize(10);
        c.ExpandRow = [this](int row) { ListBox1_ExpandRow(row); };
        c.Change = [this] { ListBox1_Change(); };
        c.CellBackgroundPaint = [this](rt::Graphics& g, int row, int column) {
            return ListBox1_CellBackgroundPaint(g, row, column);
        };
        c.CollapseRow = [this](int row) { ListBox1_CollapseRow(row); };
        c.ConstructContextualMenu = [this](rt::MenuItem& base, int x, int y) {
            return ListBox1_ConstructContextualMenu(base, x, y);
        };
        c.ContextualMenuAction = [this](rt::MenuItem& item) { return ListBox1_ContextualMenuAction(item); };
        c.DoubleClick = [this] { ListBox1_DoubleClick(); };
        ListBox1 = &c;
    }

    // 3. The path popup.
    {
        auto& c = AddControl<rt::PopupMenu>("PopupMenu1");
        c.SetBounds(4, 19, 270, 18);
        c.SetLocks(true, true, true, false);
        c.SetTextFont("System");
        c.SetTextSize(10);
        c.Change = [this] { PopupMenu1_Change(); };
        PopupMenu1 = &c;
    }

    // 4. The up button.
    {
        auto& c = AddControl<rt::BevelButton>("BevelButton1");
        c.SetBounds(279, 19, 18, 18);
        c.SetLocks(false, true, true, false);
        c.SetCaption("▲");
        c.SetTextFont("System");
        c.SetTextSize(7);
        c.Action = [this] { BevelButton1_Action(); };
        BevelButton1 = &c;
    }

    // 5 - 6. The directory section's triangle and header. The triangle is
    // open before its handler is bound, so creating it lays nothing out.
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
        c.SetTextColor(HEADER_TEXT);
        c.SetTextFont("Osaka");
        c.SetTextSize(11);
        c.SetBold(true);
        StaticText1 = &c;
    }

    // 7 - 9. The stack section's triangle, header and add-tab button.
    {
        auto& c = AddControl<rt::DisclosureTriangle>("DisclosureTriangle2");
        c.SetBounds(3, 384, 18, 18);
        c.SetLocks(false, false, false, true);
        c.SetValue(true);
        c.Action = [this] { DisclosureTriangle2_Action(); };
        DisclosureTriangle2 = &c;
    }
    {
        auto& c = AddControl<rt::StaticText>("StaticText2");
        c.SetBounds(20, 384, 260, 20);
        c.SetLocks(true, false, true, true);
        c.SetText("スタック");
        c.SetTextAlign(rt::StaticText::AlignLeft);
        c.SetTextColor(HEADER_TEXT);
        c.SetTextFont("Osaka");
        c.SetTextSize(11);
        c.SetBold(true);
        c.MouseUp = [this](int x, int y) { StaticText2_MouseUp(x, y); };
        c.MouseDown = [this](int x, int y) { return StaticText2_MouseDown(x, y); };
        StaticText2 = &c;
    }
    {
        auto& c = AddControl<rt::Canvas>("Canvas2");
        c.SetBackdrop(pictures::listaddicon4());
        c.SetBounds(286, 390, 11, 11);
        c.SetLocks(false, false, true, true);
        c.MouseDown = [this](int x, int y) { return Canvas2_MouseDown(x, y); };
        c.MouseUp = [this](int x, int y) { Canvas2_MouseUp(x, y); };
        c.MouseEnter = [this] { Canvas2_MouseEnter(); };
        c.MouseExit = [this] { Canvas2_MouseExit(); };
        Canvas2 = &c;
    }

    // 10. The stack list.
    {
        auto& c = AddControl<myContainerControl>("myContainerControl1");
        c.SetBounds(309, 382, 152, 22);
        c.SetLocks(true, false, true, true);
        c.SetVisible(false);
        c.ButtonDownIdx = -1;
        c.Action = [this](int index, const std::string& path) { myContainerControl1_Action(index, path); };
        myContainerControl1 = &c;
    }

    // 11 - 13. The patch rectangle and the two divider lines.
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

    // 14. The tree loader.
    {
        auto thread = std::make_unique<myThread>();
        thread->SetPriority(2);
        thread->SetRunHandler([this] { Thread1_Run(); });
        Thread1 = thread.get();
        m_thread1 = std::move(thread);
    }

    // 15. The separator bar.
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

    // 16. The open-path worker.
    {
        auto thread = std::make_unique<myOpenPathThread>();
        thread->SetPriority(3);
        thread->path = "";
        thread->SetRunHandler([this] { myOpenPathThread1_Run(); });
        myOpenPathThread1 = thread.get();
        m_openPathThread = std::move(thread);
    }

    // 17 - 22. The toolbar buttons, one control array; each handler learns
    // the raising button's index.
    const std::array<std::shared_ptr<rt::Picture>, 6> faces = {
        pictures::rockbtn(), pictures::boxbtn(),   pictures::copybtn(),
        pictures::movebtn(), pictures::aliasbtn(), pictures::zipbtn(),
    };
    for (int i = 0; i < 6; ++i) {
        auto& c = AddControl<rt::Canvas>("Canvas3", i);
        c.SetBackdrop(faces[i]);
        c.SetBounds(TOOLBAR_LEFTS[i], 413, 15, 15);
        c.SetLocks(true, false, false, true);
        c.MouseDown = [this, i](int x, int y) { return Canvas3_MouseDown(i, x, y); };
        c.MouseUp = [this, i](int x, int y) { Canvas3_MouseUp(i, x, y); };
        c.Open = [this, i] { Canvas3_Open(i); };
        c.MouseEnter = [this, i] { Canvas3_MouseEnter(i); };
        c.MouseExit = [this, i] { Canvas3_MouseExit(i); };
        Canvas3[i] = &c;
    }

    // 23. The status text.
    {
        auto& c = AddControl<rt::StaticText>("StaticText3");
        c.SetBounds(114, 416, 176, 16);
        c.SetLocks(true, false, false, true);
        c.SetText("");
        c.SetTextAlign(rt::StaticText::AlignLeft);
        c.SetTextColor(STATUS_TEXT);
        c.SetTextFont("System");
        c.SetTextSize(10);
        StaticText3 = &c;
    }

    // 24. The row refresher.
    {
        auto thread = std::make_unique<rt::Thread>();
        thread->SetPriority(1);
        thread->SetRunHandler([this] { Thread2_Run(); });
        Thread2 = thread.get();
        m_thread2 = std::move(thread);
    }

    // 25. The picked-file list, above the controls it covers.
    {
        auto& c = AddControl<myListView>("Canvas4");
        c.SetBounds(508, 341, 100, 100);
        c.SetLocks(true, true, true, true);
        c.SetVisible(false);
        c.endOfScroll = false;
        c.MouseDown = [this](int x, int y) { return Canvas4_MouseDown(x, y); };
        c.MouseUp = [this](int x, int y) { Canvas4_MouseUp(x, y); };
        c.MouseMove = [this](int x, int y) { Canvas4_MouseMove(x, y); };
        c.MouseEnter = [this] { Canvas4_MouseEnter(); };
        c.MouseExit = [this] { Canvas4_MouseExit(); };
        Canvas4 = &c;
    }

    // 26. The picked-file list's repaint timer.
    {
        auto timer = std::make_unique<rt::Timer>();
        timer->SetMode(rt::Timer::ModeOff);
        timer->SetPeriod(200);
        timer->SetActionHandler([this] { Timer1_Action(); });
        Timer1 = timer.get();
        m_timer1 = std::move(timer);
    }

    // 27 - 28. The cancel button and the progress bar.
    {
        auto& c = AddControl<rt::Canvas>("Canvas5");
        c.SetBackdrop(pictures::listremoveicon3());
        c.SetBounds(181, 415, 11, 11);
        c.SetLocks(true, false, false, true);
        c.SetVisible(false);
        c.MouseDown = [this](int x, int y) { return Canvas5_MouseDown(x, y); };
        c.MouseUp = [this](int x, int y) { Canvas5_MouseUp(x, y); };
        Canvas5 = &c;
    }
    {
        auto& c = AddControl<rt::ProgressBar>("ProgressBar1");
        c.SetBounds(117, 415, 60, 15);
        c.SetLocks(true, false, false, true);
        c.SetVisible(false);
        c.SetValue(0);
        c.SetMaximum(100);
        ProgressBar1 = &c;
    }

    // 29. The progress watchdog.
    {
        auto timer = std::make_unique<rt::Timer>();
        timer->SetMode(rt::Timer::ModeOff);
        timer->SetPeriod(5000);
        timer->SetActionHandler([this] { Timer2_Action(); });
        Timer2 = timer.get();
        m_timer2 = std::move(timer);
    }
}

} // namespace tovarin
