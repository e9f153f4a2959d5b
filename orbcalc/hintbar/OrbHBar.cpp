/*
 * Keeps one global TOrbSetHintObject that replaces Application->OnHint with a routing lambda. On
 * each hint change it picks a TOrbHintBar and calls that bar's ShowComment through Target: the bar
 * of the active or main form, or else the form and bar it found last by name. The hint object
 * watches the target form through a TWatcher free notification, and a bar being destroyed drops
 * itself as the target, so Target is cleared when either the form or the bar goes away.
 * ShowComment reads the control under the cursor and writes the fitting part of its Hint into the
 * hint panel.
 */
#include "orbcalc/hintbar/OrbHBar.h"

namespace orb {

TOrbSetHintObject* HintObject = nullptr;

namespace {

// The application's hint handler while a hint object exists.
TNotifyEvent RoutingHandler() {
    // Reads the global on each call instead of capturing the object, so once HintObject is nullptr
    // at shutdown, a late hint does nothing.
    return [](TObject* Sender) {
        if (HintObject) HintObject->ApplicationHint(Sender);
    };
}

// Makes HintObject as the program starts and frees it as the program ends.
struct THintObjectLifetime {
    THintObjectLifetime() { HintObject = new TOrbSetHintObject; }
    ~THintObjectLifetime() {
        TOrbSetHintObject* object = HintObject;
        // Cleared before the delete, so no hint arriving during destruction reaches the
        // half-destroyed object.
        HintObject = nullptr;
        delete object;
    }
} HintObjectLifetime;

}  // namespace

int SplitHint(const std::string& Hint, std::string& EnabledText, std::string& DisabledText) {
    const size_t first = Hint.find('|');
    if (first == std::string::npos) {
        // Example: "Save|Saves the file|Nothing to save" returns 2, with enabled "Saves the file"
        // and disabled "Nothing to save"; "a|b|c|d" gives disabled "c|d".
        EnabledText = DisabledText = Hint;
        return 0;
    }
    const std::string rest = Hint.substr(first + 1);
    const size_t second = rest.find('|');
    if (second == std::string::npos) {
        EnabledText = DisabledText = rest;
        return 1;
    }
    EnabledText = rest.substr(0, second);
    DisabledText = rest.substr(second + 1);
    return 2;
}

// ---- TOrbHintBar ----

TOrbHintBar::TOrbHintBar(TComponent* AOwner) : TStatusBar(AOwner) {
    if (auto* form = dynamic_cast<TForm*>(AOwner)) {
        if (form->BorderStyle() != bsSizeable && form->BorderStyle() != bsSizeToolWin) SetSizeGrip(false);
        SetHintPanel(0);
    }
}

TOrbHintBar::~TOrbHintBar() {
    // First thing, while the bar is whole: no later hint may reach it.
    if (HintObject && HintObject->FTargetBar == this) HintObject->DropTarget();
}

void TOrbHintBar::Loaded() {
    TStatusBar::Loaded();
    // Points Application->OnHint back at HintObject, even if the handler was reassigned after
    // HintObject was made.
    if (!IsDesigning()) Application->OnHint = RoutingHandler();
}

void TOrbHintBar::SetHintPanel(int Value) {
    FHintPanel = Value;
    while (Panels.Count() <= Value) Panels.Add();
}

void TOrbHintBar::ShowComment(TObject*) {
    if (IsDesigning()) return;
    TForm* active = Screen->ActiveForm();
    // With ShowHintForOtherForms false, a hint change while another form is active leaves the
    // panel as it was and does not fire OnHint.
    if (active != Owner() && !ShowHintForOtherForms) return;
    const TPoint cursor = GetCursorPos();
    if (OnHint) {
        const TNotifyEvent handler = OnHint;
        handler(this);
    }
    // OnHint has already fired by now, even when there is no comment panel.
    if (FHintPanel < 0 || Panels.Count() <= FHintPanel) return;
    TControl* control = Screen->ControlAtPos(cursor);
    if (control && control == active) control = nullptr;  // the form's own surface
    std::string text;
    if (control) {
        std::string enabledText, disabledText;
        const int separators = SplitHint(control->Hint, enabledText, disabledText);
        // Example: the Hint "Open" with ShowHintIfNoComment false has no separators, so text stays
        // "" and the panel is cleared.
        if (ShowHintIfNoComment || separators > 0) text = control->Enabled() ? enabledText : disabledText;
    } else if (ShowHintIfNoComment) {
        text = Application->Hint();
    }
    Panels[FHintPanel]->SetText(text);
}

// ---- TOrbSetHintObject ----

TOrbSetHintObject::TOrbSetHintObject() {
    // The previous handler is only saved here and restored in the destructor; it is never called.
    SavedOnHint = Application->OnHint;
    Application->OnHint = RoutingHandler();
}

TOrbSetHintObject::~TOrbSetHintObject() { Application->OnHint = SavedOnHint; }

void TOrbSetHintObject::ApplicationHint(TObject*) {
    if (Screen->FormCount() == 0) return;
    TForm* form = Screen->ActiveForm();
    if (!form) form = Application->MainForm();
    // Reuses the cached bar while the active form stays the same, without scanning its components.
    if (form && form == TargetForm) return CallTarget();
    if (form) {
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* bar = dynamic_cast<TOrbHintBar*>(form->Components(i));
            if (!bar) continue;
            // The names are kept so that a form with no bar can find this bar again later by
            // lookup.
            FormName = form->Name;
            BarName = bar->Name;
            SetTarget(form, bar);
            return CallTarget();
        }
    }
    // A form without a bar of its own uses the bar used last.
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TForm* candidate = Screen->Forms(i);
        // Matches by name, taking the first form in Screen order whose bar is still found.
        if (candidate->Name != FormName) continue;
        auto* bar = dynamic_cast<TOrbHintBar*>(candidate->FindComponent(BarName));
        if (!bar) continue;
        SetTarget(candidate, bar);
        return CallTarget();
    }
}

void TOrbSetHintObject::CallTarget() {
    if (!Target) return;
    // Calls a copy, because the bar's OnHint handler may lead to SetTarget or DropTarget replacing
    // Target while it runs.
    const TNotifyEvent target = Target;
    target(this);
}

void TOrbSetHintObject::SetTarget(TForm* Form, TOrbHintBar* Bar) {
    // Unregisters the old form only when it differs from the new one.
    if (TargetForm && TargetForm != Form) FWatcher.RemoveFreeNotification(TargetForm);
    TargetForm = Form;
    FWatcher.FreeNotification(Form);
    FTargetBar = Bar;
    Target = [Bar](TObject* Sender) { Bar->ShowComment(Sender); };
}

void TOrbSetHintObject::DropTarget() {
    if (TargetForm) FWatcher.RemoveFreeNotification(TargetForm);
    TargetForm = nullptr;
    FTargetBar = nullptr;
    Target = nullptr;
}

void TOrbSetHintObject::TWatcher::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FHintObject.TargetForm) {
        FHintObject.TargetForm = nullptr;  // it unregisters itself as it goes
        FHintObject.FTargetBar = nullptr;
        FHintObject.Target = nullptr;
    }
}

}  // namespace orb
