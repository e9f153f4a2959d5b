// The visual control base over Qt Widgets.
//
// Every control is a TComponent (owned, and so freed, by its form; found by
// FindComponent) that owns exactly one Qt widget. The component tree owns the
// controls; the parent tree (SetParent) only places them: before a windowed
// control's widget goes away it lets go of its children's widgets, so Qt's
// parent-deletes-children never frees a widget that a control still owns.
// Texts are single-byte (Windows-1251) on this side and UTF-8 inside Qt;
// geometry is in pixels relative to the parent's client area, without layouts.
// Every event handler runs guarded: an exception it raises goes to
// Application's handler and never into Qt's event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "orbcalc/platform/Classes.h"

class QEvent;

namespace orb {

class TWinControl;
class TWidgetHook;

// An event that only names its sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A point in pixels (screen or client coordinates, as the operation says).
struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

// A rectangle; Right and Bottom lie just outside it.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(TPoint P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
};

// Where a control sticks inside its parent when the parent is resized.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Background colours the controls use: the window colour of edit boxes and
// the face colour of buttons (also of dialogs and read-only boxes).
enum TColor { clWindow, clBtnFace };

// Keys that OnKeyDown reports, by the platform's virtual-key codes; letters
// and digits are reported by their upper-case character.
enum : uint16_t { VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20 };
// Modifier keys held with a key, or-ed together.
enum TShiftStateFlag { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = int;
// A key pressed in a focused control. Setting Key to 0 consumes it.
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;

// Frame of a form; controls with a border accept bsNone and bsSingle.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

// Hands the exception being handled to Application's exception handler.
// Call it only inside a catch block; it never throws.
void HandleEventException(TObject* Sender) noexcept;

// Runs Action; whatever it throws goes to HandleEventException.
template <class F>
void CallGuarded(TObject* Sender, F&& Action) noexcept {
    try {
        Action();
    } catch (...) {
        HandleEventException(Sender);
    }
}

// Fires a notify event when it is assigned, guarded. The handler is copied
// first, so a handler may replace or clear the event while it runs.
void FireNotify(const TNotifyEvent& Event, TObject* Sender) noexcept;

// Text conversion at the Qt edge: single-byte text to Qt and back.
QString ToQString(const std::string& Text);
std::string FromQString(const QString& Text);

// A control: a component with one Qt widget, a place in its parent, a hint
// and an enabled state. Labels are controls of this class only (not windowed).
class TControl : public TComponent {
public:
    ~TControl() override;

    // Up to three parts "popup|enabled comment|disabled comment"; shown by a hint bar.
    std::string Hint;

    // The control's own enabled flag (a control on a disabled panel keeps its own).
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);
    // The control's own visible flag.
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Whether the widget is on screen now (the control and all its parents visible).
    bool Showing() const;

    // Position and size inside the parent's client area.
    virtual TRect BoundsRect() const;
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    int Left() const { return BoundsRect().Left; }
    int Top() const { return BoundsRect().Top; }
    int Width() const { return BoundsRect().Width(); }
    int Height() const { return BoundsRect().Height(); }
    void SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
    // The control's client area in screen coordinates.
    TRect ScreenRect() const;
    TPoint ClientToScreen(TPoint P) const;
    TPoint ScreenToClient(TPoint P) const;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    // The background colour. A control whose ParentColor is true shows the
    // colour of its parent; setting Color clears ParentColor. Edit boxes and
    // lists start with their own clWindow, every other control with
    // ParentColor, so a form's colour shows on its labels, buttons and
    // panels but does not recolour its edit boxes.
    TColor Color() const;
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);
    // A windowed control can hold other controls and is found under the
    // mouse on its own; a non-windowed one (a label) only through its parent.
    virtual bool Windowed() const { return false; }

    // The Qt widget of this control, for what this layer does not cover.
    QWidget* Widget() const { return FWidget; }

protected:
    // Takes ownership of AWidget.
    TControl(TComponent* AOwner, QWidget* AWidget);
    // A Qt event of the widget; return true to consume it.
    virtual bool WidgetEvent(QEvent* Event);
    // Sets the widget's geometry without re-aligning the parent.
    void PlaceWidget(int ALeft, int ATop, int AWidth, int AHeight);
    // Edit boxes and lists: their own colour is the window colour and is
    // painted in Qt's Base role; other controls paint their parent's
    // colour in the Window role.
    void UseOwnWindowColor();

private:
    friend class TWidgetHook;
    friend class TWinControl;

    QPointer<QWidget> FWidget;
    TWidgetHook* FHook = nullptr;
    TWinControl* FParent = nullptr;
    bool FEnabled = true;
    bool FVisible = true;
    TAlign FAlign = alNone;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    bool FEditColor = false;  // painted in the Base role
    void ApplyColor();
};

// A control that holds other controls (panels, edits, buttons, forms…).
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    bool Windowed() const override { return true; }
    // Child controls in the order they were placed; later ones lie on top.
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int Index) const { return FControls.at(Index); }

    // Places the aligned children along the edges of the client area.
    void AlignControls();
    bool Focused() const;
    void SetFocus();

    // A key pressed while the control has the focus, before the control
    // itself handles it.
    TKeyEvent OnKeyDown;

protected:
    TWinControl(TComponent* AOwner, QWidget* AWidget);
    bool WidgetEvent(QEvent* Event) override;

private:
    friend class TControl;
    std::vector<TControl*> FControls;
    bool FAligning = false;
};

// Lines or items held by a control (a memo's lines, a list's items). Reads
// and writes go straight to the widget, so they always see what the user typed.
class TControlStrings {
public:
    virtual ~TControlStrings() = default;
    virtual int Count() const = 0;
    // The line at Index; Exception "List index out of bounds (n)" outside 0..Count-1.
    virtual std::string Get(int Index) const = 0;
    std::string operator[](int Index) const { return Get(Index); }
    void Put(int Index, const std::string& S);
    int Add(const std::string& S);
    void Insert(int Index, const std::string& S);
    void Delete(int Index);
    void Clear() { SetAll({}); }
    // Replaces all lines by those of Source.
    void Assign(const TStrings& Source);
    // Copies all lines into Dest.
    void AssignTo(TStrings& Dest) const;
    // Index of the first line equal to S ignoring case; -1 if none.
    int IndexOf(const std::string& S) const;
    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the lines by those of S, split at CR LF, CR or LF.
    void SetText(const std::string& S);

    // All lines at once, as read from and written to the widget.
    std::vector<std::string> All() const;
    virtual void SetAll(const std::vector<std::string>& Lines) = 0;

protected:
    void CheckIndex(int Index, int Limit) const;
};

}  // namespace orb
