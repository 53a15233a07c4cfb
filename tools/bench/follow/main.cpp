// bench-follow: how long Tovarin's window takes to show a folder change made
// in the file manager. Each round shows the next of the given folders in the
// file manager's front window, then reads Tovarin's window off the X server
// every few milliseconds until its picture differs from the one before the
// change; the time from just before the change was asked to that first
// different picture is the round's figure. Before each round the window has
// held still for a while, so a paint still under way is not taken for the
// following. Prints each round and the median.
//
//   bench-follow --window XID --rounds N [--change PROGRAM] FOLDER FOLDER...
//
// The change is made as a person's double click makes it in the stand-in:
// the show-folder request to the running stand-in (FOLDER an absolute path).
// With --change, PROGRAM FOLDER makes it instead (run without a shell, waited
// for): a real file manager's own way, through the bridge's file manager.
// Each round also prints the wall-clock times (seconds since the epoch) of
// its change and of the first different picture, so a caller can measure
// from a signal it sees itself (the extension's push on the bus).

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include "finder/scriptitems.h"
#include "finder/textencodmodule.h"
#include "rt/text/variant.h"
#include "rt/files/folderitem.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto POLL = std::chrono::milliseconds(3);
constexpr auto STILL = std::chrono::milliseconds(600);
constexpr auto ROUND_LIMIT = std::chrono::seconds(10);

int usage()
{
    std::fputs("usage: bench-follow --window XID --rounds N [--change PROGRAM] FOLDER FOLDER...\n", stderr);
    return 2;
}

// The window's picture now; empty when it cannot be read (unmapped).
std::string picture(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!g)
        return {};
    const auto width = g->width;
    const auto height = g->height;
    std::free(g);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
    if (!image)
        return {};
    const std::string bytes(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                            static_cast<std::size_t>(xcb_get_image_data_length(image)));
    std::free(image);
    return bytes;
}

// Waits until the picture has held still for STILL; answers it.
std::string stillPicture(xcb_connection_t* c, xcb_window_t window)
{
    std::string last = picture(c, window);
    auto since = Clock::now();
    const auto limit = Clock::now() + ROUND_LIMIT;
    while (Clock::now() - since < STILL && Clock::now() < limit) {
        std::this_thread::sleep_for(POLL * 5);
        std::string now = picture(c, window);
        if (now != last) {
            last = std::move(now);
            since = Clock::now();
        }
    }
    return last;
}

bool showInStandin(const std::string& folder)
{
    std::string colon = rt::FolderItem::fromPosix(folder, true).AbsolutePath();
    if (colon.empty())
        return false;
    if (colon.back() != ':')
        colon += ':';
    (void)finder::fileOpenAS(
        {rt::Variant(""), rt::Variant(finder::TextEncodModule::UTF8toUTF16(colon)), rt::Variant("0")});
    return true;
}

// PROGRAM FOLDER, waited for; true when it ended with status 0.
bool runChange(const std::string& program, const std::string& folder)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    xcb_window_t window = 0;
    int rounds = 20;
    std::string change;
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--window" && i + 1 < args.size())
            window = static_cast<xcb_window_t>(std::strtoul(args[++i].c_str(), nullptr, 0));
        else if (args[i] == "--change" && i + 1 < args.size())
            change = args[++i];
        else if (args[i] == "--rounds" && i + 1 < args.size())
            rounds = std::max(1, std::atoi(args[++i].c_str()));
        else
            folders.push_back(args[i]);
    }
    if (window == 0 || folders.size() < 2)
        return usage();
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("bench-follow: no X display\n", stderr);
        return 1;
    }
    finder::RegisterTovarinScripts();

    std::vector<double> took;
    for (int round = 0; round < rounds; ++round) {
        const std::string before = stillPicture(c, window);
        if (before.empty()) {
            std::fputs("bench-follow: Tovarin's window cannot be read\n", stderr);
            return 1;
        }
        const auto start = Clock::now();
        const double startWall = wallSeconds();
        const std::string& folder = folders[static_cast<std::size_t>(round) % folders.size()];
        if (!change.empty()) {
            if (!runChange(change, folder)) {
                std::fprintf(stderr, "bench-follow: %s %s failed\n", change.c_str(), folder.c_str());
                return 1;
            }
        } else if (!showInStandin(folder)) {
            std::fputs("bench-follow: a folder lies on no volume\n", stderr);
            return 1;
        }
        bool followed = false;
        while (Clock::now() - start < ROUND_LIMIT) {
            if (picture(c, window) != before) {
                followed = true;
                break;
            }
            std::this_thread::sleep_for(POLL);
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!followed) {
            std::fprintf(stderr, "bench-follow: round %d: the window did not change within %lld s\n", round + 1,
                         static_cast<long long>(ROUND_LIMIT.count()));
            return 1;
        }
        std::printf("round %d: %.1f ms (wall %.6f %.6f)\n", round + 1, ms, startWall, wallSeconds());
        took.push_back(ms);
    }
    std::sort(took.begin(), took.end());
    const std::size_t n = took.size();
    const double median = n % 2 ? took[n / 2] : (took[n / 2 - 1] + took[n / 2]) / 2;
    std::printf("median %.1f ms of %zu rounds (fastest %.1f, slowest %.1f)\n", median, n, took.front(),
                took.back());
    xcb_disconnect(c);
    return 0;
}
