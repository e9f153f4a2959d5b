#include "orbcalc/calc/OrbCalcEx.h"

#include <algorithm>
#include <typeinfo>
#include <iterator>
#include <string_view>
#include <vector>

#include "orbcalc/text/OrbTools.h"

namespace orb {

namespace {

// The calculator's messages; CalcError and OperandError add the frame.
constexpr std::string_view kOperandOrEnd = "Operand or end of source expected!";
constexpr std::string_view kCancelled = "Calculation cancelled";
constexpr std::string_view kNestedTooDeeply = "Calculations nested too deeply";
// Evaluation steps between two checkpoints: rare enough to cost nothing
// measurable, often enough to answer within milliseconds.
constexpr unsigned kStepsPerCheckpoint = 4096;
std::string UnknownName(const std::string& W) { return "Unknown method or variable \"" + W + "\" !"; }
std::string CountExpected(const std::string& W) { return "Param count expected but \"" + W + "\" !"; }
std::string ImpossibleTerm(const std::string& W) { return "Impossible term \"" + W + "\" for calculate string!"; }
std::string NoValue(const std::string& W) {
    return "It's impossible to calc operand or method or variable \"" + W + "\"";
}

// The errors are raised out of line: the temporaries of their messages
// would otherwise take room in the frames that every level of a nested
// calculation keeps on the stack.
using TMessage = std::string (*)(const std::string&);
[[gnu::cold, gnu::noinline]] void RaiseCalcError(TOrbCalcExpression& Calc, TMessage Message, const std::string& Word,
                                                 const std::string& Text, int Position) {
    Calc.CalcError(Message(Word), Text, Position);
}
[[gnu::cold, gnu::noinline]] void RaiseCalcError(TOrbCalcExpression& Calc, std::string_view Message,
                                                 const std::string& Text, int Position) {
    Calc.CalcError(std::string(Message), Text, Position);
}
[[gnu::cold, gnu::noinline]] void RaiseNoValue(TOrbCalcExpression& Calc, const std::string& Name) {
    Calc.OperandError(NoValue(Name));
}

// One row per operator form: the name, its operand count and its value.
// R is the right (or only) operand, element 0 of the parameter array, and
// L the left one, element 1.
struct OperatorRow {
    std::string_view Name;
    int Count;
    Variant (*Apply)(const Variant& R, const Variant& L);
    // The same for operands the evaluation owns, whose left one it may take
    // apart; none where that gains nothing.
    Variant (*Take)(const Variant& R, Variant& L) = nullptr;
};

constexpr OperatorRow kOperatorRows[] = {
    {"-", 1, [](const Variant& x, const Variant&) { return VarNeg(x); }},
    {"not", 1, [](const Variant& x, const Variant&) { return VarNot(x); }},
    // Joining strings extends the left one in place: a chain of n joins
    // then costs linear time instead of a copy of the growing text per step.
    {"+", 2, [](const Variant& r, const Variant& l) { return VarAdd(l, r); },
     [](const Variant& r, Variant& l) { return VarAdd(std::move(l), r); }},
    {"-", 2, [](const Variant& r, const Variant& l) { return VarSub(l, r); }},
    {"*", 2, [](const Variant& r, const Variant& l) { return VarMul(l, r); }},
    {"/", 2, [](const Variant& r, const Variant& l) { return VarDiv(l, r); }},
    {"^", 2, [](const Variant& r, const Variant& l) { return VarPower(l, r); }},
    {"=", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) == 0); }},
    {">", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) > 0); }},
    {"<", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) < 0); }},
    {">=", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) >= 0); }},
    {"<=", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) <= 0); }},
    {"<>", 2, [](const Variant& r, const Variant& l) { return Variant(VarCompare(l, r) != 0); }},
    {"and", 2, [](const Variant& r, const Variant& l) { return VarAnd(l, r); }},
    {"or", 2, [](const Variant& r, const Variant& l) { return VarOr(l, r); }},
    {"xor", 2, [](const Variant& r, const Variant& l) { return VarXor(l, r); }},
};

// The row of an operator with Count operands, found as CalcOperation finds
// it; -1 when there is none.
int OperatorRowOf(const std::string& Name, int Count) {
    for (int i = 0; i < static_cast<int>(std::size(kOperatorRows)); ++i) {
        const OperatorRow& row = kOperatorRows[i];
        if (row.Count == Count && row.Name.size() == Name.size() && TOrbParser::SameWord(Name, row.Name)) return i;
    }
    return -1;
}

// The value of an integer word; up to nine digits cannot leave the 32-bit
// range, longer words go through the platform's checked conversion.
int32_t IntegerWordValue(const std::string& Word) {
    if (Word.empty() || Word.size() > 9) return StrToInt(Word);
    int32_t value = 0;
    for (const char c : Word) {
        if (c < '0' || c > '9') return StrToInt(Word);
        value = value * 10 + (c - '0');
    }
    return value;
}

Variant ConstantValue(const std::string& Name) {
    if (TOrbParser::SameWord(Name, "true")) return true;
    if (TOrbParser::SameWord(Name, "false")) return false;
    if (TOrbParser::SameWord(Name, "null")) return Variant::Null();
    return Variant();
}

}  // namespace

TOrbCalcExpression::TOrbCalcExpression(TComponent* AOwner) : TOrbParser(AOwner) {}

void TOrbCalcExpression::CalcError(const std::string& Msg, const std::string& Text, int Position) {
    const TErrorPlace place{LineOfPos(Text, Position - 1), ColumnOfPos(Text, Position - 1), Position - 1};
    throw ECalcExprException("Error: " + Msg + " (" + IntToStr(place.Line) + ":" + IntToStr(place.Column) + ")",
                             place);
}

void TOrbCalcExpression::OperandError(const std::string& Msg) {
    throw ECalcOperandException("Calc Operand Error: " + Msg);
}

// Counts a running calculation; the outermost one, ending, clears a
// cancellation request so that it stops this calculation and no later one.
class TOrbCalcExpression::DepthGuard {
public:
    explicit DepthGuard(TOrbCalcExpression& Owner) : FOwner(Owner) { ++FOwner.FCalcDepth; }
    ~DepthGuard() {
        if (--FOwner.FCalcDepth == 0) FOwner.FCancelRequested.store(false, std::memory_order_relaxed);
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    TOrbCalcExpression& FOwner;
};

[[gnu::cold, gnu::noinline]] void TOrbCalcExpression::NestingError() {
    throw ECalcExprException(std::string(kNestedTooDeeply));
}

// Out of line, like the loan's work: it is rare, and inlined it would
// widen the evaluation's frame, which every level of nesting keeps.
[[gnu::noinline]] void TOrbCalcExpression::Checkpoint() {
    FStepsToCheckpoint = kStepsPerCheckpoint;
    if (OnProgress) OnProgress(this);
    if (CancelRequested()) throw ECalcCancelled(std::string(kCancelled));
}

Variant TOrbCalcExpression::Calculate(const std::string& Text) {
    DepthGuard depth(*this);
    Checkpoint();
    return CalculatePrefix(PrefixForm(Text));
}

// The conversion's frames are gone before the evaluation starts, so that a
// nested calculation keeps only Calculate's small frame on the stack.
// Unless a descendant may have replaced a step of the conversion, the prefix
// form is written at once, without a postfix form that is read back word by
// word: that second reading was a fifth of a short calculation.
[[gnu::noinline]] std::string TOrbCalcExpression::PrefixForm(const std::string& Text) {
    std::string form;  // the prefix form when written at once, else the postfix form
    int position = 1;
    const bool direct = typeid(*this) == typeid(TOrbCalcExpression) && ScansByDefault();
    if (direct) ConvertToPrefix(Text, position, form);
    else ConvertExpression(Text, position, form, std::string(), false);
    const size_t rest = static_cast<size_t>(std::max(position - 1, 0));
    if (rest < Text.size() && HasContent(std::string_view(Text).substr(rest)))
        RaiseCalcError(*this, kOperandOrEnd, Text, position);
    return direct ? form : ReverseWords(form);
}

Variant TOrbCalcExpression::CalculatePrefix(const std::string& Prefix) {
    int position = 1;
    return CalcOperand(Prefix, position);
}

// One loan per evaluation under way, so the loans also count the levels of
// nesting.
class TOrbCalcExpression::StacksLoan {
public:
    [[gnu::noinline]] explicit StacksLoan(TOrbCalcExpression& Owner) : FOwner(Owner) {
        if (Owner.FSpareStacks.empty()) {
            FStacks = std::make_unique<EvalStacks>();
        } else {
            FStacks = std::move(Owner.FSpareStacks.back());
            Owner.FSpareStacks.pop_back();
        }
        ++Owner.FEvalDepth;
    }
    [[gnu::noinline]] ~StacksLoan() {
        --FOwner.FEvalDepth;
        FStacks->Reset();
        try {
            FOwner.FSpareStacks.push_back(std::move(FStacks));
        } catch (...) {
            // Not kept: the next evaluation allocates its own.
        }
    }
    StacksLoan(const StacksLoan&) = delete;
    StacksLoan& operator=(const StacksLoan&) = delete;
    EvalStacks& Stacks() { return *FStacks; }

private:
    TOrbCalcExpression& FOwner;
    std::unique_ptr<EvalStacks> FStacks;
};

void TOrbCalcExpression::EvalStacks::Reset() {
    // Clearing a deque gives back all its blocks but one; the values and
    // the names' text keep up to about 16 MB for the next calculation.
    constexpr size_t kKeepValues = size_t{1} << 18;
    constexpr size_t kKeepNames = size_t{1} << 20;
    Pending.clear();
    Values.clear();
    Names.clear();
    Params = Variant();  // the operands of the last name applied
    if (Values.capacity() > kKeepValues) std::vector<Variant>().swap(Values);
    if (Names.capacity() > kKeepNames) std::string().swap(Names);
}

bool TOrbCalcExpression::EvalStacks::TopComplete() const {
    return !Pending.empty() && Values.size() - Pending.back().Base >= static_cast<size_t>(Pending.back().Count);
}

// Reads one term without one native call per level: every name still
// waiting for operands sits on a stack of its own and the operands read so
// far on a value stack, so a prefix form of any depth (a chain of 100 000
// additions) evaluates. A name whose operands are complete is applied with
// CalcOperation and its value becomes an operand of the next name out.
// The frame stays small, for it is on the stack once per level of nested
// calculation: the words are read by ReadTerm, and the scratch lives in the
// stacks.
Variant TOrbCalcExpression::CalcOperand(const std::string& Prefix, int& Position) {
    StacksLoan loan(*this);
    if (FEvalDepth > MaxCalcDepth) NestingError();
    EvalStacks& stacks = loan.Stacks();
    int P = Position;
    for (;;) {
        if (--FStepsToCheckpoint == 0) Checkpoint();
        // At the end of the form inside a name, its missing operands stay empty.
        bool exhausted = false;
        switch (ReadTerm(Prefix, P, stacks)) {
            case TermRead::Name: break;
            case TermRead::Value:
                if (stacks.Pending.empty()) {
                    Position = P;
                    return stacks.TakeValue();
                }
                break;
            case TermRead::End:
                if (stacks.Pending.empty()) return Variant();
                exhausted = true;
                break;
        }
        while (exhausted || stacks.TopComplete()) {
            Variant value = ApplyTop(stacks);
            if (stacks.Pending.empty()) {
                Position = P;
                return value;
            }
            stacks.Values.push_back(std::move(value));
            exhausted = false;  // the next name out reads on for itself
        }
    }
}

// Reads the word at Position: a name goes onto the pending stack with its
// operand count, a literal's value onto the value stack.
TOrbCalcExpression::TermRead TOrbCalcExpression::ReadTerm(const std::string& Prefix, int& Position,
                                                          EvalStacks& Stacks) {
    TWordType wordType;
    std::string& word = Stacks.Word;
    int next = Position;
    if (!GetWord(Prefix, next, wordType, word)) return TermRead::End;
    Position = next;
    if (wordType == wtSymbol || wordType == wtWord) {
        TNameKind kind = 0;
        if (!IdentifyName(word, kind)) RaiseCalcError(*this, UnknownName, word, Prefix, Position);
        const int count = ReadParamCount(Prefix, Position);
        Stacks.Pending.push_back(PendingName{static_cast<uint32_t>(Stacks.Names.size()),
                                             static_cast<uint32_t>(Stacks.Values.size()), count, kind});
        Stacks.Names += word;
        return TermRead::Name;
    }
    Stacks.Values.push_back(ReadLiteral(Prefix, Position, wordType, word));
    return TermRead::Value;
}

Variant TOrbCalcExpression::EvalStacks::TakeValue() {
    Variant value = std::move(Values.back());
    Values.pop_back();
    return value;
}

// Lends CalcOperation the evaluation's own parameter array for one call.
class TOrbCalcExpression::OwnParamsScope {
public:
    OwnParamsScope(TOrbCalcExpression& Owner, Variant& Params) : FOwner(Owner), FSaved(Owner.FOwnParams) {
        Owner.FOwnParams = &Params;
    }
    ~OwnParamsScope() { FOwner.FOwnParams = FSaved; }
    OwnParamsScope(const OwnParamsScope&) = delete;
    OwnParamsScope& operator=(const OwnParamsScope&) = delete;

private:
    TOrbCalcExpression& FOwner;
    Variant* FSaved;
};

// Moves the innermost name into Name, taking it off the stacks; out of
// line, as the string work would widen the frames of every nested level.
[[gnu::noinline]] TOrbCalcExpression::PendingName TOrbCalcExpression::EvalStacks::TakeTop() {
    const PendingName top = Pending.back();
    Pending.pop_back();
    Name.assign(Names, top.NameOffset);
    Names.resize(top.NameOffset);
    return top;
}

// Moves the values from Base on into Params, an array of Count elements.
[[gnu::noinline]] void TOrbCalcExpression::EvalStacks::GatherParams(int Count, size_t Base) {
    VarArrayReset(Params, 0, Count - 1);
    for (size_t i = Base; i < Values.size(); ++i) VarArrayAppend(Params, std::move(Values[i]));
    Values.resize(Base);
}

// Takes the innermost name and its operands off the stacks and applies it.
Variant TOrbCalcExpression::ApplyTop(EvalStacks& Stacks) {
    const PendingName top = Stacks.TakeTop();
    return ApplyName(Stacks, Stacks.Name, top.Count, top.Kind, top.Base);
}

Variant TOrbCalcExpression::ApplyName(EvalStacks& Stacks, const std::string& Name, int Count, TNameKind Kind,
                                      size_t Base) {
    Stacks.GatherParams(Count, Base);
    OwnParamsScope own(*this, Stacks.Params);
    Variant result = CalcOperation(Name, Stacks.Params, Count, Kind);
    if (result.IsEmpty()) RaiseNoValue(*this, Name);
    return result;
}

// ---- compiled expressions ----

TOrbCompiledExpression TOrbCalcExpression::Compile(const std::string& Text) {
    TOrbCompiledExpression compiled;
    CompileTerm(PrefixForm(Text), compiled.FSteps);
    return compiled;
}

// Reads the first term of the prefix form word by word as CalcOperand does
// and notes, instead of doing it, each step of its evaluation: a literal
// pushed, a name applied to the values its operands left. The names still
// waiting for operands are counted here as CalcOperand keeps them on its
// stacks. An error met while reading becomes the last step.
void TOrbCalcExpression::CompileTerm(const std::string& Prefix, std::vector<TOrbCompiledExpression::TStep>& Steps) {
    using TStep = TOrbCompiledExpression::TStep;
    using TStepKind = TOrbCompiledExpression::TStepKind;
    std::vector<TStep> waiting;  // names whose operands are still being read; Operands counts those read
    const auto complete = [&] {  // applies every name whose operands are all there
        while (!waiting.empty() && waiting.back().Operands >= waiting.back().Count) {
            Steps.push_back(std::move(waiting.back()));
            waiting.pop_back();
            if (waiting.empty()) return true;
            ++waiting.back().Operands;
        }
        return waiting.empty();
    };
    int P = 1;
    TWordType wordType;
    std::string word;
    try {
        for (;;) {
            int next = P;
            if (!GetWord(Prefix, next, wordType, word)) {
                // The form ends inside a name: its missing operands stay empty.
                while (!waiting.empty()) {
                    Steps.push_back(std::move(waiting.back()));
                    waiting.pop_back();
                    if (!waiting.empty()) ++waiting.back().Operands;
                }
                return;
            }
            P = next;
            TStep step;
            if (wordType == wtSymbol || wordType == wtWord) {
                step.Step = TStepKind::Apply;
                if (!IdentifyName(word, step.Kind)) RaiseCalcError(*this, UnknownName, word, Prefix, P);
                step.Count = ReadParamCount(Prefix, P);
                step.Name = word;
                if (step.Kind == 1) step.Row = OperatorRowOf(word, step.Count);
                waiting.push_back(std::move(step));
            } else {
                step.Value = ReadLiteral(Prefix, P, wordType, word);
                Steps.push_back(std::move(step));
                if (waiting.empty()) return;
                ++waiting.back().Operands;
            }
            if (complete()) return;
        }
    } catch (...) {
        TStep fault;
        fault.Step = TStepKind::Fault;
        fault.Fault = std::current_exception();
        Steps.push_back(std::move(fault));
    }
}

Variant TOrbCalcExpression::Evaluate(const TOrbCompiledExpression& Compiled) {
    using TStepKind = TOrbCompiledExpression::TStepKind;
    DepthGuard depth(*this);
    Checkpoint();
    StacksLoan loan(*this);
    if (FEvalDepth > MaxCalcDepth) NestingError();
    EvalStacks& stacks = loan.Stacks();
    // When this is no descendant, CalcOperation is the one below, and the
    // steps may do what it would do without its parameter array.
    const bool direct = typeid(*this) == typeid(TOrbCalcExpression);
    for (const TOrbCompiledExpression::TStep& step : Compiled.FSteps) {
        if (--FStepsToCheckpoint == 0) Checkpoint();
        switch (step.Step) {
            case TStepKind::Push: stacks.Values.push_back(step.Value); break;
            case TStepKind::Apply: ApplyStep(stacks, step, direct); break;
            case TStepKind::Fault: std::rethrow_exception(step.Fault);
        }
    }
    return stacks.Values.empty() ? Variant() : stacks.TakeValue();
}

// The direct ways give what CalcOperation gives: an operator's row applied
// to its two or one operands where they lie on the stack, and a method or
// variable without operands asked of the owner with the shared empty array.
void TOrbCalcExpression::ApplyStep(EvalStacks& Stacks, const TOrbCompiledExpression::TStep& Step, bool Direct) {
    std::vector<Variant>& values = Stacks.Values;
    const size_t base = values.size() - Step.Operands;
    if (Direct && Step.Row >= 0 && Step.Operands == Step.Count) {
        const OperatorRow& row = kOperatorRows[Step.Row];
        // Constructed, not assigned: a Variant's assignment costs a visit.
        Variant result = row.Take ? row.Take(values[base], values.back()) : row.Apply(values[base], values.back());
        values.resize(base);
        values.push_back(std::move(result));
    } else if (Direct && Step.Kind == 3 && Step.Count == 0) {
        values.push_back(OnCalcOperand ? OnCalcOperand(Step.Name, FNoParams, 0) : Variant());
    } else {
        values.push_back(ApplyName(Stacks, Step.Name, Step.Count, Step.Kind, base));
    }
    if (values.back().IsEmpty()) RaiseNoValue(*this, Step.Name);
}

// The operand count after a name: "," and an integer; none (0, nothing
// consumed) when no comma follows.
int TOrbCalcExpression::ReadParamCount(const std::string& Prefix, int& Position) {
    TWordType wordType;
    std::string countWord;
    int next = Position;
    if (!GetWord(Prefix, next, wordType, countWord) || wordType != wtSymbol || countWord != ",") return 0;
    Position = next;
    if (!GetWord(Prefix, Position, wordType, countWord) || wordType != wtInteger) {
        RaiseCalcError(*this, CountExpected, countWord, Prefix, Position);
    }
    return IntegerWordValue(countWord);
}

Variant TOrbCalcExpression::ReadLiteral(const std::string& Prefix, int Position, TWordType WordType,
                                        const std::string& Word) {
    switch (WordType) {
        case wtInteger: return IntegerWordValue(Word);
        case wtString: return Word;
        case wtFloat: {
            // The point is the decimal mark of expressions under every locale.
            std::string local = Word;
            std::replace(local.begin(), local.end(), '.', DecimalSeparator());
            return StrToFloat(local);
        }
        default: break;
    }
    RaiseCalcError(*this, ImpossibleTerm, Word, Prefix, Position);
    return Variant();  // only if a descendant's CalcError returns
}

Variant TOrbCalcExpression::CalcOperation(const std::string& Name, const Variant& PrmList, int PrmCount,
                                          TNameKind Kind) {
    switch (Kind) {
        case 1: {
            const int index = OperatorRowOf(Name, PrmCount);
            if (index < 0) return Variant();
            const OperatorRow& row = kOperatorRows[index];
            // The array the evaluation lent is the evaluation's own; anyone
            // else's is only read.
            if (row.Take && &PrmList == FOwnParams) return row.Take(PrmList[0], (*FOwnParams)[1]);
            return row.Apply(PrmList[0], row.Count == 2 ? PrmList[1] : PrmList[0]);
        }
        case 2: return ConstantValue(Name);
        case 3: return OnCalcOperand ? OnCalcOperand(Name, PrmList, PrmCount) : Variant();
        default: return Variant();
    }
}

}  // namespace orb
