// Folders that include each other: counted from the sources, so that the
// one-way layout of docs/architecture.md cannot slip back. A folder is a
// directory of the source tree, each subfolder its own (app/program apart
// from app, rt/ui apart from rt/core); a file belongs to the folder it lies
// in, and `#include "a/b/c.h"` names the folder a/b. Sources are every C++
// file outside tests/, tools/, hidden folders and build folders (those that
// hold a CMakeCache.txt).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Include lines from one folder into another: (from, to) -> lines.
using IncludeCounts = std::map<std::pair<std::string, std::string>, int>;

// Two folders that include each other, with the lines of each way.
struct FolderPair {
    std::string first;
    std::string second;
    int firstToSecond = 0;
    int secondToFirst = 0;
};

const std::set<std::string> SKIPPED_TOP_FOLDERS = {"tests", "tools"};
const std::set<std::string> SOURCE_EXTENSIONS = {".h", ".hpp", ".cpp", ".cc", ".cxx", ".inc"};

bool skippedFolder(const fs::path& dir, const fs::path& root)
{
    const std::string name = dir.filename().string();
    if (name.empty() || name.front() == '.' || fs::exists(dir / "CMakeCache.txt"))
        return true;
    return dir.parent_path() == root && SKIPPED_TOP_FOLDERS.count(name) > 0;
}

// Counts, for every source under `root`, its quoted includes that name a
// folder of the tree other than its own.
IncludeCounts countIncludes(const fs::path& root)
{
    static const std::regex INCLUDE(R"(^\s*#\s*include\s*"([^"]+)\")");
    IncludeCounts counts;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) {
            if (skippedFolder(it->path(), root))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || SOURCE_EXTENSIONS.count(it->path().extension().string()) == 0)
            continue;
        const std::string from = it->path().parent_path().lexically_relative(root).generic_string();
        std::ifstream in(it->path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, m, INCLUDE))
                continue;
            // A name without a folder is the including file's own folder.
            const std::string to = fs::path(m[1].str()).parent_path().generic_string();
            if (to.empty() || to == from || !fs::is_directory(root / to))
                continue;
            ++counts[{from, to}];
        }
    }
    return counts;
}

std::vector<FolderPair> mutualPairs(const IncludeCounts& counts)
{
    std::vector<FolderPair> pairs;
    for (const auto& [key, lines] : counts) {
        const auto& [from, to] = key;
        if (from >= to)
            continue;
        const auto back = counts.find({to, from});
        if (back != counts.end())
            pairs.push_back({from, to, lines, back->second});
    }
    return pairs;
}

std::string describe(const std::vector<FolderPair>& pairs)
{
    std::ostringstream out;
    for (const FolderPair& p : pairs)
        out << "  " << p.first << " <-> " << p.second << " (" << p.firstToSecond << " lines one way, "
            << p.secondToFirst << " the other)\n";
    return out.str();
}

// A small source tree in a temporary folder.
class IncludePairsTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps two builds' runs (plain, sanitized) apart.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = fs::temp_directory_path() / ("tovarin-layout-" + std::to_string(::getpid()) + "-" + test);
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    void write(const std::string& file, const std::string& text)
    {
        const fs::path path = m_root / file;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    fs::path m_root;
};

TEST_F(IncludePairsTree, OneWayIncludesMakeNoPair)
{
    write("core/a.h", "#pragma once\n");
    write("window/w.cpp", "#include \"window/w.h\"\n#include \"core/a.h\"\n");
    write("window/w.h", "#pragma once\n");

    EXPECT_TRUE(mutualPairs(countIncludes(m_root)).empty());
}

TEST_F(IncludePairsTree, FoldersIncludingEachOtherArePairedWithTheirLines)
{
    write("shell/s.cpp", "#include \"part/p.h\"\n  #  include \"part/q.h\"\n");
    write("shell/s.h", "#pragma once\n");
    write("part/p.h", "#pragma once\n");
    write("part/q.h", "#pragma once\n");
    write("part/p.cpp", "#include \"shell/s.h\"\n");

    const std::vector<FolderPair> pairs = mutualPairs(countIncludes(m_root));

    ASSERT_EQ(pairs.size(), 1U);
    EXPECT_EQ(pairs[0].first, "part");
    EXPECT_EQ(pairs[0].second, "shell");
    EXPECT_EQ(pairs[0].firstToSecond, 1);
    EXPECT_EQ(pairs[0].secondToFirst, 2);
}

TEST_F(IncludePairsTree, SubfoldersCountApartFromTheirParent)
{
    write("app/core.h", "#pragma once\n#include \"app/program/top.h\"\n");
    write("app/program/top.h", "#pragma once\n#include \"app/core.h\"\n");
    write("app/common/c.h", "#pragma once\n");
    write("app/program/main.cpp", "#include \"app/common/c.h\"\n");

    const std::vector<FolderPair> pairs = mutualPairs(countIncludes(m_root));

    ASSERT_EQ(pairs.size(), 1U);
    EXPECT_EQ(pairs[0].first, "app");
    EXPECT_EQ(pairs[0].second, "app/program");
}

TEST_F(IncludePairsTree, TestsToolsBuildFoldersAndSystemHeadersAreLeftOut)
{
    write("lib/l.h", "#pragma once\n#include <vector>\n#include \"gtest/gtest.h\"\n");
    write("tests/lib/l_test.cpp", "#include \"lib/l.h\"\n");
    write("lib/uses_tests.cpp", "#include \"tests/lib/fixture.h\"\n");
    write("tests/lib/fixture.h", "#pragma once\n");
    write("tools/t.cpp", "#include \"lib/l.h\"\n");
    write("build/CMakeCache.txt", "");
    write("build/gen/g.cpp", "#include \"lib/l.h\"\n");
    write("lib/g.cpp", "#include \"build/gen/g.h\"\n");
    write("build/gen/g.h", "#pragma once\n");

    EXPECT_TRUE(mutualPairs(countIncludes(m_root)).empty());
}

TEST(IncludePairs, NoTwoFoldersOfTheSourcesIncludeEachOther)
{
    const fs::path root = TOVARIN_SOURCE_DIR;
    const IncludeCounts counts = countIncludes(root);
    // The tree was read: the companion window includes its sections.
    ASSERT_FALSE(counts.empty());

    const std::vector<FolderPair> pairs = mutualPairs(counts);

    EXPECT_TRUE(pairs.empty()) << pairs.size() << " pairs of folders include each other:\n" << describe(pairs);
}

} // namespace
