/*
 * Installs the file manager's extension file into the person's data folder. It reads the source
 * file first, then works out the data folder, makes the missing folders below it, and compares
 * what is already installed with the source. It writes the file only when the content differs, and
 * it adds a line when the package that loads the file is absent. Every step goes through
 * rt::Folder handles, so each path below the data folder is opened relative to its parent.
 * Failures come back as rt::Error, and nothing is partly written in place.
 */
#include "bridge/install.h"

#include <cerrno>
#include <cstdlib>

#include "rt/files/file.h"
#include "rt/files/posixio.h"

namespace bridge {
namespace {

// Upper bound on the extension file's size, passed to readAll both for the source and for the
// installed copy that is compared with it.
constexpr std::size_t MAX_EXTENSION_BYTES = 1024 * 1024;

// The content of the regular file `name` of `folder` (never through a link).
rt::Result<std::string> readWhole(const rt::Folder& folder, const std::string& name)
{
    // Opened through the folder handle by name alone, so `name` must be one component;
    // openFolderOf splits a path into that form.
    const rt::Result<rt::File> file = folder.openItem(name, rt::OpenAs::Read);
    if (!file)
        return file.error();
    return file.value().readAll(MAX_EXTENSION_BYTES);
}

// Opens the folder `path` names, splitting it at its last "/".
rt::Result<rt::Folder> openFolderOf(const std::string& path, std::string& name)
{
    // Example: "/home/me/.local/share" gives name "share" and folder "/home/me/.local/"; "/x"
    // gives "x" and "/"; a bare "x" gives "x" and the current folder ".".
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return rt::Folder::open(slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1));
}

// Enters, making it where missing (mode 0700: the person's own data), each
// folder of the relative path `relative` below `base`, never through a link.
rt::Result<rt::Folder> enterMaking(rt::Folder base, const std::string& relative)
{
    // Walks `relative` one component at a time. Example: "a//b/" yields "a" (from 0 to 1), an
    // empty part (skipped), then "b", and ends when `from` reaches the size.
    std::size_t from = 0;
    while (from < relative.size()) {
        std::size_t slash = relative.find('/', from);
        if (slash == std::string::npos)
            slash = relative.size();
        const std::string part = relative.substr(from, slash - from);
        from = slash + 1;
        if (part.empty())
            continue;
        // An existing folder (EEXIST) is fine: it is entered below like a new one. Any other
        // failure, such as a permission error, stops the walk.
        if (rt::Result<void> made = base.makeFolder(part, 0700); !made && made.error().code != EEXIST)
            return made.error();
        rt::Result<rt::Folder> entered = base.enter(part);
        if (!entered)
            return entered.error();
        // Each entered folder becomes the base for the next part, so the next makeFolder and enter
        // are relative to it.
        base = std::move(entered.value());
    }
    return base;
}

// A non-empty `given` wins. Next comes $XDG_DATA_HOME, but only when it is absolute. Otherwise the
// result is $HOME followed by "/.local/share".
std::string dataHomeOf(const std::string& given)
{
    if (!given.empty())
        return given;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "") + "/.local/share";
}

// Writes `content` whole under a name of this run's own in `folder`, then
// puts it in place of `name`: only a regular file stands there to be
// replaced (a link, a folder or a device the person put there is left as
// it is, and told).
rt::Result<void> writeInPlace(const rt::Folder& folder, const std::string& name, const std::string& content)
{
    // Only an existing item that is not a regular file stops the write. A missing name passes,
    // because a failed look skips this test.
    if (const rt::Result<struct stat> there = folder.look(name); there && !S_ISREG(there.value().st_mode))
        return rt::Error{folder.pathOf(name) + ": not a regular file, left as it is", EEXIST};
    // The temporary sits in the same folder, under a hidden name starting with "." + name + ".",
    // so the final replace stays within one folder.
    rt::Result<std::pair<std::string, rt::File>> made = folder.makeUniqueFile("." + name + ".", 6);
    if (!made)
        return made.error();
    auto& [temporary, file] = made.value();
    rt::Result<void> done = file.write(content);
    // Steps run in order and each runs only if the one before succeeded: write, set mode 0644,
    // flush data to disk, close, then replace. Syncing before the replace means the name never
    // points at a file whose data is not yet on disk.
    if (done)
        done = file.setMode(0644);
    if (done)
        done = file.syncData();
    // The file is closed on every path. A close failure is reported only when nothing failed
    // earlier, so the first error is the one returned.
    if (rt::Result<void> closed = file.close(); done && !closed)
        done = closed;
    if (done)
        done = folder.replace(temporary, folder, name);
    // On any failure the temporary is removed and the existing file under `name` stays untouched.
    if (!done) {
        (void)folder.remove(temporary);
        return done.error();
    }
    return {};
}

} // namespace

// dpkg keeps one "<package>.list" per installed package. Multi-arch packages keep it under
// "<package>:<arch>", so the plain name and three architecture-qualified names are each checked.
bool DebianPackageInstalled(const std::string& package)
{
    for (const std::string& name : {package, package + ":amd64", package + ":arm64", package + ":i386"}) {
        if (rt::lookAt("/var/lib/dpkg/info/" + name + ".list"))
            return true;
    }
    return false;
}

// Returns a failure only when the source cannot be read, the data folder cannot be found or made,
// or the write fails. Otherwise the outcome's lines tell what happened.
rt::Result<InstallOutcome> InstallExtension(const FileManagerTraits& traits, const std::string& sourceFolder,
                                            const std::string& dataHome,
                                            bool (*packageInstalled)(const std::string& package))
{
    InstallOutcome outcome;
    // A file manager with no extension gets a single line; `written` stays false and `destination`
    // stays empty.
    if (traits.extensionFile.empty()) {
        outcome.lines.push_back(traits.key + " loads no extension of ours: nothing to install.");
        return outcome;
    }
    std::string sourceName;
    // The source is read before anything in the home is looked at or made, so a missing source
    // changes nothing on disk.
    const rt::Result<rt::Folder> source = openFolderOf(sourceFolder + "/" + traits.extensionFile, sourceName);
    const rt::Result<std::string> content =
        source ? readWhole(source.value(), sourceName) : rt::Result<std::string>(source.error());
    if (!content)
        return rt::Error{"the extension file to install cannot be read: " + content.error().message,
                         content.error().code};
    const std::string home = dataHomeOf(dataHome);
    // The data folder must be an absolute path, because it is opened and split at its last "/"
    // below.
    if (home.empty() || home.front() != '/')
        return rt::Error{"no home folder to install the extension into"};
    const std::string folderPath = home + "/" + traits.extensionFolder;
    outcome.destination = folderPath + "/" + traits.extensionFile;

    // `base` ends up as the data folder itself, either opened directly or made one level below its
    // parent.
    rt::Result<rt::Folder> base = rt::Folder::open(home);
    if (!base) {
        // The data folder itself may be missing in a new home: made below
        // its parent, which must be there.
        std::string homeName;
        // Only the data folder's last component is made here. Example: for
        // "/home/me/.local/share", "/home/me/.local/" must already exist and "share" is made with
        // mode 0700.
        rt::Result<rt::Folder> parent = openFolderOf(home, homeName);
        if (!parent)
            return parent.error();
        base = enterMaking(std::move(parent.value()), homeName);
        if (!base)
            return base.error();
    }
    // Makes each missing folder of the extension folder path below the data folder, each with mode
    // 0700.
    rt::Result<rt::Folder> folder = enterMaking(std::move(base.value()), traits.extensionFolder);
    if (!folder)
        return folder.error();

    const rt::Result<std::string> present = readWhole(folder.value(), traits.extensionFile);
    // An unreadable or absent installed file counts as different and is written over. Equal
    // content is left alone, so the file manager needs no restart.
    if (present && present.value() == content.value()) {
        outcome.lines.push_back("The Tovarin extension for " + traits.key
                                + " is installed: " + outcome.destination);
    } else {
        if (rt::Result<void> written = writeInPlace(folder.value(), traits.extensionFile, content.value());
            !written)
            return written.error();
        outcome.written = true;
        outcome.lines.push_back("Installed the Tovarin extension for " + traits.key + ": " + outcome.destination);
        outcome.lines.push_back("Start " + traits.key + " again (quit every window of it) to load it.");
    }
    // The loader check runs whether or not the file was written. A null `packageInstalled` skips
    // it, and so does a file manager with no loader package.
    if (!traits.loaderPackage.empty() && packageInstalled && !packageInstalled(traits.loaderPackage))
        outcome.lines.push_back(traits.key + " loads it only with the Debian package " + traits.loaderPackage
                                + ", which is not installed: sudo apt install " + traits.loaderPackage);
    return outcome;
}

} // namespace bridge
