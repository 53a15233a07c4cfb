/*
 * Finds the program's own places and the user's standard folders on Linux, and returns them as
 * FolderItems. The executable comes from an override set by SetExecutablePath under a mutex, else
 * from /proc/self/exe; the bundle and application folders are derived from its path text. The
 * user's folders come from $HOME or the password entry, the XDG environment variables and, for the
 * desktop folders, user-dirs.dirs, which is read afresh at each call. The private state and
 * runtime folders are created when missing and must pass checkPrivateFolder every time they are
 * asked for.
 */
#include "rt/files/specialfolders.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rt/files/internal.h"
#include "rt/files/posixio.h"

namespace rt {

namespace {

constexpr const char* BUNDLE_SUFFIX = ".app";
constexpr const char* PRIVATE_FALLBACK_PREFIX = "/tmp/tovarin-";
constexpr const char* USER_DIRS_FILE = "user-dirs.dirs";
// This bounds the size of user-dirs.dirs that is read. A larger file is ignored, and every desktop
// folder then gets its fallback.
constexpr std::size_t USER_DIRS_LIMIT = 64 * 1024;

std::mutex executableMutex;
// Empty means no override. It is read and written only under executableMutex.
std::string executableOverride;

std::string environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // Only absolute values count, so an unset, empty or relative variable gives "". Final slashes
    // are dropped except a lone "/": "/home/u//" gives "/home/u".
    if (!value || value[0] != '/')
        return {};
    std::string path = value;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string homePath()
{
    std::string home = environmentPath("HOME");
    if (!home.empty())
        return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::string buffer(16384, '\0');
    // A failed lookup, a missing entry, or an entry that does not fit the fixed buffer all fall
    // through to "/".
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string executablePath()
{
    {
        // The lock covers only the read of the override, so realpath on /proc/self/exe runs
        // unlocked. An unresolvable link gives "".
        std::lock_guard lock(executableMutex);
        if (!executableOverride.empty())
            return executableOverride;
    }
    return files::canonicalPath("/proc/self/exe").value_or(std::string());
}

std::string configHomePath()
{
    const std::string path = environmentPath("XDG_CONFIG_HOME");
    return path.empty() ? files::joinPath(homePath(), ".config") : path;
}

// A user-dirs.dirs value as it stands between its quotes ($HOME/Music or
// /data/Music, with shell escapes such as \" inside) as a POSIX path:
// nullopt unless it is $HOME, $HOME/... or absolute, or when a field is
// "." or "..", which would leave the place it names.
std::optional<std::string> userDirPath(const std::string& quoted, const std::string& home)
{
    std::string value;
    std::size_t i = 0;
    // "$HOME" counts only as a whole first field, so "$HOME/Music" and "$HOME" are taken. "$HOMEX"
    // falls to the next test and is refused for not starting with a slash.
    if (quoted.rfind("$HOME", 0) == 0 && (quoted.size() == 5 || quoted[5] == '/')) {
        value = home;
        i = 5;
    } else if (quoted.empty() || quoted[0] != '/') {
        return std::nullopt;
    }
    for (; i < quoted.size(); ++i) {
        // A backslash drops itself and keeps the next byte as it stands; a backslash that ends the
        // value is kept.
        if (quoted[i] == '\\' && i + 1 < quoted.size())
            ++i;
        value += quoted[i];
    }
    std::string path;
    std::size_t p = 0;
    // The path is rebuilt field by field, so repeated and final slashes vanish: with home
    // "/home/u", "$HOME//Music/" gives "/home/u/Music". The fields of `home` pass the same "." and
    // ".." test.
    while (p < value.size()) {
        std::size_t slash = value.find('/', p);
        if (slash == std::string::npos)
            slash = value.size();
        const std::string field = value.substr(p, slash - p);
        if (field == "." || field == "..")
            return std::nullopt;
        if (!field.empty())
            path += "/" + field;
        p = slash + 1;
    }
    return path.empty() ? "/" : path;
}

// The folder that a user-dirs.dirs text gives `key`: its last line
// `KEY="value"` (blanks allowed around "="; "#" begins a comment line)
// decides. nullopt without such a line or with a value userDirPath refuses.
std::optional<std::string> userDirValue(const std::string& text, const std::string& key, const std::string& home)
{
    std::optional<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;

        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#' || line.compare(i, key.size(), key) != 0)
            continue;
        // The key must be followed, after blanks, by "=". A longer key that starts with the same
        // text is therefore not taken for it.
        i = line.find_first_not_of(" \t", i + key.size());
        if (i == std::string::npos || line[i] != '=')
            continue;
        // This is the key's line: a value it cannot give means the default.
        found.reset();
        i = line.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos || line[i] != '"')
            continue;
        std::size_t close = i + 1;
        while (close < line.size() && line[close] != '"')
            close += line[close] == '\\' ? 2 : 1;
        if (close >= line.size())
            continue;
        found = userDirPath(line.substr(i + 1, close - i - 1), home);
    }
    return found;
}

// The user's folder of `key` in user-dirs.dirs, else $HOME/`fallback`.
FolderItem userDir(const std::string& key, const char* fallback)
{
    const std::string home = homePath();
    std::string text;
    const UniqueFd fd(
        ::open(files::joinPath(configHomePath(), USER_DIRS_FILE).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // Only a regular file within the bound is read (O_NONBLOCK above: a
    // named pipe there would otherwise block the open); anything else, a
    // file that grew past the bound included, gives the fallbacks.
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)
        && static_cast<std::uint64_t>(st.st_size) <= USER_DIRS_LIMIT) {
        // One byte more than the bound is asked for, so a file that grew after fstat shows as too
        // long and is dropped.
        text = files::readAll(fd.get(), USER_DIRS_LIMIT + 1);
        if (text.size() > USER_DIRS_LIMIT)
            text.clear();
    }
    const auto path = userDirValue(text, key, home);
    // Without a usable value, the fallback name is joined to the home found above, whether or not
    // that folder exists.
    return FolderItem::fromPosix(path ? *path : files::joinPath(home, fallback), true);
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The bundle folder around `executable`, or "".
std::string bundlePath(const std::string& executable)
{
    // Example: "/opt/Tool.app/Contents/MacOS/tool" gives "/opt/Tool.app". The size test refuses a
    // bundle named only ".app".
    const std::string macos = files::parentPath(executable);
    const std::string contents = files::parentPath(macos);
    const std::string bundle = files::parentPath(contents);
    if (files::baseName(macos) == "MacOS" && files::baseName(contents) == "Contents"
        && endsWith(files::baseName(bundle), BUNDLE_SUFFIX) && files::baseName(bundle).size() > 4)
        return bundle;
    return {};
}

} // namespace

FolderItem ExecutableFile()
{
    const std::string path = executablePath();
    return path.empty() ? FolderItem() : FolderItem::fromPosix(path);
}

FolderItem BundleFolder()
{
    const std::string bundle = bundlePath(executablePath());
    return bundle.empty() ? FolderItem() : FolderItem::fromPosix(bundle, true);
}

FolderItem BundleResourcesFolder()
{
    const std::string bundle = bundlePath(executablePath());
    return bundle.empty() ? FolderItem() : FolderItem::fromPosix(bundle + "/Contents/Resources", true);
}

FolderItem ApplicationFolder()
{
    const std::string executable = executablePath();
    if (executable.empty())
        return {};
    const std::string bundle = bundlePath(executable);
    // With bundle "/opt/Tool.app" the result is "/opt"; without a bundle, it is the executable's
    // own folder.
    return FolderItem::fromPosix(files::parentPath(bundle.empty() ? executable : bundle), true);
}

void SetExecutablePath(const std::string& path)
{
    std::lock_guard lock(executableMutex);
    executableOverride = path;
}

namespace {

// Makes `path` and any missing folder above it, as the desktop's
// base-directory rules ask: 0700.
void makeFolders(const std::string& path)
{
    std::vector<std::string> missing;
    struct stat st {};
    // Climbs until a path exists (anything lstat finds, a link included) or the root is reached,
    // collecting the missing ones. They are then made from the top down, since mkdir makes no
    // parents. A failed mkdir is not reported here.
    for (std::string p = path; p != "/" && ::lstat(p.c_str(), &st) != 0; p = files::parentPath(p))
        missing.push_back(p);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        ::mkdir(it->c_str(), 0700);
}

} // namespace

FolderItem PreferencesFolder()
{
    const std::string path = configHomePath();
    makeFolders(path);
    return FolderItem::fromPosix(path, true);
}

Result<std::string> privateStateFolder(const std::string& name)
{
    std::string state = environmentPath("XDG_STATE_HOME");
    if (state.empty())
        state = files::joinPath(homePath(), ".local/state");
    // The base folder is only made, not checked; the private-folder check applies to the program's
    // own folder inside it.
    makeFolders(state);
    const std::string folder = files::joinPath(state, name);
    if (auto checked = checkPrivateFolder(folder, true); !checked)
        return checked.error();
    return folder;
}

Result<void> checkPrivateFolder(const std::string& path, bool create)
{
    if (path.empty() || path[0] != '/')
        return osError("private folder \"" + path + "\" is not an absolute path", EINVAL);
    bool created = false;
    if (create) {
        // An existing item of any kind passes here; the open below decides whether it is a folder.
        if (::mkdir(path.c_str(), 0700) == 0)
            created = true;
        else if (errno != EEXIST)
            return osError(path, errno);
    }
    // O_NOFOLLOW: an alias standing at the path is refused, not followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // ELOOP is what O_NOFOLLOW gives for a link, so that case gets its own message. A
        // non-folder fails through O_DIRECTORY.
        return osError(error == ELOOP ? path + " is an alias, not a private folder" : path, error);
    }
    if (created)
        ::fchmod(fd, 0700); // whatever the umask took away
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    const int statError = errno;
    ::close(fd);
    if (!statted)
        return osError(path, statError);
    // The owner must be the real user ID. No group or other bit may be set (0750 is "open to other
    // users"), and the owner needs all three bits (0500 fails the last test).
    if (st.st_uid != ::getuid())
        return osError(path + " belongs to user " + std::to_string(st.st_uid), EPERM);
    if ((st.st_mode & 077) != 0)
        return osError(path + " is open to other users", EPERM);
    if ((st.st_mode & 0700) != 0700)
        return osError(path + " is not fully usable by its owner", EACCES);
    return {};
}

Result<std::string> privateRuntimeFolder()
{
    const std::string runtime = environmentPath("XDG_RUNTIME_DIR");
    // The runtime folder is never created or repaired. One that is unset or fails the check is
    // passed over silently for the fallback, and only the fallback's failure is returned.
    if (!runtime.empty() && checkPrivateFolder(runtime, false))
        return runtime;
    // Named by user ID, for example /tmp/tovarin-1000 for user 1000, so each user ID gets its own
    // name.
    const std::string fallback = PRIVATE_FALLBACK_PREFIX + std::to_string(::getuid());
    if (auto checked = checkPrivateFolder(fallback, true); !checked)
        return checked.error();
    return fallback;
}

FolderItem TemporaryFolder()
{
    const auto folder = privateRuntimeFolder();
    // The reason for a failure is dropped here; the caller sees only a nil FolderItem.
    return folder ? FolderItem::fromPosix(folder.value(), true) : FolderItem();
}

namespace SpecialFolder {

FolderItem UserHome()
{
    return FolderItem::fromPosix(homePath(), true);
}

FolderItem Home()
{
    return FolderItem::fromPosix("/home", true);
}

FolderItem Applications()
{
    return FolderItem::fromPosix("/usr/share/applications", true);
}

FolderItem System()
{
    return FolderItem::fromPosix("/usr", true);
}

FolderItem Library()
{
    return FolderItem::fromPosix("/usr/share", true);
}

FolderItem Preferences()
{
    return PreferencesFolder();
}

FolderItem Temporary()
{
    return TemporaryFolder();
}

FolderItem Trash()
{
    const auto files = files::trashFilesFolder(homePath());
    return files ? FolderItem::fromPosix(files.value(), true) : FolderItem();
}

FolderItem Desktop()
{
    // Each desktop folder rereads user-dirs.dirs through userDir. The second argument is the name
    // joined to home when no value is usable.
    return userDir("XDG_DESKTOP_DIR", "Desktop");
}

FolderItem Documents()
{
    return userDir("XDG_DOCUMENTS_DIR", "Documents");
}

FolderItem Downloads()
{
    return userDir("XDG_DOWNLOAD_DIR", "Downloads");
}

FolderItem Music()
{
    return userDir("XDG_MUSIC_DIR", "Music");
}

FolderItem Pictures()
{
    return userDir("XDG_PICTURES_DIR", "Pictures");
}

FolderItem Movies()
{
    return userDir("XDG_VIDEOS_DIR", "Videos");
}

FolderItem Public()
{
    return userDir("XDG_PUBLICSHARE_DIR", "Public");
}

} // namespace SpecialFolder

} // namespace rt
