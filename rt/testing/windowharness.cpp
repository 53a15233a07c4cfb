/*
 * Simulates a user on one rt::Window for tests. Mouse presses, moves and releases go through
 * qt_handleMouseEvent at the window's native handle. Wheel turns are sent straight to the widget
 * under the point, and window-level actions call the top widget's own resize, geometry, close and
 * hide. Every step ends with settle(), so the events it caused are handled before the test looks.
 * While a harness lives, its RecordingPresenter is installed as rt's menu presenter: it records
 * each menu shown and picks the entry named beforehand.
 */
#include "rt/testing/windowharness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QWheelEvent>
#include <QWindow>

#include "rt/testing/testing.h"
#include "rt/ui/controls.h"
#include "rt/ui/menu.h"
#include "rt/ui/uiinternal.h"
#include "rt/ui/window.h"

// Qt's entry for synthetic mouse input (what QTest uses): the event goes the
// whole way a real one goes, so implicit grabs, enter and leave, and double
// clicks behave as for a user.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

namespace rt::testing {
namespace {

// Milliseconds between synthetic events, and the gap after a release that
// keeps the next press from making a double click.
constexpr int EVENT_STEP_MS = 10;
constexpr int CLICK_GAP_MS = 5000;
// One wheel step in Qt's angle-delta units, which are eighths of a degree, so 120 is the usual
// 15-degree notch.
constexpr int WHEEL_STEP = 120;

Qt::KeyboardModifiers modifiersFor(rt::KeyState keys)
{
    // docs/platform.md: Command is Ctrl, Option is Alt, Control is Meta.
    Qt::KeyboardModifiers mods;
    if (keys.Command)
        mods |= Qt::ControlModifier;
    if (keys.Shift)
        mods |= Qt::ShiftModifier;
    if (keys.Option)
        mods |= Qt::AltModifier;
    if (keys.Control)
        mods |= Qt::MetaModifier;
    return mods;
}

// Qt tells double clicks by time stamps across windows, so every harness
// continues one clock that only goes forward.
int g_timestamp = 1000;

// Delivers events already posted first, then lets Qt handle whatever is pending, including events
// those deliveries queued.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class RecordingPresenter final : public rt::MenuPresenter {
public:
    // The position arguments are ignored. Each call counts one shown menu, replaces the recorded
    // entries with this menu's whole tree and answers the entry named by choose, or nullptr when
    // none matches.
    rt::MenuItem* Present(rt::MenuItem& menu, int, int) override
    {
        ++shown;
        entries.clear();
        rt::MenuItem* chosen = nullptr;
        record(menu, std::string(), chosen);
        // A choice applies to one menu only, so a later menu is not answered with a stale path.
        choose.clear();
        return chosen;
    }

    std::vector<MenuEntry> entries;
    std::string choose;
    int shown = 0;

private:
    // Walks the tree depth first, so a submenu's entries follow their parent entry. For example,
    // "Copy" under "Edit" is recorded as "Edit/Copy" right after "Edit".
    void record(rt::MenuItem& menu, const std::string& prefix, rt::MenuItem*& chosen)
    {
        for (int i = 0; i < menu.Count(); ++i) {
            rt::MenuItem& item = menu.Item(i);
            MenuEntry entry;
            entry.path = prefix + item.Text();
            entry.checked = item.Checked();
            entry.enabled = item.Enabled();
            entry.separator = item.IsSeparator();
            entries.push_back(entry);
            // Only the first enabled leaf whose path matches can be chosen; a separator or an
            // entry that opens a submenu is never returned.
            if (!chosen && !choose.empty() && entry.path == choose && entry.enabled && !entry.separator
                && item.Count() == 0)
                chosen = &item;
            record(item, entry.path + "/", chosen);
        }
    }
};

} // namespace

struct WindowHarness::Impl {
    rt::Window& window;
    RecordingPresenter presenter;
    // The buttons held down now, passed as the state of every synthetic event; press adds to it
    // and release removes from it.
    Qt::MouseButtons buttons;

    explicit Impl(rt::Window& w)
        : window(w)
    {
    }

    QWidget* top() const { return rt::detail::windowWidget(window); }

    // Calling winId() creates the native window when the widget has none yet, so
    // qt_handleMouseEvent always gets a QWindow.
    QWindow* handle() const
    {
        QWidget* widget = top();
        if (!widget->windowHandle())
            widget->winId();
        return widget->windowHandle();
    }

    // Each event moves the shared clock 10 ms forward. The point is in top-widget coordinates and
    // is mapped to a global position for Qt.
    void send(QEvent::Type type, int x, int y, Qt::MouseButton button, rt::KeyState keys)
    {
        g_timestamp += EVENT_STEP_MS;
        const QPointF local(x, y);
        const QPointF global = top()->mapToGlobal(QPoint(x, y));
        qt_handleMouseEvent(handle(), local, global, buttons, button, type, modifiersFor(keys), g_timestamp);
        settle();
    }
};

// A point outside the image gives a default-constructed Color. Alpha is dropped.
rt::Color GrabbedImage::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};
    // Row-major index y * width + x, computed in size_t so large images do not overflow int.
    const std::uint32_t argb = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    return rt::RGB(static_cast<int>((argb >> 16) & 0xff), static_cast<int>((argb >> 8) & 0xff),
                   static_cast<int>(argb & 0xff));
}

rt::Result<void> GrabbedImage::savePng(const std::filesystem::path& file) const
{
    // Copies row by row through scanLine rather than assuming the QImage's memory layout matches
    // the vector. A failed save becomes an rt::Error naming the file.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    if (!image.save(QString::fromStdString(file.string()), "PNG"))
        return rt::Error{"cannot write the PNG file " + file.string()};
    return {};
}

WindowHarness::WindowHarness(rt::Window& window)
    : m_impl(std::make_unique<Impl>(window))
{
    // From here on every menu rt presents goes to the recorder.
    rt::SetMenuPresenter(&m_impl->presenter);
    settle();
}

WindowHarness::~WindowHarness()
{
    rt::SetMenuPresenter(nullptr);
}

void WindowHarness::press(int x, int y, rt::KeyState keys, MouseButton button)
{
    // Any button other than Right is treated as the left button.
    const Qt::MouseButton qtButton = button == MouseButton::Right ? Qt::RightButton : Qt::LeftButton;
    // The button joins the state before the press is sent, since Qt expects a press event's state
    // to include the pressed button.
    m_impl->buttons |= qtButton;
    m_impl->send(QEvent::MouseButtonPress, x, y, qtButton, keys);
}

void WindowHarness::drag(int x, int y, rt::KeyState keys)
{
    m_impl->send(QEvent::MouseMove, x, y, Qt::NoButton, keys);
}

void WindowHarness::release(int x, int y, rt::KeyState keys)
{
    // Releases the right button when it is held, otherwise the left.
    const Qt::MouseButton qtButton = m_impl->buttons.testFlag(Qt::RightButton) ? Qt::RightButton : Qt::LeftButton;
    m_impl->buttons &= ~qtButton;
    m_impl->send(QEvent::MouseButtonRelease, x, y, qtButton, keys);
    // Jumping 5000 ms ahead puts the next press outside any double-click interval.
    g_timestamp += CLICK_GAP_MS;
}

void WindowHarness::click(int x, int y, rt::KeyState keys)
{
    press(x, y, keys);
    release(x, y, keys);
}

void WindowHarness::doubleClick(int x, int y, rt::KeyState keys)
{
    press(x, y, keys);
    // This first release skips release(), so no gap is added. The presses land 20 ms apart (press
    // t, release t+10, press t+20), which Qt reads as a double click.
    m_impl->buttons &= ~Qt::LeftButton;
    m_impl->send(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, keys);
    press(x, y, keys);
    release(x, y, keys);
}

void WindowHarness::moveTo(int x, int y)
{
    m_impl->send(QEvent::MouseMove, x, y, Qt::NoButton, {});
}

void WindowHarness::wheel(int x, int y, int stepsX, int stepsY, rt::KeyState keys)
{
    QWidget* top = m_impl->top();
    // childAt gives the deepest child at the point; the top widget takes the event where there is
    // none.
    QWidget* target = top->childAt(x, y);
    if (!target)
        target = top;
    const QPoint local = target->mapFrom(top, QPoint(x, y));
    // Qt counts a wheel turned away from the user as positive; the framework
    // counts steps towards the end as positive.
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(),
                      QPoint(-stepsX * WHEEL_STEP, -stepsY * WHEEL_STEP), Qt::NoButton, modifiersFor(keys),
                      Qt::NoScrollPhase, false);
    // Sent directly to the target widget, not through the window-system path the mouse events use.
    QCoreApplication::sendEvent(target, &event);
    settle();
}

void WindowHarness::resizeByUser(int width, int height)
{
    m_impl->top()->resize(width, height);
    settle();
}

void WindowHarness::moveByUser(int left, int top)
{
    QWidget* widget = m_impl->top();
    // Keeps the current size and moves only the top-left corner.
    widget->setGeometry(QRect(QPoint(left, top), widget->geometry().size()));
    settle();
}

void WindowHarness::closeByUser()
{
    m_impl->top()->close();
    settle();
}

void WindowHarness::hideBySystem()
{
    m_impl->top()->hide();
    settle();
}

std::vector<MenuEntry> WindowHarness::contextMenu(int x, int y, const std::string& choose)
{
    // Comparing the count afterwards tells whether the right click showed a menu at all.
    const int before = m_impl->presenter.shown;
    m_impl->presenter.choose = choose;
    press(x, y, {}, MouseButton::Right);
    release(x, y);
    // Cleared here too, so a choice no menu used cannot reach a later one.
    m_impl->presenter.choose.clear();
    // Without a new menu the entries from an earlier one are not returned.
    if (m_impl->presenter.shown == before)
        return {};
    return m_impl->presenter.entries;
}

void WindowHarness::chooseInNextMenu(std::string path)
{
    // Consumed and cleared by the next menu shown.
    m_impl->presenter.choose = std::move(path);
}

const std::vector<MenuEntry>& WindowHarness::lastMenu() const
{
    return m_impl->presenter.entries;
}

int WindowHarness::menusShown() const
{
    return m_impl->presenter.shown;
}

void WindowHarness::choosePopupRow(rt::PopupMenu& popup, int row)
{
    rt::detail::ControlAccess::userChoosesRow(popup, row);
    settle();
}

bool WindowHarness::onScreen() const
{
    return m_impl->top()->isVisible();
}

bool WindowHarness::onScreen(const rt::Control& control) const
{
    // Qt's own visibility, false when the control or any parent widget is hidden.
    return rt::detail::controlWidget(control)->isVisible();
}

GrabbedImage WindowHarness::grab() const
{
    // Converting to ARGB32 makes each pixel one 32-bit 0xAARRGGBB value, so each row can be copied
    // as it stands.
    const QImage image = m_impl->top()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    GrabbedImage out;
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy(line, line + out.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
    }
    return out;
}

} // namespace rt::testing

namespace rt::testing {

bool WindowHarness::realWindowSystem()
{
    // Qt's platform plugin for X11; other platforms, such as the offscreen one, give false.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool WindowHarness::isActive() const
{
    return QApplication::activeWindow() == m_impl->top();
}

bool WindowHarness::activateBySystem(int timeoutMs)
{
    m_impl->top()->activateWindow();
    // Only asks for activation; the answer comes from running events until the window is active or
    // time runs out.
    return RunEventsUntil([this] { return isActive(); }, timeoutMs);
}

bool WindowHarness::waitUntilExposed(int timeoutMs)
{
    // The QWindow is looked up once, before waiting, so the condition only polls isExposed.
    QWindow* handle = m_impl->handle();
    return RunEventsUntil([handle] { return handle->isExposed(); }, timeoutMs);
}

} // namespace rt::testing
