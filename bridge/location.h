#pragma once

// A folder as a file manager names it (a GIO URI) taken apart for the
// bridge: a "file://" URI on this machine is a local folder, its
// percent-escapes decoded to the file system's bytes (a name need not be
// UTF-8) and its colon path made by rt's conversion; any other URI
// ("trash:///", "smb://host/share/", "recent:///") is a folder that is not
// local, told as such and never taken for a path.

#include <string>

namespace bridge {

struct Location {
    std::string uri;       // as the file manager gave it
    bool local = false;    // a folder of this machine's file system
    std::string posixPath; // local only: the decoded path, bytes as the file system holds them
    std::string colonPath; // local only: the folder's colon path ("Root:home:me:"); "" on no volume
    std::string scheme;    // "file", "trash", "smb", ...; "" for text that is no URI
    std::string name;      // what a window showing it is called: the folder's name, "Trash", or the URI

    bool isTrash() const { return scheme == "trash"; }
    friend bool operator==(const Location&, const Location&) = default;
};

// `uri` taken apart. A "file" URI whose host is neither empty nor
// "localhost", whose path is not absolute, or whose escapes are broken or
// decode to a NUL byte is not local: it names nothing here that could be
// shown safely.
Location ParseLocation(const std::string& uri);

// The "file://" URI of an absolute POSIX path (bytes): every byte but the
// unreserved ones and "/" percent-escaped, as GIO writes it.
std::string FileUri(const std::string& posixPath);

// Decodes "%XY" escapes to their bytes; false when an escape is broken
// (not two hex digits).
bool PercentDecode(const std::string& text, std::string& out);

} // namespace bridge
