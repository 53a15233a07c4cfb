#include "rt/core/application.h"

#include <cassert>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "rt/core/dispatch.h"
#include "rt/core/internal.h"

namespace rt {
namespace {

Application* g_instance = nullptr;

// The self-pipe of the termination signals: the handler only writes a byte,
// which is all a signal handler may safely do; the loop reads it.
int g_signalPipe[2] = {-1, -1};

// Qt's previous message handler, which prints whatever ours lets through.
QtMessageHandler g_qtMessages = nullptr;

// Qt asks for its own runtime folder while it starts (and warns when
// XDG_RUNTIME_DIR is unset, then makes /tmp/runtime-USER itself); nothing of
// ours lives there, since rt keeps its private folder apart
// (docs/decisions.md, "Window managers"), so that warning alone is dropped.
void filterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_qtMessages)
        g_qtMessages(type, context, message);
}

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

struct Application::Impl {
    std::unique_ptr<QApplication> qapp;
    int exitCode = 0;
    bool exitRequested = false;
    bool closing = false;
    bool running = false;
    std::unique_ptr<QSocketNotifier> signalNotifier;
};

Application::Application(int& argc, char** argv)
    : m_impl(std::make_unique<Impl>())
{
    assert(!g_instance && "only one application object may exist");
    g_instance = this;
    if (!g_qtMessages)
        g_qtMessages = qInstallMessageHandler(&filterQtMessages);
    m_impl->qapp = std::make_unique<QApplication>(argc, argv);
    // Windows close on our Quit, not when the last one goes away.
    m_impl->qapp->setQuitOnLastWindowClosed(false);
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
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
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
