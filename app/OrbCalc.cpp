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
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include "app/Unit1.h"
#include "data/OrbIcon.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/ui/Forms.h"

namespace {

using namespace orb;

constexpr const char* kUsage =
    "Usage: orbcalc [-e EXPR] [Qt options]\n"
    "The calculator window.\n"
    "\n"
    "  -e EXPR      put EXPR into the expression box and calculate it\n"
    "  --help       show this help\n"
    "  --version    show the version\n"
    "\n"
    "Qt's own options (such as -platform NAME or -style NAME) are taken as well.\n";

// The program's own options; the rest is left to Qt.
struct ProgramOptions {
    bool Help = false;
    bool Version = false;
    bool HasExpression = false;
    std::string Expression;  // UTF-8
};

ProgramOptions ReadOptions(int argc, char** argv) {
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) options.Help = true;
        else if (std::strcmp(argv[i], "--version") == 0) options.Version = true;
        else if (std::strcmp(argv[i], "-e") == 0 && i + 1 < argc) {
            options.HasExpression = true;
            options.Expression = argv[++i];
        }
    }
    return options;
}

// Puts the expression into the window's box and calculates it once the
// event loop runs, as a click of "&Calculate" would.
void CalculateAtStart(TForm1& Form, const std::string& Utf8Expression) {
    Form.Memo1->SetText(Utf8ToCodePage(Utf8Expression));
    QTimer::singleShot(0, qApp, [&Form] { CallGuarded(&Form, [&Form] { Form.Button4->Click(); }); });
}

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

// The code page of the user's language, or the one ORBCALC_CODEPAGE names;
// a value that names none is a warning, and the language decides.
void UseTheUsersCodePage() {
    const TCodePageChoice choice = ChooseProgramCodePage();
    SetActiveCodePage(*choice.CodePage);
    if (!choice.Error.empty()) Application->MessageBox(choice.Error + " " + choice.CodePage->Name() + " is used.");
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramOptions options = ReadOptions(argc, argv);
    if (options.Help || options.Version) {
        std::fputs(options.Help ? kUsage : "orbcalc " ORB_VERSION "\n", stdout);
        return 0;
    }
    if (!HasDisplay()) {
        std::fputs("orbcalc: no display found (DISPLAY is not set); orbcalc-cli calculates on a terminal\n",
                   stderr);
        return 1;
    }
    Application->Initialize(argc, argv);
    QGuiApplication::setWindowIcon(orb::ApplicationIcon());
    UseTheUsersCodePage();
    if (!CatchStopSignals()) std::perror("orbcalc: cannot catch the stop signals");
    CloseOnSessionEnd();
    try {
        TForm1* form = Application->CreateForm<TForm1>();
        if (options.HasExpression) CalculateAtStart(*form, options.Expression);
        return Application->Run();
    } catch (const std::bad_alloc&) {
        std::fputs("orbcalc: Out of memory while starting\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbcalc: %s\n", e.what());
        return 1;
    }
}
