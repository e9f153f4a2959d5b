/*
 * Panels and radio groups. A panel is a QFrame that draws its caption centred, and its bevel maps
 * to a frame style. A radio group stores its item texts in FItems; every edit made through
 * TRadioGroupItems ends in SetAll, which replaces the list and calls RebuildButtons. That rebuild
 * frees the old buttons, makes one QRadioButton per item, restores the checked item and then lays
 * the buttons out. ItemIndex is kept in FItemIndex and is updated both by SetItemIndex and by
 * clicks.
 */
#include "orbcalc/ui/ExtCtrls.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QPainter>
#include <QRadioButton>

#include "orbcalc/ui/QtBridge.h"

namespace orb {

namespace {

// A frame that draws its caption in the middle of its client area.
class TPanelWidget : public QFrame {
public:
    QString Caption;

protected:
    void paintEvent(QPaintEvent* Event) override {
        QFrame::paintEvent(Event);
        // With no caption only the frame is painted.
        if (Caption.isEmpty()) return;
        QPainter painter(this);
        painter.drawText(contentsRect(), Qt::AlignCenter, Caption);
    }
};

}  // namespace

// ---- TPanel ----

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner, NewWidget<TPanelWidget>()) { SetBevelOuter(bvRaised); }

void TPanel::SetCaption(const std::string& Value) {
    FCaption = Value;
    static_cast<TPanelWidget*>(Widget())->Caption = ToQString(Value);
    Widget()->update();
}

void TPanel::SetBevelOuter(TPanelBevel Value) {
    FBevelOuter = Value;
    auto* frame = static_cast<QFrame*>(Widget());
    if (Value == bvNone) {
        frame->setFrameStyle(QFrame::NoFrame);
    } else {
        frame->setFrameStyle(QFrame::Panel | (Value == bvRaised ? QFrame::Raised : QFrame::Sunken));
        frame->setLineWidth(1);
    }
}

// ---- TRadioGroup ----

int TRadioGroupItems::Count() const { return static_cast<int>(FGroup.FItems.size()); }

std::string TRadioGroupItems::Get(int Index) const {
    CheckIndex(Index, Count());
    return FGroup.FItems[Index];
}

void TRadioGroupItems::SetAll(const std::vector<std::string>& Lines) {
    FGroup.FItems = Lines;
    FGroup.RebuildButtons();
}

TRadioGroup::TRadioGroup(TComponent* AOwner) : TWinControl(AOwner, NewWidget<QGroupBox>()) {}

std::string TRadioGroup::Caption() const { return FromQString(static_cast<QGroupBox*>(Widget())->title()); }
void TRadioGroup::SetCaption(const std::string& Value) {
    static_cast<QGroupBox*>(Widget())->setTitle(ToQString(Value));
}

void TRadioGroup::SetItemIndex(int Value) {
    // Example: with 3 items, 5 becomes 2 and -7 becomes -1. With no items the range is -1..-1, so
    // the result is always -1.
    FItemIndex = std::clamp(Value, -1, static_cast<int>(FItems.size()) - 1);
    for (int i = 0; i < static_cast<int>(FButtons.size()); ++i) {
        auto* button = static_cast<QRadioButton*>(FButtons[i].data());
        // An exclusive button refuses to be unchecked while it is the checked one.
        button->setAutoExclusive(false);
        button->setChecked(i == FItemIndex);
        button->setAutoExclusive(true);
    }
}

void TRadioGroup::SetColumns(int Value) {
    FColumns = std::max(Value, 1);
    ArrangeButtons();
}

void TRadioGroup::RebuildButtons() {
    // The QPointer is null for a button Qt has already freed, and deleting null does nothing.
    for (const QPointer<QWidget>& button : FButtons) delete button.data();
    FButtons.clear();
    for (int i = 0; i < static_cast<int>(FItems.size()); ++i) {
        auto* button = new QRadioButton(ToQString(FItems[i]), Widget());
        // Each button keeps its own index i. Only a click updates FItemIndex this way;
        // SetItemIndex sets it directly.
        QObject::connect(button, &QRadioButton::clicked, button, [this, i] {
            FItemIndex = i;
            FireNotify(OnClick, this);
        });
        button->show();
        FButtons.emplace_back(button);
    }
    // The previous selection is clamped to the new item count, so an index past the end moves to
    // the last item.
    SetItemIndex(FItemIndex);
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
    const int count = static_cast<int>(FButtons.size());
    if (count == 0) return;
    const int top = Widget()->fontMetrics().height() + 2;
    // The number of rows is rounded up; for example, 5 items in 2 columns give 3 rows. Items fill
    // each column top to bottom before the next one.
    const int rows = (count + FColumns - 1) / FColumns;
    // 8 px is left at each side, and the width is at least 1.
    const int columnWidth = std::max((Width() - 16) / FColumns, 1);
    // The band above the rows is for the title: one font line plus 2 px.
    const int rowHeight = std::max((Height() - top - 4) / rows, 1);
    for (int i = 0; i < count; ++i) {
        QWidget* button = FButtons[i];
        const int height = std::min(button->sizeHint().height(), rowHeight);
        const int x = 8 + (i / rows) * columnWidth;
        // Each button is centred vertically in its row, and its height is capped at the row
        // height.
        const int y = top + (i % rows) * rowHeight + (rowHeight - height) / 2;
        button->setGeometry(x, y, columnWidth, height);
    }
}

bool TRadioGroup::WidgetEvent(QEvent* Event) {
    // The buttons are laid out again for the new size, and then the base class realigns the
    // children.
    if (Event->type() == QEvent::Resize) ArrangeButtons();
    return TWinControl::WidgetEvent(Event);
}

}  // namespace orb
