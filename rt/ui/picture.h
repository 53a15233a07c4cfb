#pragma once

#include <filesystem>
#include <memory>

namespace rt {

class Graphics;
namespace detail {
struct PictureAccess;
}

// An image of the framework: opaque pixels plus an optional grey mask that
// says how much of each pixel shows (black shows it fully, white hides it,
// greys in between). Pictures are shared: every user of one holds the same
// object through a shared_ptr, so a change drawn into it, or into its mask,
// is seen by every user at its next redraw. A new picture is white.
class Picture final {
    struct Tag {};

public:
    // A new white picture. `depth` is the framework's colour depth; every
    // picture is kept at 32 bits.
    static std::shared_ptr<Picture> Create(int width, int height, int depth = 32);
    // Reads an image file (PNG and the other formats Qt reads); nullptr when it
    // is missing or unreadable. Transparent pixels are laid on white.
    static std::shared_ptr<Picture> Open(const std::filesystem::path& file);

    Picture(Tag, int width, int height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int Width() const;
    int Height() const;
    int Depth() const { return 32; }

    // The drawing context on this picture; it lives as long as the picture.
    rt::Graphics& Graphics();

    // The mask: a picture of the same size. Made on first access all black,
    // so the picture looks the same until something is drawn into the mask.
    // The mask object is shared like the picture itself.
    const std::shared_ptr<Picture>& Mask();
    bool HasMask() const { return m_mask != nullptr; }

private:
    friend struct detail::PictureAccess;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::shared_ptr<Picture> m_mask;
};

} // namespace rt
