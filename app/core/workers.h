#pragma once

// Tovarin's classes (namespace tovarin) of the companion window's workers
// and of its socket; TovarinHelper's own end of the socket is another
// `myIPCSocket` (helper::myIPCSocket, helper/myipcsocket.h). The instances
// belong to the window's sections (`Thread1`, `myOpenPathThread1` to the
// tree, `myIPCSocket1` to the pick-up box), which bind their bodies and
// event handlers to their own methods; the classes add only the fields a
// request is handed over in.
//
// A worker is restarted with a newer request, never queued: when its State
// is 0 (running) it is stopped (the tree loader with meKill, the open-path
// worker with Kill), the request is stored in its fields, and it is Run
// again; the body reads the fields when it starts. RestartWith does exactly
// that for the tree loader.

#include <functional>
#include <string>

#include "rt/core/thread.h"
#include "rt/io/ipcsocket.h"

namespace tovarin {

// The class of the tree loader.
class myThread final : public rt::Thread {
public:
    // Colon path of the folder to open in the folder tree.
    std::string path;

    // Stops this thread (the framework's Kill on itself).
    void meKill();
    // Stops the thread when it runs (meKill), stores `newPath`, and runs it.
    void RestartWith(const std::string& newPath);
};

// The class of the open-path worker.
class myOpenPathThread final : public rt::Thread {
public:
    int mode = 0;
    // Colon path of the folder to show in the target file-manager window.
    std::string path;
};

// The class of Tovarin's listening end of the local socket. Its events go
// to the handlers the pick-up box binds (each may be empty); the pick-up box
// keeps the socket.
class myIPCSocket final : public rt::IPCSocket {
public:
    void SetConnectedHandler(std::function<void()> handler) { m_connected = std::move(handler); }
    void SetDataAvailableHandler(std::function<void()> handler) { m_dataAvailable = std::move(handler); }
    void SetErrorHandler(std::function<void()> handler) { m_error = std::move(handler); }

    void Event_Connected() override;
    void Event_DataAvailable() override;
    void Event_Error() override;

private:
    std::function<void()> m_connected;
    std::function<void()> m_dataAvailable;
    std::function<void()> m_error;
};

} // namespace tovarin
