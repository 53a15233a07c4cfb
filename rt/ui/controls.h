#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rt/core/color.h"
#include "rt/ui/control.h"

namespace rt {

// The framework's smaller controls. Each value-holding control raises its
// change event whenever its value really changes, whether the user or code
// changed it, and never for a value set again unchanged.

// A pop-up menu of rows. A row "-" is a separator line: it cannot be chosen
// and takes no row number. ListIndex is the chosen row or -1; adding rows
// chooses nothing. Change follows every real change of ListIndex.
class PopupMenu : public Control {
public:
    PopupMenu(ControlHolder& holder, std::string name, int index = -1);
    ~PopupMenu() override;

    void AddRow(const std::string& text);
    // Inserts before row `row` (ListCount appends); the chosen row stays chosen.
    void InsertRow(int row, const std::string& text);
    void RemoveRow(int row);
    void DeleteAllRows();
    int ListCount() const;
    // The text of row `row`; OutOfBoundsException outside.
    std::string List(int row) const;
    int ListIndex() const { return m_listIndex; }
    // -1 chooses nothing; OutOfBoundsException outside.
    void SetListIndex(int row);
    // The chosen row's text, "" with none.
    std::string Text() const;

    std::function<void()> Change;

private:
    void syncView();

    // Every entry in order, separators ("-") included.
    std::vector<std::string> m_entries;
    int m_listIndex = -1;
};

// A button with a caption that raises Action when clicked: what PushButton
// and BevelButton share. Only they make one.
class CaptionedButton : public Control {
public:
    const std::string& Caption() const { return m_caption; }
    void SetCaption(std::string caption);

    std::function<void()> Action;

protected:
    CaptionedButton(ControlHolder& holder, std::string name, int index, std::unique_ptr<detail::ControlImpl> impl);

private:
    std::string m_caption;
};

// A push button that raises Action when clicked.
class PushButton : public CaptionedButton {
public:
    PushButton(ControlHolder& holder, std::string name, int index = -1);
    ~PushButton() override;
};

// A small square push button (a plain push button here) that raises Action
// when clicked.
class BevelButton : public CaptionedButton {
public:
    BevelButton(ControlHolder& holder, std::string name, int index = -1);
    ~BevelButton() override;
};

// A disclosure triangle: Value true points down (open). A click turns it
// over; Action follows every real change of Value, by code too.
class DisclosureTriangle : public Control {
public:
    DisclosureTriangle(ControlHolder& holder, std::string name, int index = -1);
    ~DisclosureTriangle() override;

    bool Value() const { return m_value; }
    void SetValue(bool value);

    std::function<void()> Action;

private:
    bool m_value = false;
};

// A label. Its text is always plain text, on one line.
class StaticText : public Control {
public:
    // Framework alignments: 0 default (left), 1 left, 2 centre, 3 right.
    static constexpr int AlignDefault = 0;
    static constexpr int AlignLeft = 1;
    static constexpr int AlignCenter = 2;
    static constexpr int AlignRight = 3;

    StaticText(ControlHolder& holder, std::string name, int index = -1);
    ~StaticText() override;

    const std::string& Text() const { return m_text; }
    void SetText(std::string text);
    Color TextColor() const { return m_textColor; }
    void SetTextColor(Color color);
    int TextAlign() const { return m_textAlign; }
    void SetTextAlign(int alignment);

private:
    std::string m_text;
    Color m_textColor;
    int m_textAlign = AlignDefault;
};

// A progress bar from 0 to Maximum; Maximum 0 shows the busy indicator.
class ProgressBar : public Control {
public:
    ProgressBar(ControlHolder& holder, std::string name, int index = -1);
    ~ProgressBar() override;

    int Value() const { return m_value; }
    void SetValue(int value);
    int Maximum() const { return m_maximum; }
    void SetMaximum(int maximum);

private:
    void syncView();

    int m_value = 0;
    int m_maximum = 100;
};

// A check box; Action follows every real change of Value.
class CheckBox : public Control {
public:
    CheckBox(ControlHolder& holder, std::string name, int index = -1);
    ~CheckBox() override;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(std::string caption);
    bool Value() const { return m_value; }
    void SetValue(bool value);

    std::function<void()> Action;

private:
    std::string m_caption;
    bool m_value = false;
};

// A radio button. The radio buttons with the same holder, the same Parent and
// the same PanelIndex form one group, of which at most one is chosen. Setting
// Value true (by a click or code) clears the others of its group; Action is
// raised for the button that became chosen.
class RadioButton : public Control {
public:
    RadioButton(ControlHolder& holder, std::string name, int index = -1);
    ~RadioButton() override;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(std::string caption);
    bool Value() const { return m_value; }
    void SetValue(bool value);

    std::function<void()> Action;

private:
    void setChecked(bool checked);

    std::string m_caption;
    bool m_value = false;
};

// What a slider and a scroll bar share: a value held within Minimum and
// Maximum. ValueChanged follows every real change of Value by the user or by
// code. Changing the range holds the value within it: a scroll bar reports
// the value so moved with ValueChanged (what it scrolls must follow the
// thumb), a slider does not (its value is a setting, not a view).
class RangeControl : public Control {
public:
    ~RangeControl() override;

    int Minimum() const { return m_minimum; }
    void SetMinimum(int minimum);
    int Maximum() const { return m_maximum; }
    void SetMaximum(int maximum);
    int Value() const { return m_value; }
    void SetValue(int value);
    int LineStep() const { return m_lineStep; }
    void SetLineStep(int step);
    int PageStep() const { return m_pageStep; }
    void SetPageStep(int step);
    // While the thumb is dragged: true reports every position, false only
    // the one it is let go at.
    bool LiveScroll() const { return m_liveScroll; }
    void SetLiveScroll(bool live);

    std::function<void()> ValueChanged;

protected:
    RangeControl(ControlHolder& holder, std::string name, int index, std::unique_ptr<detail::ControlImpl> impl);

    // Whether a range change that moves the value raises ValueChanged.
    bool m_reportsHeldValue = false;

private:
    // Applies a new range: the value held within it, reported when asked.
    void rangeChanged();
    void syncView();

    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
    int m_lineStep = 1;
    int m_pageStep = 20;
    bool m_liveScroll = true;
};

// A horizontal slider.
class Slider : public RangeControl {
public:
    Slider(ControlHolder& holder, std::string name, int index = -1);
};

// A scroll bar, vertical when taller than wide. A smaller range that moves
// its value raises ValueChanged.
class ScrollBar : public RangeControl {
public:
    ScrollBar(ControlHolder& holder, std::string name, int index = -1);
};

// A straight line from (X1, Y1) to (X2, Y2) in the holder's coordinates. Its
// bounds follow the end points; it takes no mouse input.
class Line : public Control {
public:
    Line(ControlHolder& holder, std::string name, int index = -1);
    ~Line() override;

    int X1() const { return m_x1; }
    int Y1() const { return m_y1; }
    int X2() const { return m_x2; }
    int Y2() const { return m_y2; }
    void SetX1(int x) { SetPoints(x, m_y1, m_x2, m_y2); }
    void SetY1(int y) { SetPoints(m_x1, y, m_x2, m_y2); }
    void SetX2(int x) { SetPoints(m_x1, m_y1, x, m_y2); }
    void SetY2(int y) { SetPoints(m_x1, m_y1, m_x2, y); }
    void SetPoints(int x1, int y1, int x2, int y2);
    int LineWidth() const { return m_lineWidth; }
    void SetLineWidth(int width);
    Color LineColor() const { return m_lineColor; }
    void SetLineColor(Color color);

private:
    int m_x1 = 0;
    int m_y1 = 0;
    int m_x2 = 0;
    int m_y2 = 0;
    int m_lineWidth = 1;
    Color m_lineColor;
};

// A filled rectangle with a border: the top and left edges in TopLeftColor,
// the bottom and right edges in BottomRightColor, BorderWidth pixels wide.
class Rectangle : public Control {
public:
    Rectangle(ControlHolder& holder, std::string name, int index = -1);
    ~Rectangle() override;

    Color FillColor() const { return m_fillColor; }
    void SetFillColor(Color color);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    Color TopLeftColor() const { return m_topLeftColor; }
    void SetTopLeftColor(Color color);
    Color BottomRightColor() const { return m_bottomRightColor; }
    void SetBottomRightColor(Color color);

private:
    Color m_fillColor = RGB(255, 255, 255);
    Color m_topLeftColor;
    Color m_bottomRightColor;
    int m_borderWidth = 1;
};

// A plain raised panel, a background for the controls placed on it.
class Placard : public Control {
public:
    Placard(ControlHolder& holder, std::string name, int index = -1);
    ~Placard() override;
};

// A separator line, horizontal when wider than tall, centred in its bounds.
class Separator : public Control {
public:
    Separator(ControlHolder& holder, std::string name, int index = -1);
    ~Separator() override;
};

// Two arrows on top of each other; a click on the upper one raises Up, on
// the lower one Down.
class UpDownArrows : public Control {
public:
    UpDownArrows(ControlHolder& holder, std::string name, int index = -1);
    ~UpDownArrows() override;

    std::function<void()> Up;
    std::function<void()> Down;
};

// A tab panel. Controls placed on it (SetParent with a page) show only while
// their page is chosen; their coordinates stay the holder's. Value is the
// chosen page from 0; Change follows every real change of Value.
class TabPanel : public Control {
public:
    TabPanel(ControlHolder& holder, std::string name, int index = -1);
    ~TabPanel() override;

    void Append(const std::string& caption);
    int PanelCount() const { return static_cast<int>(m_captions.size()); }
    int Value() const { return m_value; }
    // OutOfBoundsException outside 0 .. PanelCount - 1.
    void SetValue(int page);

    std::function<void()> Change;

private:
    std::vector<std::string> m_captions;
    int m_value = 0;
};

// A contextual menu that the program pops up itself: Open is raised when the
// window opens; Popup shows the rows ("-" a separator line) at the pointer
// and raises Action with the chosen row's text. Not drawn in the window.
class ContextualMenu : public Control {
public:
    ContextualMenu(ControlHolder& holder, std::string name, int index = -1);
    ~ContextualMenu() override;

    void AddRow(const std::string& text);
    void DeleteAllRows();
    int ListCount() const { return static_cast<int>(m_rows.size()); }
    void Popup();

    std::function<void(const std::string& item)> Action;

private:
    std::vector<std::string> m_rows;
};

} // namespace rt
