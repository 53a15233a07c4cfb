#include "stack/mycontainercontrol.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

#include "rt/core/thread.h"
#include "rt/files/folderitem.h"
#include "rt/text/strings.h"
#include "rt/ui/canvas.h"
#include "rt/ui/controls.h"
#include "rt/ui/window.h"
#include "settings/preference.h"
#include "stack/window1stack.h"
#include "tree/window1tree.h"

namespace tovarin {

namespace {

constexpr const char* ROW_END = "</ROW>";
constexpr const char* CELL_START = "<COL>";
constexpr const char* CELL_END = "</COL>";

// The list's design size, at which its inner controls are made.
constexpr int DESIGN_SIZE = 300;
constexpr int SCROLL_BAR_WIDTH = 16;

// Cell k (from 1) of a tab record: the text after the k-th "<COL>" up to
// the next "</COL>"; "" when there is none.
std::string cell(const std::string& record, int k)
{
    const std::vector<std::string> parts = rt::Split(record, CELL_START);
    if (static_cast<int>(parts.size()) <= k)
        return "";
    return rt::NthField(parts[k], CELL_END, 1);
}

// A stored mark: the decimal number at the start of the cell, 0 when there is
// none. A hand-edited number beyond the Integer range is held at its ends
// rather than wrapped, so it can never wrap round to a real mark.
int markOf(const std::string& text)
{
    const std::int64_t value = rt::Val(text);
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

template <class T>
void eraseAt(std::vector<T>& list, std::size_t index)
{
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

// Takes the element at `from` out and inserts it at `to`, counted in the
// shortened list.
template <class T>
void moveAt(std::vector<T>& list, std::size_t from, std::size_t to)
{
    T value = std::move(list[from]);
    eraseAt(list, from);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(value));
}

// Puts `added` in front of `list`, last element first, in one move.
template <class T>
void prependReversed(std::vector<T>& list, std::vector<T>& added)
{
    list.insert(list.begin(), std::make_move_iterator(added.rbegin()), std::make_move_iterator(added.rend()));
}

} // namespace

myContainerControl::myContainerControl(rt::ControlHolder& holder, std::string name, int index)
    : rt::ContainerControl(holder, std::move(name), index)
{
    // The inner controls are made at the design size; their locked edges
    // then carry them to wherever the window places and sizes the list, so
    // the rows keep the list's height and the scroll bar its right edge.
    SetBounds(0, 0, DESIGN_SIZE, DESIGN_SIZE);
    Canvas1 = &AddControl<rt::Canvas>("Canvas1");
    Canvas1->SetBounds(0, 0, DESIGN_SIZE, DESIGN_SIZE);
    Canvas1->SetLocks(true, true, true, true);
    // Past the right edge until SetScrollBar places or hides it.
    ScrollBar1 = &AddControl<rt::ScrollBar>("ScrollBar1");
    ScrollBar1->SetBounds(DESIGN_SIZE + 12, 0, SCROLL_BAR_WIDTH, DESIGN_SIZE);
    ScrollBar1->SetLocks(false, true, true, true);
    // A wheel step and a scroll step of a drag both move the bar by LineStep.
    ScrollBar1->SetMinimum(0);
    ScrollBar1->SetMaximum(100);
    ScrollBar1->SetValue(0);
    ScrollBar1->SetLineStep(5);
    ScrollBar1->SetPageStep(20);
    ScrollBar1->SetLiveScroll(true);
    // The drag ghost lies outside the visible area until a press places it.
    Canvas2 = &AddControl<rt::Canvas>("Canvas2");
    Canvas2->SetBounds(270, 350, 100, 100);
    Canvas2->SetLocks(false, false, false, false);
    ContextualMenu1 = &AddControl<rt::ContextualMenu>("ContextualMenu1");
    bindDrawing();
    bindPointer();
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
    if (!item.IsNil())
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
    if (auto* window = dynamic_cast<Window1Stack*>(&TrueWindow()))
        window->treeSection().currentSelectedPath = path;
}

void myContainerControl::ModifyList(const std::string& path)
{
    // An empty path is no folder: it would name the program's own folder
    // and rewrite the tab with it (docs/decisions.md, "The current tab stays
    // on its own tab").
    if (PathList.empty() || path.empty())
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

void myContainerControl::DeleteRow(int index)
{
    if (index < 0 || index >= ListCount())
        return;
    const auto i = static_cast<std::size_t>(index);
    eraseAt(FileNameList, i);
    eraseAt(PathList, i);
    eraseAt(RowTypeMode, i);
    eraseAt(FinderWindowIDList, i);
    // The current tab keeps its own tab, so that the next folder change
    // rewrites no other one (docs/decisions.md, "The current tab stays on its
    // own tab").
    if (index < SelectedRowNum)
        --SelectedRowNum;
    else if (index == SelectedRowNum)
        SelectedRowNum = -1;
    if (auto* window = dynamic_cast<Window1Stack*>(&TrueWindow()))
        window->SetmyContainerControlPos();
}

void myContainerControl::MoveRecordExec(int target)
{
    if (target < 0 || ButtonDownIdx < 0 || ButtonDownIdx >= ListCount())
        return;
    const auto from = static_cast<std::size_t>(ButtonDownIdx);
    // The callers clamp the target to the last index; past it, the tab goes last.
    const auto to = std::min(static_cast<std::size_t>(target), PathList.size() - 1);
    moveAt(FileNameList, from, to);
    moveAt(PathList, from, to);
    moveAt(RowTypeMode, from, to);
    moveAt(FinderWindowIDList, from, to);
}

int myContainerControl::GetJustHeight() const
{
    return ListCount() * IniHeight;
}

void myContainerControl::SaveTabList(int mode)
{
    // The bottom tab's row comes first: the rows are appended from the
    // bottom up, since putting each row in front of the text built so far
    // would copy the whole text once per tab.
    std::string text;
    for (std::size_t k = PathList.size(); k-- > 0;) {
        if (mode != 0 && RowTypeMode[k] != 2)
            continue;
        // Paths and ids are single values of the tag text: escaped, so no
        // name can end a cell or a row.
        text += "<ROW>";
        text += CELL_START;
        text += preference::escapeTagValue(PathList[k]);
        text += CELL_END;
        text += CELL_START;
        text += rt::Str(RowTypeMode[k]);
        text += CELL_END;
        text += CELL_START;
        text += preference::escapeTagValue(FinderWindowIDList[k]);
        text += CELL_END;
        text += ROW_END;
        text += '\r';
        rt::Yield();
    }
    preference::TabList = std::move(text);
}

void myContainerControl::InitTabList()
{
    // Each record is a tab that AddList would put on top, the first record
    // ending at the bottom. Inserting at the front of the arrays once per
    // record moves every tab already there, so the tabs are gathered in the
    // records' order and put in front of the list once, reversed: the same
    // order, names, marks and ids as one AddList per record.
    std::vector<std::string> names;
    std::vector<std::string> paths;
    std::vector<int> marks;
    std::vector<std::string> ids;
    const std::string_view text = preference::TabList;
    for (std::size_t begin = 0; !text.empty() && begin != std::string_view::npos;) {
        const std::size_t end = text.find(ROW_END, begin);
        const std::string record(text.substr(begin, end == std::string_view::npos ? end : end - begin));
        begin = end == std::string_view::npos ? end : end + std::char_traits<char>::length(ROW_END);
        // Damaged records read as far as they go: a missing cell is "", a
        // mark that is no number 0, and a record without a path is dropped
        // (as is the tail after the last row).
        std::string path = preference::unescapeTagValue(cell(record, 1));
        if (!path.empty()) {
            names.push_back(TabName(path));
            paths.push_back(std::move(path));
            marks.push_back(markOf(cell(record, 2)));
            ids.push_back(preference::unescapeTagValue(cell(record, 3)));
        }
        rt::Yield();
    }
    if (!paths.empty()) {
        prependReversed(FileNameList, names);
        prependReversed(PathList, paths);
        prependReversed(RowTypeMode, marks);
        prependReversed(FinderWindowIDList, ids);
        // What the last AddList leaves: scrolled to the top, and the top
        // tab's folder kept selected by the tree.
        ScrollBar1->SetValue(0);
        if (auto* window = dynamic_cast<Window1Stack*>(&TrueWindow()))
            window->treeSection().currentSelectedPath = PathList.front();
    }
    ButtonDownIdx = -1;
    SelectedRowNum = -1;
}

} // namespace tovarin
