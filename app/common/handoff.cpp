#include "app/common/handoff.h"

#include <sys/stat.h>
#include <unistd.h>

#include "rt/files/specialfolders.h"

namespace shared {

rt::FolderItem HandOffFolder()
{
    const rt::FolderItem temporary = rt::TemporaryFolder();
    if (temporary.IsNil())
        return {};
    rt::FolderItem folder = temporary.TrueChild(HAND_OFF_FOLDER_NAME);
    if (folder.IsNil())
        return {};
    struct stat st {};
    if (::lstat(folder.ShellPath().c_str(), &st) != 0)
        return folder; // missing: Tovarin creates it
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    return folder;
}

rt::Result<std::string> SocketPath()
{
    auto folder = rt::privateRuntimeFolder();
    if (!folder)
        return folder.error();
    return folder.value() + "/" + SOCKET_NAME;
}

bool IsOrderFileName(const std::string& name)
{
    return name.rfind(ORDER_FILE_PREFIX, 0) == 0;
}

} // namespace shared
