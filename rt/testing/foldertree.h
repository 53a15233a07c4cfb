#pragma once

// What lies below a folder, read in one walk, for tests that compare the
// whole of it: a copy with its source, a folder after a run with what the
// run should have left.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rt/testing/testing.h"

namespace rt::testing {

// One item below a folder as the walk found it. Links are named, never
// followed.
struct TreeItem {
    enum class Kind { File, Folder, Link, Other };

    std::string path; // relative to the folder walked
    Kind kind = Kind::File;
    std::string content; // a file's bytes; a link's target
};

// Every item below `folder` (hidden ones too, so a temporary item left
// behind shows), in the walk's order; none when the folder is missing. An
// item that goes while the walk reads it is left out, so a test may read a
// folder a program is working in; any other failure to read throws (failing
// the test).
std::vector<TreeItem> readTree(const std::filesystem::path& folder);

// A label for link targets that start with `root`: the target shows
// `label` in its place ("<Disk>/src/a"), the same whichever temporary
// folder the test got.
using TargetLabel = std::pair<std::string, std::string>; // label, root

// readTree as sorted lines: "path=content" for a file (past 64 bytes only
// its size, "N bytes"), "path/" for a folder, "path->target" for a link,
// "path=" for anything else (a pipe is never opened).
std::vector<std::string> treeLines(const std::filesystem::path& folder,
                                   const std::vector<TargetLabel>& labels = {});

// Two folders on two file systems, for tests that copy and move between
// them: "Disk" in a fresh temporary folder (m_tmp) and "Shm" in one on
// /dev/shm (m_shm, a tmpfs). Both temporary folders go, with all in them,
// when the fixture goes.
class TwoFileSystems : public ::testing::Test {
protected:
    TwoFileSystems();

    // POSIX paths inside the two folders.
    std::string disk(const std::string& relative = {}) const;
    std::string shm(const std::string& relative = {}) const;
    // Writes a file (and its folders).
    static void write(const std::string& path, const std::string& content = {});

    TempDir m_tmp;
    TempDir m_shm{"/dev/shm"}; // another file system
};

} // namespace rt::testing
