#include "rt/ui/listbox.h"

#include <algorithm>
#include <cstdint>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include "rt/core/dispatch.h"
#include "rt/core/exceptions.h"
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

class ListboxWidget;

} // namespace

struct Listbox::Model {
    std::vector<Row> rows;
    // Rows whose ExpandRow handler is running, innermost last, by identity:
    // a handler may yield and rows may move meanwhile.
    std::vector<std::uint64_t> expanding;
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

    // Fixes the indexes that point past a block of `removed` rows at `from`.
    void rowsRemoved(int from, int removed)
    {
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
    ListboxWidget(Listbox::Model& model) : m_model(model)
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

    void layoutBar()
    {
        m_model.scrollPosition = std::clamp(m_model.scrollPosition, 0, maxScroll());
        const bool show = m_model.scrollBarVertical && maxScroll() > 0;
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        m_bar->setGeometry(width() - extent, 0, extent, height());
        const QSignalBlocker block(m_bar);
        m_bar->setRange(0, maxScroll());
        m_bar->setPageStep(visibleRows());
        m_bar->setValue(m_model.scrollPosition);
        m_bar->setVisible(show);
    }

    void changed()
    {
        layoutBar();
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
        const int contentWidth = width() - (m_bar->isVisible() ? m_bar->width() : 0);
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
                    paintTriangle(painter, TRIANGLE_X + INDENT * d, (cell.height() - TRIANGLE_SIZE) / 2, data.expanded);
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
                const std::string text = column < static_cast<int>(now.cells.size()) ? now.cells[static_cast<size_t>(column)] : std::string();
                painter.setFont(font());
                painter.setPen(selected ? HIGHLIGHT_TEXT : QColor(Qt::black));
                painter.drawText(QPoint(textX, baseline),
                                 metrics.elidedText(detail::qstr(text), Qt::ElideRight, std::max(0, cell.width() - textX)));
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
            shape << QPoint(x, y + 2) << QPoint(x + TRIANGLE_SIZE - 1, y + 2) << QPoint(x + TRIANGLE_SIZE / 2, y + TRIANGLE_SIZE - 2);
        else
            shape << QPoint(x + 2, y) << QPoint(x + 2, y + TRIANGLE_SIZE - 1) << QPoint(x + TRIANGLE_SIZE - 2, y + TRIANGLE_SIZE / 2);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(TRIANGLE_COLOR);
        painter.drawPolygon(shape);
        painter.restore();
    }

    Listbox::Model& m_model;
    QScrollBar* m_bar = nullptr;
};

} // namespace

Listbox::Listbox(ControlHolder& holder, std::string name, int index)
    : Listbox(holder, std::move(name), index, std::make_unique<Model>())
{
}

Listbox::Listbox(ControlHolder& holder, std::string name, int index, std::unique_ptr<Model> model)
    : Control(holder, std::move(name), index,
              std::make_unique<detail::ControlImpl>(holder, new ListboxWidget(*model), true)),
      m_model(std::move(model))
{
    m_model->widget = static_cast<ListboxWidget*>(impl().widget);
    m_model->widget->list = this;
}

Listbox::~Listbox()
{
    if (m_model->widget)
        m_model->widget->list = nullptr;
}

int Listbox::ColumnCount() const { return m_model->columnCount; }

void Listbox::SetColumnCount(int count)
{
    m_model->columnCount = std::max(1, count);
    m_model->widget->changed();
}

const std::string& Listbox::ColumnWidths() const { return m_model->columnWidths; }

void Listbox::SetColumnWidths(std::string widths)
{
    m_model->columnWidths = std::move(widths);
    m_model->widget->changed();
}

bool Listbox::Hierarchical() const { return m_model->hierarchical; }

void Listbox::SetHierarchical(bool hierarchical)
{
    m_model->hierarchical = hierarchical;
    m_model->widget->changed();
}

int Listbox::DefaultRowHeight() const { return m_model->rowHeight; }

void Listbox::SetDefaultRowHeight(int pixels)
{
    m_model->rowHeight = std::max(1, pixels);
    m_model->widget->changed();
}

bool Listbox::ScrollBarVertical() const { return m_model->scrollBarVertical; }

void Listbox::SetScrollBarVertical(bool on)
{
    m_model->scrollBarVertical = on;
    m_model->widget->changed();
}

int Listbox::ListCount() const { return m_model->count(); }

int Listbox::ListIndex() const { return m_model->listIndex; }

void Listbox::SetListIndex(int row)
{
    if (row != -1)
        m_model->checkRow(row, "ListIndex");
    setSelection(row);
}

int Listbox::LastIndex() const { return m_model->lastIndex; }

int Listbox::ScrollPosition() const { return m_model->scrollPosition; }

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
    if (!model.expanding.empty()) {
        const int parent = model.indexOf(model.expanding.back());
        if (parent < 0) {
            // The row being expanded went away while its handler yielded:
            // its children have nowhere to go (docs/platform.md).
            model.lastIndex = -1;
            return;
        }
        depth = model.rows[static_cast<size_t>(parent)].depth + 1;
        at = model.subtreeEnd(parent);
    }
    Row row;
    row.id = model.nextId++;
    row.cells.resize(static_cast<size_t>(std::max(1, model.columnCount)));
    row.cells[0] = text;
    row.depth = depth;
    row.folder = folder;
    model.rows.insert(model.rows.begin() + at, std::move(row));
    // The selected row keeps its selection as rows go in before it.
    if (model.listIndex >= at)
        ++model.listIndex;
    if (model.scrollPosition > at)
        ++model.scrollPosition;
    model.lastIndex = at;
    model.widget->changed();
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
    m_model->rows.erase(m_model->rows.begin() + row, m_model->rows.begin() + end);
    m_model->rowsRemoved(row, removed);
    int selection = m_model->listIndex;
    if (selection >= end)
        m_model->listIndex -= removed;
    m_model->widget->changed();
    if (selection >= row && selection < end)
        setSelection(-1);
}

void Listbox::DeleteAllRows()
{
    m_model->rows.clear();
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
    m_model->widget->update();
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
    m_model->widget->update();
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
        const std::uint64_t id = data.id;
        m_model->expanding.push_back(id);
        m_model->widget->changed();
        if (ExpandRow)
            Dispatch([&] { ExpandRow(row); });
        // A nested handler may have left entries of its own above ours.
        auto& stack = m_model->expanding;
        stack.erase(std::find(stack.begin(), stack.end(), id), stack.end());
        return;
    }
    data.expanded = false;
    const int end = m_model->subtreeEnd(row);
    const int removed = end - row - 1;
    m_model->rows.erase(m_model->rows.begin() + row + 1, m_model->rows.begin() + end);
    m_model->rowsRemoved(row + 1, removed);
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
