#include "bridge/location.h"

#include "rt/files/folderitem.h"

namespace bridge {
namespace {

// Returns the value of one hex digit in either case, or -1 for any other character, which
// PercentDecode treats as a broken escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// RFC 3986 scheme grammar: a letter first, then letters, digits, "+", "-" or ".".
bool isSchemeChar(char c, bool first)
{
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Lowers ASCII letters only; other bytes, including non-UTF-8 ones, pass through unchanged.
std::string lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The last name of an absolute path ("/" for the root).
std::string lastName(const std::string& path)
{
    std::string trimmed = path;
    // Trailing slashes are dropped first, so "/home/me/" gives "me". The root, "/" or "//", trims
    // to "/", whose part after the slash is empty, and so gives "/".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    return name.empty() ? std::string("/") : name;
}

} // namespace

bool PercentDecode(const std::string& text, std::string& out)
{
    // `out` is cleared first. On a false return it holds the bytes decoded up to the broken
    // escape.
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two more characters. Example: "%4" at the end (i 0, size 2) fails, while
        // "%41" (size 3) passes.
        if (i + 2 >= text.size())
            return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // Any byte can result, NUL included. Example: "a%2Fb" decodes to "a/b".
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

Location ParseLocation(const std::string& uri)
{
    Location location;
    location.uri = uri;
    // Until proven local, the window's name is the URI itself.
    location.name = uri;
    std::size_t colon = 0;
    while (colon < uri.size() && isSchemeChar(uri[colon], colon == 0))
        ++colon;
    // No scheme means the text is kept only as `uri` and `name`: the first character is not a
    // letter, the text is all scheme characters, or no ":" follows them.
    if (colon == 0 || colon >= uri.size() || uri[colon] != ':')
        return location; // no scheme: no URI at all
    location.scheme = lowered(uri.substr(0, colon));
    if (location.isTrash())
        location.name = "Trash";
    if (location.scheme != "file")
        return location;

    // file://host/path, or file:/path (no authority).
    std::string rest = uri.substr(colon + 1);
    if (rest.rfind("//", 0) == 0) {
        const std::size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && lowered(host) != "localhost")
            return location;
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    // A query or fragment has no place in a folder's URI.
    if (rest.empty() || rest.front() != '/' || rest.find_first_of("?#") != std::string::npos)
        return location;
    std::string path;
    // A decoded NUL is rejected, because it would cut the path short as a C string.
    if (!PercentDecode(rest, path) || path.find('\0') != std::string::npos)
        return location;
    location.local = true;
    location.posixPath = path;
    location.name = lastName(path);
    std::string colonPath = rt::FolderItem::fromPosix(path, true).AbsolutePath();
    // The colon path always ends in ":" when rt gives one. An empty colon path stays empty.
    if (!colonPath.empty() && colonPath.back() != ':')
        colonPath += ':';
    location.colonPath = colonPath;
    return location;
}

std::string FileUri(const std::string& posixPath)
{
    // Uppercase digits, so the byte 0x20 is written "%20".
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : posixPath) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')
                           || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_'
                           || byte == '~' || byte == '/';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += HEX[byte >> 4];
            uri += HEX[byte & 0xF];
        }
    }
    return uri;
}

} // namespace bridge
