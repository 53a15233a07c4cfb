#pragma once

// Tovarin's end of TovarinHelper's socket, as the helper's tests play it.

#include <functional>
#include <string>
#include <vector>

#include "app/common/progressmessage.h"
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

// Tovarin's end of the socket: listens, collects the messages in order (TABs
// shown as "|"; a failure message as its prefix and the item's name, its
// reason kept apart in `reasons`), read with the shared framing (app/common/progressmessage.h)
// as Tovarin reads them, and lets a test answer them. `errors` counts the
// Error events, one of which follows the peer going away after its last
// message has been read.
class Listener final : public rt::IPCSocket {
public:
    std::vector<std::string> messages;
    // The reason of each failure message, in order.
    std::vector<std::string> reasons;
    int errors = 0;
    bool connected = false;
    // Called for each message as it arrives.
    std::function<void(Listener&, const std::string&)> onMessage;

    void send(const std::string& message) { Write(shared::Frame(message)); }

    void Event_Connected() override { connected = true; }
    void Event_DataAvailable() override
    {
        for (const std::string& message : shared::TakeMessages(m_buffer, ReadAll())) {
            const shared::ProgressReport report = shared::ReadProgressMessage(message);
            if (report.failed)
                reasons.push_back(report.reason);
            messages.push_back(bars(report.failed ? shared::FAILURE_PREFIX + report.name : message));
            if (onMessage)
                onMessage(*this, messages.back());
        }
    }
    void Event_Error() override { ++errors; }

private:
    std::string m_buffer;
};

} // namespace helpertest
