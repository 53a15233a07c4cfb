// Tests the documents name: every test that docs/*.md or README.md names
// must exist in tests/, so that a rule's guard cannot be renamed or removed
// while the document still points at it. A document names a test in
// backticks, as gtest prints it: `Suite.Name`, with a parameterised test's
// instantiation before it (`Prefix/Suite.Name`) and a row after it
// (`Suite.Name/Row`) where one is meant; a gtest filter's `*` stands for any
// text (`Suite.*`). Backticked `Type.member` of the sources' own types (App,
// Window1, FolderItem) are code, not tests; so is anything whose part after
// the dot begins in lower case (file names such as Info.plist).

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::set<std::string> SOURCE_EXTENSIONS = {".h", ".hpp", ".cpp", ".cc", ".cxx", ".inc"};

bool wordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The tests defined in tests/: each suite's names, the instantiations of its
// parameterised tests, and the text of the files that define it (where the
// rows' names stand).
struct TestIndex {
    std::map<std::string, std::set<std::string>> tests;
    std::map<std::string, std::set<std::string>> prefixes;
    std::map<std::string, std::string> suiteText;
};

// Macros that instantiate the suite given to them: macro -> prefixes.
using Instantiators = std::map<std::string, std::set<std::string>>;

void collectInstantiators(Instantiators& macros, const std::string& text)
{
    // A macro's body runs to the first line end without a backslash before it.
    static const std::regex DEFINE(R"(#\s*define\s+(\w+)\s*\(\s*(\w+)\s*\)((?:[^\n]*\\\n)*[^\n]*))");
    for (std::sregex_iterator it(text.begin(), text.end(), DEFINE), end; it != end; ++it) {
        const std::string body = (*it)[3].str();
        const std::regex instantiation(R"(\bINSTANTIATE_(?:TYPED_)?TEST_SUITE_P\s*\(\s*(\w+)\s*,\s*)"
                                       + (*it)[2].str() + R"(\s*,)");
        for (std::sregex_iterator in(body.begin(), body.end(), instantiation), none; in != none; ++in)
            macros[(*it)[1].str()].insert((*in)[1].str());
    }
}

void indexSource(TestIndex& index, const Instantiators& macros, const std::string& text)
{
    static const std::regex DEFINITION(
        R"(\b(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\s*\(\s*(\w+)\s*,\s*(\w+)\s*\))");
    static const std::regex INSTANTIATION(R"(\bINSTANTIATE_(?:TYPED_)?TEST_SUITE_P\s*\(\s*(\w+)\s*,\s*(\w+)\s*,)");
    static const std::regex MACRO_USE(R"(^\w+\s*\(\s*(\w+)\s*\))");
    std::set<std::string> suitesHere;
    for (std::sregex_iterator it(text.begin(), text.end(), DEFINITION), end; it != end; ++it) {
        index.tests[(*it)[1].str()].insert((*it)[2].str());
        suitesHere.insert((*it)[1].str());
    }
    for (std::sregex_iterator it(text.begin(), text.end(), INSTANTIATION), end; it != end; ++it) {
        index.prefixes[(*it)[2].str()].insert((*it)[1].str());
        suitesHere.insert((*it)[2].str());
    }
    for (const auto& [macro, prefixes] : macros)
        for (std::size_t at = text.find(macro); at != std::string::npos; at = text.find(macro, at + 1)) {
            std::smatch use;
            const std::string from = text.substr(at, macro.size() + 200);
            if ((at > 0 && wordCharacter(text[at - 1])) || !std::regex_search(from, use, MACRO_USE))
                continue;
            index.prefixes[use[1].str()].insert(prefixes.begin(), prefixes.end());
            suitesHere.insert(use[1].str());
        }
    for (const std::string& suite : suitesHere)
        index.suiteText[suite] += text;
}

// Indexes the tests of the given sources.
TestIndex indexSources(const std::vector<std::string>& texts)
{
    Instantiators macros;
    for (const std::string& text : texts)
        collectInstantiators(macros, text);
    TestIndex index;
    for (const std::string& text : texts)
        indexSource(index, macros, text);
    return index;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool skippedFolder(const fs::path& dir)
{
    const std::string name = dir.filename().string();
    return name.empty() || name.front() == '.' || fs::exists(dir / "CMakeCache.txt");
}

// Calls `visit` with every C++ source under `root`, outside hidden and build
// folders.
template <typename Visit>
void forEachSource(const fs::path& root, Visit visit)
{
    if (!fs::is_directory(root))
        return;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) {
            if (skippedFolder(it->path()))
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && SOURCE_EXTENSIONS.count(it->path().extension().string()) > 0)
            visit(it->path(), readFile(it->path()));
    }
}

TestIndex indexTests(const fs::path& testsRoot)
{
    std::vector<std::string> texts;
    forEachSource(testsRoot, [&](const fs::path&, const std::string& text) { texts.push_back(text); });
    return indexSources(texts);
}

// The identifier that starts at `at` after any blanks, and where it ends.
std::string identifierAt(const std::string& text, std::size_t& at)
{
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0)
        ++at;
    const std::size_t begin = at;
    while (at < text.size() && wordCharacter(text[at]))
        ++at;
    return text.substr(begin, at - begin);
}

// The names of the classes, structs, enums and namespaces the sources
// declare (found by their keywords, which is quicker than a regex over every
// source, the sanitizer build's included).
void collectTypes(std::set<std::string>& types, const std::string& text)
{
    for (const std::string keyword : {"class", "struct", "enum", "namespace"})
        for (std::size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
            std::size_t end = at + keyword.size();
            if ((at > 0 && wordCharacter(text[at - 1])) || end >= text.size() || wordCharacter(text[end]))
                continue;
            std::string name = identifierAt(text, end);
            if (name == "class" || name == "struct")
                name = identifierAt(text, end);
            if (!name.empty())
                types.insert(name);
        }
}

std::set<std::string> declaredTypes(const fs::path& root)
{
    std::set<std::string> types;
    forEachSource(root, [&](const fs::path&, const std::string& text) { collectTypes(types, text); });
    return types;
}

// Whether `text` matches the gtest filter `pattern`, whose `*` is any text.
bool matchesPattern(const std::string& pattern, const std::string& text)
{
    if (pattern.empty())
        return text.empty();
    if (pattern.front() == '*')
        return matchesPattern(pattern.substr(1), text)
               || (!text.empty() && matchesPattern(pattern, text.substr(1)));
    return !text.empty() && pattern.front() == text.front() && matchesPattern(pattern.substr(1), text.substr(1));
}

// What a backticked text is: no test's name at all, the name of tests that
// exist, or a test's name that names none (with why).
struct Judgement {
    bool testName = false;
    std::string problem;
};

Judgement staleName(std::string problem)
{
    return {true, std::move(problem)};
}

Judgement judge(const TestIndex& index, const std::set<std::string>& types, const std::string& reference)
{
    static const std::regex LOOSE(R"(^(?:([\w*]+)/)?([A-Z]\w*)\.([\w*./]+)$)");
    static const std::regex STRICT(R"(^([\w*]+)(?:/([\w*]+))?$)");
    std::smatch loose;
    if (!std::regex_match(reference, loose, LOOSE))
        return {};
    const std::string suite = loose[2].str();
    const std::string rest = loose[3].str();
    const auto tests = index.tests.find(suite);
    if (tests == index.tests.end()) {
        if (std::islower(static_cast<unsigned char>(rest.front())) != 0 || types.count(suite) > 0)
            return {};
        return staleName("no test suite " + suite + " in tests/");
    }
    std::smatch strict;
    if (!std::regex_match(rest, strict, STRICT))
        return staleName("not a test's name (Suite.Name, Prefix/Suite.Name/Row)");
    const std::string name = strict[1].str();
    bool found = false;
    for (const std::string& test : tests->second)
        found = found || matchesPattern(name, test);
    if (!found)
        return staleName("no test " + suite + "." + name);
    if (loose[1].matched) {
        const auto prefixes = index.prefixes.find(suite);
        bool instantiated = false;
        if (prefixes != index.prefixes.end())
            for (const std::string& prefix : prefixes->second)
                instantiated = instantiated || matchesPattern(loose[1].str(), prefix);
        if (!instantiated)
            return staleName(suite + " is not instantiated as " + loose[1].str());
    }
    if (strict[2].matched) {
        // A row is named in the suite's sources; a row's number is not.
        const std::string& text = index.suiteText.at(suite);
        std::istringstream pieces(strict[2].str());
        for (std::string piece; std::getline(pieces, piece, '*');)
            if (!piece.empty() && piece.find_first_not_of("0123456789") != std::string::npos
                && text.find(piece) == std::string::npos)
                return staleName("no row " + piece + " in the sources of " + suite);
    }
    return {true, ""};
}

// One backticked name in a document that names no test.
struct Stale {
    std::string where;
    std::string reference;
    std::string problem;
};

// Goes through the backticked spans of `text`, line by line; counts the test
// names in `named` and answers those that name no test.
std::vector<Stale> staleNamesIn(const TestIndex& index, const std::set<std::string>& types, const std::string& doc,
                                const std::string& text, int& named)
{
    static const std::regex SPAN("`([^`]+)`");
    std::vector<Stale> stale;
    std::istringstream lines(text);
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        for (std::sregex_iterator it(line.begin(), line.end(), SPAN), end; it != end; ++it) {
            const std::string reference = (*it)[1].str();
            const Judgement judgement = judge(index, types, reference);
            if (!judgement.testName)
                continue;
            ++named;
            if (!judgement.problem.empty())
                stale.push_back({doc + ":" + std::to_string(lineNumber), reference, judgement.problem});
        }
    }
    return stale;
}

std::string describe(const std::vector<Stale>& stale)
{
    std::ostringstream out;
    for (const Stale& s : stale)
        out << "  " << s.where << ": `" << s.reference << "`: " << s.problem << "\n";
    return out.str();
}

// A citation of a rule: docs/decisions.md, then the rule's title in quotes,
// in a comment or a document; the title must begin a rule's bold title or a
// heading there.
struct Citation {
    std::string where;
    std::string title;
};

// The citations in `text`, its comment markers and line ends taken out so
// that a title may run over lines.
std::vector<Citation> citationsIn(const std::string& where, const std::string& text)
{
    static const std::regex CONTINUED(R"(\s*\n\s*(?://+|\*)?\s*)");
    static const std::regex CITATION(R"re(decisions\.md,\s*(?:[\w/]+,\s*)?"([^"]+)")re");
    std::vector<Citation> citations;
    if (text.find("decisions.md") == std::string::npos)
        return citations;
    const std::string joined = std::regex_replace(text, CONTINUED, " ");
    for (std::sregex_iterator it(joined.begin(), joined.end(), CITATION), end; it != end; ++it)
        citations.push_back({where, (*it)[1].str()});
    return citations;
}

// Whether decisions.md's `rules` holds a rule or heading whose title begins
// with `title`.
bool ruleStands(const std::string& rules, const std::string& title)
{
    static const std::regex CONTINUED(R"(\s*\n\s*)");
    const std::string joined = std::regex_replace(rules, CONTINUED, " ");
    return joined.find("**" + title) != std::string::npos || joined.find("# " + title) != std::string::npos;
}

TestIndex smallIndex()
{
    return indexSources({"TEST(Plain, ItHolds) {}\n"
                         "TEST_F(Fixture,\n    ItHoldsToo) {}\n"
                         "TEST_P(Rows, EachRowHolds) {}\n"
                         "INSTANTIATE_TEST_SUITE_P(Pre, Rows, ::testing::Values(Row{\"RowOne\"}));\n"
                         "TYPED_TEST(Typed, ForEachType) {}\n"
                         "TEST_P(Managed, UnderEach) {}\n"
                         "INSTANTIATE_EACH(Managed);\n",
                         "#define INSTANTIATE_EACH(suite) \\\n"
                         "    INSTANTIATE_TEST_SUITE_P(Bare, suite, Values(1)); \\\n"
                         "    INSTANTIATE_TEST_SUITE_P(Boxed, suite, Values(2))\n"});
}

TEST(DocNames, EachFormOfANameIsJudged)
{
    const TestIndex index = smallIndex();
    const std::set<std::string> types = {"App", "Window1"};
    struct Case {
        const char* reference;
        bool stands;
    };
    const std::map<std::string, Case> cases = {
        {"a plain test", {"Plain.ItHolds", true}},
        {"a fixture's test over two lines", {"Fixture.ItHoldsToo", true}},
        {"a typed test", {"Typed.ForEachType", true}},
        {"a test of a pattern", {"Plain.*", true}},
        {"an instantiated row", {"Pre/Rows.EachRowHolds/RowOne", true}},
        {"a row of a pattern", {"*/Rows.*/Row*", true}},
        {"a row by number", {"Pre/Rows.EachRowHolds/0", true}},
        {"an instantiation through a macro", {"Boxed/Managed.UnderEach", true}},
        {"every instantiation", {"*/Managed.*", true}},
        {"a member of a type", {"App.DoEvents", true}},
        {"a file name", {"Info.plist", true}},
        {"a path", {"rt/files/posixio.h", true}},
        {"a test gone", {"Plain.ItHeldOnce", false}},
        {"a pattern that matches none", {"Fixture.Never*", false}},
        {"a suite gone", {"Vanished.ItHolds", false}},
        {"a prefix never instantiated", {"Post/Rows.EachRowHolds", false}},
        {"a prefix no macro gives", {"Post/Managed.UnderEach", false}},
        {"a row never named", {"Pre/Rows.EachRowHolds/RowTwo", false}},
        {"a name cut short", {"Plain.ItHo...", false}},
    };
    for (const auto& [what, c] : cases)
        EXPECT_EQ(judge(index, types, c.reference).problem.empty(), c.stands) << what << ": " << c.reference;
}

TEST(DocNames, AStaleNameIsFoundWithItsLine)
{
    const TestIndex index = smallIndex();
    int named = 0;
    const std::vector<Stale> found =
        staleNamesIn(index, {}, "docs/x.md",
                     "Guarded by `Plain.ItHolds`.\nAnd by `Plain.Gone` and `Typed.ForEachType`.\n", named);

    ASSERT_EQ(found.size(), 1U) << describe(found);
    EXPECT_EQ(found[0].where, "docs/x.md:2");
    EXPECT_EQ(found[0].reference, "Plain.Gone");
    EXPECT_EQ(named, 3);
}

TEST(DocNames, EveryTestADocumentNamesExists)
{
    const fs::path root = TOVARIN_SOURCE_DIR;
    const TestIndex index = indexTests(root / "tests");
    // The tests were read: this very test is among them.
    ASSERT_EQ(index.tests.count("DocNames"), 1U);
    std::set<std::string> types;
    for (const char* folder : {"rt", "standin", "finder", "settings", "pictures", "app", "companion", "tree",
                               "stack", "pickup", "helper", "prefswindow"})
        for (const std::string& type : declaredTypes(root / folder))
            types.insert(type);

    std::vector<fs::path> docs = {root / "README.md"};
    for (const auto& entry : fs::directory_iterator(root / "docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            docs.push_back(entry.path());
    int named = 0;
    std::vector<Stale> found;
    for (const fs::path& doc : docs)
        for (Stale& s :
             staleNamesIn(index, types, doc.lexically_relative(root).generic_string(), readFile(doc), named))
            found.push_back(std::move(s));

    // The documents were read: the rules name their tests.
    EXPECT_GT(named, 50);
    EXPECT_TRUE(found.empty()) << found.size() << " names in the documents name no test:\n" << describe(found);
}

TEST(DocNames, ACitedRuleIsFoundOverLineEndsAndComments)
{
    const std::string rules = "## The room (room/)\n- **A rule that holds.** Why.\n- **Another\n  rule.** Why.\n";
    const std::vector<Citation> citations = citationsIn(
        "x.cpp", "// as it says (docs/decisions.md, \"A rule\n// that holds\"), and\n"
                 "// (docs/decisions.md, room/, \"The room\") and (docs/decisions.md, \"Another rule\")\n"
                 "// but not (docs/decisions.md, \"A rule gone\").\n");

    ASSERT_EQ(citations.size(), 4U);
    EXPECT_TRUE(ruleStands(rules, citations[0].title)) << citations[0].title;
    EXPECT_TRUE(ruleStands(rules, citations[1].title)) << citations[1].title;
    EXPECT_TRUE(ruleStands(rules, citations[2].title)) << citations[2].title;
    EXPECT_FALSE(ruleStands(rules, citations[3].title)) << citations[3].title;
}

TEST(DocNames, EveryRuleTheSourcesAndDocumentsCiteIsThere)
{
    const fs::path root = TOVARIN_SOURCE_DIR;
    const std::string rules = readFile(root / "docs" / "decisions.md");
    std::vector<Citation> citations;
    const auto collect = [&](const fs::path& path, const std::string& text) {
        for (Citation& c : citationsIn(path.lexically_relative(root).generic_string(), text))
            citations.push_back(std::move(c));
    };
    forEachSource(root, collect);
    collect(root / "README.md", readFile(root / "README.md"));
    collect(root / "CMakeLists.txt", readFile(root / "CMakeLists.txt"));
    // decisions.md itself names the citation's form, not a rule.
    for (const auto& entry : fs::directory_iterator(root / "docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md"
            && entry.path().filename() != "decisions.md")
            collect(entry.path(), readFile(entry.path()));

    // The sources were read: the code cites its rules.
    EXPECT_GT(citations.size(), 20U);
    std::ostringstream missing;
    for (const Citation& c : citations)
        if (!ruleStands(rules, c.title))
            missing << "  " << c.where << ": \"" << c.title << "\"\n";
    EXPECT_TRUE(missing.str().empty()) << "rules cited that docs/decisions.md does not hold:\n" << missing.str();
}

} // namespace
