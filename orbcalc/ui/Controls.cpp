/*
 * Builds the control layer over Qt widgets. Each control installs a hook object as a child of its
 * widget; the hook's event filter forwards the widget's events to the control's virtual
 * WidgetEvent, guarded so that exceptions go to the application's handler. SetParent keeps each
 * parent's FControls list in step with the Qt widget parent. Resizes, alignment changes and
 * visibility changes all lead to AlignControls, which packs the aligned children edge by edge.
 * TControlStrings turns single-line edits into whole-list rewrites by reading every line with All,
 * changing the copy, and writing it back with SetAll.
 */
#include "orbcalc/ui/Controls.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>

#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/ui/QtBridge.h"

namespace orb {

// Strings on this side are in the single-byte code page, so text is converted to UTF-8 before Qt
// sees it.
QString ToQString(const std::string& Text) { return QString::fromStdString(CodePageToUtf8(Text)); }

std::string FromQString(const QString& Text) {
    const QByteArray utf8 = Text.toUtf8();
    return Utf8ToCodePage(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// With no handler assigned, nothing runs and nothing is guarded.
void FireNotify(const TNotifyEvent& Event, TObject* Sender) noexcept {
    if (!Event) return;
    CallGuarded(Sender, [&] {
        const TNotifyEvent handler = Event;  // survives the handler replacing the event
        handler(Sender);
    });
}

void ListIndexError(int Index) { throw Exception("List index out of bounds (" + IntToStr(Index) + ")"); }

// ---- TWidgetHook ----

TWidgetHook::TWidgetHook(TControl* AControl, QWidget* AWidget) : QObject(AWidget), Control(AControl) {
    AWidget->installEventFilter(this);
}

bool TWidgetHook::eventFilter(QObject* Watched, QEvent* Event) {
    // The hook only forwards events of the widget it is attached to, and only while its control is
    // alive; the control's destructor clears Control.
    if (!Control || Watched != parent()) return false;
    bool consumed = false;
    CallGuarded(Control, [&] { consumed = Control->WidgetEvent(Event); });
    return consumed;
}

// ---- TControl ----

TControl::TControl(TComponent* AOwner, QWidget* AWidget) : TComponent(AOwner), FWidget(AWidget) {
    // The hook is a QObject child of the widget, so it exists exactly as long as the widget does.
    // This lets the destructor reach it whenever FWidget is not null.
    FHook = new TWidgetHook(this, AWidget);  // a child of the widget: freed with it
}

TControl::~TControl() {
    if (FWidget) FHook->Control = nullptr;
    // The control takes itself out of its parent's list so the parent never holds a pointer to a
    // freed control.
    if (FParent) std::erase(FParent->FControls, this);
    FParent = nullptr;
    delete FWidget.data();  // null when Qt freed it already
}

bool TControl::WidgetEvent(QEvent*) { return false; }

void TControl::SetEnabled(bool Value) {
    FEnabled = Value;
    FWidget->setEnabled(Value);
}

void TControl::SetVisible(bool Value) {
    // Without a parent only the flag is stored. SetParent applies it to the widget once the
    // control is placed.
    FVisible = Value;
    if (FParent) {
        FWidget->setVisible(Value);
        // An aligned control that is shown or hidden changes the space left for its siblings, so
        // the parent realigns them.
        if (FAlign != alNone) FParent->AlignControls();
    }
}

bool TControl::Showing() const { return FWidget && FWidget->isVisible(); }

TRect TControl::BoundsRect() const {
    const QRect g = FWidget->geometry();
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void TControl::PlaceWidget(int ALeft, int ATop, int AWidth, int AHeight) {
    const QSize old = FWidget->size();
    // Negative sizes are clamped to 0, so AlignControls can pass a negative leftover width without
    // harm.
    FWidget->setGeometry(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
    // Qt holds back resize events of hidden widgets: align the children now.
    if (FWidget->size() != old)
        if (auto* container = dynamic_cast<TWinControl*>(this)) container->AlignControls();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    PlaceWidget(ALeft, ATop, AWidth, AHeight);
    // Moving an aligned control by hand is overridden at once, because the parent places it again.
    if (FParent && FAlign != alNone) FParent->AlignControls();
}

TRect TControl::ScreenRect() const {
    const QPoint origin = FWidget->mapToGlobal(QPoint(0, 0));
    return {origin.x(), origin.y(), origin.x() + FWidget->width(), origin.y() + FWidget->height()};
}

TPoint TControl::ClientToScreen(TPoint P) const {
    const QPoint q = FWidget->mapToGlobal(QPoint(P.X, P.Y));
    return {q.x(), q.y()};
}

TPoint TControl::ScreenToClient(TPoint P) const {
    const QPoint q = FWidget->mapFromGlobal(QPoint(P.X, P.Y));
    return {q.x(), q.y()};
}

void TControl::SetAlign(TAlign Value) {
    FAlign = Value;
    if (FParent) FParent->AlignControls();
}

void TControl::SetColor(TColor Value) {
    FColor = Value;
    FParentColor = false;
    ApplyColor();
}

TColor TControl::Color() const { return FParentColor && FParent ? FParent->Color() : FColor; }

void TControl::SetParentColor(bool Value) {
    FParentColor = Value;
    ApplyColor();
}

void TControl::UseOwnWindowColor() {
    FEditColor = true;
    FParentColor = false;
    FColor = clWindow;
}

// Qt hands each palette role down to the children that do not set it
// themselves. A control with ParentColor sets no role and shows its
// parent's Window colour; one with a colour of its own sets only the role
// it paints: Window, or Base for edit boxes. No container sets Base, so a
// form's colour never reaches an edit box.
void TControl::ApplyColor() {
    // A control of its own colour paints its surface; others let the parent show.
    FWidget->setAutoFillBackground(!FParentColor && !FEditColor);
    // Resetting to an empty palette lets every role come from the parent again.
    if (FParentColor) {
        FWidget->setPalette(QPalette());
        return;
    }
    const QPalette system = QApplication::palette(FWidget);
    QPalette own;
    own.setColor(FEditColor ? QPalette::Base : QPalette::Window,
                 system.color(FColor == clBtnFace ? QPalette::Button : QPalette::Base));
    FWidget->setPalette(own);
}

void TControl::SetParent(TWinControl* AParent) {
    if (AParent == FParent) return;
    // The walk climbs from the new parent to the root. Finding this control on the way would make
    // a cycle, so the call throws instead.
    for (TControl* p = AParent; p; p = p->FParent)
        if (p == this) throw Exception("Control '" + Name + "' cannot have itself as parent");
    TWinControl* old = FParent;
    if (old) std::erase(old->FControls, this);
    FParent = AParent;
    if (AParent) {
        AParent->FControls.push_back(this);
        FWidget->setParent(AParent->Widget());  // on top of the siblings, like the list
        // Qt hides a widget when its parent changes, so the control's own visible flag is applied
        // again.
        FWidget->setVisible(FVisible);
        if (FAlign != alNone) AParent->AlignControls();
    } else {
        FWidget->hide();
        FWidget->setParent(nullptr);
    }
    // The old parent realigns afterwards to close the gap this control leaves.
    if (old && FAlign != alNone) old->AlignControls();
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner, QWidget* AWidget) : TControl(AOwner, AWidget) {}

TWinControl::~TWinControl() {
    // Children still here belong to other owners: take their widgets out of
    // ours before it is freed, so that each widget keeps its one owner.
    while (!FControls.empty()) {
        TControl* child = FControls.back();
        FControls.pop_back();
        // Once the child is detached, its later SetParent or destruction does not reach back into
        // this freed list.
        child->FParent = nullptr;
        if (child->FWidget) {
            child->FWidget->hide();
            child->FWidget->setParent(nullptr);
        }
    }
}

namespace {

// The virtual-key code of a Qt key; 0 for keys that are not reported.
uint16_t VirtualKey(int QtKey) {
    // Key_Enter is the keypad key, and it is reported as VK_RETURN too.
    if (QtKey == Qt::Key_Return || QtKey == Qt::Key_Enter) return VK_RETURN;
    if (QtKey == Qt::Key_Escape) return VK_ESCAPE;
    if (QtKey == Qt::Key_Space) return VK_SPACE;
    if ((QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) || (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z))
        return static_cast<uint16_t>(QtKey);
    return 0;
}

TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers) {
    TShiftState shift = 0;
    if (Modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (Modifiers & Qt::AltModifier) shift |= ssAlt;
    if (Modifiers & Qt::ControlModifier) shift |= ssCtrl;
    return shift;
}

}  // namespace

bool TWinControl::WidgetEvent(QEvent* Event) {
    // A resize realigns the children, and then handling goes on, so a resize is never consumed.
    if (Event->type() == QEvent::Resize) AlignControls();
    if (Event->type() == QEvent::KeyPress && OnKeyDown) {
        const auto* press = static_cast<QKeyEvent*>(Event);
        uint16_t key = VirtualKey(press->key());
        // Keys with no virtual-key code never reach the handler.
        if (key == 0) return false;
        const TKeyEvent handler = OnKeyDown;  // survives the handler replacing the event
        handler(this, key, ShiftOf(press->modifiers()));
        // The handler gets Key by reference. The press is consumed only when the handler set Key
        // to 0.
        return key == 0;
    }
    return false;
}

void TWinControl::AlignControls() {
    // A call made while a pass is already running returns at once, so the pass is never
    // re-entered.
    if (FAligning || !Widget()) return;
    FAligning = true;
    const QRect area = Widget()->contentsRect();
    int left = area.left(), top = area.top();
    int right = left + area.width(), bottom = top + area.height();
    // Edges first, in the order top, bottom, left, right; the client fill last.
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : FControls) {
            if (c->FAlign != align || !c->FVisible) continue;
            // The control's current size is kept across the edge it sticks to; only the other
            // dimension is stretched.
            const int w = c->Width(), h = c->Height();
            switch (align) {
                case alTop:
                    c->PlaceWidget(left, top, right - left, h);
                    top += h;
                    break;
                case alBottom:
                    c->PlaceWidget(left, bottom - h, right - left, h);
                    bottom -= h;
                    break;
                case alLeft:
                    c->PlaceWidget(left, top, w, bottom - top);
                    left += w;
                    break;
                case alRight:
                    c->PlaceWidget(right - w, top, w, bottom - top);
                    right -= w;
                    break;
                default: c->PlaceWidget(left, top, right - left, bottom - top); break;
            }
        }
    }
    FAligning = false;
}

bool TWinControl::Focused() const { return Widget() && Widget()->hasFocus(); }

void TWinControl::SetFocus() { Widget()->setFocus(Qt::OtherFocusReason); }

// ---- TControlStrings ----

void TControlStrings::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index >= Limit) ListIndexError(Index);
}

std::vector<std::string> TControlStrings::All() const {
    std::vector<std::string> lines;
    const int n = Count();
    // Each Get goes to the widget, so the lines are read once per call.
    lines.reserve(n);
    for (int i = 0; i < n; ++i) lines.push_back(Get(i));
    return lines;
}

void TControlStrings::Put(int Index, const std::string& S) {
    std::vector<std::string> lines = All();
    CheckIndex(Index, static_cast<int>(lines.size()));
    lines[Index] = S;
    SetAll(lines);
}

int TControlStrings::Add(const std::string& S) {
    std::vector<std::string> lines = All();
    lines.push_back(S);
    SetAll(lines);
    return static_cast<int>(lines.size()) - 1;
}

void TControlStrings::Insert(int Index, const std::string& S) {
    std::vector<std::string> lines = All();
    // Limit is Count+1, so an index equal to Count appends the line.
    CheckIndex(Index, static_cast<int>(lines.size()) + 1);
    lines.insert(lines.begin() + Index, S);
    SetAll(lines);
}

void TControlStrings::Delete(int Index) {
    std::vector<std::string> lines = All();
    CheckIndex(Index, static_cast<int>(lines.size()));
    lines.erase(lines.begin() + Index);
    SetAll(lines);
}

void TControlStrings::Assign(const TStrings& Source) {
    std::vector<std::string> lines;
    lines.reserve(Source.Count());
    for (const auto& item : Source) lines.push_back(item.Text);
    SetAll(lines);
}

void TControlStrings::AssignTo(TStrings& Dest) const {
    Dest.Clear();
    for (const std::string& line : All()) Dest.Add(line);
}

int TControlStrings::IndexOf(const std::string& S) const {
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (SameText(Get(i), S)) return i;
    return -1;
}

std::string TControlStrings::Text() const {
    std::string text;
    // An empty list gives an empty string. A list with one empty line gives "\r\n".
    for (const std::string& line : All()) text += line + "\r\n";
    return text;
}

void TControlStrings::SetText(const std::string& S) {
    TStringList lines;
    // TStringList does the splitting at line ends, and Assign then writes the result in a single
    // SetAll.
    lines.SetText(S);
    Assign(lines);
}

}  // namespace orb
