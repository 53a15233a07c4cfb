#include "settings/preference.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <variant>

#include "rt/core/clock.h"
#include "rt/core/screen.h"
#include "rt/files/specialfolders.h"
#include "rt/files/textstreams.h"
#include "rt/text/strings.h"
#include "settings/applink.h"
#include "settings/finderviewsetrecord.h"

namespace tovarin::preference {

// The module variables, at their types' zero values.
#define TOVARIN_PREFERENCE_DEFINE(type, variable, ...) type variable{};
TOVARIN_PREFERENCE_SETTINGS(TOVARIN_PREFERENCE_DEFINE, TOVARIN_PREFERENCE_DEFINE)
#undef TOVARIN_PREFERENCE_DEFINE

namespace {

const std::string CR = "\r";
const std::string PREFS_FOLDER_NAME = "com.varnoke.preferences";
const std::string PREFS_FILE_NAME = "tovarin.prefs";
const std::string TAB_LIST_META = "<META><FIELD>PATH</FIELD><FIELD>MODE</FIELD></META>";
constexpr const char* FINDER_PARAMS = "FinderParams";
constexpr const char* TAB_LIST = "TabList";
// Lines 1 to 3 hold the header; "<prop>" is line 4.
constexpr int HEADER_LINES = 3;
// The title bar and standard toolbar of a file-manager window at regular size.
constexpr int DEFAULT_TOP_LINE = 44;
const rt::Color DEFAULT_WINDOW_BASE_COLOR = rt::RGB(214, 221, 229);

// How a setting's value stands in the file.
enum class Form {
    Number,  // decimal text; read as the leading number of the text
    Text,    // a single value, escaped
    YesNo,   // a Boolean as "YES" or "NO"; only "NO" reads as false
    TagText, // tag text of its own, wrapped as it stands and read whole
};

// Where a setting's element lies in the file.
enum class Place {
    None,         // not stored
    Header,       // lines 1 to 3: written, never read
    Prop,         // an element of its own inside "<prop>"
    FinderParams, // an element inside "FinderParams"
    TabList,      // "RECORD" inside "TabList", after its fixed field list
};

using Variable = std::variant<int*, std::string*, bool*, rt::Color*>;

// One setting: its element, the module variable, and its form and line in
// the file.
struct Setting {
    const char* tag;
    Variable variable;
    Form form;
    Place place;
    int line; // 0 when not stored
    // The number written in place of the variable's, when it differs.
    int (*written)() = nullptr;
};

// The separator position is stored only once the user has placed the bar.
int separatorPosToWrite()
{
    return AutoSeparatePosMode == 0 ? -1 : SeparaterPos;
}

// Every setting, as TOVARIN_PREFERENCE_SETTINGS (preference.h) lists them:
// this table drives reading, writing and resetting.
#define TOVARIN_PREFERENCE_STORED(type, variable, tag, form, place, line, ...)                                     \
    Setting{tag, &variable, Form::form, Place::place, line __VA_OPT__(, ) __VA_ARGS__},
#define TOVARIN_PREFERENCE_UNSTORED(type, variable, ...) Setting{nullptr, &variable, Form::Number, Place::None, 0},
constexpr Setting SETTINGS[] = {
    TOVARIN_PREFERENCE_SETTINGS(TOVARIN_PREFERENCE_STORED, TOVARIN_PREFERENCE_UNSTORED)};
#undef TOVARIN_PREFERENCE_STORED
#undef TOVARIN_PREFERENCE_UNSTORED

constexpr bool storedInFileOrder()
{
    int line = 1;
    for (const Setting& s : SETTINGS) {
        if (s.place == Place::None)
            continue;
        if (s.line < line)
            return false;
        line = s.line;
    }
    return true;
}
static_assert(storedInFileOrder(), "the stored settings must stand in the order of the file");

// The leading decimal number of a text as an Integer (32-bit); values beyond
// its range are held at its ends.
int toInteger(const std::string& text)
{
    const std::int64_t value = rt::Val(text);
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Keeps the companion window's position on the main screen; width and height
// are never changed.
void clampPosition(int left, int top, int width, int height)
{
    const ScreenPosition position = clampToScreen(left, top, width, height, rt::Screen(0));
    WinLeft = position.left;
    WinTop = position.top;
    WinWidth = width;
    WinHeight = height;
}

// Sets one setting from the text of its element in `from`.
void readSetting(const Setting& s, const std::string& from)
{
    switch (s.form) {
    case Form::Number:
        *std::get<int*>(s.variable) = toInteger(getTagData(s.tag, from));
        break;
    case Form::Text:
        *std::get<std::string*>(s.variable) = getTagData(s.tag, from);
        break;
    case Form::YesNo:
        *std::get<bool*>(s.variable) = getTagData(s.tag, from) != "NO";
        break;
    case Form::TagText:
        *std::get<std::string*>(s.variable) = getTagText(s.tag, from);
        break;
    }
}

// Sets every stored variable from the text of a preferences file.
void readSettings(const std::string& s)
{
    // The inner elements are looked for only inside "FinderParams": the
    // view-setting rows later in the file use the same names.
    const std::string finderParams = getTagText(FINDER_PARAMS, s);
    const std::string tabList = getTagText(TAB_LIST, s);
    for (const Setting& setting : SETTINGS) {
        switch (setting.place) {
        case Place::None:
        case Place::Header:
            break;
        case Place::Prop:
            readSetting(setting, s);
            break;
        case Place::FinderParams:
            readSetting(setting, finderParams);
            break;
        case Place::TabList:
            readSetting(setting, tabList);
            break;
        }
    }
    clampPosition(WinLeft, WinTop, WinWidth, WinHeight);
}

// One setting's element as it is written.
std::string element(const Setting& s)
{
    std::string value;
    switch (s.form) {
    case Form::Number:
        value = makeTag(s.tag, rt::Str(s.written ? s.written() : *std::get<int*>(s.variable)));
        break;
    case Form::Text:
        value = makeTag(s.tag, *std::get<std::string*>(s.variable));
        break;
    case Form::YesNo:
        value = makeTag(s.tag, *std::get<bool*>(s.variable) ? "YES" : "NO");
        break;
    case Form::TagText:
        // The set list and the tab list are tag text whose single values
        // are escaped already; they are wrapped as they stand.
        value = wrapTagText(s.tag, *std::get<std::string*>(s.variable));
        break;
    }
    if (s.place == Place::TabList)
        return "<" + std::string(TAB_LIST) + ">" + TAB_LIST_META + CR + value + "</" + TAB_LIST + ">";
    return value;
}

// The whole content of the preferences file, without the line end that the
// final write adds: 15 lines, the first 14 ended by CR (docs/preferences-file.md).
std::string prefsText()
{
    std::string text;
    std::string finderParams;
    int line = 0;
    const auto endLine = [&] {
        if (!finderParams.empty())
            text += wrapTagText(FINDER_PARAMS, finderParams);
        finderParams.clear();
        text += CR;
    };
    for (const Setting& s : SETTINGS) {
        if (s.place == Place::None)
            continue;
        if (s.line != line) {
            if (line != 0)
                endLine();
            if (line <= HEADER_LINES && s.line > HEADER_LINES)
                text += "<prop>" + CR;
            line = s.line;
        }
        (s.place == Place::FinderParams ? finderParams : text) += element(s);
    }
    endLine();
    return text + "</prop>";
}

// What this run found at the preferences file, by reading it or by its own
// last save: the file (an alias followed) as it was then, or nothing when
// nothing stood there. A save writes over only that very file, unchanged
// (docs/preferences-file.md, "Saving"). Before any reading it holds
// nothing, so a save never writes over a file it did not read.
std::optional<rt::FileState> g_readFile;
// The bytes of that file, when they were read whole (or written by the last
// save): a file whose state differs but whose bytes are these holds nothing
// the person changed (touched, its mode changed, copied over with its own
// bytes), so the save may write over it.
std::optional<std::string> g_readContent;

// Whether the file at `entry` holds exactly `content` (nothing when it
// cannot be read whole).
bool holdsContent(const rt::FolderItem& entry, const std::string& content)
{
    auto stream = rt::TextInputStream::open(entry);
    if (!stream)
        return false;
    const std::string now = stream.value()->ReadAll();
    const bool complete = !stream.value()->ReadError();
    stream.value()->Close();
    return complete && now == content;
}

// The content of an existing preferences file, or nothing when it cannot be
// read or is not a preferences file at all (no "<prop>"): both count as no
// file (docs/decisions.md, "An unreadable preferences file counts as absent").
// Remembers what it found in g_readFile, readable or not.
bool readPrefsFile(rt::FolderItem& file, std::string& content)
{
    g_readFile.reset();
    g_readContent.reset();
    if (file.IsNil())
        return false;
    auto stream = rt::TextInputStream::open(file);
    if (!stream) {
        // A file it cannot read (mode 000, too large) is remembered all the
        // same: that very file may be set aside at the save.
        if (const rt::Result<rt::FileState> state = rt::fileStateOf(file))
            g_readFile = state.value();
        return false;
    }
    g_readFile = stream.value()->state();
    content = stream.value()->ReadAll();
    const bool complete = !stream.value()->ReadError();
    stream.value()->Close();
    if (complete)
        g_readContent = content;
    return complete && content.find("<prop>") != std::string::npos;
}

// The preferences file's own entry in its folder, an alias there not
// followed (prefFileRef gives where it leads); nil without the folder.
rt::FolderItem prefFileEntry()
{
    const rt::FolderItem preferences = rt::SpecialFolder::Preferences();
    const rt::FolderItem folder = preferences.IsNil() ? rt::FolderItem() : preferences.Child(PREFS_FOLDER_NAME);
    return folder.IsNil() ? rt::FolderItem() : folder.TrueChild(PREFS_FILE_NAME);
}

// Why what stands at the preferences file's entry cannot be read as
// preferences; nothing when it can, when nothing stands there, or when it is
// no file at all (a folder, a pipe, a device, an alias to nothing), which
// the writer refuses to replace anyway. An empty file holds nothing to lose.
std::optional<std::string> unreadableReason(const rt::FolderItem& entry)
{
    if (!entry.Exists())
        return std::nullopt;
    auto stream = rt::TextInputStream::open(entry);
    if (!stream) {
        switch (stream.error().code) {
        case ENOENT:
        case ELOOP:
        case EISDIR:
        case EINVAL:
            return std::nullopt;
        default:
            return stream.error().message;
        }
    }
    const std::string content = stream.value()->ReadAll();
    if (stream.value()->ReadError())
        return stream.value()->readFailure().message;
    if (!content.empty() && content.find("<prop>") == std::string::npos)
        return "it holds no preferences";
    return std::nullopt;
}

// The suffix of a set-aside file's name, with the local time.
std::string setAsideSuffix()
{
    const rt::Date now = rt::Date::Now();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, ".unreadable-%04d%02d%02d-%02d%02d%02d", now.Year, now.Month, now.Day,
                  now.Hour, now.Minute, now.Second);
    return stamp;
}

} // namespace

ScreenPosition clampToScreen(int left, int top, int width, int height, const rt::ScreenInfo& screen)
{
    // 64-bit sums: the stored numbers are whatever the file holds.
    std::int64_t l = left;
    std::int64_t t = top;
    if (l < SCREEN_MARGIN_LEFT)
        l = SCREEN_MARGIN_LEFT;
    if (l + width > std::int64_t{screen.Width} - SCREEN_MARGIN_RIGHT)
        l = std::int64_t{screen.Width} - width - SCREEN_MARGIN_RIGHT;
    if (t < SCREEN_MARGIN_TOP)
        t = SCREEN_MARGIN_TOP;
    if (t + height > std::int64_t{screen.Height} - SCREEN_MARGIN_BOTTOM)
        t = std::int64_t{screen.Height} - height - SCREEN_MARGIN_BOTTOM;
    const auto toInt = [](std::int64_t v) {
        return static_cast<int>(
            std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    return {toInt(l), toInt(t)};
}

void getVersion()
{
    const std::string v = AppLink::LongVersion();
    myVersion = rt::NthField(v, ".", 1) + "." + rt::NthField(v, ".", 2) + "(v" + v + ")";
}

rt::FolderItem prefFileRef()
{
    CorpName = "Varnoke";
    AppName = "Tovarin";
    const rt::FolderItem preferences = rt::SpecialFolder::Preferences();
    if (preferences.IsNil())
        return {};
    const rt::FolderItem folder = preferences.Child(PREFS_FOLDER_NAME);
    if (folder.IsNil())
        return {};
    if (!folder.Exists()) {
        // A folder that cannot be made leaves no file to read; savePrefs then
        // reports the failure when it writes.
        (void)folder.createFolder();
    }
    return folder.Child(PREFS_FILE_NAME);
}

void readPrefs()
{
    getVersion();
    rt::FolderItem file = prefFileRef();
    std::string content;
    if (readPrefsFile(file, content)) {
        readSettings(content);
        FinderViewSetRecord::MenuSetting();
    } else {
        targetrock = true;
    }
    // Set whether or not a file was read: the file manager's toolbar query
    // at start-up changes them only when it answers (docs/decisions.md,
    // "TopLine after reading a preferences file").
    TopLine = DEFAULT_TOP_LINE;
    TopModeSize = 0;
    WindowBaseColor = DEFAULT_WINDOW_BASE_COLOR;
}

rt::Result<SaveReport> savePrefs()
{
    const std::string text = prefsText();
    (void)prefFileRef(); // sets the header names and makes the folder
    // The file's own entry: an alias there is looked at, and set aside,
    // itself; the writer follows it to write through.
    const rt::FolderItem entry = prefFileEntry();
    if (entry.IsNil())
        return rt::Error{"cannot save the preferences: no preferences folder \"" + PREFS_FOLDER_NAME + "\""};
    SaveReport report;
    // Only the file this run read (or last saved) is written over, judged by
    // its content: one whose identity, mode or times changed but whose bytes
    // are still those is written over too. A file whose content changed
    // since, or that stands where nothing stood, is the person's and is left
    // as it stands (docs/preferences-file.md, "Saving"). Nothing there now
    // has nothing to lose, and what is no file the writer refuses with its
    // own reason.
    if (const rt::Result<rt::FileState> now = rt::fileStateOf(entry);
        now && now.value().regularFile() && now.value() != g_readFile
        && !(g_readFile && g_readContent && holdsContent(entry, *g_readContent))) {
        return rt::Error{
            "cannot save the preferences: " + entry.ShellPath()
                + (g_readFile ? " changed since this run read it" : " appeared since this run looked for it")
                + "; it is left as it stands",
            ESTALE};
    }
    // A file that stood there but could not be read as preferences is never
    // written over (docs/preferences-file.md, "Saving").
    if (const std::optional<std::string> reason = unreadableReason(entry)) {
        const rt::Result<rt::FolderItem> aside = entry.setAside(setAsideSuffix());
        if (!aside)
            return rt::Error{"cannot save the preferences: " + entry.ShellPath()
                                 + " could not be read as preferences (" + *reason
                                 + ") and cannot be set aside: " + aside.error().message,
                             aside.error().code};
        report.setAsidePath = aside.value().ShellPath();
        report.reason = *reason;
        g_readFile.reset();
        g_readContent.reset();
    }
    // The stream writes a temporary file beside the old one and renames it
    // into place when closed, so a failure leaves the file saved before whole.
    // Given the file's own entry, a refusal (an alias there to nothing, to a
    // pipe or to a device) names the preferences file and where it leads.
    // A failure after a set-aside says where the file that stood there is.
    const auto failed = [&](rt::Error error) {
        if (!report.setAsidePath.empty())
            error.message += " (the file that stood there, which could not be read as preferences, is kept as "
                             + report.setAsidePath + ")";
        return error;
    };
    auto stream = rt::TextOutputStream::create(entry);
    if (!stream)
        return failed(stream.error());
    stream.value()->WriteLine(text);
    rt::Result<void> committed = stream.value()->commit();
    if (!committed)
        return failed(committed.error());
    g_readContent = text + rt::TextOutputStream::EndOfLine;
    rt::FolderItem file = prefFileRef();
    if (!file.IsNil()) {
        file.SetMacType("pref");
        file.SetMacCreator("MACS");
    }
    // This save counts as read: the next one may write over it. Taken after
    // the codes, which change the file's ctime.
    if (const rt::Result<rt::FileState> written = rt::fileStateOf(entry)) {
        g_readFile = written.value();
    } else {
        g_readFile.reset();
        g_readContent.reset();
    }
    return report;
}

void resetToStartValues()
{
    for (const Setting& s : SETTINGS)
        std::visit([](auto* variable) { *variable = {}; }, s.variable);
    g_readFile.reset();
    g_readContent.reset();
}

} // namespace tovarin::preference
