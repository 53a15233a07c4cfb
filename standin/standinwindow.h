#pragma once

// One window of the stand-in file manager on screen: a real top-level Qt
// window drawn from one window of the Model (standin/model.h).
//
// Geometry, which the docking of the companion window relies on: the
// window's bounds are where X shows the window now, its own title and
// toolbar strip of TOP_STRIP_HEIGHT included, with or without a window
// manager (which may place, tile or resize it whatever it asked for; a
// frame or border drawn around it lies outside the bounds). It asks the
// window manager for no frame, follows every change X reports and paints
// the size it was given (standin/framewatch.h). The strip holds the close box
// and the window menu at its top left, and the up button and the folder's
// name right of the sidebar, where a companion window docked over the
// sidebar (and its window manager's frame) leaves them in sight. Below it the
// sidebar of the window's sidebar width, flush left, beside the folder's
// items; and a strip of BOTTOM_STRIP_HEIGHT at the bottom, with the number of
// items and the arrangement.
//
// Dragging the strip moves the window and dragging within EDGE_GRIP pixels of
// its edges resizes it, through the window manager's own move and resize
// where one runs (_NET_WM_MOVERESIZE), by the window itself otherwise. The
// drag starts once the pointer has gone the platform's drag distance with the
// button held: a click alone moves nothing.
//
// The view settings show as the items' icon or list mode, icon size, text
// size, order and background colour (with text that stays readable on it);
// the rest are kept in the model only (docs/platform.md).
//
// What the user does goes to the model: moving or resizing sets the bounds,
// activating puts the window in front (window 1), selecting items sets the
// selection, double-clicking a folder (or a sidebar entry, or the up button)
// shows it, minimising collapses it, closing closes it. The window menu's
// new window (Ctrl+N) and close (Ctrl+W) go to the program through
// NewWindowRequested and the model. Sync() takes the model's state back; the
// program calls it from the model's observer. Bounds the model holds from the
// window's own report are not asked for again: X may show the window
// elsewhere by then.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>

#include "standin/model.h"

class QLabel;
class QListWidget;
class QToolButton;

namespace standin {

inline constexpr int TOP_STRIP_HEIGHT = 44;
inline constexpr int BOTTOM_STRIP_HEIGHT = 24;
inline constexpr int EDGE_GRIP = 4;

class StandinWindow final : public QWidget {
public:
    StandinWindow(Model& model, int windowId);
    StandinWindow(const StandinWindow&) = delete;
    StandinWindow& operator=(const StandinWindow&) = delete;

    int WindowId() const { return m_id; }

    // The person asked for a new window (the window menu, Ctrl+N).
    std::function<void()> NewWindowRequested;
    // The person closed this window (its close box, the menu, Ctrl+W, or a
    // window manager's close); raised after the model has closed it.
    std::function<void()> ClosedByUser;

    // Takes the model window's bounds, sidebar width, folder, view settings,
    // name and collapsed state. Changes made here are not reported back.
    void Sync();
    // Shows `paths` selected (the model's selection; the front window only).
    // A selection other than the one shown last is scrolled into view.
    void ShowSelection(const std::vector<std::string>& paths);
    // Reads the volumes again: the sidebar, and the items when the window
    // shows the computer.
    void VolumesChanged();
    // X shows the window elsewhere or at another size, a window manager
    // framed it anew, or holds it iconic or brought it back
    // (standin/framewatch.h): the model takes where it stands now and
    // whether it is minimised, and the window paints the size X gave it.
    void ShownGeometryChanged();

    // Where X shows the window now (Qt's geometry off X).
    Bounds CurrentBounds() const;
    // The parts, in the window's content coordinates.
    QRect ToolbarRect() const;
    QRect SidebarRect() const;
    QRect ItemsRect() const;
    QRect BottomStripRect() const;
    // The toolbar's up button and folder name, in content coordinates.
    QRect UpButtonRect() const;
    QRect FolderNameRect() const;
    // The colon paths of the items listed, in their order.
    std::vector<std::string> ItemPaths() const;
    // The colon paths of the sidebar's entries.
    std::vector<std::string> SidebarPaths() const;
    // Opens the listed item at `row` as a double click does.
    void OpenItem(int row);
    // Selects the listed items at `rows` as the user does.
    void SelectRows(const std::vector<int>& rows);
    // The list that shows the items, and the bottom strip's text (tests).
    const QListWidget& ItemList() const { return *m_items; }
    QString StatusText() const;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Window* modelWindow() const;
    QRect shownGeometry() const;
    // On X, and not viewable there (standin/framewatch.h).
    bool shownNowhere() const;
    void applyBounds(const Bounds& bounds);
    void layoutParts();
    // Tells the model where X shows the window; false, telling nothing,
    // while a sync runs or X shows the window nowhere.
    bool reportGeometry();
    // Minimised as Qt or X shows it (standin/framewatch.h, ShownIconic).
    bool shownMinimized() const;
    // The model takes whether the window is minimised now.
    void reportCollapsed();
    void fillItems();
    // Watches the folder `target` (a colon path; "" is the computer) for
    // items that come or go.
    void watchFolder(const std::string& target);
    // Lists the folder shown again, keeping the selection and the scroll.
    void relist();
    void fillSidebar();
    void applyView();
    void showStatus(std::size_t count);
    // Shows `path` in this window; "" shows the computer.
    void showPath(const std::string& path);
    void selectionChanged();
    // The window's edges under `pos` (content coordinates) that a press
    // there resizes; none in the inner part.
    Qt::Edges edgesAt(QPoint pos) const;
    // A drag from a press of the left button at `pos` on the strip (move)
    // or an edge (resize), `globalPos` where the press was: the window
    // manager's move or resize, or the window's own when none runs.
    void startDrag(QPoint pos, QPoint globalPos, bool onStrip);
    void dragTo(QPoint globalPos);

    Model& m_model;
    int m_id = 0;
    QWidget* m_toolbar = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_menu = nullptr;
    QToolButton* m_up = nullptr;
    QLabel* m_title = nullptr;
    QListWidget* m_sidebar = nullptr;
    QListWidget* m_items = nullptr;
    QLabel* m_status = nullptr;
    // Set while Sync (or a selection shown) changes the widgets, so that the
    // events this causes are not taken for the user's.
    bool m_syncing = false;
    int m_sidebarWidth = 0;
    // The bounds this window last read off X for the model. While the model
    // holds them they are news from the window, not a request: X may show
    // the window elsewhere since (a window manager that frames it at one
    // place and then moves the frame), and Sync leaves it where X shows it.
    std::optional<Bounds> m_reportedBounds;
    // The model's bounds this window last asked X for, until its next report:
    // asked for once, they are no request any more (a manager that tiled the
    // window meanwhile keeps it where it put it).
    std::optional<Bounds> m_appliedBounds;
    std::string m_shownTarget;
    ViewSettings m_shownView;
    std::vector<std::string> m_shownSelection;
    bool m_listed = false;
    QFileSystemWatcher* m_folderWatch = nullptr;
    QTimer* m_relist = nullptr;
    // A press on the strip or an edge that has not yet gone the drag
    // distance: where it was, in content and in global coordinates.
    bool m_pressPending = false;
    bool m_pressOnStrip = false;
    QPoint m_pressPos;
    QPoint m_pressGlobal;
    // The window's own move or resize, without a window manager.
    Qt::Edges m_dragEdges;
    bool m_dragMoving = false;
    QPoint m_dragStart;
    QRect m_dragGeometry;
};

} // namespace standin
