/*
 * Keeps a picture's pixels in a white 32-bit QImage. For a masked picture it builds on demand an
 * ARGB copy whose alpha comes from the mask's greys. Each Impl counts its changes in generation,
 * and drawing code must call PictureAccess::changed after touching image(). composed() compares
 * the generations it last built from with those of the picture and the mask, and reuses the copy
 * while both match. The Graphics context is made on first use and kept for the picture's life.
 */
#include "rt/ui/picture.h"

#include <cstdint>
#include <limits>

#include <QPainter>

#include "rt/ui/graphics.h"
#include "rt/ui/uiinternal.h"

namespace rt {
namespace {

// Starting the composed generations at this value makes the first composed() call on a masked
// picture build, since a fresh generation is 0.
constexpr std::uint64_t NEVER = std::numeric_limits<std::uint64_t>::max();

} // namespace

struct Picture::Impl {
    QImage image;
    // Counts the changes of the pixels, so the masked image is rebuilt only
    // after the picture or its mask changed.
    std::uint64_t generation = 0;
    QImage composed;
    std::uint64_t composedGeneration = NEVER;
    std::uint64_t composedMaskGeneration = NEVER;
    std::unique_ptr<rt::Graphics> graphics;
};

// The depth argument is ignored; a size of zero or less answers nullptr rather than an empty
// picture.
std::shared_ptr<Picture> Picture::Create(int width, int height, int)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    return std::make_shared<Picture>(Tag{}, width, height);
}

std::shared_ptr<Picture> Picture::Open(const std::filesystem::path& file)
{
    QImage loaded(QString::fromStdString(file.string()));
    if (loaded.isNull())
        return nullptr;
    auto picture = std::make_shared<Picture>(Tag{}, loaded.width(), loaded.height());
    QPainter painter(&picture->m_impl->image);
    // The picture is opaque: whatever is transparent in the file lies on white.
    painter.drawImage(0, 0, loaded);
    return picture;
}

Picture::Picture(Tag, int width, int height)
    : m_impl(std::make_unique<Impl>())
{
    // RGB32 has no alpha of its own, so composed() reads each pixel's colour and supplies the
    // alpha from the mask.
    m_impl->image = QImage(width, height, QImage::Format_RGB32);
    m_impl->image.fill(Qt::white);
}

Picture::~Picture() = default;

int Picture::Width() const
{
    return m_impl->image.width();
}

int Picture::Height() const
{
    return m_impl->image.height();
}

rt::Graphics& Picture::Graphics()
{
    // Made once, on the first call; the reference stays valid until the picture is destroyed.
    if (!m_impl->graphics)
        m_impl->graphics = detail::GraphicsAccess::onPicture(*this);
    return *m_impl->graphics;
}

const std::shared_ptr<Picture>& Picture::Mask()
{
    if (!m_mask) {
        m_mask = Create(Width(), Height());
        // All black means alpha 255 everywhere in composed(), so a new mask changes nothing
        // visible.
        m_mask->m_impl->image.fill(Qt::black);
        detail::PictureAccess::changed(*m_mask);
    }
    return m_mask;
}

namespace detail {

QImage& PictureAccess::image(Picture& picture)
{
    return picture.m_impl->image;
}

void PictureAccess::changed(Picture& picture)
{
    ++picture.m_impl->generation;
}

const QImage& PictureAccess::composed(Picture& picture)
{
    Picture::Impl& impl = *picture.m_impl;
    // Without a mask the picture's own pixels are answered directly, and no copy is made.
    if (!picture.m_mask)
        return impl.image;
    const Picture::Impl& mask = *picture.m_mask->m_impl;
    // Pixels drawn without a call to changed() leave this copy stale.
    if (impl.composedGeneration == impl.generation && impl.composedMaskGeneration == mask.generation)
        return impl.composed;

    // Mask grey g lets 255 - g of the pixel show: black opaque, white clear.
    QImage out(impl.image.size(), QImage::Format_ARGB32_Premultiplied);
    const int width = impl.image.width();
    for (int y = 0; y < impl.image.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(impl.image.constScanLine(y));
        const auto* grey =
            y < mask.image.height() ? reinterpret_cast<const QRgb*>(mask.image.constScanLine(y)) : nullptr;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Example: mask grey 64 gives alpha 191. Pixels beyond the mask's width or height keep
            // alpha 255.
            const int alpha = (grey && x < mask.image.width()) ? 255 - qGray(grey[x]) : 255;
            // The target format is premultiplied, so each colour is scaled by its alpha before it
            // is stored.
            dst[x] = qPremultiply(qRgba(qRed(src[x]), qGreen(src[x]), qBlue(src[x]), alpha));
        }
    }
    // QImage shares its data on assignment, so this does not copy the pixels again.
    impl.composed = out;
    impl.composedGeneration = impl.generation;
    impl.composedMaskGeneration = mask.generation;
    return impl.composed;
}

} // namespace detail
} // namespace rt
