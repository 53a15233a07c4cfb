// A file manager's URIs taken apart: what is a local folder (its bytes as
// the file system holds them), and what is not and must never be taken for
// a path.

#include "bridge/location.h"

#include <string>

#include <gtest/gtest.h>

#include "rt/files/folderitem.h"

namespace {

using bridge::Location;
using bridge::ParseLocation;

// The expected colon path is FolderItem's absolute path with a ':' added when it is missing; an
// empty result stays empty.
std::string colonOf(const std::string& posix)
{
    std::string colon = rt::FolderItem::fromPosix(posix, true).AbsolutePath();
    if (!colon.empty() && colon.back() != ':')
        colon += ':';
    return colon;
}

struct Row {
    const char* name;
    std::string uri;
    bool local;
    std::string posixPath; // local rows only
    std::string scheme;
    // Compared with Location::name, the name a file manager shows for the location.
    std::string shownName;
};

TEST(Location, EachUriIsTakenApartAsTheFileSystemAndTheFileManagerMeanIt)
{
    // Local only for file URIs with no host or "localhost", well-formed escapes, no NUL, an
    // absolute path and no query. The scheme is lower-cased, trash gets the name "Trash", other
    // non-local URIs are named by the URI itself, and text with no scheme has an empty scheme.
    const Row rows[] = {
        {"plain folder", "file:///tmp/a", true, "/tmp/a", "file", "a"},
        {"localhost", "file://localhost/tmp/a", true, "/tmp/a", "file", "a"},
        {"scheme in capitals", "FILE:///tmp/a", true, "/tmp/a", "file", "a"},
        {"escaped space and percent", "file:///tmp/a%20b%25c", true, "/tmp/a b%c", "file", "a b%c"},
        {"UTF-8 name", "file:///tmp/%E3%83%95%E3%82%A9", true, "/tmp/\xE3\x83\x95\xE3\x82\xA9", "file",
         "\xE3\x83\x95\xE3\x82\xA9"},
        {"bytes that are not UTF-8", "file:///tmp/x%FF%FEy", true, "/tmp/x\xFF\xFEy", "file", "x\xFF\xFEy"},
        {"lower-case escapes", "file:///tmp/%c3%a9", true, "/tmp/\xC3\xA9", "file", "\xC3\xA9"},
        {"an escaped colon", "file:///tmp/a%3Ab", true, "/tmp/a:b", "file", "a:b"},
        {"the root", "file:///", true, "/", "file", "/"},
        {"trash", "trash:///", false, "", "trash", "Trash"},
        {"a folder in the trash", "trash:///a", false, "", "trash", "Trash"},
        {"a network share", "smb://host/share/", false, "", "smb", "smb://host/share/"},
        {"recent files", "recent:///", false, "", "recent", "recent:///"},
        {"another machine's file", "file://otherhost/tmp/a", false, "", "file", "file://otherhost/tmp/a"},
        {"a broken escape", "file:///tmp/a%G1", false, "", "file", "file:///tmp/a%G1"},
        {"an escape cut off", "file:///tmp/a%4", false, "", "file", "file:///tmp/a%4"},
        {"an escaped NUL", "file:///tmp/a%00b", false, "", "file", "file:///tmp/a%00b"},
        {"a relative path", "file:tmp/a", false, "", "file", "file:tmp/a"},
        {"a query", "file:///tmp/a?x=1", false, "", "file", "file:///tmp/a?x=1"},
        {"no URI at all", "/tmp/a", false, "", "", "/tmp/a"},
        {"empty", "", false, "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Location location = ParseLocation(row.uri);
        EXPECT_EQ(location.local, row.local);
        EXPECT_EQ(location.scheme, row.scheme);
        EXPECT_EQ(location.name, row.shownName);
        EXPECT_EQ(location.posixPath, row.posixPath);
        // Only local rows are expected to have a colon path.
        EXPECT_EQ(location.colonPath, row.local ? colonOf(row.posixPath) : std::string());
    }
}

TEST(Location, AFileUriOfAnyBytesComesBackAsTheSameBytes)
{
    // Every byte from 1 to 255 except '/'. NUL cannot be in a path, and '/' would split the name.
    std::string every = "/tmp/";
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '/')
            every += static_cast<char>(byte);
    }
    // "/tmp/\xFF%41" checks that a literal percent sign comes back as itself and is not read as an
    // escape.
    for (const std::string& path : {std::string("/tmp/a b"), std::string("/tmp/\xFF%41"), every}) {
        const std::string uri = bridge::FileUri(path);
        // ASCII, as GIO writes it.
        for (const char c : uri)
            EXPECT_LT(static_cast<unsigned char>(c), 0x80U) << uri;
        const Location location = ParseLocation(uri);
        EXPECT_TRUE(location.local) << uri;
        EXPECT_EQ(location.posixPath, path);
    }
}

} // namespace
