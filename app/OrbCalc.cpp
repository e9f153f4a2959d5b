// orbcalc: the calculator window.
//
// However the program ends - the window closed, SIGTERM, SIGINT or SIGHUP,
// or the end of the desktop session - the window is closed the normal way,
// so that its connection saves the user-defined functions. When the program
// is stopped from outside, no box waits for a user: what a box would say
// goes to standard error.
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
#include <utility>
#include <vector>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include "app/Unit1.h"
#include "common/ProgramReading.h"
#include "data/OrbIcon.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/text/OrbTools.h"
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

// Exit statuses besides 0, the window closed.
constexpr int kNoWindow = 1;  // no display, or the window could not be made
constexpr int kTrouble = 2;   // bad usage, or output that cannot be written

// The program's own options; the rest is left to Qt.
struct ProgramOptions {
    bool Help = false;
    bool Version = false;
    bool HasExpression = false;
    std::string Expression;  // UTF-8
    // The program's name and the arguments that are not its own, for Qt.
    std::vector<char*> QtArguments;
};

// A command-line problem; ends the program with status 2.
struct UsageError {
    std::string Message;
};

ProgramOptions ReadOptions(int argc, char** argv) {
    ProgramOptions options;
    options.QtArguments.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") options.Help = true;
        else if (arg == "--version") options.Version = true;
        else if (arg == "-e") {
            if (i + 1 >= argc) throw UsageError{"option -e needs an argument"};
            options.HasExpression = true;
            options.Expression = argv[++i];
        } else options.QtArguments.push_back(argv[i]);
    }
    return options;
}

// What Qt left of QtArguments are arguments nobody knows.
void RefuseUnknownArguments() {
    const QStringList left = QCoreApplication::arguments();
    if (left.size() > 1) throw UsageError{"unknown argument " + left[1].toStdString()};
}

// Writes Text to standard output; 0, or 2 when it cannot be written.
int WriteOutput(const char* Text) {
    if (std::fputs(Text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "orbcalc: cannot write the output: %s\n", std::strerror(errno ? errno : EIO));
    return kTrouble;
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

// A stop asked for from outside (a signal, the session's end): nobody may be
// there to close a box, and a box would hold the stop up, so what the window
// would show in one from now on (a failed save and where the functions went)
// goes to standard error instead. Then the window closes the normal way. A
// box open already is no hold-up: the end of the program's loop ends its
// loop too.
void StopOnRequest() {
    Application->MessageBoxFunc = [](const std::string& Text, TMsgBoxKind) {
        std::fprintf(stderr, "orbcalc: %s\n", CodePageToUtf8(Text).c_str());
    };
    CloseMainWindow();
}

// Routes the stop signals into the event loop. The handlers stay: a second
// signal never ends the program before the window has saved the functions.
// It ends a save's wait for another save's lock, though (the storage polls
// the pipe), so the functions go to a recovery file at once.
bool CatchStopSignals() {
    if (pipe2(StopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    auto* notifier = new QSocketNotifier(StopPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (read(StopPipe[0], bytes, sizeof bytes) > 0) {}
        CallGuarded(Application, StopOnRequest);
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        if (sigaction(sig, &action, nullptr) != 0) return false;
    return true;
}

// The end of the desktop session and any other quit close the window too,
// as a stop signal does.
void CloseOnSessionEnd() {
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [](QSessionManager&) { CallGuarded(Application, StopOnRequest); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        TForm* form = Application->MainForm();
        if (form && form->Showing()) CallGuarded(Application, StopOnRequest);
    });
}

// The window whose functions are kept should Qt end the program from under
// its loop: on a broken connection to the X server Qt calls exit(), and the
// window is never closed. Reached only from the exit handler, which can be
// given no state of its own; cleared when the window goes.
TForm1* WindowAtExit = nullptr;

// Keeps the functions of a window still there at exit in a recovery file.
// Only memory is read from the window: its window system is gone.
extern "C" void KeepFunctionsAtExit() {
    TForm1* form = std::exchange(WindowAtExit, nullptr);
    if (!form) return;
    try {
        std::string utf8;
        try {
            utf8 = CodePageToUtf8(form->MemoUDF->Text());
        } catch (const ECodePageError& e) {
            utf8 = e.Utf8Text;  // kept as it is, also what the code page lacks
        }
        if (!HasNonSpace(utf8)) return;
        std::fprintf(stderr, "orbcalc: the window was lost; the user-defined functions were saved to %s\n",
                     SaveUtf8RecoveryFile(utf8).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbcalc: the window was lost, and the user-defined functions with it (%s)\n", e.what());
    }
}

void KeepFunctionsShouldQtExit(TForm1& Form) {
    WindowAtExit = &Form;
    QObject::connect(Form.Widget(), &QObject::destroyed, [] { WindowAtExit = nullptr; });
    std::atexit(KeepFunctionsAtExit);
}

// Qt aborts when it finds no window system; say so plainly instead.
bool HasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

// UTF-8, or the single-byte code page ORBCALC_CODEPAGE names; a value that
// names none is a warning, and UTF-8 is used.
void SelectTheCodePage() {
    const TProgramReading choice = ChooseProgramReading(false);
    SetActiveCodePage(*choice.CodePage);
    if (!choice.Error.empty()) Application->MessageBox(choice.Error + " " + choice.CodePage->Name() + " is used.");
}

}  // namespace

int main(int argc, char** argv) {
    ProgramOptions options;
    try {
        options = ReadOptions(argc, argv);
        if (options.Help || options.Version) return WriteOutput(options.Help ? kUsage : "orbcalc " ORB_VERSION "\n");
        if (!HasDisplay()) {
            std::fputs("orbcalc: no display found (DISPLAY is not set); orbcalc-cli calculates on a terminal\n",
                       stderr);
            return kNoWindow;
        }
        Application->Initialize(static_cast<int>(options.QtArguments.size()), options.QtArguments.data());
        RefuseUnknownArguments();
    } catch (const UsageError& e) {
        std::fprintf(stderr, "orbcalc: %s\nTry 'orbcalc --help'.\n", e.Message.c_str());
        return kTrouble;
    }
    QGuiApplication::setWindowIcon(orb::ApplicationIcon());
    SelectTheCodePage();
    if (!CatchStopSignals()) std::perror("orbcalc: cannot catch the stop signals");
    CloseOnSessionEnd();
    try {
        TForm1* form = Application->CreateForm<TForm1>();
        form->CfgStorage->LockStopFd = StopPipe[0];
        KeepFunctionsShouldQtExit(*form);
        if (options.HasExpression) CalculateAtStart(*form, options.Expression);
        return Application->Run();
    } catch (const std::bad_alloc&) {
        std::fputs("orbcalc: Out of memory while starting\n", stderr);
        return kNoWindow;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orbcalc: %s\n", e.what());
        return kNoWindow;
    }
}
