#include "orbcalc/ui/Forms.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/ui/QtBridge.h"

#if QT_CONFIG(xcb) && __has_include(<xcb/xcb.h>)
#include <dlfcn.h>
#include <xcb/xcb.h>
#define ORB_X11_FRAME_HINTS 1
#endif

namespace orb {

namespace {

// Watches the mouse for the whole application and keeps the current hint
// text up to date. Windows see every move, with or without tracking.
class TMouseWatch : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        const QEvent::Type type = Event->type();
        if (Watched->isWindowType() && (type == QEvent::MouseMove || type == QEvent::Enter || type == QEvent::Leave))
            CallGuarded(Application, [] { Application->UpdateHint(); });
        return false;
    }
};

bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

#ifdef ORB_X11_FRAME_HINTS
// The Motif window-manager hints of a window of fixed size: the functions
// and decorations its flags ask for, without resizing. Qt always offers
// resizing in these hints, and some X11 window managers then draw a resize
// border although the size cannot change.
void ForbidResizing(QWidget* Window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    // The libxcb that Qt's X11 plugin loaded: nothing more is linked.
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!xcb) return;
    const auto intern = reinterpret_cast<decltype(&xcb_intern_atom)>(dlsym(xcb, "xcb_intern_atom"));
    const auto reply = reinterpret_cast<decltype(&xcb_intern_atom_reply)>(dlsym(xcb, "xcb_intern_atom_reply"));
    const auto change = reinterpret_cast<decltype(&xcb_change_property)>(dlsym(xcb, "xcb_change_property"));
    if (intern && reply && change) {
        enum : uint32_t {
            FuncMinimize = 0x8,
            FuncMove = 0x4,
            FuncClose = 0x20,
            DecorBorder = 0x2,
            DecorTitle = 0x8,
            DecorMenu = 0x10,
            DecorMinimize = 0x20,
            HintsFunctionsAndDecorations = 0x3
        };
        const Qt::WindowFlags flags = Window->windowFlags();
        uint32_t hints[5] = {HintsFunctionsAndDecorations, FuncMove, DecorBorder | DecorTitle, 0, 0};
        if (flags & Qt::WindowSystemMenuHint) hints[2] |= DecorMenu;
        if (flags & Qt::WindowMinimizeButtonHint) hints[1] |= FuncMinimize, hints[2] |= DecorMinimize;
        if (flags & Qt::WindowCloseButtonHint) hints[1] |= FuncClose;
        xcb_connection_t* connection = x11->connection();
        const char name[] = "_MOTIF_WM_HINTS";
        xcb_intern_atom_reply_t* atom = reply(connection, intern(connection, 0, std::strlen(name), name), nullptr);
        if (atom) {
            change(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(Window->winId()), atom->atom,
                   atom->atom, 32, 5, hints);
            std::free(atom);
        }
    }
    dlclose(xcb);
}
#else
void ForbidResizing(QWidget*) {}
#endif

}  // namespace

void EnsureApplication() {
    if (!QCoreApplication::instance()) Application->Initialize();
}

void HandleEventException(TObject* Sender) noexcept { Application->HandleException(Sender); }

TPoint GetCursorPos() { return Screen->CursorPos(); }

void ShowMessage(const std::string& Msg) { Application->MessageBox(Msg, mbInformation); }

// ---- TForm ----

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, NewWidget<QWidget>()) {
    TControl::SetVisible(false);  // a form starts hidden
    BeginLoading();
    Screen->FForms.push_back(this);
    Widget()->resize(320, 240);
    ApplyBorderStyle();
}

TForm::~TForm() {
    HideBeforeDestruction();  // late for a descendant's members: MakeForm forms hid already
    std::erase(Screen->FForms, this);
    if (Application->FMainForm == this) Application->FMainForm = nullptr;
    // The controls go while the window they sit on still exists.
    DestroyComponents();
}

void TForm::HideBeforeDestruction() noexcept {
    if (Widget() && Widget()->isVisible()) CallGuarded(this, [this] { Widget()->hide(); });
}

void TForm::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    // Components made while the form is constructed load with it.
    if (Operation == opInsert && IsLoading()) AComponent->BeginLoading();
}

void TForm::AfterConstruction() {
    if (FCreated) return;
    FCreated = true;
    Loaded();
    for (int i = 0; i < ComponentCount(); ++i)
        if (Components(i)->IsLoading()) Components(i)->Loaded();
    FireNotify(OnCreate, this);
}

std::string TForm::Caption() const { return FromQString(Widget()->windowTitle()); }
void TForm::SetCaption(const std::string& Value) { Widget()->setWindowTitle(ToQString(Value)); }

void TForm::SetBorderStyle(TFormBorderStyle Value) {
    FBorderStyle = Value;
    ApplyBorderStyle();
}

void TForm::ApplyBorderStyle() {
    constexpr Qt::WindowFlags titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    Qt::WindowFlags flags = Qt::Window;
    switch (FBorderStyle) {
        case bsNone: flags = Qt::Window | Qt::FramelessWindowHint; break;
        case bsSingle: flags = Qt::Window | titled | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint; break;
        case bsDialog: flags = Qt::Dialog | titled | Qt::WindowSystemMenuHint; break;
        case bsToolWindow:
        case bsSizeToolWin: flags = Qt::Tool | titled; break;
        case bsSizeable: break;
    }
    QWidget* w = Widget();
    const bool wasVisible = w->isVisible();
    // Changing the flags re-makes the window; that is no hide and show of the form.
    ++FQuiet;
    w->setWindowFlags(flags);
    ResizeClient(w->width(), w->height());
    if (wasVisible) w->show();
    --FQuiet;
}

void TForm::ResizeClient(int AWidth, int AHeight) {
    QWidget* w = Widget();
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (Sizeable()) {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->resize(AWidth, AHeight);
    } else {
        w->setFixedSize(AWidth, AHeight);
    }
    AlignControls();  // a hidden window gets its resize event only when shown
}

int TForm::ClientWidth() const { return Widget()->width(); }
int TForm::ClientHeight() const { return Widget()->height(); }
void TForm::SetClientWidth(int Value) { ResizeClient(Value, ClientHeight()); }
void TForm::SetClientHeight(int Value) { ResizeClient(ClientWidth(), Value); }

TRect TForm::BoundsRect() const {
    const QRect f = Widget()->frameGeometry();
    return {f.x(), f.y(), f.x() + f.width(), f.y() + f.height()};
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    const QRect frame = Widget()->frameGeometry(), inner = Widget()->geometry();
    Widget()->move(ALeft, ATop);  // a window's position is that of its frame
    ResizeClient(AWidth - (frame.width() - inner.width()), AHeight - (frame.height() - inner.height()));
}

void TForm::SetVisible(bool Value) {
    QWidget* w = Widget();
    if (!Value) {
        w->hide();
        return;
    }
    if (!FShownOnce) {
        FShownOnce = true;
        const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (Position == poScreenCenter && screen) {
            const QRect area = screen->availableGeometry();
            const QSize size = w->frameGeometry().size();
            w->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
        }
    }
    w->show();
}

void TForm::SetParent(TWinControl* AParent) {
    if (AParent) throw Exception("Form '" + Name + "' cannot be placed on another control");
}

void TForm::BringToFront() {
    Widget()->raise();
    Widget()->activateWindow();
}

void TForm::Close() { Widget()->close(); }

bool TForm::WidgetEvent(QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Show:
        case QEvent::Hide: {
            // Spontaneous ones come from minimising and restoring: not a change of Visible.
            if (Event->spontaneous()) break;
            const bool showing = Event->type() == QEvent::Show;
            TControl::SetVisible(showing);
            if (FQuiet == 0) FireNotify(showing ? OnShow : OnHide, this);
            break;
        }
        case QEvent::Close:
            if (Application->MainForm() == this) Application->Terminate();
            break;
        case QEvent::WinIdChange:
            // The window system's window is made (again): Qt has just set its frame hints.
            if (!Sizeable() && FBorderStyle != bsNone) ForbidResizing(Widget());
            break;
        default: break;
    }
    return TWinControl::WidgetEvent(Event);
}

// ---- TApplication ----

TApplication::TApplication() : TComponent(nullptr) {
    // Made first, the screen is freed last: forms leave it as they go.
    (void)TScreen::Instance();
}

// Runs only as the process ends, for the object is a function's static. A
// program that returned from main without Run or Finalize still has its
// forms and Qt, but Qt's own static objects may be gone by now, and freeing
// a widget then crashes. So they are left to the ending process, as Qt
// leaves a QApplication that is never deleted; they stay reachable (the
// forms from Screen, Qt's objects from Qt), so leak checkers do not count
// them.
TApplication::~TApplication() {
    if (!FQtApp && ComponentCount() == 0) return;
    (void)ReleaseComponents();
    (void)FMouseWatch.release();
    (void)FQtApp.release();
}

TApplication& TApplication::Instance() {
    static TApplication application;
    return application;
}

void TApplication::Initialize(int Argc, char** Argv) {
    if (!QCoreApplication::instance()) {
        FArgc = Argc;
        FArgv.assign(Argv, Argv + Argc);
        FArgv.push_back(nullptr);
        FQtApp = std::make_unique<QApplication>(FArgc, FArgv.data());
        QApplication::setQuitOnLastWindowClosed(false);  // the main form decides
    }
    if (!FMouseWatch && HasWidgets()) {
        FMouseWatch = std::make_unique<TMouseWatch>();
        QCoreApplication::instance()->installEventFilter(FMouseWatch.get());
    }
}

void TApplication::Initialize() {
    static char name[] = "orbcalc";
    static char* argv[] = {name, nullptr};
    Initialize(1, argv);
}

int TApplication::Run() {
    int code = 0;
    if (FMainForm && !FTerminated) {
        FMainForm->Show();
        if (!FTerminated) code = QApplication::exec();
    }
    Finalize();
    return code;
}

void TApplication::Terminate() {
    FTerminated = true;
    if (QCoreApplication::instance()) QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void TApplication::Finalize() {
    // Hide the forms while they are whole, then free them.
    for (int i = ComponentCount() - 1; i >= 0; --i)
        if (auto* form = dynamic_cast<TForm*>(Components(i))) form->HideBeforeDestruction();
    DestroyComponents();
    FMainForm = nullptr;
    FMouseWatch.reset();
    FQtApp.reset();
}

void TApplication::SetHint(const std::string& Value) {
    if (FHint == Value) return;
    FHint = Value;
    FireNotify(OnHint, this);
}

void TApplication::UpdateHint() {
    TControl* control = Screen->ControlAtPos(GetCursorPos());
    if (control && control->IsDesigning()) control = nullptr;
    SetHint(control ? control->Hint : std::string());
}

void TApplication::HandleException(TObject* Sender) noexcept {
    const std::exception_ptr current = std::current_exception();
    if (!current) return;
    auto deliver = [&](const std::exception& e) {
        if (!OnException) return ShowException(e);
        const auto handler = OnException;
        handler(Sender, e);
    };
    try {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            deliver(e);
        } catch (...) {
            deliver(Exception("Unknown exception"));
        }
    } catch (...) {
        // The handler failed in turn; nothing may leave an event boundary.
        std::fputs("orbcalc: an exception handler raised an exception\n", stderr);
    }
}

void TApplication::ShowException(const std::exception& E) {
    if (dynamic_cast<const EAbort*>(&E)) return;    // silent by design
    if (dynamic_cast<const std::bad_alloc*>(&E)) {  // its own text says nothing to a user
        MessageBox("Out of memory: the last action could not be completed. The window goes on as before it.", mbError);
        return;
    }
    MessageBox(E.what(), mbError);
}

void TApplication::MessageBox(const std::string& Text, TMsgBoxKind Kind) {
    if (MessageBoxFunc) {
        const auto box = MessageBoxFunc;
        box(Text, Kind);
        return;
    }
    if (!HasWidgets()) {
        std::fprintf(stderr, "%s\n", CodePageToUtf8(Text).c_str());
        return;
    }
    TForm* active = Screen->ActiveForm();
    QMessageBox box(Kind == mbError ? QMessageBox::Critical : QMessageBox::Information, ToQString(Title),
                    ToQString(Text), QMessageBox::Ok, active ? active->Widget() : nullptr);
    box.exec();
}

// ---- TScreen ----

TScreen& TScreen::Instance() {
    static TScreen screen;
    return screen;
}

TForm* TScreen::ActiveForm() const {
    if (!HasWidgets()) return nullptr;
    const QWidget* active = QApplication::activeWindow();
    if (!active) return nullptr;
    for (TForm* form : FForms)
        if (form->Widget() == active) return form;
    return nullptr;
}

TForm* TScreen::FormAtPos(TPoint P) const {
    if (!HasWidgets()) return nullptr;
    const QWidget* top = QApplication::topLevelAt(QPoint(P.X, P.Y));
    for (TForm* form : FForms)
        if (top && form->Widget() == top && form->Showing()) return form;
    return nullptr;
}

TControl* TScreen::ControlAtPos(TPoint P) const {
    TForm* form = FormAtPos(P);
    if (!form || !form->Enabled()) return nullptr;
    // Stage one: down through the enabled windowed controls under the point.
    TWinControl* window = form;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (int i = window->ControlCount() - 1; i >= 0; --i) {
            auto* child = dynamic_cast<TWinControl*>(window->Controls(i));
            if (!child || !child->Enabled() || !child->Showing() || !child->ScreenRect().Contains(P)) continue;
            window = child;
            deeper = true;
            break;
        }
    }
    // Stage two: a non-windowed child there, enabled or not.
    for (int i = window->ControlCount() - 1; i >= 0; --i) {
        TControl* child = window->Controls(i);
        if (!child->Windowed() && child->Showing() && child->ScreenRect().Contains(P)) return child;
    }
    return window;
}

TPoint TScreen::CursorPos() const {
    if (CursorPosFunc) return CursorPosFunc();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

}  // namespace orb
