#include "rt/ui/keyboard.h"

#include <cassert>
#include <map>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QThread>

#include "rt/ui/uiinternal.h"

namespace rt {
namespace {

std::optional<KeyState> g_injected;
std::optional<KeyState> g_eventState;
bool g_contextualClick = false;

KeyState currentState()
{
    if (g_injected)
        return *g_injected;
    if (g_eventState)
        return *g_eventState;
    if (!QGuiApplication::instance())
        return {};
    return detail::keyStateFrom(QGuiApplication::queryKeyboardModifiers());
}

// The families behind "System": Latin text from DejaVu Sans, everything it
// has no glyph for (Japanese) from IPA Gothic, so Japanese text is drawn with
// real glyphs on every machine that ran tools/setup. IPA Gothic's own Latin
// hangs its "." below the letters' baseline, so at the windows' small sizes
// (10 pixels) "Notes.md" read as "Notes,md" (docs/decisions.md, "The system
// font").
QStringList systemFamilies()
{
    static const QStringList families = [] {
        QStringList found;
        if (QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")))
            found << QStringLiteral("DejaVu Sans");
        for (const char* candidate : {"IPAGothic", "IPAPGothic"}) {
            if (QFontDatabase::hasFamily(QString::fromLatin1(candidate))) {
                found << QString::fromLatin1(candidate);
                break;
            }
        }
        if (found.isEmpty())
            found << QGuiApplication::font().family();
        return found;
    }();
    return families;
}

bool isInstalled(const QString& family)
{
    static std::map<QString, bool> known;
    auto it = known.find(family);
    if (it == known.end())
        it = known.emplace(family, QFontDatabase::hasFamily(family)).first;
    return it->second;
}

// The framework's default text size, in pixels.
constexpr int DEFAULT_TEXT_SIZE = 12;

} // namespace

namespace Keyboard {

bool CommandKey()
{
    return currentState().Command;
}
bool ShiftKey()
{
    return currentState().Shift;
}
bool OptionKey()
{
    return currentState().Option;
}
bool ControlKey()
{
    return currentState().Control;
}
void Inject(std::optional<KeyState> state)
{
    g_injected = state;
}

} // namespace Keyboard

bool IsContextualClick()
{
    return g_contextualClick;
}

namespace detail {

KeyState keyStateFrom(Qt::KeyboardModifiers modifiers)
{
    // docs/platform.md: Command is Ctrl, Option is Alt, Control is Meta.
    KeyState state;
    state.Command = modifiers.testFlag(Qt::ControlModifier);
    state.Shift = modifiers.testFlag(Qt::ShiftModifier);
    state.Option = modifiers.testFlag(Qt::AltModifier);
    state.Control = modifiers.testFlag(Qt::MetaModifier);
    return state;
}

ScopedInputEvent::ScopedInputEvent(Qt::KeyboardModifiers modifiers, bool contextual)
    : m_hadState(g_eventState.has_value())
    , m_previous(g_eventState.value_or(KeyState{}))
    , m_previousContextual(g_contextualClick)
{
    g_eventState = keyStateFrom(modifiers);
    g_contextualClick = contextual;
}

ScopedInputEvent::~ScopedInputEvent()
{
    if (m_hadState)
        g_eventState = m_previous;
    else
        g_eventState.reset();
    g_contextualClick = m_previousContextual;
}

void assertGuiThread()
{
    assert(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

QFont resolveFont(const std::string& family, int pixelSize, bool bold)
{
    QFont font(QGuiApplication::font());
    const QString name = qstr(family);
    if (name.isEmpty() || name == QLatin1String("System") || name == QLatin1String("SmallSystem")
        || !isInstalled(name))
        font.setFamilies(systemFamilies());
    else
        font.setFamily(name);
    font.setPixelSize(pixelSize > 0 ? pixelSize : DEFAULT_TEXT_SIZE);
    font.setBold(bold);
    return font;
}

QCursor cursorFor(MouseCursor cursor)
{
    switch (cursor) {
    case MouseCursor::IBeam:
        return QCursor(Qt::IBeamCursor);
    case MouseCursor::Wait:
        return QCursor(Qt::WaitCursor);
    case MouseCursor::FingerPointer:
        return QCursor(Qt::PointingHandCursor);
    case MouseCursor::SplitterNorthSouth:
        return QCursor(Qt::SplitVCursor);
    case MouseCursor::SplitterEastWest:
        return QCursor(Qt::SplitHCursor);
    case MouseCursor::Standard:
    case MouseCursor::Arrow:
        break;
    }
    return QCursor(Qt::ArrowCursor);
}

} // namespace detail
} // namespace rt
