#pragma once

// The bridge's command line.
//
//   TovarinBridge --file-manager nautilus|caja|nemo|thunar|dolphin
//                 [--install-extension] [--socket-folder DIR]
//
// Run with a file manager, the bridge installs its extension file for it
// (bridge/install.h) and serves Tovarin's events from it until ended.
// --install-extension installs and ends. --socket-folder serves the events
// from that folder instead of the private runtime folder (tests).

#include <optional>
#include <string>
#include <vector>

#include "bridge/filemanager.h"

namespace bridge {

struct Options {
    std::optional<FileManager> fileManager;
    bool installOnly = false;
    std::string socketFolder;
};

struct ParsedOptions {
    Options options;
    std::string error; // "" when the line was understood
};

ParsedOptions ParseOptions(const std::vector<std::string>& arguments);
std::string UsageText();

} // namespace bridge
