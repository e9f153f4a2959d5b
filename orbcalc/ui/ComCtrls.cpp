/*
 * Status bars and track bars built on Qt widgets. A status bar owns a private widget whose paint
 * event calls back into the bar, which draws either the simple text or each panel in turn. Panels
 * and the panel list call the bar's Changed after every edit, and Changed asks the widget to
 * repaint. The size grip is a child of the bar's widget and is moved to the bottom-right corner
 * whenever the widget is resized. The track bar passes its range and position straight through to
 * a QSlider.
 */
#include "orbcalc/ui/ComCtrls.h"

#include <QEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QSlider>
#include <qdrawutil.h>

#include "orbcalc/ui/QtBridge.h"

namespace orb {

// The status bar's widget: paints what its bar holds.
class TStatusBarWidget : public QWidget {
public:
    // Set by the bar's constructor and cleared in its destructor, so a paint event that comes
    // after the bar is gone draws nothing.
    TStatusBar* Bar = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!Bar) return;
        QPainter painter(this);
        Bar->Paint(painter);
    }
};

// ---- TStatusPanel(s) ----

void TStatusPanel::SetText(const std::string& Value) {
    // An unchanged text does not schedule a repaint.
    if (FText == Value) return;
    FText = Value;
    FBar.Changed();
}

void TStatusPanel::SetWidth(int Value) {
    FWidth = Value;
    FBar.Changed();
}

TStatusPanel* TStatusPanels::Add() {
    FItems.push_back(std::make_unique<TStatusPanel>(FBar));
    FBar.Changed();
    return FItems.back().get();
}

TStatusPanel* TStatusPanels::Items(int Index) const {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    return FItems[Index].get();
}

void TStatusPanels::Delete(int Index) {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
    FItems.erase(FItems.begin() + Index);
    FBar.Changed();
}

void TStatusPanels::Clear() {
    FItems.clear();
    FBar.Changed();
}

// ---- TStatusBar ----

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner, NewWidget<TStatusBarWidget>()) {
    static_cast<TStatusBarWidget*>(Widget())->Bar = this;
    // The grip is a Qt child of the bar's widget, so Qt frees it along with that widget.
    FGrip = new QSizeGrip(Widget());
    // This gives a starting height of 19. With alBottom, AlignControls keeps a control's current
    // height, so 19 stays the bar's height.
    PlaceWidget(0, 0, 200, 19);
    PlaceGrip();
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() {
    // FWidget is a QPointer and is null when Qt has already freed the widget. If the widget is
    // still alive, its back-pointer is cleared so it stops painting through this object.
    if (Widget()) static_cast<TStatusBarWidget*>(Widget())->Bar = nullptr;
}

void TStatusBar::Changed() {
    if (Widget()) Widget()->update();
}

void TStatusBar::SetSimplePanel(bool Value) {
    FSimplePanel = Value;
    Changed();
}

void TStatusBar::SetSimpleText(const std::string& Value) {
    FSimpleText = Value;
    Changed();
}

void TStatusBar::SetSizeGrip(bool Value) {
    FSizeGrip = Value;
    PlaceGrip();
}

void TStatusBar::PlaceGrip() {
    const QSize size = FGrip->sizeHint();
    // The grip is sized to its own hint, with its right and bottom edges on the widget's edges.
    FGrip->setGeometry(Widget()->width() - size.width(), Widget()->height() - size.height(), size.width(),
                       size.height());
    FGrip->setVisible(FSizeGrip);
}

bool TStatusBar::WidgetEvent(QEvent* Event) {
    // The grip is moved first, and then the base class realigns the bar's children.
    if (Event->type() == QEvent::Resize) PlaceGrip();
    return TWinControl::WidgetEvent(Event);
}

void TStatusBar::Paint(QPainter& Painter) {
    const QWidget* w = Widget();
    const QPalette& palette = w->palette();
    auto drawPanel = [&](const QRect& r, const std::string& text) {
        qDrawShadePanel(&Painter, r, palette, true, 1);
        // The text is inset 3 px on the left and right and 1 px at the top and bottom, and is cut
        // with an ellipsis to fit that width.
        const QRect inner = r.adjusted(3, 1, -3, -1);
        const QString shown = Painter.fontMetrics().elidedText(ToQString(text), Qt::ElideRight, inner.width());
        Painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, shown);
    };
    if (FSimplePanel) {
        drawPanel(w->rect(), FSimpleText);
        return;
    }
    int x = 0;
    for (int i = 0; i < Panels.Count(); ++i) {
        // The last panel takes the rest of the bar.
        const int width = i + 1 < Panels.Count() ? Panels[i]->Width() : w->width() - x;
        drawPanel(QRect(x, 0, width, w->height()), Panels[i]->Text());
        x += width;
    }
}

// ---- TTrackBar ----

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner, NewWidget<QSlider>(Qt::Horizontal)) {
    auto* slider = static_cast<QSlider*>(Widget());
    slider->setRange(0, 10);
    slider->setTickPosition(QSlider::TicksBelow);
    // The slider is the connection's context object, so the connection ends when the slider is
    // destroyed. valueChanged fires for changes made by the user and for those made by
    // SetPosition.
    QObject::connect(slider, &QSlider::valueChanged, slider, [this] { FireNotify(OnChange, this); });
}

int TTrackBar::Position() const { return static_cast<QSlider*>(Widget())->value(); }
// QSlider keeps the value inside its minimum..maximum range.
void TTrackBar::SetPosition(int Value) { static_cast<QSlider*>(Widget())->setValue(Value); }
int TTrackBar::Min() const { return static_cast<QSlider*>(Widget())->minimum(); }
void TTrackBar::SetMin(int Value) { static_cast<QSlider*>(Widget())->setMinimum(Value); }
int TTrackBar::Max() const { return static_cast<QSlider*>(Widget())->maximum(); }
void TTrackBar::SetMax(int Value) { static_cast<QSlider*>(Widget())->setMaximum(Value); }

}  // namespace orb
