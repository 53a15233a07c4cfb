#include "helper/myipcsocket.h"

#include "helper/appcore.h"

namespace helper {

myIPCSocket::myIPCSocket(AppCore& app) : m_app(app) {}

void myIPCSocket::WriteMessage(const std::string& message)
{
    std::string framed = message;
    framed += '\0';
    Write(framed);
}

void myIPCSocket::Event_DataAvailable()
{
    m_received += ReadAll();
    std::size_t end;
    while ((end = m_received.find('\0')) != std::string::npos) {
        const std::string message = m_received.substr(0, end);
        m_received.erase(0, end + 1);
        if (message == "cancel") {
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
