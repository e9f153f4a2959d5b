#include <iostream>

#include <orbcalc/connect/OrbCfgCn.h>
#include <orbcalc/hintbar/OrbHBar.h>
#include <orbcalc/ui/Forms.h>
#include <orbcalc/ui/StdCtrls.h>

// A form whose check box keeps its state in an INI file: the connection
// loads it when the form is shown and saves it when the form is hidden.
// The hint bar at the bottom shows the comment on the control under the mouse.
class TOptionsForm : public orb::TForm {
public:
    explicit TOptionsForm(orb::TComponent* AOwner) : TForm(AOwner) {
        SetClientWidth(240);
        SetClientHeight(60);
        Sound = new orb::TCheckBox(this);
        Sound->Name = "Sound";
        Sound->SetParent(this);
        Sound->SetBounds(8, 8, 200, 20);
        Sound->SetCaption("Sound");
        Sound->Hint = "Sound|Beeps when a calculation ends";
        Bar = new orb::TOrbHintBar(this);
        Bar->SetParent(this);
        Storage = new orb::TOrbCfgStorage(this);
        auto* connect = new orb::TOrbCfgConnect(this);
        connect->Storage = Storage;
        connect->SetConnection("Sound", "Options.Sound", "");  // [Options] Sound=1 or 0
        connect->SetAuto(true);  // hooks the form's OnShow and OnHide once the form is made
    }
    orb::TCheckBox* Sound;
    orb::TOrbHintBar* Bar;
    orb::TOrbCfgStorage* Storage;
};

int main(int argc, char** argv) {
    orb::Application->Initialize(argc, argv);
    auto* form = orb::Application->CreateForm<TOptionsForm>();
    form->Storage->IniFileName = argc > 1 ? argv[1] : "OrbCalcExample.ini";
    form->Show();  // loads the box
    std::cout << "Sound was " << (form->Sound->Checked() ? "on" : "off") << '\n';
    form->Sound->SetChecked(!form->Sound->Checked());
    // As if the mouse moved onto the check box: the bar shows its comment.
    orb::Screen->CursorPosFunc = [form] { return form->Sound->ClientToScreen({2, 2}); };
    orb::Application->UpdateHint();
    std::cout << "Hint bar: " << form->Bar->Panels[0]->Text() << '\n';
    form->Hide();                  // saves the box
    orb::Application->Finalize();  // frees the forms, then Qt
}
