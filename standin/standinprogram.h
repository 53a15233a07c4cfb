#pragma once

// The stand-in file manager as a program: owns the Model, its event Service
// and the two servers that serve "MACS" and "sevs" over the per-user
// sockets, and shows every model window as a StandinWindow. The model's
// observer only notes that something changed; the windows take the model's
// state on the next pass of the event loop, so no window event ever changes
// the model from inside its observer.
//
// Tovarin is told at once (rt/ae/changenotice.h) when the front window, its
// folder or its bounds change: once per pass of the event loop that
// brings the windows in line with the model, when the front window (its
// id, folder, bounds, sidebar, ...) differs from the one Tovarin was last
// told of, a change notice is posted, which never waits for Tovarin (nor
// fails when it does not run).
//
// Under a window manager each window is placed again whenever its frame
// changes, so that the frame, not only the content, lies on its bounds.
//
// The file manager counts as frontmost while one of its windows is active,
// and while no window of any program holds the focus; the X input focus
// decides (standin/xfocus.h), and without an X display (the offscreen
// platform) Qt's own notion of the active window does.
//
// Information windows: one per item, placed beside the front window; asking
// again for an item whose window is open raises that window, and a closed
// one is forgotten (the model holds at most Model::MAX_INFO_WINDOWS). The program
// watches the mount table: when a volume goes away (an eject), the windows
// and information windows of its items close, its items leave the
// selection, and every window lists the volumes anew.
//
// Lifetime (docs/decisions.md, "Lifetime"): a person's new window (Ctrl+N,
// the window menu) opens on the home folder. When the person closes the last window,
// the program quits, unless the program that started it for its own use (its
// owner, WatchOwner) still runs and needs its events. Once the owner has
// ended, the program quits as soon as no window the person opened is open.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>

#include "rt/ae/appleeventserver.h"
#include "rt/core/result.h"
#include "rt/io/watches.h"
#include "standin/focus.h"
#include "standin/model.h"
#include "standin/options.h"
#include "standin/service.h"
#include "standin/xfocus.h"

class QObject;
class QWidget;

namespace standin {

class FrameWatch;
class InfoWindow;
class StandinWindow;

// Who holds the focus, from what the X server says and whether Qt has an
// active window of ours (used when there is no X display).
FocusHolder HolderFor(XFocusOwner owner, bool qtHasActiveWindow);

// Whether a change of the model may be one Tovarin is told of: the windows,
// their order, a window's folder, bounds or sidebar; not the activation, the
// selection, information windows, processes or version. It is told when the
// front window then differs from the one it was last told of.
bool TellsFollower(const Change& change);

// The colon path of a --window folder: a colon path as it stands, an
// absolute POSIX path converted ("" when it lies on no volume), "" for "".
rt::Result<std::string> ColonPathOfFolderOption(const std::string& folder);

class StandinProgram final {
public:
    StandinProgram();
    ~StandinProgram();
    StandinProgram(const StandinProgram&) = delete;
    StandinProgram& operator=(const StandinProgram&) = delete;

    Model& model() { return m_model; }
    Service& service() { return m_service; }

    // Opens the windows of the command line, the first one in front; none
    // given, one window on the home folder.
    rt::Result<void> OpenWindows(const std::vector<WindowOption>& windows);
    // Opens a window on the home folder as the person asks for one; answers
    // its id, or 0 when the model's most windows are open.
    int OpenPersonsWindow();
    // What quits the program (the program's main gives the application's
    // Quit; none by default, so a test's program never ends its loop).
    void SetQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    // Watches process `pid`, which started the program for its own use: the
    // program then outlives it only while a window the person opened is open.
    // An owner that has already ended counts as ended at the next pass of the
    // event loop.
    void WatchOwner(int pid);
    // The owner has ended (WatchOwner calls it).
    void OwnerEnded();
    // Listens for "MACS" and "sevs"; fails when another stand-in serves them.
    rt::Result<void> Serve();

    // Brings every window in line with the model now (the program does it on
    // the next pass of the event loop after each change).
    void SyncWindows();
    // The window showing the model window `id`, or nullptr.
    StandinWindow* WindowFor(int id) const;
    // The open information window of the item at `path`, or nullptr.
    InfoWindow* InfoWindowFor(const std::string& path) const;

    // Takes the volume table again (the mount table's watch calls it; tests
    // that replace the table call it themselves).
    void VolumesChanged();

private:
    class Focus;

    void changed(const Change& change);
    void raiseFront();
    // Opens a window for each item the model holds an information window
    // of, closes those it forgot, and raises the one asked for last.
    void syncInfoWindows();
    void showInfoWindow(const std::string& path);
    void watchMounts();
    void windowClosedByUser();
    // Quits when nothing keeps the program: see the lifetime above.
    void quitIfUnneeded();

    Model m_model;
    Service m_service{m_model};
    std::unique_ptr<Focus> m_focus;
    std::unique_ptr<rt::AppleEventServer> m_finderServer;
    std::unique_ptr<rt::AppleEventServer> m_systemEventsServer;
    std::map<int, StandinWindow*> m_windows;
    // Held as widgets: an entry is looked at while its window is destroyed.
    std::map<std::string, QPointer<QWidget>> m_infoWindows;
    std::vector<std::string> m_volumeNames;
    std::unique_ptr<rt::MountWatch> m_mountWatch;
    std::unique_ptr<FrameWatch> m_frameWatch;
    std::unique_ptr<QObject> m_context; // owns the queued sync calls
    bool m_syncPending = false;
    bool m_raisePending = false;
    bool m_noticePending = false;      // a change Tovarin may be told of came since the last sync
    std::optional<Window> m_toldFront; // the front window Tovarin was last told of
    // The model's count of information-window requests last acted on.
    std::size_t m_infoRequestsSeen = 0;
    std::function<void()> m_quit;
    std::set<int> m_personsWindows;
    bool m_hasOwner = false;
    bool m_ownerEnded = false;
    std::unique_ptr<rt::ProcessEndWatch> m_ownerWatch;
};

} // namespace standin
