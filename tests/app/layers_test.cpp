// app/'s three layers, read from the sources: the common part and the core
// include no window folder and not the program's top; the common part
// includes nothing of the core. Only app/program/ reaches the windows.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace apptest {
namespace {

namespace fs = std::filesystem;

// Every "#include "..."" path of the C++ files in one folder of app/,
// each as "file: path".
std::vector<std::string> includesOf(const std::string& folder, const std::vector<std::string>& forbidden)
{
    std::vector<std::string> found;
    const fs::path root = fs::path(TOVARIN_SOURCE_DIR) / "app" / folder;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const std::string::size_type start = line.find("#include \"");
            if (start == std::string::npos)
                continue;
            const std::string path = line.substr(start + 10, line.find('"', start + 10) - (start + 10));
            for (const std::string& prefix : forbidden) {
                if (path.rfind(prefix, 0) == 0)
                    found.push_back(entry.path().filename().string() + ": " + path);
            }
        }
    }
    return found;
}

const std::vector<std::string> windowFolders = {"companion/", "tree/", "stack/", "pickup/", "prefswindow/"};

TEST(LayersTest, TheFoldersAreThere)
{
    for (const char* folder : {"common", "core", "program"})
        EXPECT_TRUE(fs::is_directory(fs::path(TOVARIN_SOURCE_DIR) / "app" / folder)) << folder;
}

TEST(LayersTest, TheCoreIncludesNoWindowAndNotTheProgram)
{
    std::vector<std::string> forbidden = windowFolders;
    forbidden.push_back("app/program/");
    EXPECT_EQ(includesOf("core", forbidden), std::vector<std::string>{});
}

TEST(LayersTest, TheCommonPartIncludesNeitherTheCoreNorTheProgramNorAWindow)
{
    std::vector<std::string> forbidden = windowFolders;
    forbidden.push_back("app/program/");
    forbidden.push_back("app/core/");
    forbidden.push_back("settings/");
    EXPECT_EQ(includesOf("common", forbidden), std::vector<std::string>{});
}

} // namespace
} // namespace apptest
