#include "standin/standinwindow.h"

#include <algorithm>
#include <initializer_list>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

#include "rt/files/folderitem.h"
#include "rt/files/specialfolders.h"
#include "rt/text/strings.h"
#include "standin/framewatch.h"

namespace standin {
namespace {

constexpr int PATH_ROLE = Qt::UserRole;
constexpr int FOLDER_ROLE = Qt::UserRole + 1;
constexpr int DEFAULT_ICON_SIZE = 32;
constexpr int MAX_ICON_SIZE = 128;
// The strip: the close box and the menu at its top left, small enough to
// stay above a docked companion window's title bar; the up button and the
// folder's name beside the sidebar.
constexpr int STRIP_BUTTON = 16;
constexpr int STRIP_MARGIN = 4;
constexpr int UP_BUTTON = 28;
// The close box and the menu take this much of the strip's left end, so the
// up button stays clear of them when the sidebar is narrow or closed.
constexpr int STRIP_CORNER = STRIP_MARGIN + 2 * (STRIP_BUTTON + STRIP_MARGIN);
constexpr int MIN_WIDTH = 200;
// The least time between two listings of a folder whose items change.
constexpr int RELIST_MS = 250;
constexpr int MIN_HEIGHT = TOP_STRIP_HEIGHT + BOTTOM_STRIP_HEIGHT + 40;

// An item's colon path rides in its PATH_ROLE as bytes: a Linux name need
// not be UTF-8, and a QString would put U+FFFD in place of what does not
// decode, naming another item (or none). Only the shown name is text.
QVariant pathData(const std::string& path)
{
    return QByteArray::fromStdString(path);
}

std::string pathOf(const QListWidgetItem* item)
{
    return item->data(PATH_ROLE).toByteArray().toStdString();
}

struct Entry {
    std::string path; // colon path
    std::string name;
    bool folder = false;
    bool alias = false; // shown with the alias badge
    std::int64_t size = 0;
    double modified = 0;
    QString shownName; // the name as the list shows it; made by arrange
};

bool isFolderItem(const rt::FolderItem& item)
{
    if (item.Directory())
        return true;
    // An alias shows as a folder when it leads to one. An alias to nothing
    // (its folder gone, or a loop) leads nowhere: it is an item like a file.
    if (!item.Alias())
        return false;
    const rt::FolderItem followed = rt::GetFolderItem(item.AbsolutePath());
    return !followed.IsNil() && followed.Directory();
}

// The items a window shows: the folder's visible items, or the volumes for
// the computer ("").
std::vector<Entry> listTarget(const std::string& target)
{
    std::vector<Entry> entries;
    if (target.empty()) {
        for (int i = 0; i < rt::VolumeCount(); ++i) {
            const rt::FolderItem volume = rt::Volume(i);
            if (!volume.IsNil())
                entries.push_back({volume.AbsolutePath(), volume.Name(), true, false, 0, 0, {}});
        }
        return entries;
    }
    const rt::FolderItem folder = rt::GetFolderItem(target);
    if (folder.IsNil() || !folder.Directory())
        return entries;
    // One reading of the folder for all its items: reading it for each one
    // (TrueItem(i)) reads it whole again whenever it changed a moment ago.
    for (const rt::FolderItem& item : folder.TrueItems()) {
        if (item.IsNil() || !item.Visible())
            continue;
        entries.push_back({item.AbsolutePath(),
                           item.Name(),
                           isFolderItem(item),
                           item.Alias(),
                           item.Length(),
                           item.ModificationDate().TotalSeconds,
                           {}});
    }
    return entries;
}

std::string extensionOf(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Orders the entries by the view's arrangement; names break ties.
void arrange(std::vector<Entry>& entries, const std::string& arrangement)
{
    // Each name is made text once, not at every comparison.
    for (Entry& e : entries)
        e.shownName = QString::fromStdString(e.name);
    auto byName = [](const Entry& a, const Entry& b) {
        return a.shownName.compare(b.shownName, Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(entries.begin(), entries.end(), byName);
    if (arrangement == "modification" || arrangement == "creation") {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    } else if (arrangement == "size") {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.size > b.size; });
    } else if (arrangement == "kind") {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.folder != b.folder)
                return a.folder;
            return extensionOf(a.name) < extensionOf(b.name);
        });
    }
}

// A colour component of the view settings: 0..65535 as text, or none.
int colourByte(const std::string& text)
{
    return static_cast<int>(std::clamp<std::int64_t>(rt::Val(text), 0, 65535) / 257);
}

// `icon` with a version at the largest icon size: some of the style's icons
// come in small sizes only, and a big icon view is to draw them big.
QIcon withLargestSize(const QIcon& icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        return icon;
    const QSize largest = *std::max_element(sizes.begin(), sizes.end(),
                                            [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    if (largest.width() >= MAX_ICON_SIZE)
        return icon;
    QIcon larger = icon;
    larger.addPixmap(
        icon.pixmap(largest).scaled(MAX_ICON_SIZE, MAX_ICON_SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return larger;
}

// The alias badge: a small white square at the icon's lower left corner
// with a curved arrow pointing up and out, so that an alias is told from
// the folder or file it leads to. Drawn onto each of the icon's sizes the
// views use.
void drawAliasBadge(QPainter& painter, int iconSize)
{
    const qreal side = std::max<qreal>(7, iconSize * 0.42);
    const QRectF badge(0.5, iconSize - side - 0.5, side, side);
    const qreal line = std::max<qreal>(1, side / 9);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), line));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(badge, side / 6, side / 6);
    // The shaft rises from the lower left and bends to the right; the head
    // points up and to the right at its end.
    const QPointF start(badge.left() + side * 0.3, badge.bottom() - side * 0.18);
    const QPointF tip(badge.right() - side * 0.2, badge.top() + side * 0.2);
    const QPointF neck(tip.x() - side * 0.2, tip.y() + side * 0.2);
    QPainterPath shaft(start);
    shaft.cubicTo(QPointF(start.x(), badge.top() + side * 0.55),
                  QPointF(neck.x() - side * 0.25, neck.y() + side * 0.1), neck);
    painter.setPen(QPen(Qt::black, std::max<qreal>(1, side / 7), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shaft);
    const qreal head = side * 0.38;
    QPolygonF arrowHead;
    arrowHead << tip << QPointF(tip.x() - head, tip.y()) << QPointF(tip.x(), tip.y() + head);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(arrowHead);
}

// `icon` with the alias badge on each size a view draws.
QIcon withAliasBadge(const QIcon& icon)
{
    QIcon badged;
    for (const int size : {16, 24, DEFAULT_ICON_SIZE, 48, 64, 96, MAX_ICON_SIZE}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        icon.paint(&painter, QRect(0, 0, size, size));
        drawAliasBadge(painter, size);
        painter.end();
        badged.addPixmap(pixmap);
    }
    return badged;
}

// The word the bottom strip shows for an arrangement; "" for none.
QString arrangementWord(const std::string& arrangement)
{
    static const std::pair<const char*, const char*> words[] = {
        {"name", "名前"},   {"modification", "変更日"}, {"creation", "作成日"},
        {"size", "サイズ"}, {"kind", "種類"},           {"label", "ラベル"},
    };
    for (const auto& [key, word] : words) {
        if (arrangement == key)
            return QString::fromUtf8(word);
    }
    return {};
}

// The close key's combination.
const QKeySequence CLOSE_KEYS(Qt::CTRL | Qt::Key_W);

// Keeps a held close key from closing any further window. The X server
// repeats a held key as a release and a press with one timestamp, into
// whichever window has the keyboard then (a window opened since, on another
// program's request); Qt marks such a press as a repeat only when it reads
// both events at once, which a busy program does not always do. Seeing every
// key event of the program, this remembers the last release, and a close key
// that repeats is taken by the focus widget as a plain key, so the shortcut
// never fires. One for the program, made with the first window.
class CloseKeyRepeatFilter final : public QObject {
public:
    static void install()
    {
        static CloseKeyRepeatFilter* filter = nullptr;
        if (filter || !qApp)
            return;
        filter = new CloseKeyRepeatFilter(qApp);
        qApp->installEventFilter(filter);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            m_releasedKey = key->key();
            m_releasedAt = key->timestamp();
        } else if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool repeat =
                key->isAutoRepeat() || (key->key() == m_releasedKey && key->timestamp() == m_releasedAt);
            if (repeat && QKeySequence(key->keyCombination()) == CLOSE_KEYS) {
                key->accept();
                return true;
            }
        }
        return false;
    }

private:
    using QObject::QObject;

    int m_releasedKey = 0;
    quint64 m_releasedAt = 0;
};

} // namespace

StandinWindow::StandinWindow(Model& model, int windowId)
    : m_model(model)
    , m_id(windowId)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    // The window draws its own title strip: no frame from a window manager,
    // so that the bounds are the X geometry under any window manager.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    m_toolbar = new QWidget(this);
    m_toolbar->setAutoFillBackground(true);
    m_toolbar->setBackgroundRole(QPalette::Button);
    // The up button is the strip's first button (tests find it so).
    m_up = new QToolButton(m_toolbar);
    m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_up->setToolTip(QStringLiteral("上の階層"));
    m_up->setAutoRaise(true);
    m_title = new QLabel(m_toolbar);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_close = new QToolButton(m_toolbar);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setToolTip(QStringLiteral("閉じる"));
    m_close->setAutoRaise(true);
    m_menu = new QToolButton(m_toolbar);
    m_menu->setArrowType(Qt::DownArrow);
    m_menu->setToolTip(QStringLiteral("ファイル"));
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(m_menu);
    QAction* newWindow = menu->addAction(QStringLiteral("新規ウインドウ"));
    newWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction* closeWindow = menu->addAction(QStringLiteral("ウインドウを閉じる"));
    closeWindow->setShortcut(CLOSE_KEYS);
    // One press closes one window. The X server repeats a key held down (or
    // left down by a client that died before its release) into whichever
    // window has the keyboard then, so a repeat would close a window that
    // opened after the press, one another program was just told is open.
    closeWindow->setAutoRepeat(false);
    CloseKeyRepeatFilter::install();
    m_menu->setMenu(menu);
    // The shortcuts work while the window has the keyboard, menu closed.
    addAction(newWindow);
    addAction(closeWindow);

    m_sidebar = new QListWidget(this);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    // The keys go to the items: the sidebar and the up button answer clicks.
    m_sidebar->setFocusPolicy(Qt::NoFocus);
    for (QToolButton* button : {m_close, m_menu, m_up})
        button->setFocusPolicy(Qt::NoFocus);
    m_items = new QListWidget(this);
    m_items->setFrameShape(QFrame::NoFrame);
    m_items->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_items->setMovement(QListView::Static);
    m_items->setResizeMode(QListView::Adjust);
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);

    QObject::connect(m_close, &QToolButton::clicked, [this] { close(); });
    QObject::connect(closeWindow, &QAction::triggered, [this] { close(); });
    QObject::connect(newWindow, &QAction::triggered, [this] {
        if (NewWindowRequested)
            NewWindowRequested();
    });
    QObject::connect(m_up, &QToolButton::clicked, [this] {
        if (const Window* w = modelWindow(); w && !w->target.empty())
            showPath(ContainerPath(w->target));
    });
    QObject::connect(m_items, &QListWidget::itemDoubleClicked,
                     [this](QListWidgetItem* item) { OpenItem(m_items->row(item)); });
    QObject::connect(m_items, &QListWidget::itemSelectionChanged, [this] { selectionChanged(); });
    QObject::connect(m_sidebar, &QListWidget::itemClicked, [this](QListWidgetItem* item) {
        if (!m_syncing)
            showPath(pathOf(item));
    });

    // Presses on the strip move the window, presses at its edges resize it,
    // whichever part lies there.
    for (QWidget* part : std::initializer_list<QWidget*>{m_toolbar, m_title, m_sidebar->viewport(),
                                                         m_items->viewport(), m_status}) {
        part->installEventFilter(this);
    }

    // The folder shown is listed again when items come or go in it (a copy
    // into it, say), at most every RELIST_MS while they keep changing.
    m_folderWatch = new QFileSystemWatcher(this);
    m_relist = new QTimer(this);
    m_relist->setSingleShot(true);
    m_relist->setInterval(RELIST_MS);
    QObject::connect(m_folderWatch, &QFileSystemWatcher::directoryChanged, [this] {
        if (!m_relist->isActive())
            m_relist->start();
    });
    QObject::connect(m_relist, &QTimer::timeout, [this] { relist(); });

    fillSidebar();
    Sync();
}

const Window* StandinWindow::modelWindow() const
{
    return m_model.FindWindow(m_id);
}

QRect StandinWindow::shownGeometry() const
{
    // X's answer once the window exists there; Qt's own elsewhere (the
    // offscreen platform) and before.
    if (const WId id = internalWinId()) {
        if (const std::optional<QRect> shown = ShownGeometry(id))
            return *shown;
    }
    return geometry();
}

bool StandinWindow::shownNowhere() const
{
    const WId id = internalWinId();
    return id && ShownNowhere(id);
}

Bounds StandinWindow::CurrentBounds() const
{
    const QRect shown = shownGeometry();
    return {shown.x(), shown.y(), shown.x() + shown.width(), shown.y() + shown.height()};
}

void StandinWindow::applyBounds(const Bounds& bounds)
{
    // The bounds are the window itself, its own strip included; a window
    // manager's frame, should one be drawn, lies around them.
    const QRect wanted(bounds.left, bounds.top, std::max(1, bounds.right - bounds.left),
                       std::max(1, bounds.bottom - bounds.top));
    if (shownGeometry() == wanted)
        return;
    // A border X draws around the window itself (a window manager that does
    // not reparent sets one) lies outside the bounds too: the position asked
    // for is that of its outer corner.
    const int border = internalWinId() ? BorderWidth(internalWinId()) : 0;
    setGeometry(wanted.translated(-border, -border));
}

QRect StandinWindow::ToolbarRect() const
{
    return {0, 0, width(), TOP_STRIP_HEIGHT};
}

QRect StandinWindow::SidebarRect() const
{
    const int top = ToolbarRect().height();
    return {0, top, std::min(m_sidebarWidth, width()), std::max(0, height() - top - BOTTOM_STRIP_HEIGHT)};
}

QRect StandinWindow::ItemsRect() const
{
    const QRect sidebar = SidebarRect();
    return {sidebar.width(), sidebar.top(), std::max(0, width() - sidebar.width()), sidebar.height()};
}

QRect StandinWindow::BottomStripRect() const
{
    return {0, std::max(0, height() - BOTTOM_STRIP_HEIGHT), width(), BOTTOM_STRIP_HEIGHT};
}

QRect StandinWindow::UpButtonRect() const
{
    const QRect strip = ToolbarRect();
    const int left = std::max(STRIP_CORNER, SidebarRect().width() + STRIP_MARGIN + 2);
    return {left, strip.top() + std::max(0, (strip.height() - UP_BUTTON) / 2), UP_BUTTON,
            std::min(UP_BUTTON, strip.height())};
}

QRect StandinWindow::FolderNameRect() const
{
    const QRect up = UpButtonRect();
    const int left = up.right() + 1 + STRIP_MARGIN;
    return {left, ToolbarRect().top(), std::max(0, width() - left - STRIP_MARGIN), ToolbarRect().height()};
}

void StandinWindow::layoutParts()
{
    m_toolbar->setGeometry(ToolbarRect());
    m_close->setGeometry(STRIP_MARGIN, STRIP_MARGIN, STRIP_BUTTON, STRIP_BUTTON);
    m_menu->setGeometry(STRIP_MARGIN * 2 + STRIP_BUTTON, STRIP_MARGIN, STRIP_BUTTON, STRIP_BUTTON);
    m_up->setGeometry(UpButtonRect());
    m_title->setGeometry(FolderNameRect());
    const QRect sidebar = SidebarRect();
    m_sidebar->setGeometry(sidebar);
    m_sidebar->setVisible(sidebar.width() > 0);
    m_items->setGeometry(ItemsRect());
    m_status->setGeometry(BottomStripRect());
}

void StandinWindow::Sync()
{
    const Window* w = modelWindow();
    if (!w)
        return;
    m_syncing = true;
    setWindowTitle(QString::fromStdString(w->name));
    m_title->setText(QString::fromStdString(w->name));
    m_up->setEnabled(!w->target.empty());
    m_sidebarWidth = w->sidebarWidth;
    // Bounds the model holds from this window's own report are where X
    // showed it then; applied again they would move it back from where X
    // shows it now. Bounds applied once already, before X showed the window
    // anywhere (a tiling manager gives it its tile before the map, and no
    // report is made until then), are no request either. Only bounds asked
    // for by others, once, move the window.
    const bool reported = m_reportedBounds && w->bounds == *m_reportedBounds;
    const bool applied = m_appliedBounds && w->bounds == *m_appliedBounds;
    if (!reported && !applied) {
        applyBounds(w->bounds);
        m_appliedBounds = w->bounds;
    }
    if (!m_listed || w->target != m_shownTarget || !(w->view == m_shownView)) {
        if (!m_listed || w->target != m_shownTarget)
            watchFolder(w->target);
        m_shownTarget = w->target;
        m_shownView = w->view;
        m_listed = true;
        applyView();
        fillItems();
    }
    if (w->collapsed && isVisible() && !shownMinimized())
        showMinimized();
    else if (!w->collapsed && isMinimized())
        showNormal();
    layoutParts();
    m_syncing = false;
}

void StandinWindow::applyView()
{
    const ViewSettings& view = m_shownView;
    QFont font = QApplication::font();
    const int points = static_cast<int>(rt::Val(view.textSize));
    if (points >= 6 && points <= 72)
        font.setPointSize(points);
    m_items->setFont(font);
    if (view.viewKind == "0") {
        m_items->setViewMode(QListView::IconMode);
        const int size = std::clamp<int>(static_cast<int>(rt::Val(view.iconSize)), 16, MAX_ICON_SIZE);
        m_items->setIconSize(QSize(size, size));
        // Each cell holds the icon and a name of about a dozen characters on
        // up to two lines, at the view's text size.
        const QFontMetrics metrics(font);
        m_items->setGridSize(
            QSize(std::max(size + 56, metrics.averageCharWidth() * 14), size + 2 * metrics.lineSpacing() + 12));
        m_items->setWordWrap(true);
    } else {
        // The column and flow views show as the list.
        m_items->setViewMode(QListView::ListMode);
        const int size = view.iconSize == "large" ? DEFAULT_ICON_SIZE : 16;
        m_items->setIconSize(QSize(size, size));
        m_items->setGridSize(QSize());
        m_items->setWordWrap(false);
    }
    // The names stay readable on a custom background: white on a dark one.
    QPalette palette = QApplication::palette();
    if (!view.backgroundRed.empty() && !view.backgroundGreen.empty() && !view.backgroundBlue.empty()) {
        const QColor background(colourByte(view.backgroundRed), colourByte(view.backgroundGreen),
                                colourByte(view.backgroundBlue));
        palette.setColor(QPalette::Base, background);
        const int luminance = (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
        palette.setColor(QPalette::Text, luminance < 128 ? QColor(Qt::white) : QColor(Qt::black));
    }
    m_items->setPalette(palette);
}

void StandinWindow::fillItems()
{
    std::vector<Entry> entries = listTarget(m_shownTarget);
    arrange(entries, m_shownView.arrangement);
    m_items->clear();
    const QIcon folderIcon = withLargestSize(style()->standardIcon(QStyle::SP_DirIcon));
    const QIcon fileIcon = withLargestSize(style()->standardIcon(QStyle::SP_FileIcon));
    const QIcon volumeIcon = withLargestSize(style()->standardIcon(QStyle::SP_DriveHDIcon));
    // An alias looks like what it leads to, with the badge: made once a
    // listing, only when the folder holds one.
    QIcon folderAliasIcon;
    QIcon fileAliasIcon;
    for (const Entry& e : entries) {
        if (e.alias && folderAliasIcon.isNull()) {
            folderAliasIcon = withAliasBadge(folderIcon);
            fileAliasIcon = withAliasBadge(fileIcon);
        }
        const QIcon& icon = m_shownTarget.empty() ? volumeIcon
                            : e.alias             ? (e.folder ? folderAliasIcon : fileAliasIcon)
                            : e.folder            ? folderIcon
                                                  : fileIcon;
        // Each item is made whole before it joins the list: every change to
        // an item in a list looks the item up in the list, from its start
        // when it has no place yet, which made a listing grow with the square
        // of the folder's items.
        auto* item = new QListWidgetItem(icon, e.shownName);
        item->setData(PATH_ROLE, pathData(e.path));
        item->setData(FOLDER_ROLE, e.folder);
        m_items->addItem(item);
    }
    // The program shows the selection after each Sync; in a new list it is
    // scrolled into view again.
    m_shownSelection.clear();
    showStatus(entries.size());
}

void StandinWindow::watchFolder(const std::string& target)
{
    if (const QStringList watched = m_folderWatch->directories(); !watched.isEmpty())
        m_folderWatch->removePaths(watched);
    m_relist->stop();
    if (target.empty())
        return;
    const rt::FolderItem folder = rt::GetFolderItem(target);
    if (folder.IsNil())
        return;
    // Qt names files by text: a path that is not UTF-8 would come out as
    // its U+FFFD form, another folder or none, so such a folder is shown
    // unwatched (listed again only when shown again).
    const std::string shellPath = folder.ShellPath();
    const QString watched = QString::fromStdString(shellPath);
    if (watched.toStdString() == shellPath)
        m_folderWatch->addPath(watched);
}

void StandinWindow::relist()
{
    // The same items stay selected and the list where it was scrolled to.
    const std::vector<std::string> selection = m_shownSelection;
    const int scrolled = m_items->verticalScrollBar()->value();
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    fillItems();
    m_shownSelection = selection;
    ShowSelection(selection);
    m_items->verticalScrollBar()->setValue(scrolled);
    m_syncing = wasSyncing;
}

void StandinWindow::showStatus(std::size_t count)
{
    QString text = QStringLiteral("%1 項目").arg(count);
    if (const QString word = arrangementWord(m_shownView.arrangement); !word.isEmpty())
        text += QStringLiteral("　並び順: ") + word;
    m_status->setText(text);
}

QString StandinWindow::StatusText() const
{
    return m_status->text();
}

void StandinWindow::VolumesChanged()
{
    fillSidebar();
    if (m_listed && m_shownTarget.empty())
        fillItems();
}

void StandinWindow::fillSidebar()
{
    m_sidebar->clear();
    auto add = [&](const rt::FolderItem& item, QStyle::StandardPixmap icon) {
        if (item.IsNil() || item.AbsolutePath().empty())
            return;
        // Made whole before it joins the list, as the items are (fillItems).
        auto* entry = new QListWidgetItem(style()->standardIcon(icon), QString::fromStdString(item.Name()));
        entry->setData(PATH_ROLE, pathData(item.AbsolutePath()));
        m_sidebar->addItem(entry);
    };
    for (int i = 0; i < rt::VolumeCount(); ++i)
        add(rt::Volume(i), QStyle::SP_DriveHDIcon);
    add(rt::SpecialFolder::UserHome(), QStyle::SP_DirHomeIcon);
}

std::vector<std::string> StandinWindow::ItemPaths() const
{
    std::vector<std::string> paths;
    for (int i = 0; i < m_items->count(); ++i)
        paths.push_back(pathOf(m_items->item(i)));
    return paths;
}

std::vector<std::string> StandinWindow::SidebarPaths() const
{
    std::vector<std::string> paths;
    for (int i = 0; i < m_sidebar->count(); ++i)
        paths.push_back(pathOf(m_sidebar->item(i)));
    return paths;
}

void StandinWindow::ShowSelection(const std::vector<std::string>& paths)
{
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < m_items->count(); ++i) {
        QListWidgetItem* item = m_items->item(i);
        const std::string path = pathOf(item);
        const bool selected = std::find(paths.begin(), paths.end(), path) != paths.end();
        item->setSelected(selected);
        if (selected && !first)
            first = item;
    }
    // A selection made elsewhere (a reveal) is brought into view and the
    // keys go on from there; the one shown already stays where the user
    // scrolled it.
    if (first && paths != m_shownSelection) {
        m_items->selectionModel()->setCurrentIndex(m_items->indexFromItem(first), QItemSelectionModel::NoUpdate);
        m_items->scrollToItem(first, QAbstractItemView::EnsureVisible);
    }
    m_shownSelection = paths;
    m_syncing = wasSyncing;
}

void StandinWindow::OpenItem(int row)
{
    QListWidgetItem* item = m_items->item(row);
    if (!item || !item->data(FOLDER_ROLE).toBool())
        return;
    const std::string path = pathOf(item);
    // An alias to a folder shows the folder it leads to.
    const rt::FolderItem followed = rt::GetFolderItem(path);
    showPath(followed.IsNil() ? path : followed.AbsolutePath());
}

void StandinWindow::SelectRows(const std::vector<int>& rows)
{
    m_items->clearSelection();
    for (int row : rows) {
        if (QListWidgetItem* item = m_items->item(row))
            item->setSelected(true);
    }
}

void StandinWindow::showPath(const std::string& path)
{
    if (path.empty())
        m_model.ShowComputer(m_id, VIEW_MODE_TAKE_OVER);
    else
        m_model.ShowFolder(m_id, path, VIEW_MODE_TAKE_OVER);
}

void StandinWindow::selectionChanged()
{
    if (m_syncing)
        return;
    std::vector<std::string> paths;
    for (int i = 0; i < m_items->count(); ++i) {
        if (m_items->item(i)->isSelected())
            paths.push_back(pathOf(m_items->item(i)));
    }
    // The user's own selection is in view already.
    m_shownSelection = paths;
    // Selecting in a window brings it to the front first: the selection is
    // the front window's.
    m_model.BringToFront(m_id);
    m_model.SetSelection(std::move(paths));
}

void StandinWindow::ShownGeometryChanged()
{
    if (m_syncing)
        return;
    // A window X shows nowhere has no place to report (the model keeps the
    // one it holds); it may have been minimised, as a window manager that
    // minimises by unmapping shows it.
    if (reportGeometry()) {
        // Qt believes what it asked for last until X says otherwise, and a
        // window manager that refuses a request (a tiling one) may say
        // nothing: the window then paints a size it was not given. Qt takes
        // X's answer as it takes a window manager's report; nothing is asked
        // of X, so a request still on its way to the window manager is not
        // undone.
        if (const WId id = internalWinId()) {
            const std::optional<QRect> shown = ShownGeometry(id);
            if (shown && *shown != geometry())
                TakeShownGeometry(id, *shown, geometry());
        }
    }
    reportCollapsed();
}

bool StandinWindow::reportGeometry()
{
    if (m_syncing)
        return false;
    // Where X shows the window now, never where it was asked to be; while X
    // shows it nowhere the model keeps the bounds it holds.
    if (shownNowhere())
        return false;
    const Bounds now = CurrentBounds();
    m_reportedBounds = now;
    m_appliedBounds.reset();
    const Window* w = modelWindow();
    if (w && !(w->bounds == now))
        m_model.SetWindowBounds(m_id, now);
    return true;
}

void StandinWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    reportGeometry();
}

void StandinWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
    reportGeometry();
}

void StandinWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (m_syncing)
        return;
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_model.BringToFront(m_id);
    if (event->type() == QEvent::WindowStateChange)
        reportCollapsed();
}

bool StandinWindow::shownMinimized() const
{
    // Qt's state, or X's where Qt did not take the window manager's
    // iconic state for a minimised window.
    if (isMinimized())
        return true;
    const WId id = internalWinId();
    return id && ShownIconic(id);
}

void StandinWindow::reportCollapsed()
{
    if (m_syncing)
        return;
    const bool minimized = shownMinimized();
    const Window* w = modelWindow();
    if (w && w->collapsed != minimized)
        m_model.SetCollapsed(m_id, minimized);
}

void StandinWindow::closeEvent(QCloseEvent* event)
{
    // The program drops this widget when the model reports the window closed.
    event->accept();
    if (m_syncing)
        return;
    m_model.CloseWindow(m_id);
    if (ClosedByUser)
        ClosedByUser();
}

Qt::Edges StandinWindow::edgesAt(QPoint pos) const
{
    Qt::Edges edges;
    if (pos.x() < EDGE_GRIP)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - EDGE_GRIP)
        edges |= Qt::RightEdge;
    if (pos.y() < EDGE_GRIP)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - EDGE_GRIP)
        edges |= Qt::BottomEdge;
    return edges;
}

void StandinWindow::startDrag(QPoint pos, QPoint globalPos, bool onStrip)
{
    const Qt::Edges edges = edgesAt(pos);
    QWindow* handle = windowHandle();
    // The window manager's own move and resize keep its rules (edges,
    // snapping); Qt answers false where none offers them.
    if (handle && (edges ? handle->startSystemResize(edges) : handle->startSystemMove()))
        return;
    m_dragEdges = edges;
    m_dragMoving = !edges && onStrip;
    m_dragStart = globalPos;
    m_dragGeometry = geometry();
}

void StandinWindow::dragTo(QPoint globalPos)
{
    const QPoint delta = globalPos - m_dragStart;
    QRect r = m_dragGeometry;
    if (m_dragMoving) {
        r.translate(delta);
    } else {
        if (m_dragEdges & Qt::LeftEdge)
            r.setLeft(std::min(r.left() + delta.x(), r.right() + 1 - MIN_WIDTH));
        if (m_dragEdges & Qt::RightEdge)
            r.setRight(std::max(r.right() + delta.x(), r.left() + MIN_WIDTH - 1));
        if (m_dragEdges & Qt::TopEdge)
            r.setTop(std::min(r.top() + delta.y(), r.bottom() + 1 - MIN_HEIGHT));
        if (m_dragEdges & Qt::BottomEdge)
            r.setBottom(std::max(r.bottom() + delta.y(), r.top() + MIN_HEIGHT - 1));
    }
    if (r != geometry())
        setGeometry(r);
}

bool StandinWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* part = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const QPoint pos = part->mapTo(this, mouse->position().toPoint());
        const bool onStrip = part == m_toolbar || part == m_title;
        if (!edgesAt(pos) && !onStrip)
            break;
        // The move or resize starts only once the pointer has gone the drag
        // distance: a window manager asked for its move at the press itself
        // (kwin) may get it after a quick click's release, and then carries
        // the window with the pointer until the next click.
        m_pressPending = true;
        m_pressOnStrip = onStrip;
        m_pressPos = pos;
        m_pressGlobal = mouse->globalPosition().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint globalPos = mouse->globalPosition().toPoint();
        if (m_pressPending && (mouse->buttons() & Qt::LeftButton)
            && (globalPos - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressPending = false;
            startDrag(m_pressPos, m_pressGlobal, m_pressOnStrip);
        }
        if (m_dragMoving || m_dragEdges) {
            dragTo(globalPos);
            return true;
        }
        if (m_pressPending)
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_pressPending || m_dragMoving || m_dragEdges) {
            m_pressPending = false;
            m_dragMoving = false;
            m_dragEdges = {};
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace standin
