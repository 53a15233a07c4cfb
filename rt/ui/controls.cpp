/*
 * Implements the framework's concrete controls on Qt widgets. Each constructor hands Control a
 * ControlImpl wrapping either a stock Qt widget or a PaintedWidget that draws through a lambda,
 * then connects the widget's signals back to the control. The control's own fields (rows, values,
 * ranges, captions) hold the state; syncView-style helpers rewrite the widget from them under a
 * QSignalBlocker, so code-driven updates do not come back as user signals. User input enters
 * through those signal lambdas and calls the same setters code uses, and events are raised through
 * raiseEvent, which goes through the dispatcher only when a slot is bound.
 */
#include "rt/ui/controls.h"

#include <algorithm>

#include <QComboBox>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

#include "rt/core/dispatch.h"
#include "rt/core/exceptions.h"
#include "rt/core/internal.h"
#include "rt/ui/menu.h"
#include "rt/ui/palette.h"
#include "rt/ui/uiinternal.h"
#include "rt/ui/window.h"

namespace rt {
namespace {

using detail::ControlImpl;
using detail::qstr;
using detail::toQColor;

// A widget that draws itself through a function and, for controls with a
// built-in click (triangles, arrows), reports left presses to another.
class PaintedWidget final : public QWidget {
public:
    // Called with the widget's whole rect on each paint event; while unset the widget draws
    // nothing, which is how destructors detach the control's lambdas.
    std::function<void(QPainter&, const QRect&)> paint;
    // Set only by DisclosureTriangle and UpDownArrows; it receives the press point in widget
    // coordinates.
    std::function<void(QPoint)> press;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!paint)
            return;
        QPainter painter(this);
        paint(painter, rect());
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Only left presses are forwarded; other buttons reach no control code through this
        // widget.
        if (press && event->button() == Qt::LeftButton)
            press(event->position().toPoint());
    }
};

// builtInClick is passed to ControlImpl unchanged; the triangle and the arrows pass true because
// they handle their own clicks through `press`.
std::unique_ptr<ControlImpl> painted(ControlHolder& holder, bool builtInClick = false)
{
    return std::make_unique<ControlImpl>(holder, new PaintedWidget, builtInClick);
}

// An unchecked static_cast, so it is valid only for controls whose ControlImpl was made by
// painted().
PaintedWidget& paintedWidget(const Control& control)
{
    return *static_cast<PaintedWidget*>(detail::controlWidget(control));
}

// W must be the widget class the control's ControlImpl was built with, or one of its bases;
// nothing checks this.
template <class W>
W& widgetOf(const Control& control)
{
    return *static_cast<W*>(detail::controlWidget(control));
}

// Raises a change slot through the dispatcher when it is bound.
void raiseEvent(const std::function<void()>& slot)
{
    // An unbound slot raises nothing and never reaches the dispatcher.
    if (slot)
        Dispatch([&] { slot(); });
}

[[noreturn]] void outOfBounds(const std::string& what, int index)
{
    // The message names the member and the index; outOfBounds("PopupMenu.List", 7) throws
    // "PopupMenu.List(7)".
    throw OutOfBoundsException(what + "(" + std::to_string(index) + ")");
}

// A radio button that a click only ever turns on; rt clears the others of
// its group.
class RadioWidget final : public QRadioButton {
protected:
    // A click on a checked button keeps it checked instead of toggling it off; turning the rest of
    // the group off is left to RadioButton::SetValue, because autoExclusive is off.
    void nextCheckState() override { setChecked(true); }
};

// A scroll bar that turns vertical when it is taller than wide.
class ScrollBarWidget final : public QScrollBar {
protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // A square bar is vertical, since width > height fails: 200x16 is horizontal, 16x200 and
        // 16x16 are vertical.
        setOrientation(width() > height() ? Qt::Horizontal : Qt::Vertical);
        QScrollBar::resizeEvent(event);
    }
};

} // namespace

// ---------------------------------------------------------------- PopupMenu

PopupMenu::PopupMenu(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, std::make_unique<ControlImpl>(holder, new QComboBox, true))
{
    auto& combo = widgetOf<QComboBox>(*this);
    combo.setFocusPolicy(Qt::NoFocus);
    // activated fires only on a user choice and gives the combo index, which counts separators
    // too; the loop turns it into a row by counting the non-"-" entries up to it. With entries
    // {"A","-","B"}, combo index 2 gives row 1.
    QObject::connect(&combo, qOverload<int>(&QComboBox::activated), &combo, [this](int comboIndex) {
        int row = -1;
        for (int i = 0; i <= comboIndex && i < static_cast<int>(m_entries.size()); ++i) {
            if (m_entries[static_cast<size_t>(i)] != "-")
                ++row;
        }
        // Goes through userChoosesRow, which drops out-of-range rows; SetListIndex then raises
        // Change only when the row really changes.
        detail::ControlAccess::userChoosesRow(*this, row);
    });
    // Shows the initial empty list with no current item.
    syncView();
}

PopupMenu::~PopupMenu() = default;

void PopupMenu::AddRow(const std::string& text)
{
    // An entry of "-" becomes a separator and is never counted as a row.
    m_entries.push_back(text);
    syncView();
}

void PopupMenu::InsertRow(int row, const std::string& text)
{
    // row == ListCount() is allowed and appends after the last row.
    if (row < 0 || row > ListCount())
        outOfBounds("PopupMenu.InsertRow", row);
    // Before the entry of row `row`, separators before it staying before it.
    size_t at = m_entries.size();
    int seen = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i] == "-")
            continue;
        // With entries {"A","-","B"}, InsertRow(1, "X") stops at i = 2 and gives
        // {"A","-","X","B"}.
        if (seen == row) {
            at = i;
            break;
        }
        ++seen;
    }
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), text);
    // Inserting at or above the selected row moves the selection down so it keeps the same text;
    // with m_listIndex 1, InsertRow(0, ...) makes it 2. A separator moves no row.
    if (text != "-" && m_listIndex >= row)
        ++m_listIndex;
    syncView();
}

void PopupMenu::RemoveRow(int row)
{
    if (row < 0 || row >= ListCount())
        outOfBounds("PopupMenu.RemoveRow", row);
    // Starting at -1 lets the pre-increment give the first row the index 0.
    int seen = -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i] != "-" && ++seen == row) {
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // Removing the selected row clears the selection; removing a row above it shifts it up by one.
    // Change is raised after syncView, so a handler sees the rebuilt widget.
    const bool lost = m_listIndex == row;
    if (m_listIndex > row)
        --m_listIndex;
    if (lost)
        m_listIndex = -1;
    syncView();
    if (lost)
        raiseEvent(Change);
}

void PopupMenu::DeleteAllRows()
{
    m_entries.clear();
    // Change is raised only when a row was selected before the clear.
    const bool lost = m_listIndex != -1;
    m_listIndex = -1;
    syncView();
    if (lost)
        raiseEvent(Change);
}

int PopupMenu::ListCount() const
{
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const std::string& e) { return e != "-"; }));
}

std::string PopupMenu::List(int row) const
{
    int seen = -1;
    for (const std::string& entry : m_entries) {
        if (entry != "-" && ++seen == row)
            return entry;
    }
    // Reached for a negative row or one past the last row.
    outOfBounds("PopupMenu.List", row);
}

void PopupMenu::SetListIndex(int row)
{
    // -1 is allowed and clears the selection.
    if (row < -1 || row >= ListCount())
        outOfBounds("PopupMenu.ListIndex", row);
    // Choosing the current row again raises no Change.
    if (row == m_listIndex)
        return;
    m_listIndex = row;
    syncView();
    raiseEvent(Change);
}

std::string PopupMenu::Text() const
{
    // Empty while no row is selected.
    return m_listIndex < 0 ? std::string() : List(m_listIndex);
}

void PopupMenu::syncView()
{
    auto& combo = widgetOf<QComboBox>(*this);
    // Keeps clear() and setCurrentIndex() from emitting signals while the combo is rebuilt.
    const QSignalBlocker block(&combo);
    combo.clear();
    int current = -1;
    int row = -1;
    for (const std::string& entry : m_entries) {
        if (entry == "-") {
            combo.insertSeparator(combo.count());
            continue;
        }
        // Maps the row index to the combo index, separators counted: {"A","-","B"} with
        // m_listIndex 1 gives current 2; -1 leaves the combo with no current item.
        if (++row == m_listIndex)
            current = combo.count();
        combo.addItem(qstr(entry));
    }
    combo.setCurrentIndex(current);
}

// ---------------------------------------------------------------- buttons

CaptionedButton::CaptionedButton(ControlHolder& holder, std::string name, int index,
                                 std::unique_ptr<ControlImpl> impl)
    : Control(holder, std::move(name), index, std::move(impl))
{
    auto& button = widgetOf<QAbstractButton>(*this);
    // Each click raises Action; these buttons store no value.
    QObject::connect(&button, &QAbstractButton::clicked, &button, [this] { raiseEvent(Action); });
}

void CaptionedButton::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    widgetOf<QAbstractButton>(*this).setText(qstr(m_caption));
}

PushButton::PushButton(ControlHolder& holder, std::string name, int index)
    : CaptionedButton(holder, std::move(name), index, std::make_unique<ControlImpl>(holder, new QPushButton, true))
{
}

PushButton::~PushButton() = default;

BevelButton::BevelButton(ControlHolder& holder, std::string name, int index)
    : CaptionedButton(holder, std::move(name), index, std::make_unique<ControlImpl>(holder, new QToolButton, true))
{
    // Text only, so the caption shows without an icon.
    widgetOf<QToolButton>(*this).setToolButtonStyle(Qt::ToolButtonTextOnly);
}

BevelButton::~BevelButton() = default;

// ---------------------------------------------------------------- DisclosureTriangle

DisclosureTriangle::DisclosureTriangle(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, painted(holder, true))
{
    PaintedWidget& widget = paintedWidget(*this);
    widget.paint = [this](QPainter& p, const QRect& area) {
        // The triangle is at most 11 pixels and centred in the widget.
        const int size = std::min({area.width(), area.height(), 11});
        const int x = (area.width() - size) / 2;
        const int y = (area.height() - size) / 2;
        QPolygon shape;
        // True draws it pointing down, false pointing right.
        if (m_value)
            shape << QPoint(x, y + 2) << QPoint(x + size - 1, y + 2) << QPoint(x + size / 2, y + size - 2);
        else
            shape << QPoint(x + 2, y) << QPoint(x + 2, y + size - 1) << QPoint(x + size - 2, y + size / 2);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        // The colour follows the widget's enabled state at paint time.
        p.setBrush(paintedWidget(*this).isEnabled() ? toQColor(palette::MARK) : toQColor(palette::MARK_DISABLED));
        p.drawPolygon(shape);
    };
    // A click toggles through SetValue, so it repaints and raises Action exactly as a change made
    // by code does.
    widget.press = [this](QPoint) { SetValue(!m_value); };
}

DisclosureTriangle::~DisclosureTriangle()
{
    // Cleared here because both lambdas capture this and the widget remains until the base Control
    // is destroyed.
    paintedWidget(*this).paint = nullptr;
    paintedWidget(*this).press = nullptr;
}

void DisclosureTriangle::SetValue(bool value)
{
    // An unchanged value neither repaints nor raises Action.
    if (value == m_value)
        return;
    m_value = value;
    Refresh();
    raiseEvent(Action);
}

// ---------------------------------------------------------------- StaticText

StaticText::StaticText(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, painted(holder))
{
    paintedWidget(*this).paint = [this](QPainter& p, const QRect& area) {
        // Alignment values other than AlignCenter and AlignRight draw left-aligned.
        Qt::Alignment align = Qt::AlignLeft;
        if (m_textAlign == AlignCenter)
            align = Qt::AlignHCenter;
        else if (m_textAlign == AlignRight)
            align = Qt::AlignRight;
        const bool enabled = paintedWidget(*this).isEnabled();
        p.setFont(paintedWidget(*this).font());
        // Disabled text is drawn in the palette's shadow colour instead of m_textColor.
        p.setPen(enabled ? toQColor(m_textColor) : toQColor(palette::SHADOW));
        // Always plain text on one line: nothing in it is markup.
        p.drawText(area, static_cast<int>(align | Qt::AlignTop | Qt::TextSingleLine), qstr(m_text));
    };
}

StaticText::~StaticText()
{
    // Detaches the lambda that captures this before the base Control destroys the widget.
    paintedWidget(*this).paint = nullptr;
}

void StaticText::SetText(std::string text)
{
    // The same text causes no repaint.
    if (text == m_text)
        return;
    m_text = std::move(text);
    Refresh();
}

void StaticText::SetTextColor(Color color)
{
    m_textColor = color;
    Refresh();
}

void StaticText::SetTextAlign(int alignment)
{
    m_textAlign = alignment;
    Refresh();
}

// ---------------------------------------------------------------- ProgressBar

ProgressBar::ProgressBar(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, std::make_unique<ControlImpl>(holder, new QProgressBar, true))
{
    // No percentage text is drawn on the bar.
    widgetOf<QProgressBar>(*this).setTextVisible(false);
    syncView();
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::SetValue(int value)
{
    m_value = value;
    syncView();
}

void ProgressBar::SetMaximum(int maximum)
{
    m_maximum = maximum;
    syncView();
}

void ProgressBar::syncView()
{
    auto& bar = widgetOf<QProgressBar>(*this);
    // A maximum of zero or less shows Qt's busy indicator and ignores m_value.
    if (m_maximum <= 0) {
        // A range of 0..0 is Qt's busy indicator.
        bar.setRange(0, 0);
        return;
    }
    bar.setRange(0, m_maximum);
    // Only the shown value is clamped: value 150 with maximum 100 shows a full bar while m_value
    // stays 150.
    bar.setValue(std::clamp(m_value, 0, m_maximum));
}

// ---------------------------------------------------------------- CheckBox

CheckBox::CheckBox(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, std::make_unique<ControlImpl>(holder, new QCheckBox, true))
{
    auto& box = widgetOf<QCheckBox>(*this);
    // clicked carries the user's new state, so a click goes through SetValue and raises Action
    // just as code does.
    QObject::connect(&box, &QCheckBox::clicked, &box, [this](bool checked) { SetValue(checked); });
}

CheckBox::~CheckBox() = default;

void CheckBox::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    widgetOf<QCheckBox>(*this).setText(qstr(m_caption));
}

void CheckBox::SetValue(bool value)
{
    auto& box = widgetOf<QCheckBox>(*this);
    {
        // The widget is set even when the value is unchanged, which resynchronises it; the blocker
        // keeps this from re-entering through clicked.
        const QSignalBlocker block(&box);
        box.setChecked(value);
    }
    // Action is raised only when the stored value changes.
    if (value == m_value)
        return;
    m_value = value;
    raiseEvent(Action);
}

// ---------------------------------------------------------------- RadioButton

RadioButton::RadioButton(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, std::make_unique<ControlImpl>(holder, new RadioWidget, true))
{
    auto& radio = widgetOf<RadioWidget>(*this);
    // autoExclusive is off so Qt does not group buttons by parent widget; rt groups them itself in
    // SetValue.
    radio.setAutoExclusive(false);
    // With nextCheckState overridden, a click on an already checked button reaches SetValue(true)
    // and returns early.
    QObject::connect(&radio, &QRadioButton::clicked, &radio, [this] { SetValue(true); });
}

RadioButton::~RadioButton() = default;

void RadioButton::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    widgetOf<RadioWidget>(*this).setText(qstr(m_caption));
}

void RadioButton::SetValue(bool value)
{
    // An unchanged value only resynchronises the widget.
    if (value == m_value) {
        setChecked(value);
        return;
    }
    if (value) {
        // The group is every other RadioButton of the same holder with the same Parent and
        // PanelIndex; those are cleared without raising their Action.
        for (Control* control : detail::ControlAccess::controls(Holder())) {
            auto* other = dynamic_cast<RadioButton*>(control);
            if (other && other != this && other->Parent() == Parent() && other->PanelIndex() == PanelIndex()) {
                other->m_value = false;
                other->setChecked(false);
            }
        }
    }
    m_value = value;
    setChecked(value);
    // Only turning a button on raises Action; SetValue(false) clears it silently.
    if (value)
        raiseEvent(Action);
}

void RadioButton::setChecked(bool checked)
{
    auto& radio = widgetOf<RadioWidget>(*this);
    // Keeps setChecked from emitting clicked or toggled back into this control.
    const QSignalBlocker block(&radio);
    radio.setChecked(checked);
}

// ---------------------------------------------------------------- RangeControl

RangeControl::RangeControl(ControlHolder& holder, std::string name, int index, std::unique_ptr<ControlImpl> impl)
    : Control(holder, std::move(name), index, std::move(impl))
{
    auto& slider = widgetOf<QAbstractSlider>(*this);
    // Reached by user scrolling only, since syncView blocks signals; with live scroll off Qt
    // reports the value when the slider is released. An equal value raises nothing.
    QObject::connect(&slider, &QAbstractSlider::valueChanged, &slider, [this](int value) {
        if (value == m_value)
            return;
        m_value = value;
        raiseEvent(ValueChanged);
    });
    // Pushes the initial range, value and steps into the widget.
    syncView();
}

RangeControl::~RangeControl() = default;

void RangeControl::SetMinimum(int minimum)
{
    m_minimum = minimum;
    // Goes through rangeChanged because a new minimum or maximum can move the value.
    rangeChanged();
}

void RangeControl::SetMaximum(int maximum)
{
    m_maximum = maximum;
    rangeChanged();
}

void RangeControl::SetValue(int value)
{
    // The value is held inside the range: with 0..10, SetValue(15) stores 10. If maximum < minimum
    // the result is the minimum: with 5..3, SetValue(4) gives std::max(5, 3) = 5.
    const int held = std::max(m_minimum, std::min(value, m_maximum));
    if (held == m_value)
        return;
    m_value = held;
    syncView();
    raiseEvent(ValueChanged);
}

void RangeControl::SetLineStep(int step)
{
    m_lineStep = step;
    syncView();
}

void RangeControl::SetPageStep(int step)
{
    m_pageStep = step;
    syncView();
}

void RangeControl::SetLiveScroll(bool live)
{
    m_liveScroll = live;
    syncView();
}

void RangeControl::rangeChanged()
{
    // Only a control with m_reportsHeldValue raises ValueChanged when a range change moves the
    // value; otherwise the value moves silently.
    const int before = m_value;
    syncView();
    // docs/platform.md: a scroll bar reports the value its range moved.
    if (m_reportsHeldValue && m_value != before)
        raiseEvent(ValueChanged);
}

void RangeControl::syncView()
{
    // A range that no longer holds the value moves it; syncView itself never
    // raises ValueChanged (rangeChanged decides).
    m_value = std::max(m_minimum, std::min(m_value, m_maximum));
    auto& slider = widgetOf<QAbstractSlider>(*this);
    const QSignalBlocker block(&slider);
    // Keeps Qt's maximum from falling below the minimum, matching the clamp above, which yields
    // the minimum in that case.
    slider.setRange(m_minimum, std::max(m_minimum, m_maximum));
    slider.setValue(m_value);
    slider.setSingleStep(m_lineStep);
    slider.setPageStep(m_pageStep);
    // With tracking off the widget reports the value only when the user releases the slider.
    slider.setTracking(m_liveScroll);
}

Slider::Slider(ControlHolder& holder, std::string name, int index)
    : RangeControl(holder, std::move(name), index,
                   std::make_unique<ControlImpl>(holder, new QSlider(Qt::Horizontal), true))
{
}

ScrollBar::ScrollBar(ControlHolder& holder, std::string name, int index)
    : RangeControl(holder, std::move(name), index, std::make_unique<ControlImpl>(holder, new ScrollBarWidget, true))
{
    // A scroll bar raises ValueChanged when its range moves its value (see rangeChanged).
    m_reportsHeldValue = true;
}

// ---------------------------------------------------------------- shapes

Line::Line(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, painted(holder))
{
    PaintedWidget& widget = paintedWidget(*this);
    // Mouse events pass through the line to whatever lies beneath it.
    widget.setAttribute(Qt::WA_TransparentForMouseEvents, true);
    widget.paint = [this](QPainter& p, const QRect&) {
        // The points are in holder coordinates; subtracting Left and Top puts them in the widget,
        // and half of the pen width centres the stroke. Width 1 from (10,10) to (50,10) gives
        // bounds (10, 10, 41, 1) and draws from (0,0) to (40,0).
        p.setPen(QPen(toQColor(m_lineColor), m_lineWidth, Qt::SolidLine, Qt::SquareCap));
        const int half = m_lineWidth / 2;
        p.drawLine(QPoint(m_x1 - Left() + half, m_y1 - Top() + half),
                   QPoint(m_x2 - Left() + half, m_y2 - Top() + half));
    };
    // Gives the new line bounds of one pen width at the holder's origin.
    SetPoints(0, 0, 0, 0);
}

Line::~Line()
{
    paintedWidget(*this).paint = nullptr;
}

void Line::SetPoints(int x1, int y1, int x2, int y2)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    const int half = m_lineWidth / 2;
    // The bounds enclose both points, widened by the pen width so the stroke fits.
    SetBounds(std::min(x1, x2) - half, std::min(y1, y2) - half, std::abs(x2 - x1) + m_lineWidth,
              std::abs(y2 - y1) + m_lineWidth);
    Refresh();
}

void Line::SetLineWidth(int width)
{
    // A width below 1 is stored as 1; the bounds are recomputed for the new width.
    m_lineWidth = std::max(1, width);
    SetPoints(m_x1, m_y1, m_x2, m_y2);
}

void Line::SetLineColor(Color color)
{
    m_lineColor = color;
    Refresh();
}

Rectangle::Rectangle(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, painted(holder))
{
    paintedWidget(*this).paint = [this](QPainter& p, const QRect& area) {
        p.fillRect(area, toQColor(m_fillColor));
        // The border is clamped to the control's size; 0 draws only the fill.
        const int b = std::min({m_borderWidth, area.width(), area.height()});
        if (b <= 0)
            return;
        const QColor topLeft = toQColor(m_topLeftColor);
        const QColor bottomRight = toQColor(m_bottomRightColor);
        p.fillRect(QRect(0, 0, area.width(), b), topLeft);
        p.fillRect(QRect(0, 0, b, area.height()), topLeft);
        // Bottom and right are drawn after top and left, so they cover the top-right and
        // bottom-left corners. A border of 2 in 40x20 puts the bottom band at y 18 and the right
        // band at x 38.
        p.fillRect(QRect(0, area.height() - b, area.width(), b), bottomRight);
        p.fillRect(QRect(area.width() - b, 0, b, area.height()), bottomRight);
    };
}

Rectangle::~Rectangle()
{
    paintedWidget(*this).paint = nullptr;
}

void Rectangle::SetFillColor(Color color)
{
    m_fillColor = color;
    Refresh();
}

void Rectangle::SetBorderWidth(int width)
{
    m_borderWidth = std::max(0, width);
    Refresh();
}

void Rectangle::SetTopLeftColor(Color color)
{
    m_topLeftColor = color;
    Refresh();
}

void Rectangle::SetBottomRightColor(Color color)
{
    m_bottomRightColor = color;
    Refresh();
}

Placard::Placard(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, painted(holder))
{
    paintedWidget(*this).paint = [](QPainter& p, const QRect& area) {
        // Light top and left edges over shadowed bottom and right ones give a raised face.
        p.fillRect(area, toQColor(palette::PLACARD_FACE));
        p.setPen(toQColor(palette::LIGHT));
        p.drawLine(area.topLeft(), area.topRight());
        p.drawLine(area.topLeft(), area.bottomLeft());
        p.setPen(toQColor(palette::SHADOW));
        p.drawLine(area.bottomLeft(), area.bottomRight());
        p.drawLine(area.topRight(), area.bottomRight());
    };
}

Placard::~Placard() = default;

Separator::Separator(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, painted(holder))
{
    paintedWidget(*this).paint = [](QPainter& p, const QRect& area) {
        // An etched line: dark, with a light one beside it.
        if (area.width() >= area.height()) {
            const int y = area.height() / 2;
            p.setPen(toQColor(palette::ETCH_DARK));
            p.drawLine(0, y, area.width() - 1, y);
            p.setPen(toQColor(palette::LIGHT));
            p.drawLine(0, y + 1, area.width() - 1, y + 1);
        } else {
            const int x = area.width() / 2;
            p.setPen(toQColor(palette::ETCH_DARK));
            p.drawLine(x, 0, x, area.height() - 1);
            p.setPen(toQColor(palette::LIGHT));
            p.drawLine(x + 1, 0, x + 1, area.height() - 1);
        }
    };
}

Separator::~Separator() = default;

UpDownArrows::UpDownArrows(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, painted(holder, true))
{
    PaintedWidget& widget = paintedWidget(*this);
    widget.paint = [this](QPainter& p, const QRect& area) {
        const QColor color =
            paintedWidget(*this).isEnabled() ? toQColor(palette::ARROW) : toQColor(palette::ARROW_DISABLED);
        // The frame is split at mid into an up half and a down half, each holding a triangle of
        // half-width h (at least 2). With height 20, mid is 10 and h is 5: the up triangle runs
        // from apex y 2 to base y 7, the down one from base y 12 to apex y 17.
        const int mid = area.height() / 2;
        const int cx = area.width() / 2;
        p.setPen(toQColor(palette::ETCH_DARK));
        p.drawRect(area.adjusted(0, 0, -1, -1));
        p.drawLine(0, mid, area.width() - 1, mid);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const int h = std::max(2, mid / 2);
        p.drawPolygon(QPolygon() << QPoint(cx, (mid - h) / 2) << QPoint(cx - h, (mid + h) / 2)
                                 << QPoint(cx + h, (mid + h) / 2));
        p.drawPolygon(QPolygon() << QPoint(cx, mid + (mid + h) / 2) << QPoint(cx - h, mid + (mid - h) / 2)
                                 << QPoint(cx + h, mid + (mid - h) / 2));
    };
    // A press in the upper half raises Up, one in the lower half raises Down; the halves match the
    // line drawn at mid.
    widget.press = [this](QPoint at) { raiseEvent(at.y() < Height() / 2 ? Up : Down); };
}

UpDownArrows::~UpDownArrows()
{
    paintedWidget(*this).paint = nullptr;
    paintedWidget(*this).press = nullptr;
}

// ---------------------------------------------------------------- TabPanel

namespace {

class TabPanelWidget final : public QWidget {
public:
    TabPanelWidget()
    {
        bar = new QTabBar(this);
        bar->setFocusPolicy(Qt::NoFocus);
        // The bar draws no base line; paintEvent frames the page itself.
        bar->setDrawBase(false);
    }

    QTabBar* bar = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Keeps the tab bar across the full width at its preferred height whenever the panel is
        // resized.
        const int h = bar->sizeHint().height();
        bar->setGeometry(0, 0, width(), h);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The frame starts one pixel above the bar's bottom, so the bar's lower edge and the frame
        // meet.
        const int top = bar->height() - 1;
        p.setPen(toQColor(palette::SHADOW));
        p.setBrush(toQColor(palette::TAB_PANEL_FACE));
        p.drawRect(QRect(0, top, width() - 1, height() - top - 1));
    }
};

} // namespace

TabPanel::TabPanel(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, std::make_unique<ControlImpl>(holder, new TabPanelWidget, false))
{
    QTabBar* bar = widgetOf<TabPanelWidget>(*this).bar;
    // User tab switches go through SetValue so the pages update and Change is raised; Qt reports
    // -1 when no tab is current, which is ignored.
    QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int page) {
        if (page >= 0)
            SetValue(page);
    });
}

TabPanel::~TabPanel() = default;

void TabPanel::Append(const std::string& caption)
{
    m_captions.push_back(caption);
    QTabBar* bar = widgetOf<TabPanelWidget>(*this).bar;
    // Appending raises no Change; the blocker stops addTab from reporting a current-tab change.
    const QSignalBlocker block(bar);
    bar->addTab(qstr(caption));
    // Re-applies m_value so adding a tab does not change the current page.
    bar->setCurrentIndex(m_value);
    // Sizes the bar now, because resizeEvent runs only when the panel's own size changes.
    bar->setGeometry(0, 0, std::max(0, Width()), bar->sizeHint().height());
}

void TabPanel::SetValue(int page)
{
    // The page must be an existing one; a panel with no pages rejects every value.
    if (page < 0 || page >= PanelCount())
        outOfBounds("TabPanel.Value", page);
    if (page == m_value)
        return;
    m_value = page;
    QTabBar* bar = widgetOf<TabPanelWidget>(*this).bar;
    {
        const QSignalBlocker block(bar);
        bar->setCurrentIndex(page);
    }
    // Runs after m_value is stored and before Change is raised, so a Change handler sees the page
    // switch already applied.
    detail::ControlAccess::pageChanged(*this);
    raiseEvent(Change);
}

// ---------------------------------------------------------------- ContextualMenu

ContextualMenu::ContextualMenu(ControlHolder& holder, std::string name, int index)
    : Control(holder, std::move(name), index, std::make_unique<ControlImpl>(holder, new QWidget, false))
{
    // The control only holds rows for a popup, so its widget stays hidden.
    SetVisible(false);
}

ContextualMenu::~ContextualMenu() = default;

void ContextualMenu::AddRow(const std::string& text)
{
    // Rows are only stored; the menu is built from them when Popup runs.
    m_rows.push_back(text);
}

void ContextualMenu::DeleteAllRows()
{
    m_rows.clear();
}

void ContextualMenu::Popup()
{
    // A menu runs its own event loop, which must never run on a thread's stack.
    if (m_rows.empty() || detail::InCooperativeThread())
        return;
    // A new menu is built on each call and shown at the pointer's screen position.
    MenuItem menu;
    for (const std::string& row : m_rows)
        menu.Append(row);
    const QPoint at = QCursor::pos();
    MenuItem* chosen = CurrentMenuPresenter().Present(menu, at.x(), at.y());
    if (chosen && Action) {
        // Action receives the chosen item's text, read from the local menu before dispatching.
        const std::string text = chosen->Text();
        Dispatch([&] { Action(text); });
    }
}

// ---------------------------------------------------------------- detail

void detail::ControlAccess::userChoosesRow(PopupMenu& popup, int row)
{
    // Rows outside the list, including -1, are dropped here without an exception, unlike a direct
    // SetListIndex call.
    if (row >= 0 && row < popup.ListCount())
        popup.SetListIndex(row);
}

} // namespace rt
