#pragma once

// Installing the bridge's extension file into the person's own extension
// folder, which the person asks for by running the bridge with that file
// manager: $XDG_DATA_HOME (default ~/.local/share) / "<fm>-python/extensions/".
// The file is written to a temporary name beside it and renamed, and only
// when its content differs; nothing outside that folder is written. What
// was done is told in lines for stdout: installed or already there, the
// Debian package that loads it when that is missing, and that the file
// manager must be started again to load a new file.

#include <string>
#include <vector>

#include "bridge/filemanager.h"
#include "rt/core/result.h"

namespace bridge {

struct InstallOutcome {
    bool written = false;           // the file was new or changed
    std::string destination;        // the installed file's path
    std::vector<std::string> lines; // what to tell the person
};

// Installs `traits`' extension file from `sourceFolder` (the program's own
// extensions folder). `dataHome` "" takes $XDG_DATA_HOME or ~/.local/share;
// `packageInstalled` tells whether a Debian package is installed.
rt::Result<InstallOutcome> InstallExtension(const FileManagerTraits& traits, const std::string& sourceFolder,
                                            const std::string& dataHome,
                                            bool (*packageInstalled)(const std::string& package));

// Whether dpkg holds `package` installed (its file list is there); false
// where there is no dpkg.
bool DebianPackageInstalled(const std::string& package);

} // namespace bridge
