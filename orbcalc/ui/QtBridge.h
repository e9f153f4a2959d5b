// Internal to the visual layer: the Qt objects that carry widget events back
// to their controls.
#pragma once

#include <QObject>
#include <utility>

#include "orbcalc/ui/Controls.h"

namespace orb {

// Installed on a control's widget; passes the widget's events to the
// control. The control clears Control before its widget goes away, so no
// event reaches a control that is being destroyed.
class TWidgetHook : public QObject {
public:
    TWidgetHook(TControl* AControl, QWidget* AWidget);
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    TControl* Control;
};

// Makes sure a QApplication exists (Application->Initialize without
// arguments when none does): Qt widgets cannot be made before it.
void EnsureApplication();

// A new Qt widget for a control; the control takes ownership.
template <class W, class... Args>
W* NewWidget(Args&&... A) {
    EnsureApplication();
    return new W(std::forward<Args>(A)...);
}

// Range error of the controls' line and item lists.
[[noreturn]] void ListIndexError(int Index);

}  // namespace orb
