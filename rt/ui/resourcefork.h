#pragma once

#include <filesystem>
#include <memory>

namespace rt {

class Picture;

// A program's numbered resources: the files of its bundle's
// Contents/Resources folder. Picture resource N is the file "N.png" there
// (format in docs/platform.md). Each call reads the file anew; callers keep
// what they load.
class ResourceFork final {
public:
    explicit ResourceFork(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    const std::filesystem::path& Folder() const { return m_folder; }

    // Picture resource `id`; nullptr when there is no such picture.
    std::shared_ptr<Picture> GetPicture(int id) const;

private:
    std::filesystem::path m_folder;
};

// The running program's resources: Contents/Resources beside the folder of
// its executable (Contents/MacOS), or the folder set below. nullptr when that
// folder does not exist.
std::shared_ptr<ResourceFork> AppResourceFork();

// Where AppResourceFork looks; tests point it at a folder of their own. An
// empty path goes back to the bundle's folder.
void SetAppResourceFolder(std::filesystem::path folder);

} // namespace rt
