// The folder tree's controls and workers: made here with their start
// properties and bound to the tree's handlers, kept by the tree (the controls
// in the window's holder, the workers here). Positions are those of the
// 300 x 433 design size; the window's layout places the section when it opens.

#include "tree/window1tree.h"

#include <utility>

#include "app/core/workers.h"
#include "rt/core/thread.h"
#include "rt/ui/controls.h"
#include "rt/ui/listbox.h"
#include "rt/ui/window.h"

namespace tovarin {

// Adds the tree's list, popup and button to the window, in that order. It binds each control's
// events to the matching handlers through lambdas that capture this, and keeps a pointer to each
// control in the tree's fields. It then creates the workers, so they exist once the controls do.
void Window1Tree::createTreeControls(rt::Window& window)
{
    {
        auto& c = window.AddControl<rt::Listbox>("ListBox1");
        c.SetBounds(-1, 42, 302, 341);
        c.SetLocks(true, true, true, true);
        c.SetColumnCount(4);
        // Only the first column takes the list's width. The other three have zero width, so their
        // cells hold data such as the row's path without showing it.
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
        // The pointer refers to the control kept in the window's holder. It is valid only while
        // the window keeps that control.
        ListBox1 = &c;
    }
    {
        auto& c = window.AddControl<rt::PopupMenu>("PopupMenu1");
        c.SetBounds(4, 19, 270, 18);
        c.SetLocks(true, true, true, false);
        c.SetTextFont("System");
        c.SetTextSize(10);
        c.Change = [this] { PopupMenu1_Change(); };
        PopupMenu1 = &c;
    }
    {
        auto& c = window.AddControl<rt::BevelButton>("BevelButton1");
        c.SetBounds(279, 19, 18, 18);
        c.SetLocks(false, true, true, false);
        c.SetCaption("▲");
        c.SetTextFont("System");
        c.SetTextSize(7);
        c.Action = [this] { BevelButton1_Action(); };
        BevelButton1 = &c;
    }
    createTreeWorkers();
}

// Each worker is owned by a unique_ptr member, and the handler field (Thread1, myOpenPathThread1,
// Thread2) is a raw pointer to the same object. That pointer is taken before the move, because
// moving a unique_ptr keeps the object's address but empties the local.
void Window1Tree::createTreeWorkers()
{
    {
        auto thread = std::make_unique<myThread>();
        thread->SetPriority(2);
        thread->SetRunHandler([this] { Thread1_Run(); });
        Thread1 = thread.get();
        m_treeLoader = std::move(thread);
    }
    {
        auto thread = std::make_unique<myOpenPathThread>();
        thread->SetPriority(3);
        thread->path = "";
        // The run handlers call back into the tree, so a worker started after the tree is gone
        // would use a dead object. killTreeWorkers exists to stop them first.
        thread->SetRunHandler([this] { myOpenPathThread1_Run(); });
        myOpenPathThread1 = thread.get();
        m_openPathWorker = std::move(thread);
    }
    {
        auto thread = std::make_unique<rt::Thread>();
        thread->SetPriority(1);
        thread->SetRunHandler([this] { Thread2_Run(); });
        Thread2 = thread.get();
        m_rowRefresher = std::move(thread);
    }
}

void Window1Tree::killTreeWorkers()
{
    // Their bodies use the window's fields and controls.
    for (rt::Thread* thread : {m_treeLoader.get(), m_openPathWorker.get(), m_rowRefresher.get()}) {
        // Workers not yet created are skipped, so this can be called before createTreeWorkers has
        // run.
        if (thread)
            thread->Kill();
    }
}

} // namespace tovarin
