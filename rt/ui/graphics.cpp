/*
 * Turns each Graphics call into a QPainter operation run through Impl::paint. That either borrows
 * a painter already active on a surface, or opens a short-lived painter on a picture's image and
 * then reports the picture as changed. Every call reads ForeColor and the text settings at the
 * moment it is made, so changing them affects only later calls. GraphicsAccess builds both kinds:
 * onPainter stores the surface size it is given, while onPicture leaves the size to the picture
 * itself.
 */
#include "rt/ui/graphics.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include "rt/core/exceptions.h"
#include "rt/ui/picture.h"
#include "rt/ui/uiinternal.h"

namespace rt {

// Either a painter that is already active (a paint event), or a picture on
// which every call opens its own painter: keeping a painter open on a
// picture would stop it from being drawn elsewhere in the meantime.
struct Graphics::Impl {
    QPainter* painter = nullptr;
    Picture* picture = nullptr;
    int width = 0;
    int height = 0;

    // On a borrowed painter, save and restore keep one call's pen, brush and hints from leaking
    // into the next call or back to the painter's owner. Antialiasing is switched off first, so
    // lines and rectangles land on whole pixels unless the lambda turns it on again. On a picture,
    // the inner scope ends the painter before changed is reported, so the image is complete when
    // the picture learns of it.
    template <class F>
    void paint(F&& draw)
    {
        if (painter) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            draw(*painter);
            painter->restore();
            return;
        }
        QImage& image = detail::PictureAccess::image(*picture);
        {
            QPainter own(&image);
            draw(own);
        }
        detail::PictureAccess::changed(*picture);
    }
};

Graphics::Graphics(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

Graphics::~Graphics() = default;

int Graphics::Width() const
{
    // A picture-bound Graphics follows the picture's current size; a painter-bound one keeps the
    // size passed to onPainter.
    return m_impl->picture ? m_impl->picture->Width() : m_impl->width;
}

int Graphics::Height() const
{
    return m_impl->picture ? m_impl->picture->Height() : m_impl->height;
}

void Graphics::FillRect(int x, int y, int width, int height)
{
    // An empty or inverted rectangle draws nothing; the same guard opens every shape call taking a
    // width and height.
    if (width <= 0 || height <= 0)
        return;
    const QColor color = detail::toQColor(m_foreColor);
    m_impl->paint([&](QPainter& p) { p.fillRect(QRect(x, y, width, height), color); });
}

void Graphics::DrawRect(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const QColor color = detail::toQColor(m_foreColor);
    m_impl->paint([&](QPainter& p) {
        p.setPen(QPen(color, 1));
        p.setBrush(Qt::NoBrush);
        // An aliased one-pixel pen covers x .. x + width - 1 for this rectangle.
        p.drawRect(QRect(x, y, width - 1, height - 1));
    });
}

void Graphics::FillRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight)
{
    if (width <= 0 || height <= 0)
        return;
    const QColor color = detail::toQColor(m_foreColor);
    m_impl->paint([&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Qt takes corner radii, half of the arc sizes: arcWidth 8 gives a horizontal radius of 4.
        p.drawRoundedRect(QRectF(x, y, width, height), arcWidth / 2.0, arcHeight / 2.0);
    });
}

void Graphics::DrawRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight)
{
    if (width <= 0 || height <= 0)
        return;
    const QColor color = detail::toQColor(m_foreColor);
    m_impl->paint([&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(color, 1));
        p.setBrush(Qt::NoBrush);
        // The antialiased one-pixel pen is centred on its path, so the half-pixel offset and the
        // one-pixel shrink keep the stroke inside the rectangle. With x 0 and width 10, the path
        // runs from 0.5 to 9.5, covering pixels 0 through 9.
        p.drawRoundedRect(QRectF(x + 0.5, y + 0.5, width - 1, height - 1), arcWidth / 2.0, arcHeight / 2.0);
    });
}

void Graphics::FillOval(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const QColor color = detail::toQColor(m_foreColor);
    m_impl->paint([&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(x, y, width, height));
    });
}

void Graphics::DrawOval(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const QColor color = detail::toQColor(m_foreColor);
    m_impl->paint([&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(color, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(x + 0.5, y + 0.5, width - 1, height - 1));
    });
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    const QColor color = detail::toQColor(m_foreColor);
    m_impl->paint([&](QPainter& p) {
        p.setPen(QPen(color, 1));
        p.drawLine(QPoint(x1, y1), QPoint(x2, y2));
    });
}

void Graphics::FillPolygon(const std::vector<std::pair<int, int>>& points)
{
    // Fewer than three points enclose no area, so nothing is drawn.
    if (points.size() < 3)
        return;
    QPolygon polygon;
    for (const auto& [x, y] : points)
        polygon << QPoint(x, y);
    const QColor color = detail::toQColor(m_foreColor);
    m_impl->paint([&](QPainter& p) {
        // The outline in the same colour makes the corners part of the fill.
        p.setPen(QPen(color, 1));
        p.setBrush(color);
        p.drawPolygon(polygon);
    });
}

void Graphics::DrawString(const std::string& text, int x, int y, int width, bool condense)
{
    const QFont font = detail::resolveFont(m_textFont, m_textSize, m_bold);
    const QColor color = detail::toQColor(m_foreColor);
    const QString qtext = detail::qstr(text);
    m_impl->paint([&](QPainter& p) {
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(font);
        p.setPen(color);
        const QFontMetrics metrics(font);
        if (width > 0 && condense) {
            // Condensed text stays on one line at baseline y, cut with an ellipsis to fit width
            // pixels.
            p.drawText(QPoint(x, y), metrics.elidedText(qtext, Qt::ElideRight, width));
        } else if (width > 0) {
            // The box top is raised by the ascent so the first line's baseline falls at y. The
            // height of 1 << 20 (1048576 pixels) keeps wrapped lines from being clipped by the
            // box.
            const QRect box(x, y - metrics.ascent(), width, 1 << 20);
            p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, qtext);
        } else {
            // With no positive width, the text is drawn as one line with no limit.
            p.drawText(QPoint(x, y), qtext);
        }
    });
}

int Graphics::StringWidth(const std::string& text) const
{
    // Resolving the font exactly as DrawString does keeps measured widths and heights equal to the
    // drawn ones.
    return QFontMetrics(detail::resolveFont(m_textFont, m_textSize, m_bold)).horizontalAdvance(detail::qstr(text));
}

int Graphics::TextHeight() const
{
    return QFontMetrics(detail::resolveFont(m_textFont, m_textSize, m_bold)).height();
}

int Graphics::TextAscent() const
{
    return QFontMetrics(detail::resolveFont(m_textFont, m_textSize, m_bold)).ascent();
}

void Graphics::DrawPicture(const std::shared_ptr<Picture>& picture, int x, int y, int destWidth, int destHeight,
                           int srcX, int srcY, int srcWidth, int srcHeight)
{
    if (!picture)
        throw NilObjectException("Graphics.DrawPicture: nil picture");
    const int naturalWidth = picture->Width();
    const int naturalHeight = picture->Height();
    // Only sizes are substituted, never srcX or srcY. With destWidth NaturalSize and a
    // 64-pixel-wide picture, dw is 64.
    const int dw = destWidth == NaturalSize ? naturalWidth : destWidth;
    const int dh = destHeight == NaturalSize ? naturalHeight : destHeight;
    const int sw = srcWidth == NaturalSize ? naturalWidth : srcWidth;
    const int sh = srcHeight == NaturalSize ? naturalHeight : srcHeight;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // A picture drawn into itself is read from a copy taken first.
    QImage source = detail::PictureAccess::composed(*picture);
    // Only the picture this Graphics is bound to is detected; on a painter-bound Graphics the
    // bound picture is null, so no copy is made.
    if (picture.get() == m_impl->picture)
        source = source.copy();
    m_impl->paint([&](QPainter& p) { p.drawImage(QRect(x, y, dw, dh), source, QRect(srcX, srcY, sw, sh)); });
}

namespace detail {

std::unique_ptr<Graphics> GraphicsAccess::onPainter(QPainter& painter, int width, int height)
{
    auto impl = std::make_unique<Graphics::Impl>();
    impl->painter = &painter;
    impl->width = width;
    impl->height = height;
    // The constructor is private and GraphicsAccess is its friend, so make_unique cannot reach it
    // and new is used here instead.
    return std::unique_ptr<Graphics>(new Graphics(std::move(impl)));
}

std::unique_ptr<Graphics> GraphicsAccess::onPicture(Picture& picture)
{
    auto impl = std::make_unique<Graphics::Impl>();
    impl->picture = &picture;
    return std::unique_ptr<Graphics>(new Graphics(std::move(impl)));
}

} // namespace detail
} // namespace rt
