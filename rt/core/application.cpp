#include "rt/core/application.h"

#include <cassert>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QThread>
#include <QTimer>
#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>

#include "rt/core/dispatch.h"
#include "rt/core/internal.h"
#include "rt/core/sessionbus.h"
#include "rt/core/xserver.h"

namespace rt {
namespace {

Application* g_instance = nullptr;

// The self-pipe of the termination signals: the handler only writes a byte,
// which is all a signal handler may safely do; the loop reads it.
int g_signalPipe[2] = {-1, -1};

// Set by the termination signals' handler.
volatile std::sig_atomic_t g_terminationSignalled = 0;

// Qt's previous message handler, which prints whatever ours lets through.
QtMessageHandler g_qtMessages = nullptr;

// While Qt's application object is being made on X: the program's name and
// the display, for the one line that ends a start whose connection Qt
// could not have, and what Qt reported meanwhile, held back until it is
// known whether the start goes on.
struct StartOnX {
    std::string program;
    std::string display;
    struct Held {
        QtMsgType type;
        std::string category;
        QString message;
    };
    std::vector<Held> held;
};
StartOnX* g_startOnX = nullptr;

// The connection Qt talks to the X server through (nullptr off X), and
// whether its loss is being handled.
xcb_connection_t* g_xConnection = nullptr;
bool g_endingForLostDisplay = false;

std::vector<void (*)()>& processEndSteps()
{
    static std::vector<void (*)()> steps;
    return steps;
}

bool xConnectionBroken()
{
    return g_xConnection && xcb_connection_has_error(g_xConnection) != 0;
}

// Runs the program's lost-display handling when the connection has broken
// and this is a place to end from (below).
void noticeLostDisplay();

// Qt asks for its own runtime folder while it starts (and warns when
// XDG_RUNTIME_DIR is unset, then makes /tmp/runtime-USER itself); nothing of
// ours lives there, since rt keeps its private folder apart
// (docs/decisions.md, "Qt's start-up messages"), so that warning alone is
// dropped.
void filterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_startOnX) {
        // Qt's X platform ends a start it cannot connect with a fatal
        // report (an abort, "Reinstalling the application may fix this
        // problem") after warnings of its own: the start ends instead with
        // the one line of a refused connection, and the status 1.
        if (type == QtFatalMsg) {
            std::string problem = XServerProblem(g_startOnX->display);
            if (problem.empty())
                problem = "the X server at "
                          + (g_startOnX->display.empty() ? std::string("$DISPLAY") : g_startOnX->display)
                          + " dropped the connection while the program started: start it again";
            std::fprintf(stderr, "%s: %s\n", g_startOnX->program.c_str(), problem.c_str());
            std::fflush(nullptr);
            std::_Exit(1);
        }
        g_startOnX->held.push_back({type, context.category ? context.category : "", message});
        return;
    }
    // After a termination signal, a display that went is what the same
    // signal did to the X server (Ctrl-C reaches a virtual display started
    // from the same terminal, as xvfb-run's): the quit asked for goes on,
    // and Qt's report of a broken connection is no news to tell.
    const bool signalledLoss = g_terminationSignalled && type == QtWarningMsg && xConnectionBroken()
                               && message.startsWith(QLatin1String("The X11 connection broke"));
    if (g_qtMessages && !signalledLoss)
        g_qtMessages(type, context, message);
    // Qt's X platform ends the process with exit(1) right after reporting a
    // broken connection ("The X11 connection broke"), from inside its own
    // event handling, and exit's static destructors then run over a Qt that
    // lost its server. Any report while the connection is broken is taken
    // as that moment: the program's lost-display handling runs here and the
    // process ends without returning to Qt.
    noticeLostDisplay();
}

void onTerminationSignal(int)
{
    g_terminationSignalled = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// Keeps a pop-up of ours (a pop-up menu's list, a context menu) open while
// it holds the keyboard, whatever the X focus does meanwhile.
//
// A window manager whose focus follows the pointer (twm) takes the focus off
// our window the moment the list opens over it: the pointer then stands on
// the list, which the manager does not manage, and so "leaves" the managed
// window. Qt took that for the program going to the back and closed the list
// a tenth of a second later, so the click that opened it did nothing. While
// the pop-up holds its grab, the keys and clicks come to it whatever window
// has the focus; the focus as it is when the grab ends comes again then
// (mode NotifyUngrab), and Qt hears that. So a FocusOut of mode
// NotifyWhileGrabbed is dropped while a pop-up is open.
//
// The same close comes late on a busy machine. Qt waits 100 ms after a
// FocusOut for a FocusIn before it takes the program to the back; when the
// person leaves our window and clicks a pop-up in it again within that
// time, before the manager has given the focus back, the wait can run out
// after the list opened, and the deactivation closed the list. Such a
// deactivation is one left over from before the list opened: the pop-up
// stays, and the focus when its grab ends decides again. It is known as
// left over when the pop-up opened while a FocusOut of ours stood unanswered
// and no focus change of ours came since, or once the grab is ours (the
// FocusIn of mode NotifyGrab on the pop-up): from then on keys and clicks
// come to the list whatever has the focus.
class PopupFocusFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_FOCUS_IN && kind != XCB_FOCUS_OUT)
            return false;
        // FocusIn and FocusOut share one layout.
        const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        const QWidget* popup = QApplication::activePopupWidget();
        if (kind == XCB_FOCUS_OUT && focus->mode == XCB_NOTIFY_MODE_WHILE_GRABBED && popup)
            return true;
        // Only what Qt acts on counts: our windows' changes, not those
        // told only because the pointer stands in a window.
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || !QWidget::find(focus->event))
            return false;
        m_leftBeforePopup = false;
        if (kind == XCB_FOCUS_IN) {
            m_outUnanswered = false;
            if (focus->mode == XCB_NOTIFY_MODE_GRAB && popup && popup->internalWinId() == focus->event)
                m_grabWindow = focus->event;
        } else {
            m_outUnanswered = true;
            if (focus->mode == XCB_NOTIFY_MODE_UNGRAB && focus->event == m_grabWindow)
                m_grabWindow = XCB_WINDOW_NONE;
        }
        return false;
    }

    // A pop-up opening takes the keyboard anew (Qt keeps a pop-up's window
    // from one opening to the next).
    void popupShown()
    {
        m_grabWindow = XCB_WINDOW_NONE;
        m_leftBeforePopup = m_outUnanswered;
    }

    // Whether a deactivation now is one left over from before the open
    // pop-up opened.
    bool deactivationLeftOver() const
    {
        const QWidget* popup = QApplication::activePopupWidget();
        return popup
               && (m_leftBeforePopup
                   || (m_grabWindow != XCB_WINDOW_NONE && popup->internalWinId() == m_grabWindow));
    }

private:
    xcb_window_t m_grabWindow = XCB_WINDOW_NONE;
    // A FocusOut of ours with no FocusIn after it.
    bool m_outUnanswered = false;
    // The open pop-up opened while one was, and no change came since.
    bool m_leftBeforePopup = false;
};

// Qt's application with the one exception above: a deactivation left over
// from before the open pop-up opened leaves the pop-up open. (QApplication
// closes every pop-up on it before any event filter sees it.)
class QtApplication final : public QApplication {
public:
    QtApplication(int& argc, char** argv)
        : QApplication(argc, argv)
    {
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Show && receiver->isWidgetType()
            && static_cast<QWidget*>(receiver)->windowType() == Qt::Popup)
            m_popupFocus.popupShown();
        if (event->type() == QEvent::ApplicationDeactivate && m_popupFocus.deactivationLeftOver())
            return QGuiApplication::notify(receiver, event);
        return QApplication::notify(receiver, event);
    }

    PopupFocusFilter& popupFocus() { return m_popupFocus; }

private:
    PopupFocusFilter m_popupFocus;
};

} // namespace

// Where rt notices that the display is gone: a report of Qt's, the start
// of each pass of the loop, DoEvents.
struct DisplayWatch {
    static bool canEndHere()
    {
        Application* app = Application::Instance();
        return app && !g_endingForLostDisplay && xConnectionBroken() && !detail::InCooperativeThread()
               && QCoreApplication::instance()
               && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    static void noticeFromQt()
    {
        if (canEndHere())
            Application::Instance()->endForLostDisplay();
    }
};

namespace {

void noticeLostDisplay()
{
    DisplayWatch::noticeFromQt();
}

// Qt's font database, when the application goes, destroys fontconfig's
// current configuration, which fontconfig first loads whole (its files
// parsed, its font caches read: several milliseconds) when no text was
// drawn, as in a helper run without its window. An empty configuration made
// current in its place is what Qt then destroys: a configuration that was
// loaded goes all the same, and none is loaded only to go.
void releaseFontConfiguration()
{
    FcConfig* empty = FcConfigCreate();
    if (!empty)
        return;
    (void)FcConfigSetCurrent(empty);
    // The current configuration keeps its own reference.
    FcConfigDestroy(empty);
}

} // namespace

namespace detail {

void AddProcessEndStep(void (*step)())
{
    for (void (*known)() : processEndSteps())
        if (known == step)
            return;
    processEndSteps().push_back(step);
}

} // namespace detail

struct Application::Impl {
    std::unique_ptr<QtApplication> qapp;
    int exitCode = 0;
    bool exitRequested = false;
    bool closing = false;
    bool running = false;
    std::unique_ptr<QSocketNotifier> signalNotifier;
};

namespace {

// Qt's X platform aborts the process (a core dump) when it cannot connect,
// with a message that names neither the cause nor the cure. A program that
// starts on X finds out first and ends with one line saying what failed and
// what to do, and the status 1.
std::unique_ptr<XServerProbe> endUnlessXServerTakesUs(int argc, char** argv, StartOnX& start)
{
    std::string display;
    if (!StartsOnX(argc, argv, display))
        return nullptr;
    auto probe = std::make_unique<XServerProbe>(display);
    const char* name = argc > 0 && argv[0] ? std::strrchr(argv[0], '/') : nullptr;
    name = name ? name + 1 : (argc > 0 && argv[0] ? argv[0] : "");
    if (!probe->problem().empty()) {
        std::fprintf(stderr, "%s: %s\n", name, probe->problem().c_str());
        std::exit(1);
    }
    start.program = name;
    start.display = display;
    return probe;
}

} // namespace

Application::Application(int& argc, char** argv)
    : m_impl(std::make_unique<Impl>())
{
    // The probe's connection stays open until Qt's own stands, so the
    // server keeps a client throughout and does not reset under Qt's.
    StartOnX start;
    std::unique_ptr<XServerProbe> probe = endUnlessXServerTakesUs(argc, argv, start);
    assert(!g_instance && "only one application object may exist");
    g_instance = this;
    if (!g_qtMessages)
        g_qtMessages = qInstallMessageHandler(&filterQtMessages);
    if (probe)
        g_startOnX = &start;
    // Before Qt loads anything that may connect to the session bus.
    KeepFromLaunchingSessionBus();
    m_impl->qapp = std::make_unique<QtApplication>(argc, argv);
    g_startOnX = nullptr;
    probe.reset();
    // What Qt reported while it started, now that the start goes on.
    for (const StartOnX::Held& held : start.held) {
        const QByteArray category = QByteArray::fromStdString(held.category);
        const QMessageLogContext context(nullptr, 0, nullptr, category.isEmpty() ? nullptr : category.constData());
        filterQtMessages(held.type, context, held.message);
    }
    // Windows close on our Quit, not when the last one goes away.
    m_impl->qapp->setQuitOnLastWindowClosed(false);
    // On X, each pass of the loop first looks whether the server is still
    // there, before Qt's own handling of the connection would end the
    // process (see filterQtMessages).
    auto* x11 = m_impl->qapp->nativeInterface<QNativeInterface::QX11Application>();
    g_xConnection = x11 ? x11->connection() : nullptr;
    if (g_xConnection) {
        m_impl->qapp->installNativeEventFilter(&m_impl->qapp->popupFocus());
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, m_impl->qapp.get(),
                             [] { noticeLostDisplay(); });
    }
}

Application::~Application()
{
    if (m_impl->signalNotifier) {
        // Signals arriving from now on end the process the default way.
        for (int sig : {SIGTERM, SIGHUP, SIGINT})
            std::signal(sig, SIG_DFL);
        m_impl->signalNotifier.reset();
    }
    detail::KillAllThreads();
    g_xConnection = nullptr;
    releaseFontConfiguration();
    m_impl->qapp.reset();
    g_instance = nullptr;
}

Application* Application::Instance()
{
    return g_instance;
}

int Application::Run()
{
    m_impl->exitRequested = false;
    m_impl->closing = false;
    m_quitting = false;
    m_impl->exitCode = 0;
    // Event_Open runs from inside the loop so that a Quit there ends it.
    QTimer::singleShot(0, m_impl->qapp.get(), [this] { Dispatch([this] { Event_Open(); }); });
    m_impl->running = true;
    const int code = m_impl->qapp->exec();
    m_impl->running = false;
    return m_impl->exitRequested ? m_impl->exitCode : code;
}

void Application::DoEvents(int)
{
    if (detail::InCooperativeThread()) {
        detail::YieldCurrentThread();
        return;
    }
    // Without its display Qt's handling would end the process: the
    // lost-display handling runs instead, and while it runs nothing of Qt's
    // is handled any more.
    if (xConnectionBroken()) {
        noticeLostDisplay();
        return;
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool Application::DisplayLost() const
{
    return xConnectionBroken();
}

void Application::endForLostDisplay()
{
    g_endingForLostDisplay = true;
    // A quit that has run already (the loop was ending) saved what it saves.
    if (!m_impl->exitRequested) {
        Dispatch([this] { Event_DisplayLost(); });
        if (!m_impl->exitRequested && !m_impl->closing)
            Quit(0);
    }
    for (void (*step)() : processEndSteps())
        step();
    std::fflush(nullptr);
    std::_Exit(m_impl->exitCode);
}

void Application::Quit(int exitCode)
{
    // A Quit from inside a Close event raised by this Quit only confirms it.
    if (m_impl->closing) {
        m_impl->exitCode = exitCode;
        return;
    }
    // Windows and menus are never closed from a thread's stack: the quit runs
    // on the loop's next pass and kills this thread with the others.
    if (detail::InCooperativeThread()) {
        m_quitting = true;
        QTimer::singleShot(0, m_impl->qapp.get(), [this, exitCode] { Quit(exitCode); });
        return;
    }
    m_impl->closing = true;
    m_quitting = true;
    m_impl->exitCode = exitCode;
    m_impl->exitRequested = true;

    // Threads first, so none runs on in a closing window. A thread that quits
    // from its own body is killed by this call and unwinds from here.
    detail::KillAllThreads();
    if (m_windowCloser)
        m_windowCloser();
    Dispatch([this] { Event_Close(); });

    if (m_impl->running)
        QCoreApplication::exit(m_impl->exitCode);
    else
        // Not in the loop yet: end it as soon as it starts.
        QTimer::singleShot(0, m_impl->qapp.get(), [this] { QCoreApplication::exit(m_impl->exitCode); });
    m_impl->closing = false;
}

void Application::QuitOnTerminationSignals()
{
    if (m_impl->signalNotifier)
        return;
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_impl->signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_impl->signalNotifier.get(), &QSocketNotifier::activated, m_impl->qapp.get(), [this] {
        char bytes[64];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {}
        Dispatch([this] { Quit(0); });
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &action, nullptr);
}

} // namespace rt
