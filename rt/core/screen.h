#pragma once

namespace rt {

// The size of a screen in pixels, with the area not taken by panels.
struct ScreenInfo {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int AvailableLeft = 0;
    int AvailableTop = 0;
    int AvailableWidth = 0;
    int AvailableHeight = 0;
};

// Where screen sizes come from. The real one asks Qt; tests install a fixed
// one (a 1024 x 768 screen, say).
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual int ScreenCount() const = 0;
    virtual ScreenInfo Screen(int index) const = 0;
};

// A fixed screen of the given size, for tests.
class FixedScreen final : public ScreenSource {
public:
    FixedScreen(int width, int height)
        : m_width(width)
        , m_height(height)
    {
    }
    int ScreenCount() const override { return 1; }
    ScreenInfo Screen(int) const override { return {0, 0, m_width, m_height, 0, 0, m_width, m_height}; }

private:
    int m_width = 0;
    int m_height = 0;
};

// The framework's Screen(n) and ScreenCount; the first screen is 0. An index
// out of range answers the first screen.
ScreenInfo Screen(int index = 0);
int ScreenCount();
// Installs a screen source (not owned; nullptr restores the real one).
void SetScreenSource(const ScreenSource* source);

} // namespace rt
