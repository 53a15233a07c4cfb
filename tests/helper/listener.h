#pragma once

// Tovarin's end of TovarinHelper's socket, as the helper's tests play it.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "rt/io/ipcsocket.h"

namespace helpertest {

// A socket message with "|" standing for TAB, as tests write them.
inline std::string bars(std::string text)
{
    for (char& c : text)
        if (c == '\t')
            c = '|';
    return text;
}

// Tovarin's end of the socket: listens, collects the NUL-ended messages in
// order (TABs shown as "|"), and lets a test answer them.
class Listener final : public rt::IPCSocket {
public:
    std::vector<std::string> messages;
    int errors = 0;
    bool connected = false;
    // Called for each message as it arrives.
    std::function<void(Listener&, const std::string&)> onMessage;

    void send(const std::string& message)
    {
        std::string framed = message;
        framed += '\0';
        Write(framed);
    }

    void Event_Connected() override { connected = true; }
    void Event_DataAvailable() override
    {
        m_buffer += ReadAll();
        std::size_t end;
        while ((end = m_buffer.find('\0')) != std::string::npos) {
            const std::string message = bars(m_buffer.substr(0, end));
            m_buffer.erase(0, end + 1);
            messages.push_back(message);
            if (onMessage)
                onMessage(*this, message);
        }
    }
    void Event_Error() override { ++errors; }

private:
    std::string m_buffer;
};

} // namespace helpertest
