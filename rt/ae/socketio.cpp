/*
 * Provides the folder the event sockets live in, the hook that hands freed memory back after a
 * large body, and readFrame. readFrame first reads the 4-byte length header, then exactly the body
 * it announces. Whenever the socket has nothing to read yet, it waits with poll until the
 * deadline. A test folder set through setTestSocketFolder overrides the runtime folder and is
 * shared under a mutex.
 */
#include "rt/ae/socketio.h"

#include <cerrno>
#include <mutex>

#include <poll.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "rt/ae/wire.h"
#include "rt/files/specialfolders.h"

namespace rt::detail {
namespace {

std::mutex g_folderMutex;
std::string g_testFolder;

} // namespace

void setTestSocketFolder(const std::string& folder)
{
    std::lock_guard lock(g_folderMutex);
    g_testFolder = folder;
}

void giveBackFreedMemory(std::size_t bodyBytes)
{
    // Bodies under 64 KiB return at once; on non-glibc builds the call does nothing at any size.
    if (bodyBytes < LARGE_BODY)
        return;
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

Result<std::string> eventSocketFolder()
{
    {
        std::lock_guard lock(g_folderMutex);
        if (!g_testFolder.empty())
            return g_testFolder;
    }
    return rt::privateRuntimeFolder();
}

Result<std::string> readFrame(int fd, Deadline deadline)
{
    std::string buffer;
    std::size_t wanted = FRAME_HEADER;
    bool haveLength = false;
    for (;;) {
        // Example: header 00 00 00 0A sets wanted to 14, and the 10 bytes after the header are
        // answered once the buffer holds 14; a zero length answers "" at once.
        if (buffer.size() >= wanted) {
            if (haveLength)
                return buffer.substr(FRAME_HEADER);
            const std::uint32_t length = frameLength(buffer);
            if (length > MAX_FRAME)
                return Error{"event socket frame too long", EMSGSIZE};
            wanted = FRAME_HEADER + std::size_t(length);
            haveLength = true;
            continue;
        }
        // Asks for no more than is still wanted, so bytes of a following frame stay in the socket.
        const IoOutcome got = readSome(fd, buffer, wanted - buffer.size());
        if (got.status == IoStatus::Done)
            continue;
        if (got.status == IoStatus::Closed)
            return Error{"event socket closed by the peer", ECONNRESET};
        if (got.status == IoStatus::Failed)
            return osError("event socket read", got.error);
        // Any other status means nothing is readable yet; the wait's error is returned as it is.
        if (Result<void> ready = waitFor(fd, POLLIN, deadline); !ready)
            return ready.error();
    }
}

} // namespace rt::detail
