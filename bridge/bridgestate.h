#pragma once

// What the bridge holds of the file manager the person runs, and its answers
// to Tovarin's events. Kept current by what is pushed to it (the X watch:
// windows, bounds, the active window; the extension: each window's folder
// and selection; FileManager1: every window's folders), never by asking the
// file manager, so every event is answered at once from what is held.
//
// The answers come from a stand-in Model (standin/model.h) that this object
// keeps in line with what it holds, through the stand-in's own Service, so
// the events and their answers are the stand-in's, one table for both. Model
// window ids are the X ids of the file manager's top-level windows. What the
// model cannot say is answered here first: the folder of a window whose
// folder is not known or not local (error -1728, as no such object: never a
// path), and the requests, which go to the file manager through Requests and
// are answered without waiting for it. A request the file manager cannot
// carry out is answered with error -10000 (the scripts then tell the person).
//
// Everything runs on the event loop's thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/filemanager.h"
#include "bridge/location.h"
#include "rt/ae/appleevent.h"
#include "standin/focus.h"
#include "standin/model.h"
#include "standin/service.h"

namespace bridge {

using XId = std::uint32_t;

// What the requests ask of the file manager and of X. Each call returns at
// once, before the file manager has done anything; false when it cannot be
// asked now (not running, no way to do it), which the event's answer tells.
class Requests {
public:
    virtual ~Requests() = default;
    // Shows `uri` in window `xid` (`objectPath` its _GTK_WINDOW_OBJECT_PATH, or "").
    virtual bool OpenInWindow(XId xid, const std::string& objectPath, const std::string& uri) = 0;
    virtual bool OpenNewWindow(const std::string& uri) = 0;
    virtual bool Reveal(const std::string& uri) = 0;
    virtual bool ShowInfo(const std::string& uri) = 0;
    // X: brings the window to the front; moves it so that its whole window lies on `bounds`.
    virtual bool Activate(XId xid) = 0;
    virtual bool MoveWindow(XId xid, const standin::Bounds& bounds) = 0;
};

// The stand-in's own title and toolbar strip (standin::TOP_STRIP_HEIGHT):
// Tovarin docks its companion window's content that far below the top of
// the bounds it is told, over the sidebar under the strip.
inline constexpr int STANDIN_STRIP = 44;
// The most frame the companion window wears above its content where it
// docks: rt's 16-pixel close-box strip, or a window manager's title bar of
// up to 20 pixels (Tovarin docks lower by a taller one itself). Over the
// stand-in it lies on the stand-in's strip, which keeps its own buttons
// clear of it; a real file manager's bars have no such room.
inline constexpr int COMPANION_FRAME = 20;

// The bounds told for a window X shows at `shown` whose side pane starts
// `sidePaneTop` pixels below its top: the top is the side pane's top less
// the stand-in's strip, and lower by the companion window's frame, so that
// Tovarin, docking as over the stand-in, docks over the side pane, its
// frame included, and never over the header bar, menu bar or toolbars
// above it. The rest is where X shows the window.
standin::Bounds ToldBounds(const standin::Bounds& shown, int sidePaneTop);
// The other way: where X is to show the window when Tovarin sets its bounds
// to `told`.
standin::Bounds ShownBounds(const standin::Bounds& told, int sidePaneTop);

// Who holds the front, as X tells it.
enum class Active { Nobody, FileManagerWindow, OtherProgram };

class BridgeState final {
public:
    // At most this many uris of selections are held: of one selection the
    // rest are dropped, and a selection that makes all windows' together
    // more drops those of the windows behind, each with a line on stderr.
    static constexpr std::size_t MAX_SELECTION = 100'000;
    // At most this many windows are held: a peer that pushes window ids
    // without end never makes the bridge grow without end (a window X shows
    // takes the place of one only pushed about).
    static constexpr std::size_t MAX_WINDOWS = 4096;
    // A side pane measured further below its window's top than this is
    // taken as no measure (the file manager's own offset holds).
    static constexpr int MAX_SIDE_PANE_TOP = 400;

    BridgeState(const FileManagerTraits& traits, Requests& requests);
    BridgeState(const BridgeState&) = delete;
    BridgeState& operator=(const BridgeState&) = delete;

    const standin::Model& model() const { return m_model; }
    standin::Service& service() { return m_service; }

    // Answers one event addressed to "MACS" or "sevs", at once.
    std::optional<rt::AppleEventReply> Handle(const rt::AppleEvent& event);
    rt::AppleEventHandler Handler();

    // --- X ---
    // A file manager window is shown (mapped), or its object path changed.
    void WindowShown(XId xid, const standin::Bounds& bounds, const std::string& objectPath);
    // X shows it no more for now (unmapped, iconified): what the extension
    // told of it is kept for when it comes back.
    void WindowHidden(XId xid);
    // The window is destroyed.
    void WindowGone(XId xid);
    void BoundsChanged(XId xid, const standin::Bounds& bounds);
    // The active window: `xid` is the file manager's window when `who` is
    // FileManagerWindow.
    void ActiveChanged(Active who, XId xid = 0);
    // A window's title (Thunar and Dolphin show the full path there when the
    // person turned that on).
    void TitleChanged(XId xid, const std::string& title);

    // --- the extension (already checked to be the extension) ---
    void ExtensionLocation(XId xid, const std::string& uri);
    void ExtensionSelection(XId xid, std::vector<std::string> uris);
    void ExtensionWindowClosed(XId xid);
    // Window xid's side pane starts `top` pixels below its top, as the
    // extension measured it (a negative top: it measured none).
    void ExtensionSidePane(XId xid, int top);
    // The extension left the bus: what it told is forgotten.
    void ExtensionGone();

    // --- FileManager1 ---
    // Every window's folders (all its tabs), keyed by the window's object path.
    void OpenLocations(const std::map<std::string, std::vector<std::string>>& locations);
    // The file manager left the bus (quit, crashed): everything it told is
    // forgotten; its windows go as X reports them gone.
    void FileManagerGone();

    void SetSidebarWidth(int width);

    // Called after the front window, its folder or its bounds changed.
    void SetChangeHook(std::function<void()> hook) { m_changeHook = std::move(hook); }

    // The front window's X id, 0 when none.
    XId FrontWindow() const;
    // What is known of window `xid`'s folder (nothing when not known).
    std::optional<Location> LocationOf(XId xid) const;

private:
    struct Record {
        XId xid = 0;
        bool shown = false; // X shows it as a file manager window
        standin::Bounds bounds;
        std::string objectPath;
        std::optional<Location> extensionLocation;
        std::optional<Location> titleLocation;
        // The folder Tovarin asked this window to show: its folder from the
        // answer on, as the stand-in's window shows it before it answers,
        // until the file manager's own push about the window says otherwise.
        std::optional<Location> requestedLocation;
        std::vector<std::string> selection; // uris
        std::optional<int> sidePaneTop;     // as the extension measured it
    };

    class Focus final : public standin::FocusSource {
    public:
        standin::FocusHolder CurrentHolder() const override { return holder; }
        standin::FocusHolder holder = standin::FocusHolder::Nobody;
    };

    Record* record(XId xid, bool create, bool shownByX = false);
    std::optional<rt::AppleEventReply> request(const rt::AppleEvent& event);
    // Brings the model's window `xid` in line with what is held (adds it
    // behind the others, updates it, or closes it): each push touches only
    // its own window, so a thousand windows cost no more per push than one.
    void refresh(XId xid);
    void refreshAll();
    // Stops showing `xid` (hidden or gone).
    void forget(XId xid);
    // Holds the selections of all windows to MAX_SELECTION items, `kept`'s whole.
    void boundSelections(XId kept);
    // Takes the front window's selection when it may have changed, and
    // calls the change hook when the front window, its folder or its bounds
    // changed.
    void settle();
    void tellTovarinChanged();
    void describe(standin::Window& window, const Record& record) const;
    std::vector<std::string> selectionPaths(const Record& record) const;
    int sidePaneTop(const Record& record) const;

    FileManagerTraits m_traits;
    Requests& m_requests;
    standin::Model m_model;
    standin::Service m_service{m_model};
    Focus m_focus;
    std::map<XId, Record> m_records;
    std::vector<XId> m_order; // shown windows, front first
    // By object path: the folder of a window of one tab; nothing for more tabs.
    std::map<std::string, std::optional<Location>> m_openLocations;
    int m_sidebarWidth = 0;
    bool m_selectionStale = false;
    std::function<void()> m_changeHook;
    // What the change hook was last told about.
    XId m_toldFront = 0;
    std::string m_toldTarget;
    standin::Bounds m_toldBounds;
};

} // namespace bridge
