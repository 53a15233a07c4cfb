// The layout of the sources, read from the sources themselves: every
// include follows the folder table of docs/architecture.md (section "Layers
// and folders"), which the test parses, so the document and the check are one
// table; and no two folders include each other. A folder is a directory of
// the source tree, each subfolder its own (app/program apart from app, rt/ui
// apart from rt/core); a file belongs to the folder it lies in, and
// `#include "a/b/c.h"` and `#include <a/b/c.h>` name the folder a/b, as the
// include paths (the root, build/faces/) find it; a quoted name that starts
// with "./" or "../", or that lies beside the including file, names the folder
// it reaches from the including file's own. Sources are every C++ file
// outside tests/, tools/, hidden folders and build folders (those that hold a
// CMakeCache.txt).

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

// What the table calls Qt's headers, which it names as a user of its own.
const std::string QT = "Qt";

// One include of a source: one that names another folder of the tree
// (quoted or angled, from the root or from the file's folder), or an angled
// one of a Qt header (`to` is then QT).
struct IncludeLine {
    std::string file; // relative to the root
    int line = 0;
    std::string from; // the including file's folder
    std::string to;   // the included folder, or QT
    std::string name; // what the line includes
};

// Include lines from one folder into another: (from, to) -> lines.
using IncludeCounts = std::map<std::pair<std::string, std::string>, int>;

// Two folders that include each other, with the lines of each way.
struct FolderPair {
    std::string first;
    std::string second;
    int firstToSecond = 0;
    int secondToFirst = 0;
};

// The table: each row's folders (without the trailing slash), each with the
// folders and QT its files may include besides their own row's. `problems`
// lists what the text gets wrong (a missing table, a name that is no row).
struct LayoutTable {
    std::map<std::string, std::set<std::string>> mayUse;
    std::vector<std::string> problems;
};

const std::set<std::string> SKIPPED_TOP_FOLDERS = {"tests", "tools"};
const std::set<std::string> SOURCE_EXTENSIONS = {".h", ".hpp", ".cpp", ".cc", ".cxx", ".inc"};
const std::string TABLE_HEADER = "| folder | what it holds | may use |";

bool skippedFolder(const fs::path& dir, const fs::path& root)
{
    const std::string name = dir.filename().string();
    if (name.empty() || name.front() == '.' || fs::exists(dir / "CMakeCache.txt"))
        return true;
    return dir.parent_path() == root && SKIPPED_TOP_FOLDERS.count(name) > 0;
}

// The folder of the tree (relative to `root`) that an include of `name`
// from a file in `from` reaches; "" for none (a system header, a name outside
// the tree). A quoted name is looked up beside the including file first, as
// the compiler does, and a "./" or "../" name only there; then, as an angled
// name always is, from the root.
std::string includedFolder(const fs::path& root, const std::string& from, const std::string& name, bool quoted)
{
    if (quoted) {
        const fs::path beside = (fs::path(from) / name).lexically_normal();
        const bool relative = name.rfind("./", 0) == 0 || name.rfind("../", 0) == 0;
        if (relative || fs::exists(root / beside)) {
            const std::string folder = beside.parent_path().generic_string();
            // Above the root: outside the tree.
            return folder.rfind("..", 0) == 0 ? std::string() : folder;
        }
    }
    return fs::path(name).lexically_normal().parent_path().generic_string();
}

// Every source under `root` with its includes, quoted or angled, that name a
// folder of the tree other than its own, and its includes of Qt headers.
std::vector<IncludeLine> readIncludes(const fs::path& root)
{
    static const std::regex QUOTED(R"(^\s*#\s*include\s*"([^"]+)\")");
    static const std::regex ANGLED(R"(^\s*#\s*include\s*<([^>]+)>)");
    static const std::regex QT_HEADER(R"(^\s*#\s*include\s*<((Qt[A-Za-z]*/|Q[A-Z])[^>]*)>)");
    std::vector<IncludeLine> includes;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) {
            if (skippedFolder(it->path(), root))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || SOURCE_EXTENSIONS.count(it->path().extension().string()) == 0)
            continue;
        const std::string file = it->path().lexically_relative(root).generic_string();
        const std::string from = it->path().parent_path().lexically_relative(root).generic_string();
        std::ifstream in(it->path());
        std::string text;
        std::smatch m;
        for (int line = 1; std::getline(in, text); ++line) {
            if (std::regex_search(text, m, QT_HEADER)) {
                includes.push_back({file, line, from, QT, m[1].str()});
                continue;
            }
            const bool quoted = std::regex_search(text, m, QUOTED);
            if (!quoted && !std::regex_search(text, m, ANGLED))
                continue;
            // A name without a folder is the including file's own folder (or
            // a system header); a folder that is no directory of the tree
            // (sys/, boost/) is not ours.
            const std::string to = includedFolder(root, from, m[1].str(), quoted);
            if (to.empty() || to == from || !fs::is_directory(root / to))
                continue;
            includes.push_back({file, line, from, to, m[1].str()});
        }
    }
    return includes;
}

IncludeCounts countIncludes(const std::vector<IncludeLine>& includes)
{
    IncludeCounts counts;
    for (const IncludeLine& include : includes)
        if (include.to != QT)
            ++counts[{include.from, include.to}];
    return counts;
}

IncludeCounts countIncludes(const fs::path& root)
{
    return countIncludes(readIncludes(root));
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

std::vector<std::string> cells(const std::string& row)
{
    std::vector<std::string> out;
    std::stringstream in(row);
    std::string cell;
    std::getline(in, cell, '|'); // before the first bar
    while (std::getline(in, cell, '|'))
        out.push_back(cell);
    return out;
}

// The names in backticks of one cell; prose around them is explanation.
std::vector<std::string> quotedNames(const std::string& cell)
{
    static const std::regex QUOTED_NAME("`([^`]+)`");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), QUOTED_NAME); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    return names;
}

std::string withoutSlash(std::string name)
{
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

// Reads the table that follows TABLE_HEADER: a row's folders are the names in
// backticks of its first column that end in a slash; the folders it may use
// are the names in backticks of its last column, each a row's folder or `Qt`.
LayoutTable parseTable(std::istream& in)
{
    LayoutTable table;
    std::string line;
    while (std::getline(in, line) && line.rfind(TABLE_HEADER, 0) != 0) {}
    if (!in) {
        table.problems.push_back("no table headed \"" + TABLE_HEADER + "\"");
        return table;
    }
    std::getline(in, line); // the row of dashes under the header
    std::map<std::string, std::vector<std::string>> named;
    while (std::getline(in, line) && line.rfind("|", 0) == 0) {
        const std::vector<std::string> row = cells(line);
        if (row.size() < 3) {
            table.problems.push_back("a row with fewer than three columns: " + line);
            continue;
        }
        std::vector<std::string> folders;
        for (const std::string& name : quotedNames(row.front()))
            if (name.back() == '/')
                folders.push_back(withoutSlash(name));
        if (folders.empty())
            table.problems.push_back("a row that names no folder: " + line);
        for (const std::string& folder : folders)
            named[folder] = quotedNames(row.back());
    }
    for (const auto& [folder, names] : named) {
        std::set<std::string>& uses = table.mayUse[folder];
        for (const std::string& name : names) {
            const std::string used = withoutSlash(name);
            if (used != QT && named.count(used) == 0)
                table.problems.push_back(folder + "/ may use `" + name + "`, which is no row of the table");
            uses.insert(used);
        }
    }
    return table;
}

// The table's row a folder belongs to: the longest row that is the folder or
// one of its parents (rt/ui is of rt/, rt/testing a row of its own).
std::string rowOf(const LayoutTable& table, const std::string& folder)
{
    std::string best;
    for (const auto& [row, uses] : table.mayUse) {
        const bool holds = folder == row || folder.rfind(row + "/", 0) == 0;
        if (holds && row.size() > best.size())
            best = row;
    }
    return best;
}

std::string listOf(const std::set<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name + (name == QT ? "" : "/");
    return out.empty() ? "nothing" : out;
}

// One line for each include the table does not allow: the file and line,
// what it includes, and what its folder may use.
std::vector<std::string> againstTable(const std::vector<IncludeLine>& includes, const LayoutTable& table)
{
    std::vector<std::string> faults;
    for (const IncludeLine& include : includes) {
        const std::string where = include.file + ":" + std::to_string(include.line) + ": ";
        const std::string from = rowOf(table, include.from);
        if (from.empty()) {
            faults.push_back(where + "its folder " + include.from + "/ has no row in the table");
            continue;
        }
        const std::string to = include.to == QT ? QT : rowOf(table, include.to);
        if (to == from)
            continue;
        if (to.empty()) {
            faults.push_back(where + "includes \"" + include.name + "\", whose folder " + include.to
                             + "/ has no row in the table");
            continue;
        }
        const std::set<std::string>& uses = table.mayUse.at(from);
        if (uses.count(to) == 0)
            faults.push_back(where + "includes \"" + include.name + "\" (" + (to == QT ? QT : to + "/") + "), but "
                             + from + "/ may use only " + listOf(uses));
    }
    std::sort(faults.begin(), faults.end());
    return faults;
}

std::string lines(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& text : texts)
        out += "  " + text + "\n";
    return out;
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

TEST_F(IncludePairsTree, AngledAndRelativeIncludesCountAsQuotedOnes)
{
    write("shell/s.cpp", "#include <part/p.h>\n#include <vector>\n#include <sys/stat.h>\n");
    write("shell/s.h", "#pragma once\n");
    write("part/p.h", "#pragma once\n");
    write("part/p.cpp", "#include \"../shell/s.h\"\n#include \"./p.h\"\n#include \"../../outside.h\"\n");

    const std::vector<FolderPair> pairs = mutualPairs(countIncludes(m_root));

    ASSERT_EQ(pairs.size(), 1U);
    EXPECT_EQ(pairs[0].first, "part");
    EXPECT_EQ(pairs[0].second, "shell");
    EXPECT_EQ(pairs[0].firstToSecond, 1);
    EXPECT_EQ(pairs[0].secondToFirst, 1);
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

// A table as docs/architecture.md writes it: prose and parentheses around
// the names in backticks, a row for several folders, a subfolder's own row.
const std::string SMALL_TABLE = "## Layers\n"
                                "\n"
                                "| folder | what it holds | may use |\n"
                                "|---|---|---|\n"
                                "| `base/` | the runtime, `Base` | `Qt` (privately), POSIX; nothing of ours |\n"
                                "| `base/testing/` | test helpers | `base/`, `Qt` |\n"
                                "| `model/` | the model | `base/` (its text helpers) |\n"
                                "| `view/`, `panel/` | the window and its panel (`Window1`) | `base/`, `model/` |\n"
                                "| `top/` | the program | everything above: `base/`, `model/`, `view/` |\n"
                                "\n"
                                "After the table, `other/` is prose.\n";

TEST(LayoutTable, TheNamesInBackticksOfTheLastColumnAreWhatARowMayUse)
{
    std::istringstream text(SMALL_TABLE);

    const LayoutTable table = parseTable(text);

    EXPECT_TRUE(table.problems.empty()) << lines(table.problems);
    const std::map<std::string, std::set<std::string>> expected = {
        {"base", {"Qt"}},
        {"base/testing", {"base", "Qt"}},
        {"model", {"base"}},
        {"view", {"base", "model"}},
        {"panel", {"base", "model"}},
        {"top", {"base", "model", "view"}},
    };
    EXPECT_EQ(table.mayUse, expected);
}

TEST(LayoutTable, AMissingTableOrANameThatIsNoRowIsAProblem)
{
    struct Case {
        const char* name;
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"no table", "# Architecture\n\nNo table here.\n", "no table headed"},
        {"a used name with no row", "| folder | what it holds | may use |\n|---|---|---|\n| `a/` | a | `b/` |\n",
         "a/ may use `b/`, which is no row of the table"},
        {"a row without a folder", "| folder | what it holds | may use |\n|---|---|---|\n| a | a | |\n",
         "a row that names no folder"},
    };
    for (const Case& c : cases) {
        std::istringstream text(c.text);
        const LayoutTable table = parseTable(text);
        ASSERT_EQ(table.problems.size(), 1U) << c.name << "\n" << lines(table.problems);
        EXPECT_NE(table.problems[0].find(c.problem), std::string::npos) << c.name << ": " << table.problems[0];
    }
}

TEST_F(IncludePairsTree, EveryIncludeAgainstTheTableIsNamedWithItsFileAndLine)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> faults;
    };
    const Case cases[] = {
        {"uses down the table", {{"view/w.cpp", "#include \"model/m.h\"\n#include \"base/b.h\"\n"}}, {}},
        {"one way against the table",
         {{"model/m.cpp", "#include \"base/b.h\"\n\n#include \"view/w.h\"\n"}},
         {"model/m.cpp:3: includes \"view/w.h\" (view/), but model/ may use only base/"}},
        {"a row's two folders are two folders",
         {{"view/w.cpp", "#include \"panel/p.h\"\n"}},
         {"view/w.cpp:1: includes \"panel/p.h\" (panel/), but view/ may use only base/, model/"}},
        {"a subfolder is of its parent's row", {{"base/io/s.cpp", "#include \"base/b.h\"\n"}}, {}},
        {"a subfolder with a row of its own is not its parent's",
         {{"base/io/s.cpp", "#include \"base/testing/t.h\"\n"}},
         {"base/io/s.cpp:1: includes \"base/testing/t.h\" (base/testing/), but base/ may use only Qt"}},
        {"Qt only where the table names it",
         {{"base/q.cpp", "#include <QString>\n"},
          {"base/testing/t.cpp", "#include <QtCore/QTimer>\n"},
          {"model/m.h", "#pragma once\n#include <vector>\n#include <QObject>\n"}},
         {"model/m.h:3: includes \"QObject\" (Qt), but model/ may use only base/"}},
        {"an angled include of a folder of the tree",
         {{"model/m.cpp", "#include <vector>\n#include <base/b.h>\n#include <view/w.h>\n#include <sys/stat.h>\n"}},
         {"model/m.cpp:3: includes \"view/w.h\" (view/), but model/ may use only base/"}},
        {"a quoted include relative to the including file",
         {{"model/m.cpp", "#include \"./m.h\"\n#include \"../base/b.h\"\n#include \"../view/w.h\"\n"}},
         {"model/m.cpp:3: includes \"../view/w.h\" (view/), but model/ may use only base/"}},
        {"a relative include from a subfolder reaches its parent's neighbour",
         {{"base/io/s.cpp", "#include \"../b.h\"\n#include \"../testing/t.h\"\n"}},
         {"base/io/s.cpp:2: includes \"../testing/t.h\" (base/testing/), but base/ may use only Qt"}},
        {"a quoted name found beside the including file is that file's neighbour",
         {{"view/w.cpp", "#include \"sub/x.h\"\n"},
          {"view/sub/x.h", "#pragma once\n"},
          {"sub/x.h", "#pragma once\n"}},
         {}},
        {"a folder with no row",
         {{"extra/e.cpp", "#include \"base/b.h\"\n"}},
         {"extra/e.cpp:1: its folder extra/ has no row in the table"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_root);
        for (const char* header : {"base/b.h", "base/testing/t.h", "model/m.h", "view/w.h", "panel/p.h"})
            write(header, "#pragma once\n");
        for (const auto& [file, text] : c.files)
            write(file, text);
        std::istringstream text(SMALL_TABLE);

        EXPECT_EQ(againstTable(readIncludes(m_root), parseTable(text)), c.faults) << c.name;
    }
}

TEST(LayoutTable, EveryIncludeOfTheSourcesFollowsTheTableOfTheArchitecture)
{
    const fs::path root = TOVARIN_SOURCE_DIR;
    std::ifstream doc(root / "docs/architecture.md");
    ASSERT_TRUE(doc) << "docs/architecture.md cannot be read";
    const LayoutTable table = parseTable(doc);
    ASSERT_TRUE(table.problems.empty()) << "docs/architecture.md's folder table:\n" << lines(table.problems);
    // The table was read: rt/ is its first row, and uses Qt.
    ASSERT_EQ(table.mayUse.count("rt"), 1U);
    ASSERT_EQ(table.mayUse.at("rt").count(QT), 1U);

    const std::vector<std::string> faults = againstTable(readIncludes(root), table);

    EXPECT_TRUE(faults.empty()) << faults.size() << " includes against docs/architecture.md's table:\n"
                                << lines(faults);
}

// The POSIX headers of file calls: outside rt/ a program acts on files only
// through rt's file layer (rt::Folder, rt::File, the copy engine), so no
// source there includes one (docs/decisions.md, "One file layer").
const std::set<std::string> POSIX_FILE_HEADERS = {
    "fcntl.h",     "unistd.h",       "sys/stat.h",    "dirent.h",      "sys/xattr.h",
    "sys/file.h",  "sys/sendfile.h", "sys/statfs.h",  "sys/statvfs.h", "sys/vfs.h",
    "sys/mman.h",  "sys/ioctl.h",    "sys/syscall.h", "linux/fs.h",    "linux/openat2.h",
    "sys/types.h", "ftw.h",          "fts.h",         "glob.h",
};

// Every include of a POSIX file header in the sources under `root` outside
// rt/, each named with its file and line.
std::vector<std::string> posixFileIncludes(const fs::path& root)
{
    static const std::regex ANGLED(R"(^\s*#\s*include\s*<([^>]+)>)");
    std::vector<std::string> faults;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) {
            const bool rt = it->path().parent_path() == root && it->path().filename() == "rt";
            if (rt || skippedFolder(it->path(), root))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || SOURCE_EXTENSIONS.count(it->path().extension().string()) == 0)
            continue;
        const std::string file = it->path().lexically_relative(root).generic_string();
        std::ifstream in(it->path());
        std::string text;
        std::smatch m;
        for (int line = 1; std::getline(in, text); ++line) {
            if (!std::regex_search(text, m, ANGLED) || POSIX_FILE_HEADERS.count(m[1].str()) == 0)
                continue;
            faults.push_back(file + ":" + std::to_string(line) + ": includes <" + m[1].str()
                             + ">, a POSIX file header outside rt/: act through rt::Folder, rt::File or the"
                               " copy engine");
        }
    }
    return faults;
}

TEST_F(IncludePairsTree, APosixFileHeaderOutsideRtIsNamed)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> faults;
    };
    const std::vector<Case> cases = {
        {"rt/ is allowed",
         {{"rt/files/f.cpp", "#include <fcntl.h>\n#include <unistd.h>\n"},
          {"helper/new.cpp", "#include \"rt/files/posixio.h\"\n#include <cstdio>\n"}},
         {}},
        {"a header outside rt/, each named with its line",
         {{"app/a.cpp", "#include <string>\n#include <sys/stat.h>\n"},
          {"helper/old.cpp", "#include <cstdio>\n#  include <unistd.h>\n"}},
         {"app/a.cpp:2: includes <sys/stat.h>, a POSIX file header outside rt/: act through rt::Folder, rt::File"
          " or the copy engine",
          "helper/old.cpp:2: includes <unistd.h>, a POSIX file header outside rt/: act through rt::Folder,"
          " rt::File or the copy engine"}},
        {"tests/ and tools/ are not checked",
         {{"tests/t.cpp", "#include <fcntl.h>\n"}, {"tools/bench/b.cpp", "#include <dirent.h>\n"}},
         {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_root);
        for (const auto& [file, text] : c.files)
            write(file, text);

        std::vector<std::string> faults = posixFileIncludes(m_root);
        std::sort(faults.begin(), faults.end());
        EXPECT_EQ(faults, c.faults) << c.name;
    }
}

TEST(PosixFileHeaders, NoSourceOutsideRtIncludesOne)
{
    const std::vector<std::string> faults = posixFileIncludes(TOVARIN_SOURCE_DIR);

    EXPECT_TRUE(faults.empty()) << faults.size() << " POSIX file headers outside rt/:\n" << lines(faults);
}

} // namespace
