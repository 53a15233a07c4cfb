#include "helper/listednames.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace helper {

bool NamesAreExact(int fd)
{
    struct statfs fsInfo {};
    if (::fstatfs(fd, &fsInfo) != 0)
        return false;
    const auto type = static_cast<unsigned long>(fsInfo.f_type);
    if (type != EXT4_SUPER_MAGIC && type != BTRFS_SUPER_MAGIC && type != TMPFS_MAGIC
        && type != OVERLAYFS_SUPER_MAGIC)
        return false;
    // ext4 and tmpfs fold case in the folders marked so; an overlay answers
    // for the folder it shows. A file system that cannot tell its flags has
    // no such folders, except ext4, which always can.
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return type != EXT4_SUPER_MAGIC;
    return (static_cast<unsigned>(flags) & FS_CASEFOLD_FL) == 0;
}

ListedNames::ListedNames(const std::string& folder, int items)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > items * LIST_BYTES_PER_ITEM || !NamesAreExact(fd)) {
        ::close(fd);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    errno = 0;
    while (const dirent* item = ::readdir(dir))
        m_names.emplace(item->d_name);
    // A listing cut short by an error would call taken names free.
    m_listed = errno == 0;
    ::closedir(dir);
    if (!m_listed)
        m_names.clear();
}

void ListedNames::Add(const std::string& linuxName)
{
    if (m_listed)
        m_names.insert(linuxName);
}

} // namespace helper
