#include "helper/app.h"

#include <csignal>
#include <cstdio>

#include "app/common/startup.h"
#include "finder/shared/sharedscripts.h"
#include "helper/tempjournal.h"
#include "rt/files/copyengine.h"
#include "pictures/helperpictures.h"
#include "rt/files/specialfolders.h"

namespace helper {

namespace {

constexpr int STOP_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

// Set by the handler of a stop signal; the run takes it as a cancel at its
// next handling of events.
volatile std::sig_atomic_t g_stopSignal = 0;

void onStopSignal(int signalNumber)
{
    g_stopSignal = signalNumber;
}

} // namespace

App::App(int& argc, char** argv)
    : rt::Application(argc, argv)
{
    // A stop signal ends the run as Tovarin's cancel does: every engine stops
    // at its next step and removes the temporary item it was building, and
    // the program ends with 0. Ended the default way, it would leave them.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : STOP_SIGNALS)
        ::sigaction(signalNumber, &action, nullptr);
}

App::~App()
{
    m_core.CloseJournal(false);
    for (const int signalNumber : STOP_SIGNALS)
        std::signal(signalNumber, SIG_DFL);
}

void App::Event_Open()
{
    // The journal lives in the user's state folder, which outlives a logout
    // and a reboot; journals of earlier versions, kept in the private
    // runtime folder, are read there once (docs/platform.md). Without a
    // journal nothing of the user's is hidden: a replace places the new
    // item beside the old one.
    const auto state = rt::privateStateFolder(TemporaryJournal::FOLDER_NAME);
    if (!state)
        std::fprintf(stderr, "TovarinHelper: no journal of hidden items: %s\n", state.error().message.c_str());
    m_core.OpenJournal(state.valueOr(std::string()), rt::privateRuntimeFolder().valueOr(std::string()));
    m_core.Event_Open();
}

void App::Event_DisplayLost()
{
    // The run stops as a cancel does. The process ends when this returns,
    // so the run's own steps never get to remove what they were building:
    // the copies on the pool are stopped and waited for (they may be in the
    // middle of telling the journal), then the journal is closed and dealt
    // with as an ended run's (temporaries removed, hidden items of the
    // user's brought back).
    m_core.cancelFlg = true;
    m_core.CancelExecute();
    m_core.CloseJournal(true);
}

void App::DoEvents()
{
    rt::Application::DoEvents(-1);
    // The run handles events between all its steps (AppCore::keepGoing),
    // so a stop signal is seen within one polling interval.
    if (g_stopSignal != 0 && !m_core.StopRequested()) {
        m_core.cancelFlg = true;
        m_core.CancelExecute();
    }
}

void App::Quit(int exitCode)
{
    rt::Application::Quit(exitCode);
}

bool App::IsQuitting() const
{
    return rt::Application::IsQuitting();
}

int rt_Main(int& argc, char** argv)
{
    // The program's script table: 168 makes an alias, 169 gives a shell path.
    finder::RegisterHelperScripts();
    shared::ProgramStart program;
    program.newApp = [](int& count, char** values) -> std::unique_ptr<rt::Application> {
        return std::make_unique<App>(count, values);
    };
    program.afterLoop = [] { pictures::ReleaseHelperPictures(); };
    return shared::rt_Main(argc, argv, program);
}

} // namespace helper
