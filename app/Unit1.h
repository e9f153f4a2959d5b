// The calculator window: an expression box, the result box, the buttons
// "&Calculate" and "Advanced...", and a folding panel with the user-defined
// functions, which are kept in the INI file "OrbCalc.ini".
#pragma once

#include <string>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/calc/OrbUserFunctions.h"
#include "orbcalc/config/OrbCfgCn.h"
#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/hintbar/OrbHBar.h"
#include "orbcalc/platform/Variants.h"
#include "orbcalc/platform/ui/ExtCtrls.h"
#include "orbcalc/platform/ui/Forms.h"
#include "orbcalc/platform/ui/StdCtrls.h"

namespace orb {

// The program's one window. Made with MakeForm or Application->CreateForm:
// the constructor builds the controls and components in the loading state
// as the stored form describes them; Loaded then lets CfgConnect hook the
// window's show and hide, and FormCreate runs last.
class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* AOwner);

    // Title and version, shown in the caption.
    static constexpr const char* kTitle = "Calculator";
    static constexpr const char* kVersion = "v0.05b";

    TMemo* Memo1;       // the expression to calculate
    TLabel* Label2;     // "Result:"
    TMemo* Memo2;       // the result or the logged error lines
    TButton* Button4;   // "&Calculate"
    TButton* Button1;   // "Advanced..." / "Hide advanced"
    TPanel* PanelUDF;   // the folding panel; enabled exactly while unfolded
    TLabel* Label1;     // "User Defined Functions:"
    TMemo* MemoUDF;     // one function a line, name=body
    TMemo* Memo3;       // fixed help text
    TOrbHintBar* OrbHintBar1;
    TOrbCfgStorage* CfgStorage;
    TOrbCfgConnect* CfgConnect;
    TOrbCalcExpression* Parser;
    // Answers Parser's names; its definitions follow MemoUDF's text.
    TOrbUserFunctions* Functions;

    // Arguments of the user-defined function being calculated (empty when
    // none) and "(name)" per function under calculation, innermost first.
    Variant& CurrentParams;
    std::string& CallTrail;

    void FormCreate(TObject* Sender);
    // Calculates Memo1's text and shows the value in Memo2; on an error
    // Memo2 gets the calculator's logged lines and the exception goes on to
    // the application's handler.
    void Button4Click(TObject* Sender);
    // Folds or unfolds PanelUDF.
    void Button1Click(TObject* Sender);
    // Parser's two events, answered by the user-defined functions.
    bool ParserMethodIdentification(const std::string& AName);
    Variant ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount);

    // The lines of Memo3.
    static const char* const kHelpLines[7];

protected:
    // Closing hides the window before the program's loop is told to end, so
    // that the functions are saved, and an error in saving is shown, while
    // message boxes still work.
    bool WidgetEvent(QEvent* Event) override;

private:
    void CreateControls();
    void CreateFunctionPanel();
    void CreateComponents();
    void ConnectEvents();
    void FitFont();
    TMemo* NewMemo(TWinControl* AParent, const char* AName, int ALeft, int ATop, int AWidth, int AHeight);
    template <class C>
    C* Place(C* Control, TWinControl* AParent, const char* AName, int ALeft, int ATop, int AWidth, int AHeight);
};

// Text of a calculated value as the result box shows it: an integer in
// decimal, a floating value with the user's decimal separator, a string as
// it is, a boolean as "true" or "false", null as "".
std::string ResultText(const Variant& Value);

}  // namespace orb
