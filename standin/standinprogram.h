#pragma once

// The stand-in file manager as a program: owns the Model, its event Service
// and the two servers that serve "MACS" and "sevs" over the per-user
// sockets, and shows every model window as a StandinWindow. The model's
// observer only notes that something changed; the windows take the model's
// state on the next pass of the event loop, so no window event ever changes
// the model from inside its observer.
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
// again for an item whose window is open raises that window. The program
// watches the mount table: when a volume goes away (an eject), the windows
// and information windows of its items close, its items leave the
// selection, and every window lists the volumes anew.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "rt/ae/appleeventserver.h"
#include "rt/core/result.h"
#include "standin/focus.h"
#include "standin/model.h"
#include "standin/options.h"
#include "standin/service.h"
#include "standin/xfocus.h"

class QObject;
class QSocketNotifier;

namespace standin {

class FrameWatch;
class InfoWindow;
class StandinWindow;

// Who holds the focus, from what the X server says and whether Qt has an
// active window of ours (used when there is no X display).
FocusHolder HolderFor(XFocusOwner owner, bool qtHasActiveWindow);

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

    // Opens the windows of the command line, the first one in front.
    rt::Result<void> OpenWindows(const std::vector<WindowOption>& windows);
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
    void showInfoWindow(const std::string& path);
    void watchMounts();

    Model m_model;
    Service m_service{m_model};
    std::unique_ptr<Focus> m_focus;
    std::unique_ptr<rt::AppleEventServer> m_finderServer;
    std::unique_ptr<rt::AppleEventServer> m_systemEventsServer;
    std::map<int, StandinWindow*> m_windows;
    std::map<std::string, QPointer<InfoWindow>> m_infoWindows;
    std::vector<std::string> m_volumeNames;
    int m_mountInfoFd = -1;
    std::unique_ptr<QSocketNotifier> m_mountWatch;
    std::unique_ptr<FrameWatch> m_frameWatch;
    std::unique_ptr<QObject> m_context;  // owns the queued sync calls
    bool m_syncPending = false;
    bool m_raisePending = false;
    std::size_t m_infoWindowsShown = 0;
};

} // namespace standin
