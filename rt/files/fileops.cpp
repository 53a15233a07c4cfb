#include "rt/files/internal.h"

#include <cerrno>

#include <sys/stat.h>

#include "rt/files/copyengine.h"
#include "rt/files/posixio.h"

namespace rt::files {

namespace {

// The target of a copy or move to exactly `destination`: its name and no
// other, never replacing.
engine::Target exactly(const std::string& destination)
{
    return engine::Target{parentPath(destination),
                          [name = baseName(destination)](int n) { return n == 0 ? name : std::string(); },
                          0,
                          engine::Clash::Number,
                          nullptr,
                          nullptr};
}

// What a copy and a move ask before they begin: the source is there, the
// destination is not, and a folder is not to go inside itself (the item
// itself, a link not followed, as the engine treats it).
Result<void> checkTransfer(const std::string& source, const std::string& destination)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return osError(source, errno);
    const bool folder = S_ISDIR(st.st_mode);
    if (::lstat(destination.c_str(), &st) == 0)
        return osError(destination, EEXIST);
    const auto from = canonicalPlace(source);
    const auto to = canonicalPlace(destination);
    if (folder && from && to && isWithin(*to, *from))
        return osError(destination + " lies inside " + source, EINVAL);
    return {};
}

// The folder that holds `path`, opened once: "" (the current folder) for a
// bare name.
Result<Folder> holderOf(const std::string& path)
{
    auto opened = Folder::open(path.find('/') == std::string::npos ? std::string() : parentPath(path));
    if (!opened)
        return osError(path, opened.error().code);
    return opened;
}

Result<void> done(const Result<std::string>& placed)
{
    if (!placed)
        return placed.error();
    return {};
}

} // namespace

Result<void> copyItem(const std::string& source, const std::string& destination)
{
    if (auto checked = checkTransfer(source, destination); !checked)
        return checked;
    auto from = holderOf(source);
    if (!from)
        return from.error();
    return done(engine::CopyItem(from.value(), baseName(source), exactly(destination), {}));
}

Result<void> moveItem(const Folder& from, const std::string& name, const std::shared_ptr<const Folder>& into,
                      const std::string& toName)
{
    // The checks of checkTransfer, by identity in the folders opened.
    const auto looked = from.look(name);
    if (!looked)
        return looked.error();
    if (into->holds(toName))
        return osError(into->pathOf(toName), EEXIST);
    if (S_ISDIR(looked.value().st_mode) && into->isOrLiesInside(idOf(looked.value())))
        return osError(into->pathOf(toName) + " lies inside " + from.pathOf(name), EINVAL);
    engine::Target target = exactly(into->pathOf(toName));
    target.opened = into;
    return done(engine::MoveItem(from, name, target, {}));
}

Result<void> moveItem(const std::string& source, const std::string& destination)
{
    if (auto checked = checkTransfer(source, destination); !checked)
        return checked;
    // Within one file system a rename; across file systems a whole copy
    // first, so a failure leaves the original untouched.
    auto from = holderOf(source);
    if (!from)
        return from.error();
    return done(engine::MoveItem(from.value(), baseName(source), exactly(destination), {}));
}

} // namespace rt::files
