// bench-finder-query: the median round trip of one Finder-bridge query (the
// front window's bounds) to the running stand-in, against a plain Unix-socket
// echo of the same sizes in the same run (one connection per round trip, as
// the events use). Prints both medians and their ratio.
//
//   bench-finder-query [--socket-folder DIR] [--rounds N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "finder/finderae.h"
#include "rt/ae/appleevent.h"
#include "rt/ae/wire.h"

namespace {

using Clock = std::chrono::steady_clock;

// As with Median, an even count gives the upper middle value. main checks that samples is not
// empty before calling this.
double medianMicros(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Loops because a read may return fewer bytes than asked. End of stream (0) and errors both give
// false, and any bytes already read are then useless.
bool readExactly(int fd, char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeExactly(int fd, const char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE, which would end the process.
        const ssize_t n = ::send(fd, buffer + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero-initialised struct and the size minus one keep the last byte of sun_path zero, so
    // the path is always terminated. A longer path is cut short without notice.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// A child process that answers each connection's `requestSize` bytes with
// `replySize` bytes, until killed.
pid_t startEcho(const std::string& path, std::size_t requestSize, std::size_t replySize)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    ::unlink(path.c_str());
    // The unlink just above removes a socket file left at the path, since bind fails on an
    // existing one.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 16) != 0) {
        std::perror("echo socket");
        std::exit(1);
    }
    // The socket listens before the fork, so the parent can connect as soon as this returns; the
    // parent closes its own copy.
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(listener);
        return pid;
    }
    // The child never returns. A connection that closes before sending requestSize bytes gets no
    // reply, and the client's read then fails.
    std::string request(requestSize, '\0');
    const std::string reply(replySize, 'r');
    while (true) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (readExactly(fd, request.data(), request.size()))
            writeExactly(fd, reply.data(), reply.size());
        ::close(fd);
    }
}

double echoRoundTrip(const std::string& path, const std::string& request, std::size_t replySize)
{
    std::string reply(replySize, '\0');
    const sockaddr_un address = addressOf(path);
    // The timed span includes making and connecting the socket, so each sample is a full
    // one-connection round trip.
    const auto start = Clock::now();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || !writeExactly(fd, request.data(), request.size()) || !readExactly(fd, reply.data(), reply.size())) {
        std::perror("echo round trip");
        std::exit(1);
    }
    ::close(fd);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 2000;
    // Flags are read in pairs, so an unknown flag skips the word after it. A lone last word is
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--socket-folder")
            rt::SetAppleEventSocketFolder(argv[i + 1]);
        else if (flag == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }

    // The sizes of one bounds query and its answer as they travel.
    rt::AppleEvent event = rt::NewAppleEvent("core", "getd", "MACS");
    event.SetObjectSpecifierParam(
        "----", rt::GetPropertyObjectDescriptor(
                    rt::GetIndexedObjectDescriptor("cwin", rt::AppleEventObjectSpecifier(), 1), "pbnd"));
    event.SetTimeout(3);
    // The event is framed here only to learn its size on the wire. The echo then carries exactly
    // that many bytes.
    const std::string request = rt::detail::frame(rt::detail::encodeRequest(event));
    // The answer's size comes from a rectangle reply framed the same way, standing for the front
    // window's bounds.
    const std::size_t replySize = rt::detail::frame(rt::detail::encodeReply(rt::AppleEventReply::Value(
                                                        rt::AppleEventDescriptor::Rectangle(0, 0, 100, 100))))
                                      .size();

    if (finder::FinderAE::GetFinderWindowBoundsAE().empty()) {
        std::fputs("bench-finder-query: the stand-in does not answer (is it running, with a window?)\n", stderr);
        return 1;
    }

    // An array, not a string literal, because mkdtemp writes the folder's name into it.
    char folder[] = "/tmp/tovarin-bench-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string echoPath = std::string(folder) + "/echo";
    const pid_t echo = startEcho(echoPath, request.size(), replySize);

    std::vector<double> query;
    std::vector<double> plain;
    // A warm-up round of each, then the two interleaved so that both see the
    // same machine load.
    finder::FinderAE::GetFinderWindowBoundsAE();
    echoRoundTrip(echoPath, request, replySize);
    // Each round times one query and then one echo, so load on the machine affects both series
    // alike.
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        const std::string bounds = finder::FinderAE::GetFinderWindowBoundsAE();
        query.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // The failed query's time is already recorded, so query ends one sample longer than plain.
        // The medians use the rounds gathered so far.
        if (bounds.empty()) {
            std::fputs("bench-finder-query: a query failed\n", stderr);
            break;
        }
        plain.push_back(echoRoundTrip(echoPath, request, replySize));
    }
    ::kill(echo, SIGKILL);
    ::waitpid(echo, nullptr, 0);
    ::unlink(echoPath.c_str());
    ::rmdir(folder);
    // Reached with empty vectors only when the first timed query failed.
    if (query.empty() || plain.empty())
        return 1;

    const double q = medianMicros(query);
    const double p = medianMicros(plain);
    std::printf("bounds query to the stand-in: median %.1f us over %zu rounds (request %zu bytes, answer %zu)\n", q,
                query.size(), request.size(), replySize);
    std::printf("plain Unix-socket echo:       median %.1f us\n", p);
    // Above 1 means the query is slower than the bare echo: medians of 150 us and 50 us print
    // 3.00.
    std::printf("ratio: %.2f\n", q / p);
    return 0;
}
