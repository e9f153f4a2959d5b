// Control connections: the values of a form's controls kept in a
// configuration storage, loaded when the form is shown and saved when it is
// hidden.
#pragma once

#include <string>

#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/platform/Classes.h"
#include "orbcalc/ui/Controls.h"

namespace orb {

// Binds controls of its owner form to parameters of a TOrbCfgStorage. Each
// connected control has one entry of three lines in Connects:
//   "Comp:" + component name   (found with case; the component itself is
//                               looked up on the owner ignoring case)
//   "Param:" + parameter name  (section.key, or a key of the section "Root")
//   "Prop:" + qualifier        ("Invert" negates a check box; else ignored)
// What is transferred follows from the control's class: a check box's
// Checked, the ItemIndex of a radio group, combo box or list box, the whole
// text of an edit or memo (one line through EncodeText), a track bar's
// Position. The class tests are made one after the other, independently.
class TOrbCfgConnect : public TComponent {
public:
    // Refers to the storage without owning it, and forgets it when the
    // storage is destroyed first. Reads and assigns like a plain pointer.
    class TStorageLink {
    public:
        explicit TStorageLink(TOrbCfgConnect& AConnect) : FConnect(AConnect) {}
        TStorageLink(const TStorageLink&) = delete;
        TStorageLink& operator=(const TStorageLink&) = delete;
        TStorageLink& operator=(TOrbCfgStorage* Value);
        operator TOrbCfgStorage*() const { return FStorage; }
        TOrbCfgStorage* operator->() const { return FStorage; }

    private:
        friend class TOrbCfgConnect;
        TOrbCfgConnect& FConnect;
        TOrbCfgStorage* FStorage = nullptr;
    };

    // Auto starts false, or true on a form that is being designed.
    explicit TOrbCfgConnect(TComponent* AOwner);
    // Gives the form its show and hide handlers back.
    ~TOrbCfgConnect() override;

    // Where values are read and written; without one nothing is transferred.
    TStorageLink Storage{*this};
    // When true the form's showing loads and its hiding saves the controls.
    bool Auto() const { return FAuto; }
    // Setting false while hooked unhooks; setting true does not hook.
    void SetAuto(bool Value);
    // The connection list, three lines per control.
    TStringList Connects;
    // The form's handlers from before the connection took them over.
    TNotifyEvent SavedOnShow;
    TNotifyEvent SavedOnHide;
    // Kept with the form for its owner; never fired here.
    TNotifyEvent OnBeforeWriteAll;
    TNotifyEvent OnAfterWriteAll;
    TNotifyEvent OnBeforeReadAll;
    TNotifyEvent OnAfterReadAll;
    // True while the form's OnShow and OnHide lead to this connection.
    bool Hooked = false;

    // Gives the owner form its OnShow and OnHide back; nothing when not hooked.
    virtual void UnhookForm();
    // Takes over the owner form's OnShow and OnHide; nothing while loading or
    // designing, when hooked already, or when the owner is not a form.
    virtual void HookForm();
    // Enters or updates the entry of CompName.
    virtual void SetConnection(const std::string& CompName, const std::string& ParamName, const std::string& Prop);
    // The entry's parameter name; "" when there is none.
    virtual std::string GetParam(const std::string& CompName);
    // The entry's qualifier; "" when there is none.
    virtual std::string GetProp(const std::string& CompName);

    // Loads every connected control, in the order of the list; a storage
    // error ends the loop at that control. A stored text the code page cannot
    // hold does not: the other controls still load, then its ECodePageError
    // is raised.
    void ReadAll();
    // Saves every connected control, in the order of the list.
    void WriteAll();
    // Loads one control; a name that is not on the owner is passed over. A
    // stored text with characters the code page lacks is shown in an edit
    // as it is (never garbled, so a save cannot make a loss permanent) and
    // its ECodePageError raised.
    void ReadControl(const std::string& CompName);
    // Saves one control; a name that is not on the owner is passed over.
    void WriteControl(const std::string& CompName);
    // The form's OnShow while hooked: loads (when Auto), then the form's own handler.
    void HandleFormShow(TObject* Sender);
    // The form's OnHide while hooked: the form's own handler, then saves (when Auto).
    void HandleFormHide(TObject* Sender);

    // Finishes loading, then hooks the form when Auto is true.
    void Loaded() override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    bool FAuto = false;
};

}  // namespace orb
