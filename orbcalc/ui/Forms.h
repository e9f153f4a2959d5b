// Forms, the application and the screen.
//
// A program runs like this:
//
//     orb::Application->Initialize(argc, argv);   // makes the QApplication
//     orb::Application->CreateForm<TForm1>();     // the first form is the main form
//     return orb::Application->Run();             // shows it, runs the loop, frees the forms
//
// A form's descendant builds its controls in its constructor, as a form file
// would: the form and every component created while it is constructed are in
// the loading state; MakeForm (and CreateForm) then call Loaded on them and
// fire OnCreate. A visible form is hidden, firing OnHide, before it is
// destroyed; for a form made by MakeForm or CreateForm that happens while the
// descendant is still whole, so OnHide handlers may use its members.
//
// The message box and the cursor position can be replaced
// (Application->MessageBoxFunc, Screen->CursorPosFunc), so that tests never
// block on a modal box and can put the mouse anywhere.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orbcalc/ui/Controls.h"

class QApplication;
class QObject;

namespace orb {

// Where a form appears when it is first shown.
enum TPosition { poDesigned, poScreenCenter };

// A top-level window. Left, Top, Width and Height include the window frame;
// ClientWidth and ClientHeight are the inside.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // Finishes construction: Loaded on the form and on the components still
    // loading, in order, then OnCreate. Runs once; MakeForm calls it.
    void AfterConstruction();

    std::string Caption() const;
    void SetCaption(const std::string& Value);
    // Sizeable styles can be resized by the user; the others keep their size
    // (bsDialog has only the system menu and the close box).
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TPosition Position = poDesigned;

    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);

    TRect BoundsRect() const override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // Showing fires OnShow (before the window appears), hiding fires OnHide.
    void SetVisible(bool Value) override;
    // Forms are top-level windows: only nullptr is accepted.
    void SetParent(TWinControl* AParent) override;
    // Brings the window to the front and makes it the active form.
    void BringToFront();
    // Closes the window: it is hidden; closing the main form ends the program's loop.
    void Close();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    bool WidgetEvent(QEvent* Event) override;
    // Hides the window if it is visible (firing OnHide); destructors call it
    // first so that handlers run on a whole object.
    void HideBeforeDestruction() noexcept;

private:
    friend class TApplication;
    void ApplyBorderStyle();
    void ResizeClient(int AWidth, int AHeight);
    bool Sizeable() const { return FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin; }
    TFormBorderStyle FBorderStyle = bsSizeable;
    bool FCreated = false;
    bool FShownOnce = false;
    int FQuiet = 0;  // > 0 while the window is re-made: no OnShow/OnHide then
};

namespace detail {
// The class a form is made as: its destructor runs first, while T is whole,
// and hides the window then.
template <class T>
class TFormShell final : public T {
public:
    using T::T;
    ~TFormShell() override { this->HideBeforeDestruction(); }
};
}  // namespace detail

// Makes a form of class T owned by AOwner (nullptr: the caller frees it) and
// finishes it (Loaded, OnCreate). T's constructor takes the owner first.
template <class T, class... Args>
T* MakeForm(TComponent* AOwner, Args&&... A) {
    T* form = new detail::TFormShell<T>(AOwner, std::forward<Args>(A)...);
    try {
        form->AfterConstruction();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

// Kinds of message box.
enum TMsgBoxKind { mbInformation, mbError };

// The program: the Qt application, the main form, the current hint text and
// the handler of exceptions that event handlers raise. It owns the forms it
// creates.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Makes the QApplication (a no-op when one exists). Qt keeps the argument
    // reference, so the application holds its own copy of the count.
    void Initialize(int Argc, char** Argv);
    void Initialize();
    // Makes a form owned by the application; the first one becomes MainForm.
    template <class T>
    T* CreateForm() {
        T* form = MakeForm<T>(this);
        if (!FMainForm) FMainForm = form;
        return form;
    }
    // Shows the main form and runs the loop until the main form is closed or
    // Terminate is called; then frees the forms (Finalize). Returns the exit code.
    int Run();
    // Ends the loop (or keeps Run from starting it).
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Handles the events that are waiting, then returns.
    void ProcessMessages();
    // Hides and frees every form the application owns, then the QApplication
    // it made. Run calls it. A program that ends without it leaves its forms
    // and Qt to the ending process: freeing widgets after main has returned
    // would meet Qt's static objects already gone.
    void Finalize();

    TForm* MainForm() const { return FMainForm; }
    // Caption of message boxes.
    std::string Title = "OrbCalc";

    // The hint text of the control under the mouse. Setting a different
    // text fires OnHint.
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& Value);
    TNotifyEvent OnHint;
    // Takes the control under the cursor position and makes its Hint the
    // current hint text. The layer calls it whenever the mouse moves.
    void UpdateHint();

    // Called with every exception that reaches an event boundary. Empty: ShowException.
    std::function<void(TObject* Sender, const std::exception& E)> OnException;
    // Call inside a catch block: gives the exception to OnException or ShowException.
    void HandleException(TObject* Sender) noexcept;
    // The default handling: an error box with the message; nothing for the
    // silent EAbort family.
    void ShowException(const std::exception& E);

    // A modal box with Text and an OK button. When MessageBoxFunc is set it
    // is called instead (tests set it); without a window system the text
    // goes to standard error.
    void MessageBox(const std::string& Text, TMsgBoxKind Kind = mbInformation);
    std::function<void(const std::string& Text, TMsgBoxKind Kind)> MessageBoxFunc;

    // The one application object, made on first use.
    static TApplication& Instance();

private:
    friend class TForm;
    int FArgc = 0;
    std::vector<char*> FArgv;
    std::unique_ptr<QApplication> FQtApp;
    std::unique_ptr<QObject> FMouseWatch;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    std::string FHint;
};

// The screen: the forms, the active one, the control under a point and the
// cursor position.
class TScreen {
public:
    // Every form that exists, in the order they were made.
    int FormCount() const { return static_cast<int>(FForms.size()); }
    TForm* Forms(int Index) const { return FForms.at(Index); }
    // The form whose window is active; nullptr when none is (or another window is).
    TForm* ActiveForm() const;

    // The control under a screen point, in two stages: the innermost enabled
    // windowed control there (the form at least), then a non-windowed child
    // of it at the point, enabled or not. nullptr when no form is there.
    TControl* ControlAtPos(TPoint P) const;

    // The mouse position in screen coordinates; CursorPosFunc replaces it.
    TPoint CursorPos() const;
    std::function<TPoint()> CursorPosFunc;

    static TScreen& Instance();

private:
    friend class TForm;
    TForm* FormAtPos(TPoint P) const;
    std::vector<TForm*> FForms;
};

// The globals Application and Screen: usable from any static initialiser,
// since each reaches its object through Instance().
struct TApplicationRef {
    TApplication* operator->() const { return &TApplication::Instance(); }
    TApplication& operator*() const { return TApplication::Instance(); }
    operator TApplication*() const { return &TApplication::Instance(); }
};
struct TScreenRef {
    TScreen* operator->() const { return &TScreen::Instance(); }
    TScreen& operator*() const { return TScreen::Instance(); }
};
inline constexpr TApplicationRef Application{};
inline constexpr TScreenRef Screen{};

// The cursor position in screen coordinates (Screen->CursorPos()).
TPoint GetCursorPos();
// A box with Msg and an OK button (Application->MessageBox).
void ShowMessage(const std::string& Msg);

}  // namespace orb
