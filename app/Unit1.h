// The calculator window: an expression box, the result box, the buttons
// "&Calculate" and "Advanced...", and a folding panel with the user-defined
// functions, which are kept in the INI file "OrbCalc.ini".
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/RecoveryStorage.h"
#include "orbcalc/calc/OrbCalcEx.h"
#include "common/OrbCalcShared.h"
#include "orbcalc/calc/OrbUserFunctions.h"
#include "orbcalc/connect/OrbCfgCn.h"
#include "orbcalc/config/OrbCfgSt.h"
#include "orbcalc/hintbar/OrbHBar.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/Variants.h"
#include "orbcalc/ui/ExtCtrls.h"
#include "orbcalc/ui/Forms.h"
#include "orbcalc/ui/StdCtrls.h"

namespace orb {

// The program's one window. Made with MakeForm or Application->CreateForm:
// the constructor builds the controls and components in the loading state
// as the stored form describes them; Loaded then lets CfgConnect hook the
// window's show and hide, and FormCreate runs last.
class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* AOwner);
    ~TForm1() override;

    // Title and version, shown in the caption.
    static constexpr const char* kTitle = "Calculator";
    static constexpr const char* kVersion = "v0.05b";

    TMemo* Memo1;      // the expression to calculate
    TLabel* Label2;    // "Result:"
    TMemo* Memo2;      // the result or the logged error lines
    TButton* Button4;  // "&Calculate"
    TButton* Button1;  // "Advanced..." / "Hide advanced"
    TPanel* PanelUDF;  // the folding panel; enabled exactly while unfolded
    TLabel* Label1;    // "User Defined Functions:"
    TMemo* MemoUDF;    // one function a line, name=body
    TMemo* Memo3;      // fixed help text
    TOrbHintBar* OrbHintBar1;
    TRecoveryCfgStorage* CfgStorage;  // keeps what it cannot save in a recovery file
    TOrbCfgConnect* CfgConnect;
    TOrbCalcExpression* Parser;
    // Answers Parser's names; its definitions follow MemoUDF's text.
    TOrbUserFunctions* Functions;

    // Arguments of the user-defined function being calculated (empty when
    // none) and "(name)" per function under calculation, innermost first.
    Variant& CurrentParams;
    std::string& CallTrail;

    void FormCreate(TObject* Sender);
    // Refuses to let functions be saved that the code page cannot hold, and
    // keeps them in a recovery file.
    void FormHide(TObject* Sender);
    // Calculates Memo1's text with MemoUDF's functions and shows the value in
    // Memo2, the value also becoming ans. A text that is a definition as a
    // whole (name := body) is not calculated: its line goes into MemoUDF,
    // which unfolds, and Memo2 shows "name defined". a character the code page lacks in the expression is refused
    // with ECodePageError before anything is calculated, one in a function's
    // line when that function is called (TakeFunctionLines). On an error
    // Memo2 gets the calculator's logged lines and the exception goes on to
    // the application's handler. A cancelled calculation shows "Calculation
    // cancelled" in Memo2 and no error box; an evaluation error placed in
    // the text selects its word in Memo1. While a long calculation runs
    // the window stays responsive: its inputs take nothing, Esc cancels,
    // and closing cancels and then closes.
    void Button4Click(TObject* Sender);
    // Folds or unfolds PanelUDF.
    void Button1Click(TObject* Sender);
    // Parser's two events, answered by the user-defined functions; a function
    // whose line the code page cannot hold raises its ECodePageError.
    bool ParserMethodIdentification(const std::string& AName);
    Variant ParserCalcOperand(const std::string& AName, const Variant& PrmList, int PrmCount);

    // The lines of Memo3.
    static const char* const kHelpLines[7];
    // Whether a calculation is running.
    bool Calculating() const { return FCalculating; }

protected:
    // Closing hides the window before the program's loop is told to end, so
    // that the functions are saved, and an error in saving is shown, while
    // message boxes still work.
    bool WidgetEvent(QEvent* Event) override;

private:
    class TBusyState;
    class TCalculationScope;
    // Parser's checkpoints during a calculation: after a moment the window
    // shows it is busy and lets its event loop run now and then.
    void CalculationProgress();
    // Puts the definition that Expression is into MemoUDF; false when it is none.
    bool DefineInPanel(const std::string& Expression);
    void Memo1KeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    bool FCalculating = false;
    bool FCloseRequested = false;
    std::chrono::steady_clock::time_point FCalcStarted;
    std::chrono::steady_clock::time_point FLastEvents;
    std::unique_ptr<TBusyState> FBusy;
    // A function line the code page cannot hold: where it fails, and the line.
    struct TRefusedLine {
        TCodePageFault Fault;
        std::string Utf8;
    };
    // MemoUDF's lines as Functions' definitions, converted one by one, so
    // that a line the code page cannot hold stops only the calculations that
    // call its function: it leaves an empty line there, and its name (when
    // the code page holds that, else nothing can call it) in FRefused.
    void TakeFunctionLines();
    // Upper-cased names of the refused lines that define a function first.
    std::unordered_map<std::string, TRefusedLine> FRefused;
    void WarnIfIniUnusable();
    bool FIniWarned = false;
    void CreateControls();
    void CreateFunctionPanel();
    void CreateComponents();
    void ConnectEvents();
    void FitFont();
    // Box's text; a character the code page lacks raises ECodePageError
    // whose message begins with What.
    static std::string BoxText(TMemo* Box, const char* What);
    TMemo* NewMemo(TWinControl* AParent, const char* AName, int ALeft, int ATop, int AWidth, int AHeight);
    template <class C>
    C* Place(C* Control, TWinControl* AParent, const char* AName, int ALeft, int ATop, int AWidth, int AHeight);
};

}  // namespace orb
