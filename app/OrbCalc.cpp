// orbcalc: the calculator window.
//
// However the program ends - the window closed, SIGTERM, SIGINT or SIGHUP,
// or the end of the desktop session - the window is closed the normal way,
// so that its connection saves the user-defined functions.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "orbcalc/app/Unit1.h"
#include "data/OrbIcon.h"
#include "orbcalc/platform/ui/Forms.h"

namespace {

using namespace orb;

// Written to by the signal handler, read by the event loop.
int StopPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
extern "C" void OnStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(StopPipe[1], &byte, 1);
    errno = saved;
}

// Closes the main window as the user would; that ends the loop.
void CloseMainWindow() {
    if (TForm* form = Application->MainForm()) form->Close();
    else Application->Terminate();
}

// Routes the stop signals into the event loop. Each handler is used once:
// a second signal ends the program at once, should closing hang.
bool CatchStopSignals() {
    if (pipe2(StopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    auto* notifier = new QSocketNotifier(StopPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (read(StopPipe[0], bytes, sizeof bytes) > 0) {}
        CallGuarded(Application, CloseMainWindow);
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        if (sigaction(sig, &action, nullptr) != 0) return false;
    return true;
}

// The end of the desktop session and any other quit close the window too.
void CloseOnSessionEnd() {
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [](QSessionManager&) { CallGuarded(Application, CloseMainWindow); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        TForm* form = Application->MainForm();
        if (form && form->Showing()) CallGuarded(Application, [form] { form->Close(); });
    });
}

// Qt aborts when it finds no window system; say so plainly instead.
bool HasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fputs("orbcalc: no display found (DISPLAY is not set); orbcalc-cli calculates on a terminal\n",
                   stderr);
        return 1;
    }
    Application->Initialize(argc, argv);
    QGuiApplication::setWindowIcon(orb::ApplicationIcon());
    if (!CatchStopSignals()) std::perror("orbcalc: cannot catch the stop signals");
    CloseOnSessionEnd();
    try {
        Application->CreateForm<TForm1>();
        return Application->Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbcalc: %s\n", e.what());
        return 1;
    }
}
