// tovarin-query: sends one Finder-bridge query or command to the running
// stand-in file manager and prints the answer, for trying the bridge by hand.
//
//   tovarin-query [--socket-folder DIR] QUERY [ARGUMENTS]
//
// Queries (FinderAE): id, bounds, sidebar, name, path, kind, class,
// collapsed, version, selection, frontmost, exists NAME,
// set-bounds L T R B, set-sidebar W, activate. Scripts of Tovarin's table:
// script NUMBER [ARGUMENT...] runs one as a function; an argument that is
// all digits goes as an integer, "text:..." as that text, and a colon path
// given as "utf16:..." is converted to UTF-16 first (as callers do). A
// UTF-16 answer of the folder-path and selection scripts is printed as
// UTF-8. Text answers print as they are; a CR inside prints as a new line.
// open-window FOLDER opens a new window in front on FOLDER, an absolute
// POSIX path (tools/run's way back to a window); it answers "OK" or "NG".
// tovarin-running asks Tovarin itself: "true" once a running Tovarin answers
// events (its start-up is done), "false" otherwise (tools/run's sign that
// Tovarin is up).

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "finder/finderae.h"
#include "finder/scriptitems.h"
#include "finder/textencodmodule.h"
#include "rt/ae/appleevent.h"
#include "rt/ae/scriptrunner.h"
#include "rt/files/folderitem.h"
#include "rt/text/strings.h"

namespace {

namespace ae = finder::FinderAE;

int usage()
{
    std::fputs("usage: tovarin-query [--socket-folder DIR] QUERY [ARGUMENTS]\n"
               "queries: id bounds sidebar name path kind class collapsed version selection\n"
               "         frontmost  exists NAME  set-bounds L T R B  set-sidebar W  activate\n"
               "         script NUMBER [ARGUMENT...]   (digits: integer; utf16:TEXT; TEXT)\n"
               "         open-window FOLDER             (an absolute POSIX path)\n"
               "         tovarin-running\n",
               stderr);
    return 2;
}

std::string yesNo(bool value)
{
    return value ? "true" : "false";
}

// The new window's view: the file manager's default one.
constexpr const char* VIEW_MODE_DEFAULT = "0";

// The signature Tovarin serves its re-open event under.
constexpr const char* TOVARIN_SIGNATURE = "Tvrn";

// Tovarin answers its events only from its running loop, once its start-up
// is done; an event other than the re-open event it leaves alone.
bool tovarinAnswers()
{
    rt::AppleEvent event = rt::NewAppleEvent("Tvrn", "ping", TOVARIN_SIGNATURE);
    event.SetTimeout(2);
    return event.Send();
}

bool allDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--socket-folder") {
        rt::SetAppleEventSocketFolder(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
        return usage();
    const std::string query = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());

    const std::map<std::string, std::function<std::string()>> simple = {
        {"id", [] { return ae::GetFinderWindowIdFrontAE(); }},
        {"bounds", [] { return ae::GetFinderWindowBoundsAE(); }},
        {"sidebar", [] { return ae::GetFinderWindowSideBarSizeAE(); }},
        {"name", [] { return ae::GetFinderWindowNameAE(); }},
        {"path", [] { return ae::GetFinderWindowPathAE(); }},
        {"kind", [] { return ae::GetFinderWindowKindAE(); }},
        {"class", [] { return ae::GetFinderWindowClassAE(); }},
        {"collapsed", [] { return yesNo(ae::CkFinderFrontWindowCollapsedAE()); }},
        {"version", [] { return ae::GetFinderVersionAE(); }},
        {"selection", [] { return ae::GetFinderItemSelectionPathAE(); }},
        {"frontmost", [] { return yesNo(ae::CkFinderFrontAE()); }},
        {"activate", [] { return ae::SetFinderActivateAE(); }},
    };

    std::string answer;
    if (auto it = simple.find(query); it != simple.end() && rest.empty()) {
        answer = it->second();
    } else if (query == "tovarin-running" && rest.empty()) {
        answer = yesNo(tovarinAnswers());
    } else if (query == "exists" && rest.size() == 1) {
        answer = yesNo(ae::CkAppActivateAE(rest[0]));
    } else if (query == "set-bounds" && rest.size() == 4) {
        answer = ae::SetFinderWindowBoundsAE(
            static_cast<std::int32_t>(rt::Val(rest[0])), static_cast<std::int32_t>(rt::Val(rest[1])),
            static_cast<std::int32_t>(rt::Val(rest[2])), static_cast<std::int32_t>(rt::Val(rest[3])));
    } else if (query == "set-sidebar" && rest.size() == 1) {
        answer = ae::SetFinderWindowSidebarWidthAE(static_cast<std::int32_t>(rt::Val(rest[0])));
    } else if (query == "open-window" && rest.size() == 1) {
        // The folder as a colon path (a folder's ends in ":"), handed to the
        // script as data; a folder on no volume opens nothing.
        std::string colon = rt::FolderItem::fromPosix(rest[0], true).AbsolutePath();
        if (!colon.empty() && colon.back() != ':')
            colon += ':';
        finder::RegisterTovarinScripts();
        answer = colon.empty() ? "NG"
                               : finder::openNewWindow(
                                   {finder::TextEncodModule::UTF8toUTF16(colon), std::string(VIEW_MODE_DEFAULT)});
    } else if (query == "script" && !rest.empty() && allDigits(rest[0])) {
        finder::RegisterTovarinScripts();
        finder::ScriptParams params;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            const std::string& a = rest[i];
            if (allDigits(a))
                params.emplace_back(static_cast<std::int64_t>(rt::Val(a)));
            else if (a.rfind("utf16:", 0) == 0)
                params.emplace_back(finder::TextEncodModule::UTF8toUTF16(a.substr(6)));
            else if (a.rfind("text:", 0) == 0)
                params.emplace_back(a.substr(5));
            else
                params.emplace_back(a);
        }
        const int number = static_cast<int>(rt::Val(rest[0]));
        answer = finder::RunScriptFunction(number, params);
        // The folder-path, selection and shell-path scripts answer UTF-16.
        if (number == finder::SELECT_PATH || number == finder::GET_FINDER_SELECTION
            || number == finder::TOVARIN_GET_SHELL_PATH)
            answer = finder::TextEncodModule::UTF16toUTF8(answer);
    } else {
        return usage();
    }
    for (char& c : answer) {
        if (c == '\r')
            c = '\n';
    }
    std::printf("%s\n", answer.c_str());
    return 0;
}
