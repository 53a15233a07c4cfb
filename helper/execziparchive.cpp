// App.ExecZipArchive: one zip archive of the order's items.
#include "helper/appcore.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rt/files/copyengine.h"
#include "helper/names.h"
#include "rt/core/thread.h"
#include "rt/files/posixio.h"
#include "rt/files/posixpath.h"
#include "rt/files/volumes.h"
#include "rt/io/process.h"

namespace helper {

namespace {

constexpr const char* ZIP_PROGRAM = "/usr/bin/zip";

// One run of zip: the folder it works in and the items' paths relative to it.
struct ZipGroup {
    std::string folder;
    std::vector<std::string> items;
};

std::string relativeTo(const std::string& path, const std::string& folder)
{
    if (path == folder)
        return ".";
    return path.substr(folder == "/" ? 1 : folder.size() + 1);
}

// The folder an item is zipped from: the source folder when it lies inside
// it, so the archive holds its path from there; otherwise the folder that
// holds its volume's real mount point, so the archive holds the volume's
// name and the path on it.
ZipGroup zipPlace(const std::string& itemPath, const std::optional<std::string>& sourceFolder)
{
    const std::string place = rt::canonicalPlace(itemPath).value_or(itemPath);
    if (sourceFolder && place != *sourceFolder && rt::isWithin(place, *sourceFolder))
        return {*sourceFolder, {relativeTo(place, *sourceFolder)}};
    std::string mount = "/";
    for (const rt::VolumeMount& volume : rt::VolumeTable())
        if (rt::isWithin(place, volume.posixPath) && volume.posixPath.size() >= mount.size())
            mount = volume.posixPath;
    const std::string folder = rt::parentPath(mount);
    return {folder, {relativeTo(place, folder)}};
}

void addToGroups(std::vector<ZipGroup>& groups, ZipGroup place)
{
    for (ZipGroup& group : groups)
        if (group.folder == place.folder) {
            group.items.push_back(place.items.front());
            return;
        }
    groups.push_back(std::move(place));
}

// The word zip is given for an item: its path from zip's working folder,
// after "./" when it begins with "-". After "--" zip still reads a lone "-"
// as its standard input; "./-" is the item, and zip stores it without the
// "./".
std::string zipArgument(const std::string& relative)
{
    return relative.starts_with('-') ? "./" + relative : relative;
}

// zip holds one open folder for each level it descends, and leaves out in
// silence what lies below the level where it runs out of descriptors.
// While it walks, it keeps only its standard input, output and error open
// beside those folders (Info-ZIP 3.0; it opens the archive and the files
// once the walk is done), and it inherits no other descriptor of ours.
constexpr rlim_t ZIP_OWN_DESCRIPTORS = 3;

// What zip will meet in one group, looked at before it runs.
struct GroupSurvey {
    // The first item zip could not reach whole: "path: reason". zip names
    // every item by its path and leaves out in silence what it cannot reach
    // so (a path longer than the kernel takes, a folder it cannot open).
    std::optional<std::string> unreachable;
    // The most folders zip holds open at once: the levels of the deepest
    // folder below an item, the item counted.
    rlim_t deepest = 0;
    std::string deepestPath;
    // The entries zip is to store: every folder, file and link of the items
    // (zip leaves pipes and devices out, telling it; a socket fails it).
    std::uint64_t entries = 0;
};

// True for the kinds of item zip stores.
bool storedKind(mode_t mode)
{
    return S_ISDIR(mode) || S_ISREG(mode) || S_ISLNK(mode);
}

// True when a folder above `path` is among `listed`: zip stores it once,
// with the listed folder.
bool listedAbove(const std::string& path, const std::set<std::string>& listed)
{
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (listed.contains(path.substr(0, slash)))
            return true;
    return false;
}

// Walks the group's items as zip will, one folder open at a time: each
// folder is opened by its path from the group's folder, which zip needs to
// fit anyway, so the walk holds no descriptor per level and stops on no
// depth. Links are not followed, as zip -y does not. An item that vanished
// meanwhile is left alone: zip will not find it either.
GroupSurvey surveyGroup(const ZipGroup& group)
{
    GroupSurvey survey;
    const auto unreachable = [&group](const std::string& relative, int error) {
        return rt::joinPath(group.folder, relative) + ": " + std::strerror(error);
    };
    const rt::UniqueFd base(::open(group.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base.valid()) {
        survey.unreachable = group.folder + ": " + std::strerror(errno);
        return survey;
    }
    // Folders still to read: the path zip names them by, and their level.
    std::vector<std::pair<std::string, rlim_t>> pending;
    const std::set<std::string> listed(group.items.begin(), group.items.end());
    std::set<std::string> counted;
    for (const std::string& item : group.items) {
        const std::string argument = zipArgument(item);
        if (argument.size() >= PATH_MAX) {
            survey.unreachable = unreachable(item, ENAMETOOLONG);
            return survey;
        }
        if (listedAbove(item, listed) || !counted.insert(item).second)
            continue;
        struct stat st {};
        if (::fstatat(base.get(), argument.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The working folder itself is no entry of its own.
        if (storedKind(st.st_mode) && item != ".")
            ++survey.entries;
        if (S_ISDIR(st.st_mode))
            pending.emplace_back(argument, 1);
    }
    while (!pending.empty()) {
        const auto [path, level] = pending.back();
        pending.pop_back();
        if (level > survey.deepest) {
            survey.deepest = level;
            survey.deepestPath = path;
        }
        const int fd = ::openat(base.get(), path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            survey.unreachable = unreachable(path, errno);
            return survey;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            survey.unreachable = unreachable(path, errno);
            ::close(fd);
            return survey;
        }
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string child = path + "/" + name;
            if (child.size() >= PATH_MAX) {
                survey.unreachable = unreachable(child, ENAMETOOLONG);
                break;
            }
            mode_t kind = DTTOIF(entry->d_type);
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                kind = ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode : 0;
            }
            if (storedKind(kind))
                ++survey.entries;
            if (S_ISDIR(kind))
                pending.emplace_back(child, level + 1);
        }
        ::closedir(dir);
        if (survey.unreachable)
            return survey;
    }
    return survey;
}

std::uint64_t littleEndian(const unsigned char* bytes, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The number of entries of the zip archive at `path`, from its end record
// (and the large-archive record where there are 65,535 or more); nothing
// when it cannot be read.
std::optional<std::uint64_t> archiveEntries(const std::string& path)
{
    constexpr std::size_t END_RECORD = 22;
    constexpr std::size_t LARGE_LOCATOR = 20;
    constexpr std::size_t LARGE_RECORD = 56;
    const rt::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || static_cast<std::size_t>(st.st_size) < END_RECORD)
        return std::nullopt;
    // The end record, after which only the archive's comment (at most
    // 65,535 bytes) may stand, and the locator of the large-archive record
    // before it.
    const std::size_t tail = std::min<std::size_t>(st.st_size, END_RECORD + 0xFFFF + LARGE_LOCATOR);
    std::vector<unsigned char> bytes(tail);
    if (::pread(fd.get(), bytes.data(), tail, st.st_size - static_cast<off_t>(tail)) != static_cast<ssize_t>(tail))
        return std::nullopt;
    for (std::size_t at = tail - END_RECORD + 1; at-- > 0;) {
        if (littleEndian(&bytes[at], 4) != 0x06054b50)
            continue;
        const std::uint64_t count = littleEndian(&bytes[at + 10], 2);
        if (count != 0xFFFF || at < LARGE_LOCATOR || littleEndian(&bytes[at - LARGE_LOCATOR], 4) != 0x07064b50)
            return count;
        const auto recordAt = static_cast<off_t>(littleEndian(&bytes[at - LARGE_LOCATOR + 8], 8));
        unsigned char record[LARGE_RECORD];
        if (::pread(fd.get(), record, LARGE_RECORD, recordAt) != static_cast<ssize_t>(LARGE_RECORD)
            || littleEndian(record, 4) != 0x06064b50)
            return std::nullopt;
        return littleEndian(record + 32, 8);
    }
    return std::nullopt;
}

// The open-file limit raised to its ceiling while it lives, so that zip,
// which inherits it, can descend as deep as the system lets it; put back
// afterwards, so that the rest of the run keeps the limit it was given.
class RaisedFileLimit final {
public:
    RaisedFileLimit()
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        rlimit raised = m_saved;
        raised.rlim_cur = m_saved.rlim_max;
        m_raised = m_saved.rlim_cur < m_saved.rlim_max && ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~RaisedFileLimit()
    {
        if (m_raised)
            (void)::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    RaisedFileLimit(const RaisedFileLimit&) = delete;
    RaisedFileLimit& operator=(const RaisedFileLimit&) = delete;

    // The limit zip starts with.
    rlim_t Current() const
    {
        rlimit now{};
        return ::getrlimit(RLIMIT_NOFILE, &now) == 0 ? now.rlim_cur : RLIM_INFINITY;
    }

private:
    rlimit m_saved{};
    bool m_raised = false;
};

// Two picked items that the archive would hold under one path (or one under
// the other's folder), from different working folders: ~/Backup/Stick and
// the volume Stick's Photos, say. zip's later run would replace the
// earlier's entries. The reason to tell, or nothing when every item has a
// path of its own.
std::optional<std::string> sharedStoredPath(const std::vector<ZipGroup>& groups)
{
    // Each stored path, and each folder above one, with the group that put
    // it there first.
    std::map<std::string, std::size_t> stored;
    std::map<std::string, std::pair<std::size_t, std::string>> above;
    const auto clash = [&groups](std::size_t earlier, const std::string& earlierPath, std::size_t later,
                                 const std::string& laterPath) {
        return rt::joinPath(groups[later].folder, laterPath) + ": the archive would store it as \"" + laterPath
               + "\", over " + rt::joinPath(groups[earlier].folder, earlierPath) + " stored as \"" + earlierPath
               + "\"";
    };
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const std::string& path : groups[g].items) {
            if (path == ".")
                continue;
            if (const auto it = stored.find(path); it != stored.end() && it->second != g)
                return clash(it->second, path, g, path);
            for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                if (const auto it = stored.find(path.substr(0, slash)); it != stored.end() && it->second != g)
                    return clash(it->second, it->first, g, path);
            if (const auto it = above.find(path); it != above.end() && it->second.first != g)
                return clash(it->second.first, it->second.second, g, path);
        }
        for (const std::string& path : groups[g].items) {
            stored.emplace(path, g);
            for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                above.emplace(path.substr(0, slash), std::pair{g, path});
        }
    }
    return std::nullopt;
}

} // namespace

void AppCore::ExecZipArchive()
{
    std::optional<std::string> sourceFolder;
    if (!SelectedFileListsPath.empty()) {
        const rt::FolderItem source = rt::GetFolderItem(SelectedFileListsPath);
        if (source.IsNil() || !source.Exists())
            return;
        sourceFolder = rt::canonicalPath(source.ShellPath());
    }
    // The archive goes into the named folder or nowhere.
    const rt::FolderItem destination = toPath.empty() ? rt::FolderItem() : rt::GetFolderItem(toPath);
    if (destination.IsNil() || !destination.Exists() || !destination.Directory())
        return;

    const int total = static_cast<int>(SelectedFileList.size());
    ProcessProgress(total, 0, "");
    // A listed alias counts as the folder it points to, as it is the folder
    // the user sees in the list.
    if (!destinationAllowed(true))
        return;

    std::vector<ZipGroup> groups;
    std::string archiveName;
    if (total == 0)
        return;
    if (total == 1) {
        const rt::FolderItem item = rt::GetTrueFolderItem(SelectedFileList.front());
        if (item.IsNil() || !item.Exists())
            return;
        // One item is stored under its own name.
        const std::string place = rt::canonicalPlace(item.ShellPath()).value_or(item.ShellPath());
        groups.push_back({rt::parentPath(place), {relativeTo(place, rt::parentPath(place))}});
        archiveName = ArchiveName(item.DisplayName());
    } else {
        for (int i = 0; i < total; ++i) {
            if (StopRequested())
                return;
            const rt::FolderItem item = rt::GetTrueFolderItem(SelectedFileList[static_cast<std::size_t>(i)]);
            if (!item.IsNil() && item.Exists()) {
                ProcessProgress(total, i + 1, item.DisplayName());
                addToGroups(groups, zipPlace(item.ShellPath(), sourceFolder));
            }
            rt::Yield();
        }
        if (StopRequested())
            return;
        ProcessProgress(0, 0, "");
        if (groups.empty())
            return;
        archiveName = SEVERAL_ITEMS_ARCHIVE;
    }
    if (StopRequested())
        return;

    // The numbered name is only the first try: should the name be taken by
    // the time the archive is complete, the next free one is used.
    rt::engine::Target target{destination.ShellPath(),
                              [archiveName](int n) { return LinuxName(NumberedName(archiveName, n)); }, 0,
                              rt::engine::Clash::Number, nullptr};
    for (;;) {
        const rt::FolderItem candidate = destination.TrueChild(NumberedName(archiveName, target.first));
        if (candidate.IsNil() || !candidate.Exists())
            break;
        ++target.first;
        rt::Yield();
    }

    // Each picked item keeps its own place in the archive, or none is made
    // (docs/decisions.md).
    if (const auto reason = sharedStoredPath(groups)) {
        ReportFailure(archiveName, *reason);
        return;
    }

    // zip builds the archive, and its own temporary file, inside a hidden
    // folder of the destination; only the complete archive comes out.
    const std::string workFolder = rt::engine::TemporaryPath(target.folder, "zip");
    rt::engine::NoteTemporary(workFolder, true);
    if (::mkdir(workFolder.c_str(), 0700) != 0) {
        const int error = errno;
        rt::engine::NoteTemporary(workFolder, false);
        ReportFailure(archiveName, workFolder + ": " + std::strerror(error));
        return;
    }
    (void)rt::engine::NoteTemporaryMade(workFolder);
    const std::string archive = workFolder + "/" + LinuxName(archiveName);
    const RaisedFileLimit fileLimit;
    std::uint64_t expectedEntries = 0;
    for (const ZipGroup& group : groups) {
        // An archive that would leave an item out is not made.
        const GroupSurvey survey = surveyGroup(group);
        std::optional<std::string> refusal = survey.unreachable;
        if (const rlim_t limit = fileLimit.Current(); !refusal && survey.deepest + ZIP_OWN_DESCRIPTORS > limit)
            refusal = rt::joinPath(group.folder, survey.deepestPath) + ": " + std::to_string(survey.deepest)
                      + " levels of folders, deeper than zip can open under the open-file limit of "
                      + std::to_string(limit);
        if (refusal) {
            rt::engine::RemoveTemporary(workFolder);
            ReportFailure(archiveName, *refusal);
            return;
        }
        // An argument vector, never a shell: "-nw" turns zip's own wildcards
        // off and "--" ends the options, so every name is taken literally.
        // "-y" stores aliases as links: followed, a link to a folder that
        // holds it (or to "..") would make zip walk without end.
        std::vector<std::string> arguments{ZIP_PROGRAM, "-r", "-q", "-nw", "-y", "-b", workFolder, archive, "--"};
        for (const std::string& item : group.items)
            arguments.push_back(zipArgument(item));
        rt::Process zip;
        // zip ends with the helper whatever ends it: an orphan zip would go
        // on writing a hidden archive that nobody removes.
        zip.SetEndsWithUs(true);
        if (auto started = zip.Start(arguments, group.folder); !started) {
            rt::engine::RemoveTemporary(workFolder);
            ReportFailure(archiveName, started.error().message);
            return;
        }
        while (!zip.Wait(POLL_INTERVAL_MS)) {
            if (keepGoing())
                continue;
            // A cancel throws the archive away with its folder, zip's own
            // temporary file inside it, so zip is killed outright: stopped
            // with SIGTERM it writes "zip error: Interrupted (aborting)" to
            // the helper's standard error, an error nobody made. Errors of a
            // zip that ends by itself stay in sight.
            (void)zip.Signal(SIGKILL);
            (void)zip.Wait(-1);
            rt::engine::RemoveTemporary(workFolder);
            return;
        }
        if (zip.ExitCode() != 0) {
            rt::engine::RemoveTemporary(workFolder);
            ReportFailure(archiveName, "zip ended with code " + std::to_string(zip.ExitCode()));
            return;
        }
        // zip ends with 0 having left out what it could not reach (a folder
        // it could not open, say): the archive must hold every entry the
        // walk found.
        expectedEntries += survey.entries;
        if (const auto stored = archiveEntries(archive); !stored || *stored < expectedEntries) {
            rt::engine::RemoveTemporary(workFolder);
            ReportFailure(archiveName, "zip stored " + (stored ? std::to_string(*stored) : std::string("none"))
                                           + " of the " + std::to_string(expectedEntries)
                                           + " entries of the picked items");
            return;
        }
    }
    // zip writes the archive through a private temporary file (mode 0600);
    // it gets the mode of a file the user creates, as cp or an editor gives.
    (void)::chmod(archive.c_str(), 0666 & ~rt::creationMask());
    if (auto placed = rt::engine::PlaceItem(archive, target); !placed) {
        (void)rt::removeTree(archive);
        ReportFailure(archiveName, placed.error().message);
    }
    rt::engine::RemoveTemporary(workFolder);
}

} // namespace helper
