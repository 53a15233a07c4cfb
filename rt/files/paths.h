#pragma once

// The two kinds of path the programs hold, each its own type, so that one is
// never passed where the other is meant: a colon path ("Volume:folder:sub:",
// the system's names, docs/platform.md "Files") and a POSIX path ("/media/
// someone/Disk/folder/sub"). Both are text as it stands (bytes, not checked
// or resolved); only rt's file layer turns one into the other (FolderItem,
// ColonPlaces). A plain std::string becomes either only by saying which, at
// the boundary where it comes in (an order's text, a reply of the file
// manager, a path of the system).

#include <compare>
#include <string>
#include <utility>

namespace rt {

// A colon path. Copies and compares as text.
class ColonPath final {
public:
    ColonPath() = default;
    explicit ColonPath(std::string text)
        : m_text(std::move(text))
    {
    }

    const std::string& text() const { return m_text; }
    bool empty() const { return m_text.empty(); }
    auto operator<=>(const ColonPath&) const = default;

private:
    std::string m_text;
};

// A POSIX path. Copies and compares as text.
class PosixPath final {
public:
    PosixPath() = default;
    explicit PosixPath(std::string text)
        : m_text(std::move(text))
    {
    }

    const std::string& text() const { return m_text; }
    bool empty() const { return m_text.empty(); }
    auto operator<=>(const PosixPath&) const = default;

private:
    std::string m_text;
};

} // namespace rt
