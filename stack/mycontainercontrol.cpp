#include "stack/mycontainercontrol.h"

#include <algorithm>

#include "companion/window1.h"
#include "rt/core/thread.h"
#include "rt/files/folderitem.h"
#include "rt/text/strings.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "settings/preference.h"

namespace tovarin {

namespace {

constexpr const char* ROW_END = "</ROW>";
constexpr const char* CELL_START = "<COL>";
constexpr const char* CELL_END = "</COL>";

// Cell k (from 1) of a tab record: the text after the k-th "<COL>" up to
// the next "</COL>"; "" when there is none.
std::string cell(const std::string& record, int k)
{
    const std::vector<std::string> parts = rt::Split(record, CELL_START);
    if (static_cast<int>(parts.size()) <= k)
        return "";
    return rt::NthField(parts[k], CELL_END, 1);
}

} // namespace

myContainerControl::myContainerControl(rt::ControlHolder& holder, std::string name, int index)
    : rt::ContainerControl(holder, std::move(name), index)
{
    Canvas1 = &AddControl<rt::Canvas>("Canvas1");
    ScrollBar1 = &AddControl<rt::ScrollBar>("ScrollBar1");
    ScrollBar1->SetVisible(false);
    Open = [this] { Event_Open(); };
}

myContainerControl::~myContainerControl() = default;

void myContainerControl::Event_Open()
{
    SetBackColor(preference::WindowBaseColor);
    IniHeight = Height();
    SetScrollBar();
}

std::string myContainerControl::TabName(const std::string& path)
{
    const rt::FolderItem item = rt::GetFolderItem(path);
    if (!item.IsNil() && item.Exists())
        return item.DisplayName();
    const std::int64_t n = rt::CountFields(path, ":");
    if (!path.empty() && path.back() == ':')
        return rt::NthField(path, ":", n - 1);
    return rt::NthField(path, ":", n);
}

void myContainerControl::AddList(const std::string& path, int mark, const std::string& windowID)
{
    FileNameList.insert(FileNameList.begin(), TabName(path));
    PathList.insert(PathList.begin(), path);
    RowTypeMode.insert(RowTypeMode.begin(), mark);
    FinderWindowIDList.insert(FinderWindowIDList.begin(), windowID);
    ScrollBar1->SetValue(0);
    SelectedRowNum = 0;
    ButtonDownIdx = 0;
    // The folder the tree keeps selected when it is rebuilt.
    if (auto* window = dynamic_cast<Window1*>(&TrueWindow()))
        window->currentSelectedPath = path;
}

void myContainerControl::ModifyList(const std::string& path)
{
    if (PathList.empty())
        return;
    if (SelectedRowNum < 0 || SelectedRowNum >= ListCount())
        return;
    const auto i = static_cast<std::size_t>(SelectedRowNum);
    if (RowTypeMode[i] == 0) {
        PathList[i] = path;
        FileNameList[i] = TabName(path);
        Canvas1->Refresh();
    }
    if (PathList[i] != path) {
        if (ckButtonDownFlg) {
            ckButtonDownFlg = false;
        } else {
            ButtonDownIdx = -1;
            Canvas1->Refresh();
        }
    }
}

int myContainerControl::GetJustHeight() const
{
    return ListCount() * IniHeight;
}

void myContainerControl::SetCanvasView(int maxHeight)
{
    if (ListCount() == 0) {
        SetHeight(0);
    } else if (GetJustHeight() < maxHeight) {
        SetHeight(GetJustHeight());
        setScrollBarMode = 0;
    } else {
        SetHeight(maxHeight);
        setScrollBarMode = 1;
    }
    SetScrollBar();
    Canvas1->Refresh();
}

void myContainerControl::SetScrollBar()
{
    const int width = Width();
    const int height = Height();
    if (setScrollBarMode == 0) {
        ScrollBar1->SetVisible(false);
        Canvas1->SetBounds(0, 0, width, height);
    } else {
        // Along the right edge, one pixel past it and one taller.
        const int barWidth = 16;
        ScrollBar1->SetBounds(width - barWidth + 1, 0, barWidth, height + 1);
        ScrollBar1->SetVisible(true);
        Canvas1->SetBounds(0, 0, width - barWidth + 1, height);
        ScrollBar1->SetMaximum(std::max(0, (ListCount() - 1) * IniHeight - Canvas1->Height() + IniHeight));
    }
    ScrollBar1->Refresh();
}

void myContainerControl::SaveTabList(int mode)
{
    std::string text;
    for (int i = 0; i < ListCount(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (mode != 0 && RowTypeMode[k] != 2)
            continue;
        // Paths and ids are single values of the tag text: escaped, so no
        // name can end a cell or a row.
        const std::string row = std::string("<ROW>") + CELL_START + preference::escapeTagValue(PathList[k])
                                + CELL_END + CELL_START + rt::Str(RowTypeMode[k]) + CELL_END + CELL_START
                                + preference::escapeTagValue(FinderWindowIDList[k]) + CELL_END + ROW_END + "\r";
        text = row + text;
        rt::Yield();
    }
    preference::TabList = text;
}

void myContainerControl::InitTabList()
{
    for (const std::string& record : rt::Split(preference::TabList, ROW_END)) {
        const std::string path = preference::unescapeTagValue(cell(record, 1));
        if (!path.empty()) {
            AddList(path, static_cast<int>(rt::Val(cell(record, 2))),
                    preference::unescapeTagValue(cell(record, 3)));
        }
        rt::Yield();
    }
    ButtonDownIdx = -1;
    SelectedRowNum = -1;
}

} // namespace tovarin
