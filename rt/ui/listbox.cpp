#include "rt/ui/listbox.h"

#include <algorithm>
#include <cstdint>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include "rt/core/dispatch.h"
#include "rt/core/exceptions.h"
#include "rt/core/internal.h"
#include "rt/ui/graphics.h"
#include "rt/ui/picture.h"
#include "rt/ui/uiinternal.h"

namespace rt {
namespace {

// Layout of a row of level d (docs/platform.md): triangle, picture, text.
constexpr int INDENT = 12;
constexpr int TRIANGLE_X = 4;
constexpr int TRIANGLE_SIZE = 9;
constexpr int PICTURE_X = 20;
constexpr int TEXT_X = 40;
constexpr int PLAIN_TEXT_X = 4;
constexpr int WHEEL_ROWS = 3;
constexpr int WHEEL_STEP = 120;
// How often, at the most, the scroll bar follows rows added while it stays shown.
constexpr int BAR_FOLLOW_MS = 50;

const QColor HIGHLIGHT(56, 117, 215);
const QColor HIGHLIGHT_TEXT(255, 255, 255);
const QColor TRIANGLE_COLOR(110, 110, 110);

struct Row {
    std::uint64_t id = 0;
    std::vector<std::string> cells;
    std::vector<std::any> cellTags;
    std::any rowTag;
    std::shared_ptr<Picture> picture;
    int depth = 0;
    bool folder = false;
    bool expanded = false;
};

// The rows in order, stored with a gap at the place of the last change, so
// that rows added one after another at the same place (the children of an
// expanding row, each at the end of its subtree) go in without moving every
// row below them each time. Moving the gap costs the rows between its old and
// new place; a full store doubles.
class RowStore {
public:
    std::size_t size() const { return m_slots.size() - gapLength(); }
    Row& operator[](std::size_t i) { return m_slots[slot(i)]; }
    const Row& operator[](std::size_t i) const { return m_slots[slot(i)]; }

    void insert(std::size_t at, Row row)
    {
        if (gapLength() == 0)
            grow();
        moveGap(at);
        m_slots[m_gapStart++] = std::move(row);
    }

    // Removes the rows [from, to).
    void erase(std::size_t from, std::size_t to)
    {
        moveGap(from);
        for (std::size_t i = m_gapEnd; i < m_gapEnd + (to - from); ++i)
            m_slots[i] = Row{}; // lets go of the cells, tags and pictures now
        m_gapEnd += to - from;
    }

    void clear()
    {
        m_slots.clear();
        m_gapStart = 0;
        m_gapEnd = 0;
    }

private:
    static constexpr std::size_t MIN_SLOTS = 64;

    std::size_t gapLength() const { return m_gapEnd - m_gapStart; }
    std::size_t slot(std::size_t i) const { return i < m_gapStart ? i : i + gapLength(); }

    void moveGap(std::size_t at)
    {
        // A full store has no gap to move: rows moved onto themselves would
        // lose their contents.
        if (m_gapStart == m_gapEnd) {
            m_gapStart = m_gapEnd = at;
            return;
        }
        if (at < m_gapStart) {
            std::move_backward(m_slots.begin() + static_cast<std::ptrdiff_t>(at),
                               m_slots.begin() + static_cast<std::ptrdiff_t>(m_gapStart),
                               m_slots.begin() + static_cast<std::ptrdiff_t>(m_gapEnd));
            m_gapEnd -= m_gapStart - at;
            m_gapStart = at;
        } else if (at > m_gapStart) {
            const std::size_t n = at - m_gapStart;
            std::move(m_slots.begin() + static_cast<std::ptrdiff_t>(m_gapEnd),
                      m_slots.begin() + static_cast<std::ptrdiff_t>(m_gapEnd + n),
                      m_slots.begin() + static_cast<std::ptrdiff_t>(m_gapStart));
            m_gapStart = at;
            m_gapEnd += n;
        }
    }

    void grow()
    {
        const std::size_t rows = size();
        const std::size_t tail = m_slots.size() - m_gapEnd;
        std::vector<Row> grown(std::max(MIN_SLOTS, 2 * rows));
        std::move(m_slots.begin(), m_slots.begin() + static_cast<std::ptrdiff_t>(m_gapStart), grown.begin());
        std::move(m_slots.end() - static_cast<std::ptrdiff_t>(tail), m_slots.end(),
                  grown.end() - static_cast<std::ptrdiff_t>(tail));
        m_gapEnd = grown.size() - tail;
        m_slots = std::move(grown);
    }

    std::vector<Row> m_slots;
    std::size_t m_gapStart = 0; // the gap is [m_gapStart, m_gapEnd) of m_slots
    std::size_t m_gapEnd = 0;
};

// Where the next child of an expanding row goes, remembered from the last
// add so that a handler adding N rows does not search the expanding row and
// walk its subtree N times. It holds only while `version` is the model's
// structure version, that is, while no other add or removal touched the rows.
struct InsertionPoint {
    std::uint64_t parentId = 0;
    std::uint64_t version = 0;
    int parent = -1;
    int end = -1;
};

// One ExpandRow handler that is running. Each cooperative thread (and the
// main loop) has its own: a thread's handler may yield while another thread
// or the user expands another row, and each add goes below the row its own
// code is expanding. A handler that deleted every row has no row left: what
// it adds afterwards goes in as top rows (`detached`).
struct Expansion {
    std::uint64_t rowId = 0;
    const void* owner = nullptr;
    bool detached = false;
};

class ListboxWidget;

} // namespace

struct Listbox::Model {
    RowStore rows;
    // Rows whose ExpandRow handler is running, innermost last, by identity:
    // a handler may yield and rows may move meanwhile.
    std::vector<Expansion> expanding;

    // The innermost expansion of the code running now, or nullptr.
    const Expansion* currentExpansion() const
    {
        const void* owner = detail::CurrentThreadToken();
        for (auto it = expanding.rbegin(); it != expanding.rend(); ++it) {
            if (it->owner == owner)
                return &*it;
        }
        return nullptr;
    }
    InsertionPoint insertion;
    // Counts every row added or removed.
    std::uint64_t structureVersion = 0;
    std::string columnWidths;
    ListboxWidget* widget = nullptr;
    std::uint64_t nextId = 1;
    int columnCount = 1;
    int rowHeight = 18;
    int listIndex = -1;
    int lastIndex = -1;
    int scrollPosition = 0;
    bool hierarchical = false;
    bool scrollBarVertical = true;

    int count() const { return static_cast<int>(rows.size()); }

    int indexOf(std::uint64_t id) const
    {
        for (int i = 0; i < count(); ++i) {
            if (rows[static_cast<size_t>(i)].id == id)
                return i;
        }
        return -1;
    }

    // The index after the last descendant of `row`.
    int subtreeEnd(int row) const
    {
        const int depth = rows[static_cast<size_t>(row)].depth;
        int end = row + 1;
        while (end < count() && rows[static_cast<size_t>(end)].depth > depth)
            ++end;
        return end;
    }

    // Removes the rows [from, to) and fixes the indexes that pointed past
    // them (not the selection, which its callers report).
    void removeRows(int from, int to)
    {
        rows.erase(static_cast<size_t>(from), static_cast<size_t>(to));
        ++structureVersion;
        const int removed = to - from;
        if (lastIndex >= from + removed)
            lastIndex -= removed;
        else if (lastIndex >= from)
            lastIndex = -1;
        if (scrollPosition >= from + removed)
            scrollPosition -= removed;
        else if (scrollPosition > from)
            scrollPosition = from;
    }

    void checkRow(int row, const char* what) const
    {
        if (row < 0 || row >= count())
            throw OutOfBoundsException(std::string("Listbox.") + what + "(" + std::to_string(row) + ")");
    }
};

namespace {

class ListboxWidget final : public QWidget {
public:
    ListboxWidget(Listbox::Model& model)
        : m_model(model)
    {
        m_bar = new QScrollBar(Qt::Vertical, this);
        m_bar->hide();
        m_bar->setFocusPolicy(Qt::NoFocus);
        QObject::connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
            if (value != m_model.scrollPosition) {
                m_model.scrollPosition = value;
                update();
            }
        });
    }

    Listbox* list = nullptr;

    int visibleRows() const { return std::max(1, height() / std::max(1, m_model.rowHeight)); }
    int maxScroll() const { return std::max(0, m_model.count() - visibleRows()); }
    bool barShown() const { return m_model.scrollBarVertical && maxScroll() > 0; }

    void layoutBar()
    {
        m_layoutPending = false;
        m_lastBarLayout.start();
        m_model.scrollPosition = std::clamp(m_model.scrollPosition, 0, maxScroll());
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        m_bar->setGeometry(width() - extent, 0, extent, height());
        const QSignalBlocker block(m_bar);
        m_bar->setRange(0, maxScroll());
        m_bar->setPageStep(visibleRows());
        m_bar->setValue(m_model.scrollPosition);
        m_bar->setVisible(barShown());
    }

    void changed()
    {
        layoutBar();
        update();
    }

    // After a row was added at `at`: the scroll bar is laid out once, at the
    // next pass of the event loop, however many rows go in meanwhile (a
    // handler listing a whole folder). While the bar stays shown its range
    // follows at most every BAR_FOLLOW_MS, so a listing that adds a row per
    // pass (a cooperative thread yielding between rows) does not repaint it
    // at every pass. The model needs nothing from it in between: adding rows
    // never lowers the highest scroll position, so the position stays within
    // the rows without being held. The rows are repainted only when the new
    // one lands among those shown.
    void followRows()
    {
        if (!m_layoutPending)
            return;
        const bool barAppears = barShown() == m_bar->isHidden();
        const qint64 since = m_lastBarLayout.isValid() ? m_lastBarLayout.elapsed() : BAR_FOLLOW_MS;
        if (barAppears || since >= BAR_FOLLOW_MS)
            layoutBar();
        else
            QTimer::singleShot(static_cast<int>(BAR_FOLLOW_MS - since), this, [this] { followRows(); });
    }

    // A row's cells or picture changed: painted again when it is shown.
    void rowChanged(int row)
    {
        if (row >= m_model.scrollPosition && row <= m_model.scrollPosition + visibleRows())
            update();
    }

    void rowsAdded(int at)
    {
        if (!m_layoutPending) {
            m_layoutPending = true;
            QTimer::singleShot(0, this, [this] { followRows(); });
        }
        if (at >= m_model.scrollPosition && at <= m_model.scrollPosition + visibleRows())
            update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutBar(); }

    void paintEvent(QPaintEvent*) override
    {
        if (!list)
            return;
        QPainter painter(this);
        const int rowHeight = std::max(1, m_model.rowHeight);
        // From the model, not the bar widget, whose layout may still wait
        // for this pass.
        const int contentWidth = width() - (barShown() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0);
        painter.setClipRect(0, 0, contentWidth, height());
        painter.fillRect(QRect(0, 0, contentWidth, height()), Qt::white);
        const std::vector<std::pair<int, int>> columns = columnLayout(contentWidth);
        // Rows past the last one are painted too, so the background hook can
        // fill the empty area below the list.
        for (int visual = 0; visual * rowHeight < height(); ++visual) {
            const int row = m_model.scrollPosition + visual;
            for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
                const auto [x, w] = columns[static_cast<size_t>(column)];
                if (w > 0)
                    paintCell(painter, row, column, QRect(x, visual * rowHeight, w, rowHeight));
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (!list || event->button() != Qt::LeftButton)
            return;
        const QPoint at = event->position().toPoint();
        const int row = rowAt(at.y());
        if (row < m_model.count() && onTriangle(row, at.x())) {
            list->SetExpanded(row, !m_model.rows[static_cast<size_t>(row)].expanded);
            return;
        }
        list->SetListIndex(row < m_model.count() ? row : -1);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (!list || event->button() != Qt::LeftButton)
            return;
        const QPoint at = event->position().toPoint();
        const int row = rowAt(at.y());
        if (row >= m_model.count() || onTriangle(row, at.x()))
            return;
        if (list->DoubleClick) {
            Listbox* target = list;
            Dispatch([target] { target->DoubleClick(); });
        }
    }

    void wheelEvent(QWheelEvent* event) override
    {
        if (!list)
            return;
        const int steps = -event->angleDelta().y() / WHEEL_STEP;
        if (steps != 0)
            list->SetScrollPosition(std::max(0, m_model.scrollPosition + steps * WHEEL_ROWS));
        event->accept();
    }

private:
    int rowAt(int y) const { return m_model.scrollPosition + y / std::max(1, m_model.rowHeight); }

    int level(int row) const { return m_model.hierarchical ? m_model.rows[static_cast<size_t>(row)].depth : 0; }

    bool onTriangle(int row, int x) const
    {
        if (!m_model.hierarchical || !m_model.rows[static_cast<size_t>(row)].folder)
            return false;
        const int left = TRIANGLE_X + INDENT * level(row);
        return x >= left - 2 && x < left + TRIANGLE_SIZE + 3;
    }

    // Left edge and width of each column: pixels, a percentage of the whole,
    // or "*" for an equal share of what is left.
    std::vector<std::pair<int, int>> columnLayout(int total) const
    {
        const int n = std::max(1, m_model.columnCount);
        QStringList specs = detail::qstr(m_model.columnWidths).split(QLatin1Char(','));
        std::vector<int> widths(static_cast<size_t>(n), -1);
        int used = 0;
        int stars = 0;
        for (int i = 0; i < n; ++i) {
            const QString spec = i < specs.size() ? specs[i].trimmed() : QString();
            if (spec.isEmpty() || spec.endsWith(QLatin1Char('*'))) {
                ++stars;
                continue;
            }
            int w = spec.endsWith(QLatin1Char('%')) ? total * spec.chopped(1).toInt() / 100 : spec.toInt();
            widths[static_cast<size_t>(i)] = std::max(0, w);
            used += widths[static_cast<size_t>(i)];
        }
        const int share = stars > 0 ? std::max(0, total - used) / stars : 0;
        std::vector<std::pair<int, int>> out;
        int x = 0;
        for (int w : widths) {
            const int width = w < 0 ? share : w;
            out.emplace_back(x, width);
            x += width;
        }
        return out;
    }

    void paintCell(QPainter& painter, int row, int column, const QRect& cell)
    {
        const bool exists = row < m_model.count();
        const bool selected = exists && row == m_model.listIndex;
        painter.save();
        painter.translate(cell.topLeft());
        painter.setClipRect(0, 0, cell.width(), cell.height());

        Listbox* target = list;
        bool handled = false;
        if (target->CellBackgroundPaint) {
            auto g = graphicsFor(painter, cell.size());
            handled = DispatchBool([&] { return target->CellBackgroundPaint(*g, row, column); });
        }
        if (!handled && selected)
            painter.fillRect(0, 0, cell.width(), cell.height(), HIGHLIGHT);

        if (exists && list) {
            const Row& data = m_model.rows[static_cast<size_t>(row)];
            int textX = PLAIN_TEXT_X;
            if (column == 0) {
                const int d = level(row);
                if (m_model.hierarchical && data.folder)
                    paintTriangle(painter, TRIANGLE_X + INDENT * d, (cell.height() - TRIANGLE_SIZE) / 2,
                                  data.expanded);
                const int pictureX = m_model.hierarchical ? PICTURE_X + INDENT * d : PLAIN_TEXT_X;
                if (data.picture) {
                    const QImage& image = detail::PictureAccess::composed(*data.picture);
                    painter.drawImage(pictureX, (cell.height() - image.height()) / 2, image);
                }
                textX = m_model.hierarchical ? TEXT_X + INDENT * d
                                             : (data.picture ? pictureX + data.picture->Width() + 4 : PLAIN_TEXT_X);
            }
            const QFontMetrics metrics(font());
            const int baseline = (cell.height() + metrics.ascent() - metrics.descent()) / 2;
            bool textHandled = false;
            if (target->CellTextPaint) {
                auto g = graphicsFor(painter, cell.size());
                textHandled = DispatchBool([&] { return target->CellTextPaint(*g, row, column, textX, baseline); });
            }
            if (!textHandled && list && row < m_model.count()) {
                const Row& now = m_model.rows[static_cast<size_t>(row)];
                const std::string text = column < static_cast<int>(now.cells.size())
                                             ? now.cells[static_cast<size_t>(column)]
                                             : std::string();
                painter.setFont(font());
                painter.setPen(selected ? HIGHLIGHT_TEXT : QColor(Qt::black));
                painter.drawText(QPoint(textX, baseline), metrics.elidedText(detail::qstr(text), Qt::ElideRight,
                                                                             std::max(0, cell.width() - textX)));
            }
        }
        painter.restore();
    }

    std::unique_ptr<Graphics> graphicsFor(QPainter& painter, QSize size) const
    {
        auto g = detail::GraphicsAccess::onPainter(painter, size.width(), size.height());
        g->SetTextFont(list->TextFont());
        g->SetTextSize(list->TextSize());
        g->SetBold(list->Bold());
        return g;
    }

    static void paintTriangle(QPainter& painter, int x, int y, bool open)
    {
        QPolygon shape;
        if (open)
            shape << QPoint(x, y + 2) << QPoint(x + TRIANGLE_SIZE - 1, y + 2)
                  << QPoint(x + TRIANGLE_SIZE / 2, y + TRIANGLE_SIZE - 2);
        else
            shape << QPoint(x + 2, y) << QPoint(x + 2, y + TRIANGLE_SIZE - 1)
                  << QPoint(x + TRIANGLE_SIZE - 2, y + TRIANGLE_SIZE / 2);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(TRIANGLE_COLOR);
        painter.drawPolygon(shape);
        painter.restore();
    }

    Listbox::Model& m_model;
    QScrollBar* m_bar = nullptr;
    bool m_layoutPending = false;
    QElapsedTimer m_lastBarLayout;
};

} // namespace

Listbox::Listbox(ControlHolder& holder, std::string name, int index)
    : Listbox(holder, std::move(name), index, std::make_unique<Model>())
{
}

Listbox::Listbox(ControlHolder& holder, std::string name, int index, std::unique_ptr<Model> model)
    : Control(holder, std::move(name), index,
              std::make_unique<detail::ControlImpl>(holder, new ListboxWidget(*model), true))
    , m_model(std::move(model))
{
    m_model->widget = static_cast<ListboxWidget*>(impl().widget);
    m_model->widget->list = this;
}

Listbox::~Listbox()
{
    if (m_model->widget)
        m_model->widget->list = nullptr;
}

int Listbox::ColumnCount() const
{
    return m_model->columnCount;
}

void Listbox::SetColumnCount(int count)
{
    m_model->columnCount = std::max(1, count);
    m_model->widget->changed();
}

const std::string& Listbox::ColumnWidths() const
{
    return m_model->columnWidths;
}

void Listbox::SetColumnWidths(std::string widths)
{
    m_model->columnWidths = std::move(widths);
    m_model->widget->changed();
}

bool Listbox::Hierarchical() const
{
    return m_model->hierarchical;
}

void Listbox::SetHierarchical(bool hierarchical)
{
    m_model->hierarchical = hierarchical;
    m_model->widget->changed();
}

int Listbox::DefaultRowHeight() const
{
    return m_model->rowHeight;
}

void Listbox::SetDefaultRowHeight(int pixels)
{
    m_model->rowHeight = std::max(1, pixels);
    m_model->widget->changed();
}

bool Listbox::ScrollBarVertical() const
{
    return m_model->scrollBarVertical;
}

void Listbox::SetScrollBarVertical(bool on)
{
    m_model->scrollBarVertical = on;
    m_model->widget->changed();
}

int Listbox::ListCount() const
{
    return m_model->count();
}

int Listbox::ListIndex() const
{
    return m_model->listIndex;
}

void Listbox::SetListIndex(int row)
{
    if (row != -1)
        m_model->checkRow(row, "ListIndex");
    setSelection(row);
}

int Listbox::LastIndex() const
{
    return m_model->lastIndex;
}

int Listbox::ScrollPosition() const
{
    return m_model->scrollPosition;
}

void Listbox::SetScrollPosition(int row)
{
    if (row < 0)
        return;
    m_model->scrollPosition = row;
    m_model->widget->changed();
}

namespace {

void addRow(Listbox::Model& model, const std::string& text, bool folder)
{
    int at = model.count();
    int depth = 0;
    InsertionPoint& insertion = model.insertion;
    const Expansion* expansion = model.currentExpansion();
    if (expansion && expansion->detached)
        expansion = nullptr;
    if (expansion) {
        const std::uint64_t id = expansion->rowId;
        if (insertion.parentId != id || insertion.version != model.structureVersion) {
            // Rows changed since this handler's last add (or this is its
            // first): find the expanding row and its subtree's end anew.
            const int parent = model.indexOf(id);
            if (parent < 0) {
                // The row being expanded went away while its handler yielded:
                // its children have nowhere to go (docs/platform.md).
                model.lastIndex = -1;
                return;
            }
            insertion = {id, model.structureVersion, parent, model.subtreeEnd(parent)};
        }
        depth = model.rows[static_cast<size_t>(insertion.parent)].depth + 1;
        at = insertion.end;
    }
    Row row;
    row.id = model.nextId++;
    row.cells.resize(static_cast<size_t>(std::max(1, model.columnCount)));
    row.cells[0] = text;
    row.depth = depth;
    row.folder = folder;
    model.rows.insert(static_cast<size_t>(at), std::move(row));
    ++model.structureVersion;
    if (expansion) {
        insertion.end = at + 1;
        insertion.version = model.structureVersion;
    }
    // The selected row keeps its selection as rows go in before it.
    if (model.listIndex >= at)
        ++model.listIndex;
    if (model.scrollPosition > at)
        ++model.scrollPosition;
    model.lastIndex = at;
    model.widget->rowsAdded(at);
}

} // namespace

void Listbox::AddRow(const std::string& text)
{
    addRow(*m_model, text, false);
}

void Listbox::AddFolder(const std::string& text)
{
    addRow(*m_model, text, true);
}

void Listbox::RemoveRow(int row)
{
    m_model->checkRow(row, "RemoveRow");
    const int end = m_model->subtreeEnd(row);
    const int removed = end - row;
    m_model->removeRows(row, end);
    int selection = m_model->listIndex;
    if (selection >= end)
        m_model->listIndex -= removed;
    m_model->widget->changed();
    if (selection >= row && selection < end)
        setSelection(-1);
}

void Listbox::DeleteAllRows()
{
    // The running code's expansions have no row any more; what it adds next
    // are top rows (a handler that rebuilds the list from inside).
    const void* owner = detail::CurrentThreadToken();
    for (Expansion& expansion : m_model->expanding) {
        if (expansion.owner == owner)
            expansion.detached = true;
    }
    m_model->rows.clear();
    ++m_model->structureVersion;
    m_model->lastIndex = -1;
    m_model->scrollPosition = 0;
    m_model->widget->changed();
    setSelection(-1);
}

std::string Listbox::Cell(int row, int column) const
{
    m_model->checkRow(row, "Cell");
    if (column < 0)
        throw OutOfBoundsException("Listbox.Cell column " + std::to_string(column));
    const auto& cells = m_model->rows[static_cast<size_t>(row)].cells;
    return column < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column)] : std::string();
}

void Listbox::SetCell(int row, int column, std::string text)
{
    m_model->checkRow(row, "Cell");
    if (column < 0)
        throw OutOfBoundsException("Listbox.Cell column " + std::to_string(column));
    auto& cells = m_model->rows[static_cast<size_t>(row)].cells;
    if (column >= static_cast<int>(cells.size()))
        cells.resize(static_cast<size_t>(column) + 1);
    // Paint hooks set cells while painting; only a real change asks for
    // another paint, or painting would never end.
    if (cells[static_cast<size_t>(column)] == text)
        return;
    cells[static_cast<size_t>(column)] = std::move(text);
    m_model->widget->rowChanged(row);
}

std::any Listbox::CellTag(int row, int column) const
{
    m_model->checkRow(row, "CellTag");
    if (column < 0)
        throw OutOfBoundsException("Listbox.CellTag column " + std::to_string(column));
    const auto& tags = m_model->rows[static_cast<size_t>(row)].cellTags;
    return column < static_cast<int>(tags.size()) ? tags[static_cast<size_t>(column)] : std::any();
}

void Listbox::SetCellTag(int row, int column, std::any tag)
{
    m_model->checkRow(row, "CellTag");
    if (column < 0)
        throw OutOfBoundsException("Listbox.CellTag column " + std::to_string(column));
    auto& tags = m_model->rows[static_cast<size_t>(row)].cellTags;
    if (column >= static_cast<int>(tags.size()))
        tags.resize(static_cast<size_t>(column) + 1);
    tags[static_cast<size_t>(column)] = std::move(tag);
}

std::any Listbox::RowTag(int row) const
{
    m_model->checkRow(row, "RowTag");
    return m_model->rows[static_cast<size_t>(row)].rowTag;
}

void Listbox::SetRowTag(int row, std::any tag)
{
    m_model->checkRow(row, "RowTag");
    m_model->rows[static_cast<size_t>(row)].rowTag = std::move(tag);
}

std::shared_ptr<Picture> Listbox::RowPicture(int row) const
{
    m_model->checkRow(row, "RowPicture");
    return m_model->rows[static_cast<size_t>(row)].picture;
}

void Listbox::SetRowPicture(int row, std::shared_ptr<Picture> picture)
{
    m_model->checkRow(row, "RowPicture");
    m_model->rows[static_cast<size_t>(row)].picture = std::move(picture);
    m_model->widget->rowChanged(row);
}

bool Listbox::Expanded(int row) const
{
    m_model->checkRow(row, "Expanded");
    return m_model->rows[static_cast<size_t>(row)].expanded;
}

void Listbox::SetExpanded(int row, bool expanded)
{
    m_model->checkRow(row, "Expanded");
    Row& data = m_model->rows[static_cast<size_t>(row)];
    if (!data.folder || data.expanded == expanded)
        return;
    if (expanded) {
        data.expanded = true;
        const Expansion expansion{data.id, detail::CurrentThreadToken(), false};
        m_model->expanding.push_back(expansion);
        // Taken off however the handler ends, also when a killed thread
        // unwinds through it; entries of other threads may lie above it.
        struct Pop {
            std::vector<Expansion>& stack;
            const Expansion& entry;
            ~Pop()
            {
                for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                    if (it->rowId == entry.rowId && it->owner == entry.owner) {
                        stack.erase(std::next(it).base());
                        break;
                    }
                }
            }
        } pop{m_model->expanding, expansion};
        m_model->widget->changed();
        if (ExpandRow)
            Dispatch([&] { ExpandRow(row); });
        return;
    }
    data.expanded = false;
    const int end = m_model->subtreeEnd(row);
    const int removed = end - row - 1;
    m_model->removeRows(row + 1, end);
    const int selection = m_model->listIndex;
    if (selection >= end)
        m_model->listIndex -= removed;
    m_model->widget->changed();
    if (CollapseRow)
        Dispatch([&] { CollapseRow(row); });
    if (selection > row && selection < end)
        setSelection(-1);
}

void Listbox::setSelection(int row)
{
    if (row == m_model->listIndex)
        return;
    m_model->listIndex = row;
    m_model->widget->update();
    raiseChange();
}

void Listbox::raiseChange()
{
    if (Change)
        Dispatch([this] { Change(); });
}

} // namespace rt
