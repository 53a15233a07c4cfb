#pragma once

// The stand-in program's command line: the windows to open at start, so
// that the run script and the end-to-end tests can set the scene.
//
//   TovarinStandin [--socket-folder DIR] [--owner-pid PID]
//                  [--window FOLDER [--bounds L,T,R,B] [--sidebar W]]...
//
// FOLDER is an absolute POSIX path ("/home/me") or a colon path
// ("Root:home:me:"); "" opens the computer window. --bounds and --sidebar
// belong to the --window before them. The first window given is window 1
// (in front). --socket-folder serves the events from that folder instead of
// the private runtime folder (tests). Without --window one window opens on
// the home folder. --owner-pid names the program that started the stand-in
// for its own use: once that process has ended, the stand-in quits unless a
// window the person opened in it is still open.

#include <optional>
#include <string>
#include <vector>

#include "standin/model.h"

namespace standin {

struct WindowOption {
    std::string folder;
    std::optional<Bounds> bounds;
    std::optional<int> sidebarWidth;

    friend bool operator==(const WindowOption&, const WindowOption&) = default;
};

struct Options {
    std::string socketFolder;
    std::vector<WindowOption> windows;
    std::optional<int> ownerPid;

    friend bool operator==(const Options&, const Options&) = default;
};

// The options of `arguments` (without the program name), or an error text.
struct ParsedOptions {
    Options options;
    std::string error; // "" when the line was understood
};
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// "L,T,R,B" as four integers with left < right and top < bottom.
std::optional<Bounds> ParseBounds(const std::string& text);

// The usage text printed on a bad line.
std::string UsageText();

} // namespace standin
