#include "rt/files/volumes.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "rt/files/internal.h"

namespace rt {

namespace {

constexpr const char* MOUNT_INFO = "/proc/self/mountinfo";
constexpr const char* LABEL_FOLDER = "/dev/disk/by-label";
constexpr const char* ROOT_FALLBACK_NAME = "Root";

// mountinfo writes space, tab, newline and "\" in names as "\" and three
// octal digits.
std::string unescapeOctal(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// udev writes unsafe characters of a label link's name as "\x" and two hex
// digits ("\x2f" for "/", "\x20" for a space).
std::string unescapeHex(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
            const std::string digits = text.substr(i + 2, 2);
            if (digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 16));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The user's name, looked up once: it names the user's mount parents.
const std::string& userName()
{
    static const std::string name = [] {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::string buffer(16384, '\0');
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
            return std::string(found->pw_name);
        return std::string();
    }();
    return name;
}

// The folders whose direct subfolders can be the user's volumes.
std::vector<std::string> mountParents(const std::string& user)
{
    std::vector<std::string> parents = {"/mnt"};
    if (!user.empty()) {
        parents.push_back("/media/" + user);
        parents.push_back("/run/media/" + user);
    }
    return parents;
}

// The label of the block device major:minor, from udev's label links.
std::string labelOfDevice(unsigned major, unsigned minor)
{
    DIR* dir = ::opendir(LABEL_FOLDER);
    if (!dir)
        return {};
    std::string label;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::stat(files::joinPath(LABEL_FOLDER, name).c_str(), &st) == 0 && S_ISBLK(st.st_mode)
            && ::major(st.st_rdev) == major && ::minor(st.st_rdev) == minor) {
            label = unescapeHex(name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

// The table in force: the replaced one, or the system's, cached and read
// again when the kernel marks the mount table changed (POLLPRI on an open
// mountinfo).
struct VolumeState {
    std::mutex mutex;
    bool replaced = false;
    // Replaced as a whole, never changed in place, so readers share it.
    std::shared_ptr<const std::vector<VolumeMount>> table = std::make_shared<const std::vector<VolumeMount>>();
    int mountInfoFd = -1;
    bool loaded = false;
};

VolumeState& state()
{
    static VolumeState s;
    return s;
}

void refreshSystemTable(VolumeState& s)
{
    if (s.mountInfoFd < 0) {
        s.mountInfoFd = ::open(MOUNT_INFO, O_RDONLY | O_CLOEXEC);
        s.loaded = false;
    }
    bool changed = !s.loaded;
    if (s.mountInfoFd >= 0 && s.loaded) {
        pollfd p{s.mountInfoFd, POLLPRI, 0};
        changed = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
    }
    if (!changed)
        return;
    std::string text;
    if (s.mountInfoFd >= 0) {
        ::lseek(s.mountInfoFd, 0, SEEK_SET);
        text = files::readAll(s.mountInfoFd);
    }
    s.table = std::make_shared<const std::vector<VolumeMount>>(
        files::volumesFromMountInfo(text, userName(), labelOfDevice));
    s.loaded = true;
}

} // namespace

namespace files {

std::vector<VolumeMount> volumesFromMountInfo(const std::string& mountInfo, const std::string& user,
                                              const std::function<std::string(unsigned, unsigned)>& labelOf)
{
    const std::vector<std::string> parents = mountParents(user);
    VolumeMount root{ROOT_FALLBACK_NAME, "/"};
    std::vector<VolumeMount> others;
    std::istringstream lines(mountInfo);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - type source ...
        std::istringstream fields(line);
        std::string id, parent, device, fsRoot, mountPoint;
        if (!(fields >> id >> parent >> device >> fsRoot >> mountPoint))
            continue;
        mountPoint = unescapeOctal(mountPoint);
        if (mountPoint == "/") {
            unsigned major = 0, minor = 0;
            if (std::sscanf(device.c_str(), "%u:%u", &major, &minor) == 2 && labelOf) {
                const std::string label = labelOf(major, minor);
                root.name = label.empty() ? ROOT_FALLBACK_NAME : linuxToColonName(label);
            }
            continue;
        }
        bool underParent = false;
        for (const std::string& p : parents)
            underParent = underParent || parentPath(mountPoint) == p;
        if (!underParent)
            continue;
        const std::string name = linuxToColonName(baseName(mountPoint));
        // A later mount on the same folder covers the earlier one.
        std::erase_if(others, [&](const VolumeMount& v) { return v.posixPath == mountPoint; });
        others.push_back({name, mountPoint});
    }
    std::vector<VolumeMount> table = {root};
    for (const VolumeMount& v : others) {
        bool taken = false;
        for (const VolumeMount& t : table)
            taken = taken || t.name == v.name;
        if (!taken)
            table.push_back(v);
    }
    return table;
}

std::shared_ptr<const std::vector<VolumeMount>> volumes()
{
    VolumeState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.replaced)
        refreshSystemTable(s);
    return s.table;
}

int volumeIndexOf(const std::string& path, const std::vector<VolumeMount>& table)
{
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string& mount = table[i].posixPath;
        if (isWithin(path, mount) && (best < 0 || mount.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = mount.size();
        }
    }
    return best;
}

std::optional<std::string> volumeNameOf(const std::string& path)
{
    VolumeState& s = state();
    std::shared_ptr<const std::vector<VolumeMount>> table;
    {
        std::lock_guard lock(s.mutex);
        if (!s.replaced) {
            // The system's volumes are "/" and direct subfolders of the mount
            // parents, so any other path is none, however the mounts change:
            // the mount table need not be asked (a folder tree asks this of
            // every item it lists).
            // Its folder as parentPath has it, without a copy: asked of every
            // item of an order too.
            static const std::vector<std::string> parents = mountParents(userName());
            const std::size_t slash = path.rfind('/');
            const std::string_view parent = slash == std::string::npos || slash == 0
                                                ? std::string_view("/")
                                                : std::string_view(path).substr(0, slash);
            if (path != "/" && std::find(parents.begin(), parents.end(), parent) == parents.end())
                return std::nullopt;
            refreshSystemTable(s);
        }
        table = s.table;
    }
    for (const VolumeMount& v : *table)
        if (v.posixPath == path)
            return v.name;
    return std::nullopt;
}

bool isVolumeRoot(const std::string& path)
{
    return volumeNameOf(path).has_value();
}

} // namespace files

std::vector<VolumeMount> VolumeTable()
{
    return *files::volumes();
}

void SetVolumeTable(std::vector<VolumeMount> volumes)
{
    for (VolumeMount& v : volumes) {
        assert(!v.name.empty() && v.name.find(':') == std::string::npos);
        if (auto canonical = files::canonicalPath(v.posixPath))
            v.posixPath = *canonical;
    }
    VolumeState& s = state();
    std::lock_guard lock(s.mutex);
    s.replaced = true;
    s.table = std::make_shared<const std::vector<VolumeMount>>(std::move(volumes));
}

void ResetVolumeTable()
{
    VolumeState& s = state();
    std::lock_guard lock(s.mutex);
    s.replaced = false;
    s.loaded = false;
    s.table = std::make_shared<const std::vector<VolumeMount>>();
}

} // namespace rt
