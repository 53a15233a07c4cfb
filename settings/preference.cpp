#include "settings/preference.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "rt/core/screen.h"
#include "rt/files/specialfolders.h"
#include "rt/files/textstreams.h"
#include "rt/text/strings.h"
#include "settings/applink.h"
#include "settings/finderviewsetrecord.h"

namespace tovarin::preference {

int WinLeft = 0;
int WinTop = 0;
int WinWidth = 0;
int WinHeight = 0;
int SeparaterPos = 0;
int AutoSeparatePosMode = 0;
std::string BaseWinColor;
std::string BaseTextColor;
int WinColorMode = 0;
rt::Color WindowBaseColor;
bool targetrock = false;
std::string SyncFinderState;
std::string ShareTabAllWin;
int FileCopyExecType = 0;
std::string Part1Mode;
std::string Part2Mode;
int NewTabPathMode = 0;
std::string ViewTabTargetMode;
int ViewTakeOverFlg = 0;
std::string FNDRwindowView;
std::string FNDRpreview;
std::string FNDRiconSizeA;
std::string FNDRiconSizeB;
std::string FNDRtextSize;
std::string FNDRargmnt;
std::string FNDRfGrid;
std::string FNDRfInfo;
std::string FNDRfLabel;
std::string FNDRbackColor;
std::string FNDRwcR;
std::string FNDRwcG;
std::string FNDRwcB;
std::string ViewModeList;
std::string TabList;
int TopLine = 0;
int TopModeSize = 0;
std::string AppName;
std::string CorpName;
std::string myVersion;

namespace {

const std::string CR = "\r";
const std::string PREFS_FOLDER_NAME = "com.varnoke.preferences";
const std::string PREFS_FILE_NAME = "tovarin.prefs";
const std::string TAB_LIST_META = "<META><FIELD>PATH</FIELD><FIELD>MODE</FIELD></META>";
// The title bar and standard toolbar of a file-manager window at regular size.
constexpr int DEFAULT_TOP_LINE = 44;
const rt::Color DEFAULT_WINDOW_BASE_COLOR = rt::RGB(214, 221, 229);

// The leading decimal number of a text as an Integer (32-bit); values beyond
// its range are held at its ends.
int toInteger(const std::string& text)
{
    const std::int64_t value = rt::Val(text);
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

std::string numberTag(const std::string& tag, int value)
{
    return makeTag(tag, rt::Str(value));
}

// Keeps the companion window's position on the main screen; width and height
// are never changed. The right-edge rule runs after the left-edge rule, so a
// window wider than the screen ends up with a negative left.
void clampPosition(int left, int top, int width, int height)
{
    const rt::ScreenInfo screen = rt::Screen(0);
    // 64-bit sums: the stored numbers are whatever the file holds.
    std::int64_t l = left;
    std::int64_t t = top;
    if (l < 5)
        l = 5;
    if (l + width > std::int64_t{screen.Width} - 7)
        l = std::int64_t{screen.Width} - width - 7;
    if (t < 45)
        t = 45;
    if (t + height > std::int64_t{screen.Height} - 5)
        t = std::int64_t{screen.Height} - height - 5;
    const auto toInt = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
    };
    WinLeft = toInt(l);
    WinTop = toInt(t);
    WinWidth = width;
    WinHeight = height;
}

// Sets every stored variable from the text of a preferences file.
void readSettings(const std::string& s)
{
    clampPosition(toInteger(getTagData("left", s)), toInteger(getTagData("top", s)),
                  toInteger(getTagData("width", s)), toInteger(getTagData("height", s)));

    targetrock = getTagData("targetrock", s) != "NO";

    SeparaterPos = toInteger(getTagData("SeparaterPos", s));
    SyncFinderState = getTagData("SyncFinderState", s);
    ShareTabAllWin = getTagData("ShareTabAllWin", s);
    FileCopyExecType = toInteger(getTagData("FileCopyExecType", s));
    NewTabPathMode = toInteger(getTagData("NewTabPathMode", s));

    TabList = getTagText("RECORD", getTagText("TabList", s));
    Part1Mode = getTagData("Part1Mode", s);
    Part2Mode = getTagData("Part2Mode", s);
    BaseWinColor = getTagData("WinColor", s);
    BaseTextColor = getTagData("TextColor", s);
    WinColorMode = toInteger(getTagData("WinColorMode", s));
    ViewTabTargetMode = getTagData("ViewTabTargetMode", s);
    ViewTakeOverFlg = toInteger(getTagData("ViewTakeOver", s));

    // The inner elements are looked for only inside "FinderParams": the
    // view-setting rows later in the file use the same names.
    const std::string fp = getTagText("FinderParams", s);
    FNDRwindowView = getTagData("windowView", fp);
    FNDRpreview = getTagData("preview", fp);
    FNDRiconSizeA = getTagData("iconSizeA", fp);
    FNDRiconSizeB = getTagData("iconSizeB", fp);
    FNDRtextSize = getTagData("textSize", fp);
    FNDRargmnt = getTagData("argmnt", fp);
    FNDRfGrid = getTagData("fGrid", fp);
    FNDRfInfo = getTagData("fInfo", fp);
    FNDRfLabel = getTagData("fLabel", fp);
    FNDRbackColor = getTagData("wColor", fp);
    FNDRwcR = getTagData("wcR", fp);
    FNDRwcG = getTagData("wcG", fp);
    FNDRwcB = getTagData("wcB", fp);

    ViewModeList = getTagText("FinderParaSet", s);
}

// The whole content of the preferences file, without the line end that the
// final write adds: 15 lines, the first 14 ended by CR (docs/preferences-file.md).
std::string prefsText()
{
    std::string body;
    body += numberTag("left", WinLeft) + numberTag("top", WinTop) + numberTag("width", WinWidth)
            + numberTag("height", WinHeight) + CR;
    body += numberTag("SeparaterPos", AutoSeparatePosMode == 0 ? -1 : SeparaterPos) + CR;
    body += makeTag("WinColor", BaseWinColor) + makeTag("TextColor", BaseTextColor)
            + numberTag("WinColorMode", WinColorMode) + CR;
    body += makeTag("targetrock", targetrock ? "YES" : "NO") + makeTag("SyncFinderState", SyncFinderState)
            + makeTag("ShareTabAllWin", ShareTabAllWin) + CR;
    body += numberTag("FileCopyExecType", FileCopyExecType) + makeTag("Part1Mode", Part1Mode)
            + makeTag("Part2Mode", Part2Mode) + CR;
    body += numberTag("NewTabPathMode", NewTabPathMode) + makeTag("ViewTabTargetMode", ViewTabTargetMode)
            + numberTag("ViewTakeOver", ViewTakeOverFlg) + CR;
    const std::string finderParams =
        makeTag("windowView", FNDRwindowView) + makeTag("preview", FNDRpreview)
        + makeTag("iconSizeA", FNDRiconSizeA) + makeTag("iconSizeB", FNDRiconSizeB)
        + makeTag("textSize", FNDRtextSize) + makeTag("argmnt", FNDRargmnt) + makeTag("fGrid", FNDRfGrid)
        + makeTag("fInfo", FNDRfInfo) + makeTag("fLabel", FNDRfLabel) + makeTag("wColor", FNDRbackColor)
        + makeTag("wcR", FNDRwcR) + makeTag("wcG", FNDRwcG) + makeTag("wcB", FNDRwcB);
    body += wrapTagText("FinderParams", finderParams) + CR;
    // The set list and the tab list are tag text whose single values are
    // escaped already; they are wrapped as they stand.
    body += wrapTagText("FinderParaSet", ViewModeList) + CR;
    body += "<TabList>" + TAB_LIST_META + CR;
    body += wrapTagText("RECORD", TabList) + "</TabList>" + CR;

    return makeTag("appname", AppName) + CR + makeTag("version", myVersion) + CR
           + makeTag("constructor", CorpName) + CR + "<prop>" + CR + body + "</prop>";
}

// The content of an existing preferences file, or nothing when it cannot be
// read or is not a preferences file at all (no "<prop>"): both count as no
// file (docs/decisions.md, "An unreadable preferences file counts as absent").
bool readPrefsFile(rt::FolderItem& file, std::string& content)
{
    if (file.IsNil() || !file.Exists() || file.Directory())
        return false;
    auto stream = rt::TextInputStream::open(file);
    if (!stream)
        return false;
    content = stream.value()->ReadAll();
    const bool complete = !stream.value()->ReadError();
    stream.value()->Close();
    return complete && content.find("<prop>") != std::string::npos;
}

} // namespace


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

rt::Result<void> savePrefs()
{
    const std::string text = prefsText();
    rt::FolderItem file = prefFileRef();
    if (file.IsNil())
        return rt::Error{"cannot save the preferences: no preferences folder \"" + PREFS_FOLDER_NAME + "\""};
    // The stream writes a temporary file beside the old one and renames it
    // into place when closed, so a failure leaves the file saved before whole.
    auto stream = rt::TextOutputStream::create(file);
    if (!stream)
        return stream.error();
    stream.value()->WriteLine(text);
    rt::Result<void> committed = stream.value()->commit();
    if (!committed)
        return committed;
    file.SetMacType("pref");
    file.SetMacCreator("MACS");
    return {};
}

void resetToStartValues()
{
    WinLeft = WinTop = WinWidth = WinHeight = 0;
    SeparaterPos = AutoSeparatePosMode = 0;
    BaseWinColor.clear();
    BaseTextColor.clear();
    WinColorMode = 0;
    WindowBaseColor = rt::Color{};
    targetrock = false;
    SyncFinderState.clear();
    ShareTabAllWin.clear();
    FileCopyExecType = 0;
    Part1Mode.clear();
    Part2Mode.clear();
    NewTabPathMode = 0;
    ViewTabTargetMode.clear();
    ViewTakeOverFlg = 0;
    for (std::string* text : {&FNDRwindowView, &FNDRpreview, &FNDRiconSizeA, &FNDRiconSizeB, &FNDRtextSize,
                              &FNDRargmnt, &FNDRfGrid, &FNDRfInfo, &FNDRfLabel, &FNDRbackColor, &FNDRwcR,
                              &FNDRwcG, &FNDRwcB, &ViewModeList, &TabList, &AppName, &CorpName, &myVersion})
        text->clear();
    TopLine = TopModeSize = 0;
}

} // namespace tovarin::preference
