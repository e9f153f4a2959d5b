/*
 * Keeps a form's controls in step with a TOrbCfgStorage through the Connects list. ReadAll and
 * WriteAll walk the list for "Comp:" lines and pass each name to ReadControl or WriteControl.
 * Those find the component on the owner, take the parameter from the entry and convert the value
 * according to the control's class. HookForm replaces the owner form's OnShow and OnHide with
 * HandleFormShow and HandleFormHide, which chain to the saved handlers, and UnhookForm puts the
 * saved handlers back. Storage is held through TStorageLink, whose free notification lets
 * Notification clear the pointer when the storage is destroyed.
 */
#include "orbcalc/connect/OrbCfgCn.h"

#include <exception>

#include "orbcalc/config/OrbCfgList.h"
#include "orbcalc/platform/SysUtils.h"
#include "orbcalc/ui/ComCtrls.h"
#include "orbcalc/ui/ExtCtrls.h"
#include "orbcalc/ui/Forms.h"
#include "orbcalc/ui/StdCtrls.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {

namespace {

const std::string kCompPrefix = "Comp:";
const std::string kInvert = "Invert";  // compared exactly, with case

// The component name of a "Comp:" line; false for the entry's other lines.
bool EntryName(const std::string& Line, std::string& CompName) {
    // A line shorter than the prefix compares unequal, so it is never an entry; a bare "Comp:"
    // line yields an empty name.
    if (Line.compare(0, kCompPrefix.size(), kCompPrefix) != 0) return false;
    CompName = Line.substr(kCompPrefix.size());
    return true;
}

}  // namespace

// ---- TStorageLink ----

TOrbCfgConnect::TStorageLink& TOrbCfgConnect::TStorageLink::operator=(TOrbCfgStorage* Value) {
    // Returns early for the same pointer, so the notification is not removed and then registered
    // again.
    if (Value == FStorage) return *this;
    // Unregisters from the old storage, so its later destruction no longer notifies this
    // connection.
    if (FStorage) FConnect.RemoveFreeNotification(FStorage);
    FStorage = Value;
    if (FStorage) FConnect.FreeNotification(FStorage);
    return *this;
}

// ---- TOrbCfgConnect ----

TOrbCfgConnect::TOrbCfgConnect(TComponent* AOwner) : TComponent(AOwner) { FAuto = AOwner && AOwner->IsDesigning(); }

TOrbCfgConnect::~TOrbCfgConnect() {
    // Unhooks first, so the form stops calling lambdas that capture this object; clearing Storage
    // then removes the free notification from the storage.
    UnhookForm();
    Storage = nullptr;
}

void TOrbCfgConnect::SetAuto(bool Value) {
    FAuto = Value;
    if (!Value && Hooked) UnhookForm();
}

void TOrbCfgConnect::Loaded() {
    TComponent::Loaded();
    if (FAuto) HookForm();
}

void TOrbCfgConnect::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Clears the pointer directly instead of through operator=, so no RemoveFreeNotification call
    // is made on the storage that is going away.
    if (Operation == opRemove && AComponent == Storage.FStorage) Storage.FStorage = nullptr;
}

void TOrbCfgConnect::HookForm() {
    // The Hooked test keeps the connection's own lambdas out of SavedOnShow and SavedOnHide;
    // storing them there would make each handler call itself.
    if (IsLoading() || IsDesigning() || Hooked) return;
    auto* form = dynamic_cast<TForm*>(Owner());
    if (!form) return;
    SavedOnShow = form->OnShow;
    SavedOnHide = form->OnHide;
    form->OnShow = [this](TObject* Sender) { HandleFormShow(Sender); };
    form->OnHide = [this](TObject* Sender) { HandleFormHide(Sender); };
    Hooked = true;
}

void TOrbCfgConnect::UnhookForm() {
    if (!Hooked) return;
    // A form that is going away has no more use for its handlers.
    if (auto* form = dynamic_cast<TForm*>(Owner()); form && !form->IsDestroying()) {
        form->OnShow = SavedOnShow;
        form->OnHide = SavedOnHide;
    }
    Hooked = false;
}

void TOrbCfgConnect::SetConnection(const std::string& CompName, const std::string& ParamName, const std::string& Prop) {
    SetConnectEntry(Connects, CompName, ParamName, Prop);
}

std::string TOrbCfgConnect::GetParam(const std::string& CompName) { return GetConnectParam(Connects, CompName); }

std::string TOrbCfgConnect::GetProp(const std::string& CompName) { return GetConnectProp(Connects, CompName); }

void TOrbCfgConnect::ReadAll() {
    std::string name;
    std::exception_ptr refused;
    // By index: a control's handlers may change the list while it loads.
    for (int i = 0; i < Connects.Count(); ++i) {
        if (!EntryName(Connects[i], name)) continue;
        try {
            ReadControl(name);
        } catch (const ECodePageError&) {
            // Keeps only the first code-page error and rethrows it after the loop; any other
            // exception propagates at once and ends the loop.
            if (!refused) refused = std::current_exception();
        }
    }
    if (refused) std::rethrow_exception(refused);
}

void TOrbCfgConnect::WriteAll() {
    std::string name;
    for (int i = 0; i < Connects.Count(); ++i)
        if (EntryName(Connects[i], name)) WriteControl(name);
}

void TOrbCfgConnect::WriteControl(const std::string& CompName) {
    TComponent* component = Owner() ? Owner()->FindComponent(CompName) : nullptr;
    // Reads the link once into a plain pointer, which is then used for the rest of the call.
    TOrbCfgStorage* storage = Storage;
    if (!component || !storage) return;
    const std::string param = GetParam(CompName);
    // Each class is tested on its own: a match does not end the tests.
    if (auto* box = dynamic_cast<TCheckBox*>(component))
        storage->WriteBool(param, box->Checked() != (GetProp(CompName) == kInvert));
    if (auto* group = dynamic_cast<TRadioGroup*>(component)) storage->WriteInteger(param, group->ItemIndex());
    if (auto* combo = dynamic_cast<TComboBox*>(component)) storage->WriteInteger(param, combo->ItemIndex());
    if (auto* list = dynamic_cast<TListBox*>(component)) storage->WriteInteger(param, list->ItemIndex());
    if (auto* edit = dynamic_cast<TCustomEdit*>(component)) storage->WriteValue(param, EncodeText(edit->Text()));
    if (auto* track = dynamic_cast<TTrackBar*>(component)) storage->WriteInteger(param, track->Position());
}

void TOrbCfgConnect::ReadControl(const std::string& CompName) {
    TComponent* component = Owner() ? Owner()->FindComponent(CompName) : nullptr;
    TOrbCfgStorage* storage = Storage;
    if (!component || !storage) return;
    const std::string param = GetParam(CompName);
    if (auto* box = dynamic_cast<TCheckBox*>(component))
        box->SetChecked(storage->ReadBool(param) != (GetProp(CompName) == kInvert));
    if (auto* group = dynamic_cast<TRadioGroup*>(component)) group->SetItemIndex(storage->ReadInteger(param));
    if (auto* combo = dynamic_cast<TComboBox*>(component)) combo->SetItemIndex(storage->ReadInteger(param));
    if (auto* list = dynamic_cast<TListBox*>(component)) list->SetItemIndex(storage->ReadInteger(param));
    if (auto* edit = dynamic_cast<TCustomEdit*>(component)) {
        std::string text;
        try {
            storage->ReadValue(param, text);
        } catch (const ECodePageError& e) {
            // The edit receives the error's UTF-8 text before the rethrow, so the control shows
            // what is stored rather than keeping its old text.
            edit->SetTextUtf8(DecodeText(e.Utf8Text));
            throw;
        }
        // Reached only when ReadValue returned normally.
        edit->SetText(DecodeText(text));
    }
    if (auto* track = dynamic_cast<TTrackBar*>(component)) track->SetPosition(storage->ReadInteger(param));
}

void TOrbCfgConnect::HandleFormShow(TObject* Sender) {
    // Loads before the form's own OnShow, so that handler already sees the stored values.
    if (FAuto) ReadAll();
    if (SavedOnShow) {
        // Calls a copy, so the handler stays alive even if running it reassigns SavedOnShow or
        // unhooks the form.
        const TNotifyEvent handler = SavedOnShow;
        handler(Sender);
    }
}

void TOrbCfgConnect::HandleFormHide(TObject* Sender) {
    if (SavedOnHide) {
        const TNotifyEvent handler = SavedOnHide;
        handler(Sender);
    }
    // Saves after the form's own OnHide, so any changes that handler makes to the controls are
    // stored too.
    if (FAuto) WriteAll();
}

}  // namespace orb
