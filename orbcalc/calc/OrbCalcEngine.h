// The machinery behind TOrbCalcExpression: the stacks of every level of
// nested calculation, the depths, the checkpoint countdown, and the two
// evaluations (the interpreter of a prefix form and the compiled steps),
// which call the component's virtual steps back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/calc/OrbCalcStacks.h"
#include "orbcalc/platform/ScopeGuard.h"

namespace orb::calc {

struct TCompiledName;
struct TStep;

class TEngine {
public:
    explicit TEngine(TOrbCalcExpression& Calc);
    ~TEngine();
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    // Counts a running calculation for its scope; the outermost one, ending,
    // clears a cancellation request so that it stops this calculation and
    // no later one.
    auto Calculation() {
        ++FCalcDepth;
        return TScopeExit([this] {
            if (--FCalcDepth == 0) FCalc.FCancelRequested.store(false, std::memory_order_relaxed);
        });
    }
    // The prefix form of Text, which must hold one expression and nothing
    // but blanks and line breaks after it.
    std::string PrefixForm(const std::string& Text);
    // One-shot Calculate's fast way (OrbCalcAtOnce): the value of Text
    // calculated as it is read, when it is a text of numbers, variables
    // and built-ins that the fast way knows and the direct ways hold; false
    // otherwise, having changed nothing.
    bool CalculateAtOnce(const std::string& Text, Variant& Value);
    // The interpreter: CalcOperand's reading of one term.
    Variant CalcOperand(const std::string& Prefix, int& Position);
    // The compiled expression: Compile and Evaluate (defined beside the steps).
    TOrbCompiledExpression Compile(const std::string& Text);
    Variant Evaluate(const TOrbCompiledExpression& Compiled);
    static const TProgram* ProgramOf(const TOrbCompiledExpression& Compiled) { return Compiled.FProgram.get(); }
    // The value of a program that has a number program, run as one (see
    // OrbCalcNumbers); false when it may not run so now.
    bool EvaluateNumbers(const TProgram& Program, double& Value);
    // Whether PrmList is the parameter array the evaluation lent the running
    // CalcOperation: its operands are the evaluation's own to take apart.
    Variant* OwnParams(const Variant& PrmList) const { return &PrmList == FOwnParams ? FOwnParams : nullptr; }
    // Starts the countdown to the next checkpoint anew.
    void RestartCountdown();
    // Raises ECalcCancelled.
    [[noreturn]] static void Cancelled();
    // Calculate's handler of an error of the evaluation of Prefix, the
    // prefix form of Text: places E at the word of Text that the failed item
    // came from (see TSourcePlace), and with the reading's ErrorsInText shows
    // that place in its message. Prefix is emptied first, to free its memory
    // for the search. Never raises: an error it cannot place stays as it is.
    void PlaceFailedTerm(Exception& E, const std::string& Text, std::string& Prefix) noexcept;

private:
    friend class TAtOnce;
    // The component's checkpoint, for the one-shot fast way's items.
    void Checkpoint() { FCalc.Checkpoint(); }
    // Whether only blanks and line breaks follow the expression that ended
    // before Position in Text.
    bool NothingFollows(const std::string& Text, int Position) const;
    // Where an evaluation failed: in a checkpoint (not placed: no word's
    // fault), reading an item, asking the variable of a compiled step that
    // takes it into its operator, or applying a name.
    enum class TFailedIn : uint8_t { Apply, Read, Ask, Checkpoint };
    // What the interpreter's handler noted of its failed term for Calculate's.
    struct TFailedTerm {
        const std::string* Prefix = nullptr;  // the form it was reading; nullptr when nothing is noted
        size_t ItemsRead = 0;                 // items read whole from the form's start
        size_t Waiting = 0;                   // names still waiting for operands after it failed
        bool InRead = false;                  // it failed reading the next item, not applying a name
    };

    // A step loop's checkpoint; an error out of it is noted as the
    // checkpoint's, which no word caused.
    [[gnu::noinline]] void StepCheckpoint(TFailedIn& FailedIn) {
        try {
            FCalc.Checkpoint();
        } catch (...) {
            FailedIn = TFailedIn::Checkpoint;
            throw;
        }
    }

    TOrbCalcExpression& FCalc;
    // One set of stacks per level of nesting, kept so that their storage is
    // reused: allocating the stacks anew for every long calculation costs a
    // page fault per page touched.
    std::vector<std::unique_ptr<TEvalStacks>> FStacksByLevel;
    // Calculations running now, the outermost included.
    int FCalcDepth = 0;
    // Evaluations running now, one per level of nesting (see MaxCalcDepth).
    int FEvalDepth = 0;
    // Evaluation steps until the next checkpoint.
    unsigned FStepsToCheckpoint = 1;
    // The parameter array that CalcOperation is applying now, when it is
    // the evaluation's own; see CalcOperation.
    Variant* FOwnParams = nullptr;
    // The parameter array of a name without operands, shared by all of them.
    const Variant FNoParams = VarArrayCreate(0, -1);
    TFailedTerm FFailedTerm;
    // Whether the component's class has opted in to the direct ways: -1
    // until the first calculation asks, as a class is only known once
    // constructed.
    int FDirectClass = -1;
    // The change count of the priority levels when the one-shot fast way
    // last found them to be the default ones.
    uint64_t FDefaultLevelsChecked = UINT64_MAX;

    // Whether the direct ways may be taken now.
    bool Direct() {
        if (FDirectClass < 0) FDirectClass = typeid(FCalc) == FCalc.DirectStepsClass() ? 1 : 0;
        return FDirectClass != 0 && !FCalc.PlainRoute;
    }
    // The stacks of the level of nesting being entered, lent for one
    // evaluation (the loans also count the levels), and the scope that
    // gives them back empty. A loan that resets as it ends: no plain
    // exchange of a value.
    TEvalStacks& Borrow() {
        const size_t level = static_cast<size_t>(FEvalDepth);
        if (level == FStacksByLevel.size()) AddLevel();
        ++FEvalDepth;
        return *FStacksByLevel[level];
    }
    // Rare: the first calculation at a new level of nesting.
    void AddLevel();
    auto GiveBackAtExit(TEvalStacks& Stacks) {
        return TScopeExit([this, &Stacks] {
            --FEvalDepth;
            Stacks.Reset();
        });
    }
    // The errors, with their messages; CalcError and OperandError add the frame.
    [[noreturn]] void NestingError();
    // Not [[noreturn]]: they end in CalcError and OperandError, which a
    // descendant may replace.
    void UnknownName(const std::string& Word, const std::string& Prefix, int Position);
    void NoValue(const std::string& Name);
    // The words of a prefix form after a name and as a literal.
    int ReadParamCount(const std::string& Prefix, int& Position);
    Variant ReadLiteral(const std::string& Prefix, int Position, TWordType WordType, const std::string& Word);

    // ---- the places of errors in the text (OrbCalcPlaces) ----
    // The interpreter's handler: notes where the term that began at Start
    // failed; P is where the last item read whole ended.
    void NoteFailedTerm(const std::string& Prefix, int Start, int P, size_t Waiting, TFailedIn In) noexcept;
    // The compiled evaluation's handler: places E at the word of the
    // program's text that Step applies (its variable, when In is Ask).
    void PlaceFailedStep(Exception& E, const TProgram& Program, const TStep& Step, TFailedIn In) noexcept;
    // Compile's: places the fault met while reading the form at its item.
    void PlaceFault(const TProgram& Program, size_t Item) noexcept;
    // Raises the fault met at Compile as a copy of its own, so that what an
    // outer calculation adds to it (its place, the function) reaches no
    // later evaluation of the shared program. A type that is not the
    // library's own is raised as it is.
    [[noreturn]] static void RaiseFault(const TProgram& Program);
    // The items of the prefix form of Text as read with Reading; false when
    // they are not found.
    bool FindItems(const std::string& Text, const TReadingOptions& Reading, TPrefixItems& Items);
    // Places E at the word of Text at Position.
    void PlaceAtWord(Exception& E, const std::string& Text, int Position, const TReadingOptions& Reading);

    // ---- the interpreter ----
    enum class TTermRead { Name, Value, End };
    TTermRead ReadTerm(const std::string& Prefix, int& Position, TEvalStacks& Stacks);
    // Applies the innermost waiting name to its operands, leaving its value
    // on the value stack; Direct: the operator table may apply it.
    void ApplyTop(TEvalStacks& Stacks, bool Direct);
    // Applies Name through CalcOperation to the values from First to Last,
    // the top of a value stack, whose side values it drops.
    template <typename TIterator>
    Variant ApplyName(TEvalStacks& Stacks, TIterator First, TIterator Last, const std::string& Name, int Count,
                      TNameKind Kind) {
        Stacks.GatherParams(Count, First, Last);
        const auto own = Exchanged(FOwnParams, &Stacks.Params);
        Variant result = FCalc.CalcOperation(Name, Stacks.Params, Count, Kind);
        if (result.IsEmpty()) NoValue(Name);
        return result;
    }

    // ---- the compiled steps ----
    void CompileTerm(const std::string& Prefix, TProgram& Program);
    void IdentifyOwnName(TCompiledName& Name);
    // Applies the steps of a program to the stacks. Fast: the direct ways
    // hold and no checkpoint falls within the steps, which the caller has
    // counted already; otherwise each step is counted, and Direct tells
    // whether the direct ways hold.
    template <bool Fast>
    Variant RunSteps(TEvalStacks& Stacks, const TProgram& Program, bool Direct);
    Variant RunCountedSteps(TEvalStacks& Stacks, const TProgram& Program, bool Direct);
    // Applies a compiled name through CalcOperation to the values below
    // Top; returns the new top.
    TPackedValue* ApplyStep(TEvalStacks& Stacks, const TCompiledName& Name, TPackedValue* Top);
};

}  // namespace orb::calc
