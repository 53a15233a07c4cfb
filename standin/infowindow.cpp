/*
 * Builds a top-level information window for one path, read once from the file system in the
 * constructor. The constructor describes the item itself, not what an alias leads to. It picks an
 * icon and a kind by the first case that matches: missing, volume, alias, folder, or else
 * document. It then lays out a head strip with the icon and name, and a form of rows below it.
 * Every text shown is also added to m_lines in display order, and Text() joins those lines.
 * paintEvent adds a frame line around the window.
 */
#include "standin/infowindow.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "rt/files/folderitem.h"
#include "standin/model.h"

namespace standin {
namespace {

// Used both as the size asked of the style and as the size that smaller pixmaps are scaled up to.
constexpr int ICON_SIZE = 48;

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The year is not padded; month, day, hour and minute are padded to two digits, so month 3 and
// minute 5 show as 03 and 05.
QString dateText(const rt::Date& d)
{
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(d.Year)
        .arg(d.Month, 2, 10, QLatin1Char('0'))
        .arg(d.Day, 2, 10, QLatin1Char('0'))
        .arg(d.Hour, 2, 10, QLatin1Char('0'))
        .arg(d.Minute, 2, 10, QLatin1Char('0'));
}

// Nil and hidden items are skipped, so an empty folder, or one with only hidden items, gives 0.
int visibleItemCount(const rt::FolderItem& folder)
{
    int visible = 0;
    // One reading of the folder for all its items (docs/decisions.md, "The
    // stand-in bounded by what it holds").
    for (const rt::FolderItem& item : folder.TrueItems()) {
        if (!item.IsNil() && item.Visible())
            ++visible;
    }
    return visible;
}

} // namespace

InfoWindow::InfoWindow(const std::string& path, const std::string& computerName)
    : QWidget(nullptr, Qt::Window)
    , m_path(path)
{
    // Closing frees the widget, so whoever keeps a pointer to it must drop that pointer when the
    // window closes.
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing an information window does not count toward quitting the application when the last
    // window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The item itself: an alias is described, not the item it leads to.
    const rt::FolderItem item = rt::GetTrueFolderItem(path);
    const bool exists = !item.IsNil() && item.Exists();
    // A volume is an existing item with no parent; a missing item is never treated as a volume.
    const bool volume = exists && item.Parent().IsNil();
    // A nil item falls back to the whole path as its name.
    const std::string name = item.IsNil() ? path : item.Name();
    setWindowTitle(QStringLiteral("%1 の情報").arg(fromUtf8(name)));

    // These defaults stay for an existing plain file. Volume is tested before alias, and alias
    // before folder, so an alias to a folder shows as an alias.
    QStyle::StandardPixmap icon = QStyle::SP_FileIcon;
    QString kind = QStringLiteral("書類");
    QString size;
    if (!exists) {
        icon = QStyle::SP_MessageBoxWarning;
        kind = QStringLiteral("項目が見つかりません");
    } else if (volume) {
        icon = QStyle::SP_DriveHDIcon;
        kind = QStringLiteral("ボリューム");
    } else if (item.Alias()) {
        icon = QStyle::SP_FileLinkIcon;
        kind = QStringLiteral("エイリアス");
    } else if (item.Directory()) {
        icon = QStyle::SP_DirIcon;
        kind = QStringLiteral("フォルダ");
    }
    // Folders and volumes get a count of visible items; other existing items get a byte length
    // with Japanese-locale digit grouping. A missing item leaves the size empty, and its row is
    // skipped.
    if (exists && (volume || item.Directory()))
        size = QStringLiteral("%1 項目").arg(visibleItemCount(item));
    else if (exists)
        size = QStringLiteral("%1 バイト").arg(QLocale(QLocale::Japanese).toString(qlonglong(item.Length())));

    // A head strip of the window colour over a body of the base colour, and
    // a frame line: overlapping windows stay apart without a window manager.
    setAutoFillBackground(true);
    QPalette body = palette();
    // Autofill paints the Window role, so setting it to Base gives the body the base colour; the
    // head strip restores the application's Window colour.
    body.setColor(QPalette::Window, body.color(QPalette::Base));
    setPalette(body);
    auto* layout = new QVBoxLayout(this);
    // The one-pixel margins leave room for the frame line that paintEvent draws over the edge.
    layout->setContentsMargins(1, 1, 1, 1);
    auto* headStrip = new QWidget(this);
    headStrip->setAutoFillBackground(true);
    QPalette strip = body;
    strip.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    headStrip->setPalette(strip);
    auto* head = new QHBoxLayout(headStrip);
    auto* iconLabel = new QLabel(this);
    QPixmap pixmap = style()->standardIcon(icon).pixmap(ICON_SIZE, ICON_SIZE);
    // Some of the style's icons come in small sizes only.
    if (pixmap.width() < ICON_SIZE)
        pixmap = pixmap.scaled(ICON_SIZE, ICON_SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    iconLabel->setPixmap(pixmap);
    auto* nameLabel = new QLabel(fromUtf8(name), this);
    QFont bold = nameLabel->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 3);
    nameLabel->setFont(bold);
    nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The name is always the first line of Text().
    m_lines << nameLabel->text();
    head->addWidget(iconLabel);
    head->addWidget(nameLabel, 1);
    layout->addWidget(headStrip);

    auto* form = new QFormLayout;
    form->setContentsMargins(12, 8, 12, 12);
    // Each row also appends "label value" to m_lines, so Text() follows the form's order.
    auto addRow = [&](const QString& label, const QString& value) {
        auto* text = new QLabel(value, this);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, text);
        m_lines << label + QLatin1Char(' ') + value;
    };
    addRow(QStringLiteral("種類:"), kind);
    if (!size.isEmpty())
        addRow(QStringLiteral("サイズ:"), size);
    const std::string container = ContainerPath(path);
    // ContainerPath gives nothing for a volume path, so a volume's place is the computer's name.
    addRow(QStringLiteral("場所:"), fromUtf8(container.empty() ? computerName : container));
    // Path and modification date are read only from an item that exists.
    if (exists) {
        addRow(QStringLiteral("パス:"), fromUtf8(item.ShellPath()));
        addRow(QStringLiteral("変更日:"), dateText(item.ModificationDate()));
    }
    layout->addLayout(form);
    layout->addStretch(1);
}

void InfoWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // Shrinking the rectangle by one keeps the right and bottom lines inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QString InfoWindow::Text() const
{
    // Lines are joined by newlines, with no trailing newline.
    return m_lines.join(QLatin1Char('\n'));
}

} // namespace standin
