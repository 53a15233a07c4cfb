#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "rt/ui/control.h"

namespace rt {

class Graphics;
class Picture;

// The framework's list, hierarchical when asked. The rows live in rt's own
// model; the Qt view only draws them and reports input. Every index is a row
// of the list as shown (descendants of a collapsed row are not rows); an
// index out of range raises OutOfBoundsException.
// Hierarchy: AddFolder adds a row that can be expanded. Setting Expanded(i)
// raises ExpandRow(i) and returns after the handler has run; while it runs,
// AddRow and AddFolder add children of row i at the end of its subtree, at
// other times top rows at the end. "While it runs" is per cooperative thread:
// what the main loop or another thread adds while a thread's handler yields
// goes where that code's own expansion (or none) puts it. A handler that
// calls DeleteAllRows has no row left, and adds top rows from then on; one
// whose row was removed by others adds nothing (LastIndex -1). A handler's N adds cost O(N) in all, and
// the scroll bar follows them at the next pass of the event loop (ListCount,
// LastIndex and ScrollPosition are right at once). Collapsing (by code or
// the user) removes every descendant and raises CollapseRow for that row
// alone.
// Selection: ListIndex is the one selected row or -1. Change is raised
// whenever it really changes, by the user, by code, or because the selected
// row went away (RemoveRow, collapse, DeleteAllRows). Adding rows selects
// nothing.
// Painting: each cell gets CellBackgroundPaint (true: the list draws no
// background of its own, selection highlight included), the list draws the
// disclosure triangle and row picture of column 0, then CellTextPaint (true:
// the list draws no text). A row of level d (0 for top rows) has its triangle
// left of x 16 + 12d, its picture at 20 + 12d and its text from 40 + 12d.
class Listbox : public Control {
public:
    Listbox(ControlHolder& holder, std::string name, int index = -1);
    ~Listbox() override;

    int ColumnCount() const;
    void SetColumnCount(int count);
    // Widths separated by ",": pixels, a percentage ("25%") or "*" for a
    // share of what is left; a width of 0 hides the column.
    const std::string& ColumnWidths() const;
    void SetColumnWidths(std::string widths);
    bool Hierarchical() const;
    void SetHierarchical(bool hierarchical);
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int pixels);
    // The vertical scroll bar, shown only while the rows do not fit.
    bool ScrollBarVertical() const;
    void SetScrollBarVertical(bool on);

    int ListCount() const;
    int ListIndex() const;
    // -1 selects nothing.
    void SetListIndex(int row);
    // The row added last, -1 when none.
    int LastIndex() const;
    // The top visible row. Held within the rows; -1 is ignored.
    int ScrollPosition() const;
    void SetScrollPosition(int row);

    void AddRow(const std::string& text);
    void AddFolder(const std::string& text);
    // Removes the row and its descendants.
    void RemoveRow(int row);
    void DeleteAllRows();

    std::string Cell(int row, int column) const;
    void SetCell(int row, int column, std::string text);
    std::any CellTag(int row, int column) const;
    void SetCellTag(int row, int column, std::any tag);
    std::any RowTag(int row) const;
    void SetRowTag(int row, std::any tag);
    std::shared_ptr<Picture> RowPicture(int row) const;
    void SetRowPicture(int row, std::shared_ptr<Picture> picture);
    bool Expanded(int row) const;
    void SetExpanded(int row, bool expanded);

    std::function<void()> Change;
    std::function<void()> DoubleClick;
    std::function<void(int row)> ExpandRow;
    std::function<void(int row)> CollapseRow;
    std::function<bool(Graphics& g, int row, int column)> CellBackgroundPaint;
    std::function<bool(Graphics& g, int row, int column, int x, int y)> CellTextPaint;

    // The rows, opaque outside rt/ui/listbox.cpp.
    struct Model;

private:
    Listbox(ControlHolder& holder, std::string name, int index, std::unique_ptr<Model> model);
    void setSelection(int row);
    void raiseChange();

    std::unique_ptr<Model> m_model;
};

} // namespace rt
