// App.ExecZipArchive: one zip archive of the order's items.
#include "helper/appcore.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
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

// The first item below the open folder `folder` (whose path relative to
// zip's working folder is `relative`) whose relative path is longer than a
// path the kernel takes: zip names every item by that path, and leaves out
// in silence what it cannot reach so. Links are not followed, as zip -y
// does not. Walked relative to open folders, so the walk itself has no
// depth limit. Nothing when every path fits or the folder cannot be read
// (zip then tells its own error).
std::optional<std::string> pathTooLongBelow(int folder, const std::string& relative)
{
    const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return std::nullopt;
    }
    std::vector<std::string> folders;
    std::optional<std::string> tooLong;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = relative + "/" + name;
        if (path.size() >= PATH_MAX) {
            tooLong = path;
            break;
        }
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder)
            folders.push_back(name);
    }
    ::closedir(dir);
    if (tooLong)
        return tooLong;
    for (const std::string& name : folders) {
        const rt::UniqueFd sub(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.valid())
            continue;
        if (auto found = pathTooLongBelow(sub.get(), relative + "/" + name))
            return found;
    }
    return std::nullopt;
}

// The first item of the group that zip could not reach by its path.
std::optional<std::string> pathTooLongIn(const ZipGroup& group)
{
    for (const std::string& item : group.items) {
        if (item.size() >= PATH_MAX)
            return item;
        const rt::UniqueFd folder(
            ::open(rt::joinPath(group.folder, item).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid())
            continue;
        if (auto found = pathTooLongBelow(folder.get(), item))
            return found;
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
                              rt::engine::Clash::Number};
    for (;;) {
        const rt::FolderItem candidate = destination.TrueChild(NumberedName(archiveName, target.first));
        if (candidate.IsNil() || !candidate.Exists())
            break;
        ++target.first;
        rt::Yield();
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
    for (const ZipGroup& group : groups) {
        // An archive that would leave an item out is not made.
        if (const auto tooLong = pathTooLongIn(group)) {
            rt::engine::RemoveTemporary(workFolder);
            ReportFailure(archiveName, rt::joinPath(group.folder, *tooLong) + ": " + std::strerror(ENAMETOOLONG));
            return;
        }
        // An argument vector, never a shell: "-nw" turns zip's own wildcards
        // off and "--" ends the options, so every name is taken literally.
        // "-y" stores aliases as links: followed, a link to a folder that
        // holds it (or to "..") would make zip walk without end.
        std::vector<std::string> arguments{ZIP_PROGRAM, "-r", "-q", "-nw", "-y", "-b", workFolder, archive, "--"};
        arguments.insert(arguments.end(), group.items.begin(), group.items.end());
        rt::Process zip;
        // zip ends with the helper whatever ends it: an orphan zip would go
        // on writing a hidden archive that nobody removes.
        zip.SetEndsWithUs(true);
        if (!zip.Start(arguments, group.folder)) {
            rt::engine::RemoveTemporary(workFolder);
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
