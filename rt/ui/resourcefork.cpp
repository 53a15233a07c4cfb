/*
 * Finds a program's resource folder and opens numbered pictures from it. AppResourceFork prefers a
 * folder set by SetAppResourceFolder; otherwise it derives the bundle's folder from the
 * executable's path, read through /proc/self/exe. Each call answers a new ResourceFork, or nullptr
 * when there is no such directory.
 */
#include "rt/ui/resourcefork.h"

#include <string>
#include <system_error>

#include "rt/ui/picture.h"

namespace rt {
namespace {

std::filesystem::path g_folder;

// Contents/Resources of the bundle whose Contents/MacOS holds the executable.
std::filesystem::path bundleResources()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // A failed read answers an empty path, which AppResourceFork turns into nullptr.
    if (error)
        return {};
    // Example: /app/Contents/MacOS/prog gives /app/Contents/Resources.
    return exe.parent_path().parent_path() / "Resources";
}

} // namespace

std::shared_ptr<Picture> ResourceFork::GetPicture(int id) const
{
    // docs/platform.md: picture resource N is the file "N.png".
    return Picture::Open(m_folder / (std::to_string(id) + ".png"));
}

std::shared_ptr<ResourceFork> AppResourceFork()
{
    const std::filesystem::path folder = g_folder.empty() ? bundleResources() : g_folder;
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
        return nullptr;
    return std::make_shared<ResourceFork>(folder);
}

void SetAppResourceFolder(std::filesystem::path folder)
{
    g_folder = std::move(folder);
}

} // namespace rt
