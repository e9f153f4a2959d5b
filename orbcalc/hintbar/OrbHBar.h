// The hint bar: a status bar that shows, in one of its panels, the comment
// on the control under the mouse.
//
// A control's Hint has up to three parts, "popup|enabled comment|disabled
// comment". The bar shows the part that fits the control's state. It does
// not watch the mouse itself: the single HintObject takes over the
// application's hint event and, on every change of the hint text, lets the
// hint bar of the active form (or the bar it used last) update its panel.
#pragma once

#include <string>

#include "orbcalc/ui/ComCtrls.h"
#include "orbcalc/ui/Forms.h"

namespace orb {

// Splits a hint into the enabled and the disabled comment and returns the
// number of "|" separators taken (0, 1 or 2). Without "|" both comments are
// the whole hint; with one, both are the part after it; with two or more the
// enabled comment lies between the first two and the disabled comment is
// everything after the second.
int SplitHint(const std::string& Hint, std::string& EnabledText, std::string& DisabledText);

// A status bar whose panel HintPanel shows the comment of the control under
// the mouse (see ShowComment).
class TOrbHintBar : public TStatusBar {
public:
    // On a form the bar gets at least one panel, and no size grip unless the
    // form is sizeable.
    explicit TOrbHintBar(TComponent* AOwner);
    ~TOrbHintBar() override;
    // Installs HintObject's handler as the application's hint event again.
    void Loaded() override;

    // Index of the comment panel. Setting it adds empty panels until that
    // panel exists; a negative index means no comment panel.
    int HintPanel() const { return FHintPanel; }
    void SetHintPanel(int Value);
    // Show a hint without "|" whole, and the application's hint text when no
    // control is under the mouse; when false both leave the panel empty.
    bool ShowHintIfNoComment = true;
    // Kept with the form; the comment logic does not consult it.
    bool ShowEnabledIfNoDisabled = true;
    // Fired with the bar as sender each time the bar takes up a hint change.
    TNotifyEvent OnHint;
    // When false the bar updates only while its own form is the active form.
    bool ShowHintForOtherForms = true;

    // Updates the comment panel for the control under the cursor.
    void ShowComment(TObject* Sender);

private:
    int FHintPanel = 0;
};

// Routes the application's hint event to a hint bar. Exactly one exists,
// HintObject, made when the program starts and freed when it ends.
class TOrbSetHintObject : public TObject {
public:
    // Saves the application's hint handler and installs ApplicationHint.
    TOrbSetHintObject();
    // Puts the saved hint handler back.
    ~TOrbSetHintObject() override;

    // ShowComment of the current hint bar; empty until a bar is found.
    TNotifyEvent Target;
    // The application's hint handler from before this object.
    TNotifyEvent SavedOnHint;
    // Names of the last bar's form and of the bar, to find them again.
    std::string FormName;
    std::string BarName;
    // The form of the last bar found; not owned, dropped when it is destroyed.
    TForm* TargetForm = nullptr;

    // The application's hint handler: finds the bar of the active form (or
    // of the main form), else the bar used last, and calls it.
    void ApplicationHint(TObject* Sender);
    // Calls Target, if set, with this object as sender.
    void CallTarget();

private:
    friend class TOrbHintBar;
    // Told when the target form goes away.
    class TWatcher : public TComponent {
    public:
        explicit TWatcher(TOrbSetHintObject& AHintObject) : TComponent(nullptr), FHintObject(AHintObject) {}

    protected:
        void Notification(TComponent* AComponent, TOperation Operation) override;

    private:
        TOrbSetHintObject& FHintObject;
    };

    void SetTarget(TForm* Form, TOrbHintBar* Bar);
    void DropTarget();
    TWatcher FWatcher{*this};
    TOrbHintBar* FTargetBar = nullptr;
};

// The program's one hint object; nullptr only after the program's end.
extern TOrbSetHintObject* HintObject;

}  // namespace orb
