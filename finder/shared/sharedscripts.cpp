#include "finder/shared/sharedscripts.h"

#include <cerrno>

#include "rt/ae/scriptrunner.h"
#include "rt/files/folderitem.h"
#include "rt/files/posixio.h"
#include "rt/files/posixpath.h"
#include "rt/text/textconverter.h"

namespace finder {
namespace {

int g_getShellPathNumber = TOVARIN_GET_SHELL_PATH;
int g_makeAliasNumber = TOVARIN_MAKE_ALIAS;

// The library stands below the text helpers of finder/, so it converts with
// rt's converters itself.
std::string fromUtf16(const std::string& text)
{
    return rt::GetTextConverter(rt::Encodings::UTF16, rt::Encodings::UTF8).convert(text);
}

std::string toUtf16(const std::string& text)
{
    return rt::GetTextConverter(rt::Encodings::UTF8, rt::Encodings::UTF16).convert(text);
}

} // namespace

std::string getShellPath(const ScriptParams& params)
{
    return RunScriptFunction(g_getShellPathNumber, params);
}

std::string makealiasAS(const ScriptParams& params)
{
    return RunScriptFunction(g_makeAliasNumber, params);
}

void SetSharedScriptNumbers(int getShellPathNumber, int makeAliasNumber)
{
    g_getShellPathNumber = getShellPathNumber;
    g_makeAliasNumber = makeAliasNumber;
}

void RegisterHelperScripts()
{
    rt::ScriptRunner::SetScript(HELPER_MAKE_ALIAS, scripts::MakeAliasScript);
    rt::ScriptRunner::SetScript(HELPER_GET_SHELL_PATH, scripts::ShellPathScript);
    SetSharedScriptNumbers(HELPER_GET_SHELL_PATH, HELPER_MAKE_ALIAS);
}

namespace scripts {

std::string TextParam(const ScriptParams& params, std::size_t index)
{
    return index < params.size() ? params[index].StringValue() : std::string();
}

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string PosixPathOf(const std::string& colonPath)
{
    const rt::FolderItem item = rt::GetTrueFolderItem(colonPath);
    if (item.IsNil())
        return {};
    std::string posix = item.ShellPath();
    if (!colonPath.empty() && colonPath.back() == ':' && posix != "/")
        posix += '/';
    return posix;
}

std::optional<std::string> ShellPathScript(const ScriptParams& params)
{
    const std::string colonPath = fromUtf16(TextParam(params, 0));
    // The empty colon path names the program's own folder, which is no item
    // a caller asked about.
    const std::string posix = colonPath.empty() ? std::string() : PosixPathOf(colonPath);
    if (posix.empty())
        return toUtf16("");
    return toUtf16(ShellQuote(posix));
}

std::optional<std::string> MakeAliasScript(const ScriptParams& params)
{
    const std::string source = TextParam(params, 0);
    const std::string destination = TextParam(params, 1);
    const std::string name = TextParam(params, 2);
    if (source.empty() || destination.empty())
        return "NG";
    const rt::FolderItem original = rt::GetTrueFolderItem(source);
    const rt::FolderItem folder = rt::GetFolderItem(destination);
    if (original.IsNil() || !original.Exists() || folder.IsNil() || !folder.Exists())
        return "NG";
    // TrueChild refuses "", ".", ".." and names holding ":", so the alias
    // always lands inside the destination folder.
    const rt::FolderItem alias = folder.TrueChild(name);
    if (alias.IsNil())
        return "NG";
    // Made in the destination folder opened once; a symlink never replaces
    // an item: a taken name fails with EEXIST.
    const auto into = rt::Folder::open(folder.posixPath());
    if (!into || !into.value().symlink(original.ShellPath(), rt::baseName(alias.ShellPath())))
        return "NG";
    return "OK";
}

} // namespace scripts

} // namespace finder
