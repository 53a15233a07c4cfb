#pragma once

// TovarinHelper's application object `App`: its fields and its methods, the
// whole run of the program. One run reads each order file in the hand-off
// folder, makes sure someone hears its reports (Tovarin's socket, or the
// program's own progress window for a "YES" order), claims the order,
// carries it out (copy, move, alias: ExecFileCopy; zip: ExecZipArchive;
// each runs the order as an object of its own), reports each item, looks for orders that arrived meanwhile, sends
// the end message and quits with exit code 0 (1 when an item failed, ReportFailure).
//
// It lives apart from the runtime's Application (helper/app.h joins the
// two) so that tests run it under the test application object: whatever it
// needs of the program around it (handling events, quitting) it asks of its
// Host. Events are handled only inside its own DoEvents calls, made at the
// points where the run asks for them (after each report, between the entries
// of a destination check, between files and between the 8 MiB pieces of a
// large file, while waiting for zip) once POLL_INTERVAL_MS of rt's clock has
// passed since the last pass: a cancel is seen within that much work, however
// small the items. The reports written meanwhile go to the socket together,
// in order, in one write just before each pass and before the end message.
// In a pass the socket's handlers may end the run; every engine then stops at
// its next step and removes the temporary item it was building before the
// Open event returns.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/common/order.h"
#include "rt/files/folderitem.h"

namespace rt {
class Folder;
}

namespace helper {

class CopyPool;
class TemporaryJournal;
class Window1;
class myIPCSocket;

// What the run needs of the program around it.
class Host {
public:
    virtual ~Host() = default;
    // Handles the pending events once (the framework's DoEvents(-1)).
    virtual void DoEvents() = 0;
    // Ends the program with this exit code once the running event returns.
    virtual void Quit(int exitCode) = 0;
    virtual bool IsQuitting() const = 0;
    // Every order of the run is done and the journal has brought back the
    // hidden items it could (what it could not is reported); the end
    // message is not yet sent, so what the host reports now (ReportFailure)
    // still counts as the run's.
    virtual void OrdersDone() {}
};

class AppCore {
public:
    // The least time between two passes of events (and so between two writes
    // of reports on the socket), by rt's clock.
    static constexpr int POLL_INTERVAL_MS = 20;
    // How long, by rt's clock, the run keeps trying to reach Tovarin's socket
    // when nobody listens at first (Tovarin between two listeners, its queue
    // full), and the pause between two tries.
    static constexpr int CONNECT_PATIENCE_MS = 3000;
    static constexpr int CONNECT_RETRY_MS = 20;
    // A copy order of this many items or more copies items under free names
    // several at once (helper/copypool.h).
    static constexpr int POOL_FROM_ITEMS = 32;

    explicit AppCore(Host& host);
    // Closes the journal as CloseJournal(false) does.
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // The Open event: makes the socket (nothing connects yet), then runs
    // GetListFile.
    void Event_Open();
    // Copy, move or alias of the order's items (helper/copyorder.cpp: the
    // order object takes the order); an operation below zip that names none
    // reports the items and does nothing.
    void ExecFileCopy(shared::Order order);
    // The zip archive of the order's items (helper/ziporder.cpp).
    void ExecZipArchive(const shared::Order& order);
    // Runs every order file of the hand-off folder, those that arrive
    // meanwhile included (and claimed files whose claimer ended before it
    // read them, put back under an order name first), then sends the end
    // message and quits with 0 (1 when a failure was told). After
    // a cancel or a socket error it returns at once, without the end message.
    void GetListFile();
    // Reads, claims and runs the order file `name` of the open hand-off
    // folder `folder`, read once into a shared::Order that the order object
    // carrying it out takes. An order is claimed (its file
    // locked, then its name taken out of the hand-off folder) only once
    // someone hears its reports, and carried out only by the run whose claim
    // succeeded, once it has read and removed the claimed file; an order
    // that cannot be claimed stays for a later run, and so does a claimed
    // file whose run ended before reading it (GetListFile brings it back).
    void ReadOrder(const rt::Folder& folder, const std::string& name);
    // One report: to the progress window for an order that asks for it
    // (ReportsInOwnWindow), else one
    // progress message "total TAB current TAB name" for the socket; then the
    // pending events are handled once when POLL_INTERVAL_MS has passed since
    // the last pass (the messages held until then go first), and at once for
    // an order's opening report (`current` 0).
    void ProcessProgress(int total, int current, const std::string& name);
    // Ends the run: quits with exit code 0.
    void CancelExecute();

    // Opens the run's journal of hidden items in `folder`, which first deals
    // with what ended runs left there and in `formerFolder`
    // (helper/tempjournal.h), and gives the engine its logs.
    void OpenJournal(const std::string& folder, const std::string& formerFolder);
    // The journal's end, however the run ends: stops the copies under way
    // and waits until the pool's threads have ended (StopCopies), since they
    // tell the journal of their temporaries to the last; then takes the
    // engine's logs back and closes the journal. `asEnded`: the run's own
    // steps never get to remove what they were building (the process ends
    // at once), so the closed journal is then dealt with as an ended run's
    // (temporaries removed, the user's hidden items brought back).
    void CloseJournal(bool asEnded);
    // Stops the copies on the pool (helper/copypool.h) and waits until its
    // threads have ended; nothing of the pool runs afterwards. Safe from
    // inside the run's own waits (an event handled there).
    void StopCopies();
    // An item the order could not carry out, or not wholly (or an order
    // dropped before it started, named after what made it drop): tells Tovarin
    // (a failure message on the socket, which shows できません when the run
    // ends; the progress window's text for a "YES" order) and writes the
    // item and the reason to standard error. The run goes on with the next
    // item, and ends with exit code 1 instead of 0.
    void ReportFailure(const std::string& name, const std::string& reason);
    // Tells, as failures of the item `name`, each replace of its that was
    // not carried out because the journal could not record the item it
    // would have hidden (its folder on a full disk, no journal at all).
    void ReportUnrecorded(const std::string& name);
    // A listed item that is gone (or cannot be reached) by the time its
    // turn comes: told as a failure, and the order goes on.
    void ReportItemGone(const std::string& colonPath);

    // The framework's accessor `Window1`: the one progress window, made
    // (and shown) on first use.
    Window1& ProgressWindow();
    bool HasProgressWindow() const { return m_window1 != nullptr; }

    // True once the run is to end: a cancel, a socket error, the progress
    // window's cancel icon, any quit.
    bool StopRequested() const;

    // Whether the reports and failures of the order in hand go to the
    // progress window (its Dialog "YES") rather than the socket; ReadOrder
    // sets it for each order.
    bool ReportsInOwnWindow() const { return m_ownWindow; }
    void SetReportsInOwnWindow(bool ownWindow) { m_ownWindow = ownWindow; }
    // The socket to Tovarin, made by Event_Open.
    std::unique_ptr<myIPCSocket> myIPCSocket1;
    // Set by the socket's cancel and error handlers just before the quit.
    bool cancelFlg = false;

    // What an order (helper/copyorder.cpp, helper/ziporder.cpp) asks of
    // the run. Asked between the pieces of a copy or zip: lets the pending events
    // through (pollEvents), and answers whether to go on.
    bool keepGoing();
    // The destination check of both engines: false (the order is refused)
    // when the destination lies inside a listed item, by the text of the
    // paths or with links and ".." resolved, and when the check is stopped
    // by a cancel. `followAliases`: a listed alias counts as the folder it
    // points to (zip follows links, copies do not).
    bool destinationAllowed(const shared::Order& order, bool followAliases);
    // The checks before an order starts, which drop it when they fail: the
    // folder the items were picked from stands (or none is named), and the
    // destination is a folder that stands (else nil). A dropped order is
    // told as a failure, named after the folder that is missing.
    bool sourceFolderStands(const shared::Order& order);
    rt::FolderItem destinationFolder(const shared::Order& order);
    // The destination folder opened, once, for the whole order: its items
    // go there through it, and a folder that is no longer the one opened
    // fails them instead of leading them elsewhere. None (the order
    // dropped, and told) when it cannot be opened.
    std::shared_ptr<const rt::Folder> openDestination(const shared::Order& order,
                                                      const rt::FolderItem& destination);

    // Makes a copy order's pool known to the run (none: nullptr), so that
    // the run's end stops its copies (StopCopies).
    void UsePool(CopyPool* pool) { m_pool = pool; }

private:
    // Once POLL_INTERVAL_MS of rt's clock has passed since the last pass (or
    // at the run's first question, or `now`): writes the held reports, then
    // handles the pending events once. Nothing after a stop.
    void pollEvents(bool now = false);
    // Makes sure someone hears the reports of an order: shows the progress
    // window for one that asks for it (`ownWindow`), or connects the socket,
    // trying again for CONNECT_PATIENCE_MS while nobody listens. False when
    // nobody came; the run then ends.
    bool ensureListener(bool ownWindow);

    Host& m_host;
    std::unique_ptr<Window1> m_window1;
    // The pool of the copy order under way, or none.
    CopyPool* m_pool = nullptr;
    std::unique_ptr<TemporaryJournal> m_journal;
    // Why replaces were not carried out as asked, since the last
    // ReportUnrecorded: the journal refused to record the item to hide.
    std::mutex m_unrecordedMutex;
    std::vector<std::string> m_unrecorded;
    // Where the run's journal lives (empty: it keeps none).
    std::string m_journalFolder;
    std::int64_t m_lastPoll = 0;
    bool m_polled = false;
    int m_ordersClaimed = 0;
    bool m_failed = false;
    bool m_ownWindow = false;
};

} // namespace helper
