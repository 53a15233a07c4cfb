/*
 * Outgoing reports are framed with their NUL ending into a held buffer and sent together in one
 * write on flush. Incoming bytes are gathered across reads and split into whole messages. A cancel
 * message, or any socket error, sets the app's cancel flag and ends the run.
 */
#include "helper/myipcsocket.h"

#include "app/common/progressmessage.h"
#include "helper/appcore.h"

namespace helper {

myIPCSocket::myIPCSocket(AppCore& app)
    : m_app(app)
{
}

void myIPCSocket::WriteMessage(const std::string& message)
{
    HoldMessage(message);
    FlushMessages();
}

void myIPCSocket::HoldMessage(const std::string& message)
{
    // Framed in place (shared::Frame's form): one report an item.
    m_held += message;
    m_held += shared::MESSAGE_END;
}

void myIPCSocket::FlushMessages()
{
    if (m_held.empty())
        return;
    std::string data;
    // The swap empties the held buffer before the write, so held messages are dropped rather than
    // kept when no peer is connected.
    data.swap(m_held);
    if (IsConnected())
        Write(data);
}

void myIPCSocket::Event_DataAvailable()
{
    for (const std::string& message : shared::TakeMessages(m_received, ReadAll())) {
        if (message == shared::CANCEL_MESSAGE) {
            m_app.cancelFlg = true;
            m_app.CancelExecute();
            return;
        }
    }
}

void myIPCSocket::Event_Error()
{
    m_app.cancelFlg = true;
    m_app.CancelExecute();
}

} // namespace helper
