/*
 * Restarts the tree loader with a newer path, stopping it first while it runs, and passes each
 * socket event to its bound handler, doing nothing when none is bound.
 */
#include "app/core/workers.h"

namespace tovarin {

void myThread::meKill()
{
    Kill();
}

void myThread::RestartWith(const std::string& newPath)
{
    if (State() == Running)
        meKill();
    path = newPath;
    Run();
}

void myIPCSocket::Event_Connected()
{
    if (m_connected)
        m_connected();
}

void myIPCSocket::Event_DataAvailable()
{
    if (m_dataAvailable)
        m_dataAvailable();
}

void myIPCSocket::Event_Error()
{
    if (m_error)
        m_error();
}

} // namespace tovarin
