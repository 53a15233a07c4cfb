#include "bridge/install.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bridge {
namespace {

constexpr std::size_t MAX_EXTENSION_BYTES = 1024 * 1024;

rt::Error osError(const std::string& what, int code)
{
    return rt::Error{what + ": " + std::strerror(code), code};
}

rt::Result<std::string> readWhole(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return osError(path, errno);
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return osError(path, code);
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > MAX_EXTENSION_BYTES) {
            ::close(fd);
            return rt::Error{path + ": larger than an extension file can be", EFBIG};
        }
    }
    ::close(fd);
    return content;
}

// Makes every missing folder of `path` (mode 0700 for new ones: the
// person's own data).
rt::Result<void> makeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return osError(part, errno);
        if (slash == std::string::npos)
            return {};
    }
}

std::string dataHomeOf(const std::string& given)
{
    if (!given.empty())
        return given;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "") + "/.local/share";
}

} // namespace

bool DebianPackageInstalled(const std::string& package)
{
    for (const std::string& name : {package, package + ":amd64", package + ":arm64", package + ":i386"}) {
        if (::access(("/var/lib/dpkg/info/" + name + ".list").c_str(), F_OK) == 0)
            return true;
    }
    return false;
}

rt::Result<InstallOutcome> InstallExtension(const FileManagerTraits& traits, const std::string& sourceFolder,
                                            const std::string& dataHome,
                                            bool (*packageInstalled)(const std::string& package))
{
    InstallOutcome outcome;
    if (traits.extensionFile.empty()) {
        outcome.lines.push_back(traits.key + " loads no extension of ours: nothing to install.");
        return outcome;
    }
    const rt::Result<std::string> content = readWhole(sourceFolder + "/" + traits.extensionFile);
    if (!content)
        return rt::Error{"the extension file to install cannot be read: " + content.error().message,
                         content.error().code};
    const std::string folder = dataHomeOf(dataHome) + "/" + traits.extensionFolder;
    if (folder.front() != '/')
        return rt::Error{"no home folder to install the extension into"};
    outcome.destination = folder + "/" + traits.extensionFile;

    const rt::Result<std::string> present = readWhole(outcome.destination);
    if (present && present.value() == content.value()) {
        outcome.lines.push_back("The Tovarin extension for " + traits.key
                                + " is installed: " + outcome.destination);
    } else {
        if (rt::Result<void> made = makeFolders(folder); !made)
            return made.error();
        // Written whole under a name of this run's own, then put in place.
        std::string temporary = folder + "/." + traits.extensionFile + ".XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return osError(folder, errno);
        std::size_t done = 0;
        int failure = 0;
        while (done < content.value().size() && failure == 0) {
            const ssize_t n = ::write(fd, content.value().data() + done, content.value().size() - done);
            if (n < 0 && errno != EINTR)
                failure = errno;
            else if (n > 0)
                done += static_cast<std::size_t>(n);
        }
        if (failure == 0 && ::fchmod(fd, 0644) != 0)
            failure = errno;
        if (failure == 0 && ::fsync(fd) != 0)
            failure = errno;
        if (::close(fd) != 0 && failure == 0)
            failure = errno;
        if (failure == 0 && ::rename(temporary.c_str(), outcome.destination.c_str()) != 0)
            failure = errno;
        if (failure != 0) {
            ::unlink(temporary.c_str());
            return osError(outcome.destination, failure);
        }
        outcome.written = true;
        outcome.lines.push_back("Installed the Tovarin extension for " + traits.key + ": " + outcome.destination);
        outcome.lines.push_back("Start " + traits.key + " again (quit every window of it) to load it.");
    }
    if (!traits.loaderPackage.empty() && packageInstalled && !packageInstalled(traits.loaderPackage))
        outcome.lines.push_back(traits.key + " loads it only with the Debian package " + traits.loaderPackage
                                + ", which is not installed: sudo apt install " + traits.loaderPackage);
    return outcome;
}

} // namespace bridge
