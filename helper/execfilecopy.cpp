// App.ExecFileCopy: copy, move and alias of the order's items.
#include "helper/appcore.h"

#include <sys/stat.h>

#include "app/shared/order.h"
#include "finder/shared/sharedscripts.h"
#include "helper/fileengine.h"
#include "helper/names.h"
#include "rt/core/thread.h"

namespace helper {

namespace {

engine::NameSequence namesOf(const std::string& displayName)
{
    return [displayName](int n) { return LinuxName(NumberedName(displayName, n)); };
}

// The first numbered name of `displayName` that nothing in the folder bears.
int firstFreeNumber(const rt::FolderItem& folder, const std::string& displayName)
{
    int n = 1;
    for (;;) {
        const rt::FolderItem candidate = folder.TrueChild(NumberedName(displayName, n));
        if (candidate.IsNil() || !candidate.Exists())
            return n;
        ++n;
        rt::Yield();
    }
}

std::string baseName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

// The alias: made by the make-alias script under a hidden temporary name,
// then put in place under the target's name.
void makeAlias(const std::string& entry, const rt::FolderItem& destination, const engine::Target& target)
{
    const std::string temporary = engine::TemporaryPath(target.folder, "alias");
    // The temporary name holds no "/" or ":", so its colon form is itself.
    const std::string answer
        = finder::makealiasAS({rt::Variant(entry), rt::Variant(destination.AbsolutePath()), rt::Variant(baseName(temporary))});
    struct stat st {};
    if (answer != "OK" || ::lstat(temporary.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return;
    if (auto placed = engine::PlaceItem(temporary, target); !placed)
        (void)engine::RemoveTree(temporary);
}

} // namespace

void AppCore::ExecFileCopy(int mode)
{
    if (!SelectedFileListsPath.empty()) {
        const rt::FolderItem source = rt::GetFolderItem(SelectedFileListsPath);
        if (source.IsNil() || !source.Exists())
            return;
    }
    // Only a folder that exists can take the items: an order without one
    // (Tovarin writes "" when the file manager did not answer) is dropped.
    const rt::FolderItem destination = toPath.empty() ? rt::FolderItem() : rt::GetFolderItem(toPath);
    if (destination.IsNil() || !destination.Exists() || !destination.Directory())
        return;
    if (!destinationAllowed(destination, false))
        return;

    const int total = static_cast<int>(SelectedFileList.size());
    ProcessProgress(total, 0, "");
    const std::string destinationPath = destination.ShellPath();
    for (int i = 0; i < total; ++i) {
        if (StopRequested())
            return;
        const std::string path = SelectedFileList[static_cast<std::size_t>(i)];
        if (path.empty())
            continue;
        const rt::FolderItem item = rt::GetTrueFolderItem(path);
        if (item.IsNil() || !item.Exists())
            continue;
        const std::string name = item.DisplayName();
        ProcessProgress(total, i + 1, name);
        if (StopRequested())
            return;

        engine::Target target{destinationPath, namesOf(name), 0, engine::Clash::Number};
        const rt::FolderItem existing = destination.TrueChild(name);
        if (!existing.IsNil() && existing.Exists()) {
            if (mode == shared::MODE_ALIAS || FileCopyExecType == shared::CLASH_NUMBER) {
                target.first = firstFreeNumber(destination, name);
            } else if (FileCopyExecType == shared::CLASH_REPLACE) {
                // Never the item itself, nor a folder that holds it.
                if (engine::IsOrHolds(existing.ShellPath(), item.ShellPath()))
                    continue;
                target.clash = engine::Clash::Replace;
            } else {
                // Skip, and so any policy outside 0 to 2.
                continue;
            }
        }

        restartPolling();
        const engine::KeepGoing keep = [this] { return keepGoing(); };
        switch (mode) {
        case shared::MODE_COPY: (void)engine::CopyItem(item.ShellPath(), target, keep); break;
        case shared::MODE_MOVE: (void)engine::MoveItem(item.ShellPath(), target, keep); break;
        case shared::MODE_ALIAS: makeAlias(path, destination, target); break;
        default: break;
        }
        rt::Yield();
    }
    if (mode == shared::MODE_MOVE)
        SelectedFileList.clear();
}

} // namespace helper
