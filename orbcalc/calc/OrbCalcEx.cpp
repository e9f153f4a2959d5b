#include "orbcalc/calc/OrbCalcEx.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orbcalc/calc/OrbCalcStacks.h"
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
    // The same for two numbers, for the rows whose value of two doubles is
    // a double: the evaluation's stacks hold numbers as they are, and need
    // no Variant for them. Doubles is always finite (it raises the error of
    // a result that is not); Integers: false where the integers' result is
    // that of the two as doubles.
    double (*Doubles)(double R, double L) = nullptr;
    bool (*Integers)(int32_t R, int32_t L, int32_t& Result) = nullptr;
};

constexpr OperatorRow kOperatorRows[] = {
    {"-", 1, [](const Variant& x, const Variant&) { return VarNeg(x); }},
    {"not", 1, [](const Variant& x, const Variant&) { return VarNot(x); }},
    // Joining strings extends the left one in place: a chain of n joins
    // then costs linear time instead of a copy of the growing text per step.
    {"+", 2, [](const Variant& r, const Variant& l) { return VarAdd(l, r); },
     [](const Variant& r, Variant& l) { return VarAdd(std::move(l), r); },
     [](double r, double l) { return VarAddDoubles(l, r); },
     [](int32_t r, int32_t l, int32_t& result) { return VarAddIntegers(l, r, result); }},
    {"-", 2, [](const Variant& r, const Variant& l) { return VarSub(l, r); }, nullptr,
     [](double r, double l) { return VarSubDoubles(l, r); },
     [](int32_t r, int32_t l, int32_t& result) { return VarSubIntegers(l, r, result); }},
    {"*", 2, [](const Variant& r, const Variant& l) { return VarMul(l, r); }, nullptr,
     [](double r, double l) { return VarMulDoubles(l, r); },
     [](int32_t r, int32_t l, int32_t& result) { return VarMulIntegers(l, r, result); }},
    {"/", 2, [](const Variant& r, const Variant& l) { return VarDiv(l, r); }, nullptr,
     [](double r, double l) { return VarDivDoubles(l, r); }},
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

// The owner's value of a method or variable: what CalcOperation gives for a
// name of kind 3, and the compiled steps that ask a variable directly.
inline Variant OwnerValue(const TOrbCalcExpression& Calc, const std::string& Name, const Variant& PrmList,
                          int PrmCount) {
    return Calc.OnCalcOperand ? Calc.OnCalcOperand(Name, PrmList, PrmCount) : Variant();
}

// An operator row applied to packed operands through Variants: the way of
// every kind but numbers. Out of line, as its Variants would widen the
// frames of every nested level.
[[gnu::noinline]] TPackedValue ApplyVariants(const OperatorRow& Row, TPackedValue R, TPackedValue L,
                                             TSideValues& Side) {
    const size_t mark = R.IsOnSide() ? R.SideIndex() : (Row.Count == 2 && L.IsOnSide() ? L.SideIndex() : Side.size());
    Variant r = R.Take(Side);
    Variant l = Row.Count == 2 ? L.Take(Side) : Variant();
    Side.resize(mark);
    // The operands are the evaluation's own: a string + extends the left one.
    Variant result = Row.Take ? Row.Take(r, l) : Row.Apply(r, Row.Count == 2 ? l : r);
    return TPackedValue::Of(std::move(result), Side);
}

// An operator row applied to packed operands of any kind but two doubles.
// Numbers need no Variant: two integers combine as integers where the row
// says so, any other two as doubles (the domain of a double and an integer).
[[gnu::noinline]] TPackedValue ApplyMixed(const OperatorRow& Row, TPackedValue R, TPackedValue L, TSideValues& Side) {
    if (Row.Doubles && (R.IsDouble() || R.IsInteger()) && (L.IsDouble() || L.IsInteger())) {
        int32_t result = 0;
        if (R.IsInteger() && L.IsInteger() && Row.Integers && Row.Integers(R.Integer(), L.Integer(), result))
            return TPackedValue::OfInteger(result);
        const auto number = [](TPackedValue V) { return V.IsDouble() ? V.Double() : static_cast<double>(V.Integer()); };
        return TPackedValue::OfFinite(Row.Doubles(number(R), number(L)));
    }
    return ApplyVariants(Row, R, L, Side);
}

// An operator row applied to its packed operands (L is ignored by a row of
// one operand), as CalcOperation would apply it. Two doubles, the common
// case of repeated evaluation, are combined here and now.
inline TPackedValue ApplyOperator(const OperatorRow& Row, TPackedValue R, TPackedValue L, TSideValues& Side) {
    if (R.IsDouble() && L.IsDouble() && Row.Doubles) return TPackedValue::OfFinite(Row.Doubles(R.Double(), L.Double()));
    return ApplyMixed(Row, R, L, Side);
}

}  // namespace

TOrbCalcExpression::TOrbCalcExpression(TComponent* AOwner) : TOrbParser(AOwner) {}
// Here, where the stacks are defined.
TOrbCalcExpression::~TOrbCalcExpression() = default;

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

[[gnu::cold, gnu::noinline]] void TOrbCalcExpression::Cancelled() { throw ECalcCancelled(std::string(kCancelled)); }

// Out of line: it is rare, and inlined it would
// widen the evaluation's frame, which every level of nesting keeps.
[[gnu::noinline]] void TOrbCalcExpression::Checkpoint() {
    FStepsToCheckpoint = kStepsPerCheckpoint;
    if (OnProgress) OnProgress(this);
    if (CancelRequested()) Cancelled();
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
    const bool direct = IsBaseCalculator() && ScansByDefault();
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

// A name waiting for operands: its entry in the stacks' name table and
// where its operands begin on the value stack. 8 bytes, as a chain of
// additions of a long text holds one per addition while it is read.
struct TOrbCalcExpression::PendingName {
    uint32_t Entry = 0;
    uint32_t Base = 0;
};

// The state of one evaluation. The interpreted one (CalcOperand) keeps
// names waiting for operands and their operands on deques: a chain of
// additions of a long text holds one of each per addition, and a deque
// grows a block at a time where a vector would copy all it holds into
// twice the room. The compiled one knows its depth beforehand and works on
// one flat array of that size.
struct TOrbCalcExpression::EvalStacks {
    // A name as written, with its kind, its operand count and an operator's
    // row; a form repeats few names, so each is kept once. The row follows
    // from the name and the count alone, so the entries stay valid from one
    // evaluation to the next, and a short calculation finds its names there.
    struct NameEntry {
        std::string Name;
        int Count = 0;
        TNameKind Kind = 0;
        int Row = -1;
        bool Is(const std::string& AName, int ACount, TNameKind AKind) const {
            return Count == ACount && Kind == AKind && Name == AName;
        }
    };
    struct NameKey {
        std::string Name;
        int Count;
        TNameKind Kind;
        bool operator==(const NameKey&) const = default;
    };
    struct NameKeyHash {
        size_t operator()(const NameKey& Key) const {
            return std::hash<std::string>()(Key.Name) ^ (static_cast<size_t>(Key.Count) << 8 | Key.Kind);
        }
    };
    // Names up to this many are found by a scan, the rest by the index.
    static constexpr size_t kScannedNames = 8;
    // Names kept for the next evaluation at most.
    static constexpr size_t kKeptNames = 4096;

    std::deque<PendingName> Pending;
    std::deque<TPackedValue> Values;
    std::vector<TPackedValue> Flat;
    TSideValues Side;
    std::vector<NameEntry> Names;
    std::unordered_map<NameKey, uint32_t, NameKeyHash> NameIndex;
    // Scratch of one evaluation, here rather than in the frames that
    // nested calculations keep on the stack: the word being read and the
    // parameter array of the name being applied.
    std::string Word;
    Variant Params;
    // Whether the interpreted evaluation used them: Reset then clears its
    // stacks.
    bool Interpreted = false;

    uint32_t EntryOf(const std::string& Name, int Count, TNameKind Kind);
    bool TopComplete() const {
        if (Pending.empty()) return false;
        const PendingName& top = Pending.back();
        return Values.size() - top.Base >= static_cast<size_t>(Names[top.Entry].Count);
    }
    Variant TakeValue();
    // Moves the values from First to Last into Params, an array of Count
    // elements, and drops their side values.
    template <typename TIterator>
    void GatherParams(int Count, TIterator First, TIterator Last);
    // Empties the stacks; keeps their storage unless it grew very large.
    // Inline, so that what a short compiled evaluation leaves (nothing to
    // clear) costs a few tests only.
    void Reset() noexcept {
        if (Interpreted || !Side.empty() || !Params.IsEmpty() || Flat.size() > kKeptFlat) Clear();
    }
    void Clear() noexcept;
    // Values the flat stack keeps for the next evaluation at most (2 MB).
    static constexpr size_t kKeptFlat = size_t{1} << 18;
};

uint32_t TOrbCalcExpression::EvalStacks::EntryOf(const std::string& Name, int Count, TNameKind Kind) {
    const size_t scanned = std::min(Names.size(), kScannedNames);
    for (size_t i = 0; i < scanned; ++i) {
        if (Names[i].Is(Name, Count, Kind)) return static_cast<uint32_t>(i);
    }
    if (Names.size() > kScannedNames) {
        const auto found = NameIndex.find(NameKey{Name, Count, Kind});
        if (found != NameIndex.end()) return found->second;
    }
    const uint32_t entry = static_cast<uint32_t>(Names.size());
    Names.push_back(NameEntry{Name, Count, Kind, Kind == 1 ? OperatorRowOf(Name, Count) : -1});
    try {
        if (entry >= kScannedNames) NameIndex.emplace(NameKey{Name, Count, Kind}, entry);
    } catch (...) {
        Names.pop_back();
        throw;
    }
    return entry;
}

Variant TOrbCalcExpression::EvalStacks::TakeValue() {
    const TPackedValue packed = Values.back();
    Values.pop_back();
    Variant value = packed.Take(Side);
    if (packed.IsOnSide()) Side.pop_back();
    return value;
}

template <typename TIterator>
void TOrbCalcExpression::EvalStacks::GatherParams(int Count, TIterator First, TIterator Last) {
    VarArrayReset(Params, 0, Count - 1);
    for (TIterator value = First; value != Last; ++value) VarArrayAppend(Params, value->Take(Side));
    TrimSide(First, Last, Side);
}

void TOrbCalcExpression::EvalStacks::Clear() noexcept {
    // Clearing a deque gives back all its blocks but one.
    if (Interpreted) {
        Pending.clear();
        Values.clear();
        if (Names.size() > kKeptNames) {
            std::vector<NameEntry>().swap(Names);
            NameIndex.clear();
        }
        Interpreted = false;
    }
    Side.clear();
    Params = Variant();  // the operands of the last name applied
    if (Flat.size() > kKeptFlat) std::vector<TPackedValue>().swap(Flat);
}

// Lends the stacks of the level of nesting being entered; the loans also
// count the levels.
class TOrbCalcExpression::StacksLoan {
public:
    explicit StacksLoan(TOrbCalcExpression& Owner) : FOwner(Owner) {
        const size_t level = static_cast<size_t>(Owner.FEvalDepth);
        if (level == Owner.FStacksByLevel.size()) AddLevel(Owner);
        FStacks = Owner.FStacksByLevel[level].get();
        ++Owner.FEvalDepth;
    }
    ~StacksLoan() {
        --FOwner.FEvalDepth;
        FStacks->Reset();
    }
    StacksLoan(const StacksLoan&) = delete;
    StacksLoan& operator=(const StacksLoan&) = delete;
    EvalStacks& Stacks() { return *FStacks; }

private:
    // Out of line: it is rare, and inlined it would widen the evaluation's
    // frame, which every level of nesting keeps.
    [[gnu::noinline]] static void AddLevel(TOrbCalcExpression& Owner) {
        auto stacks = std::make_unique<EvalStacks>();
        Owner.FStacksByLevel.push_back(std::move(stacks));
    }

    TOrbCalcExpression& FOwner;
    EvalStacks* FStacks;
};

// Reads one term without one native call per level: every name still
// waiting for operands sits on a stack of its own and the operands read so
// far on a value stack, so a prefix form of any depth (a chain of 100 000
// additions) evaluates. A name whose operands are complete is applied with
// CalcOperation and its value becomes an operand of the next name out.
// The frame stays small, for it is on the stack once per level of nested
// calculation: the words are read by ReadTerm, and the scratch lives in the
// stacks.
Variant TOrbCalcExpression::CalcOperand(const std::string& Prefix, int& Position) {
    if (FEvalDepth >= MaxCalcDepth) NestingError();
    StacksLoan loan(*this);
    EvalStacks& stacks = loan.Stacks();
    stacks.Interpreted = true;
    // An operator may be applied to the packed values as CalcOperation would.
    const bool direct = IsBaseCalculator();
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
            ApplyTop(stacks, direct);
            if (stacks.Pending.empty()) {
                Position = P;
                return stacks.TakeValue();
            }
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
        Stacks.Pending.push_back(
            PendingName{Stacks.EntryOf(word, count, kind), static_cast<uint32_t>(Stacks.Values.size())});
        return TermRead::Name;
    }
    Stacks.Values.push_back(TPackedValue::Of(ReadLiteral(Prefix, Position, wordType, word), Stacks.Side));
    return TermRead::Value;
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

// Takes the innermost name and its operands off the stacks, applies it and
// leaves its value on the value stack.
void TOrbCalcExpression::ApplyTop(EvalStacks& Stacks, bool Direct) {
    const PendingName top = Stacks.Pending.back();
    Stacks.Pending.pop_back();
    const EvalStacks::NameEntry& entry = Stacks.Names[top.Entry];
    std::deque<TPackedValue>& values = Stacks.Values;
    if (Direct && entry.Row >= 0 && values.size() - top.Base == static_cast<size_t>(entry.Count)) {
        // The value takes the place of the first operand.
        const TPackedValue last = values.back();
        if (entry.Count == 2) values.pop_back();
        values.back() = ApplyOperator(kOperatorRows[entry.Row], values.back(), last, Stacks.Side);
        return;
    }
    Variant value = ApplyName(Stacks, values.begin() + top.Base, values.end(), entry.Name, entry.Count, entry.Kind);
    values.resize(top.Base);
    values.push_back(TPackedValue::Of(std::move(value), Stacks.Side));
}

template <typename TIterator>
Variant TOrbCalcExpression::ApplyName(EvalStacks& Stacks, TIterator First, TIterator Last, const std::string& Name,
                                      int Count, TNameKind Kind) {
    Stacks.GatherParams(Count, First, Last);
    OwnParamsScope own(*this, Stacks.Params);
    Variant result = CalcOperation(Name, Stacks.Params, Count, Kind);
    if (result.IsEmpty()) RaiseNoValue(*this, Name);
    return result;
}

// ---- compiled expressions ----

TOrbCompiledExpression TOrbCalcExpression::Compile(const std::string& Text) {
    using TStepKind = TOrbCompiledExpression::TStepKind;
    TOrbCompiledExpression compiled;
    std::vector<TOrbCompiledExpression::TName> names;
    CompileTerm(PrefixForm(Text), compiled, names);
    if (compiled.FSteps.empty()) return compiled;
    compiled.FSteps.push_back({TStepKind::End, 0, 0, 0});
    compiled.FNames = std::make_shared<const std::vector<TOrbCompiledExpression::TName>>(std::move(names));
    // A step that asks a variable finds its name without a computation.
    for (TOrbCompiledExpression::TStep& step : compiled.FSteps) {
        if (step.Step == TStepKind::Variable) step.Bits = std::bit_cast<uint64_t>(&(*compiled.FNames)[step.Index]);
        if (TOrbCompiledExpression::AsksVariable(step.Step))
            step.Bits = std::bit_cast<uint64_t>(&(*compiled.FNames)[static_cast<uint32_t>(step.Bits)]);
    }
    return compiled;
}

// Reads the first term of the prefix form word by word as CalcOperand does
// and notes, instead of doing it, each step of its evaluation: a literal
// pushed, a name applied to the values its operands left. The names still
// waiting for operands are counted here as CalcOperand keeps them on its
// stacks. An error met while reading becomes the last step.
void TOrbCalcExpression::CompileTerm(const std::string& Prefix, TOrbCompiledExpression& Compiled,
                                     std::vector<TOrbCompiledExpression::TName>& Names) {
    using TStep = TOrbCompiledExpression::TStep;
    using TStepKind = TOrbCompiledExpression::TStepKind;
    std::vector<uint32_t> waiting;  // names whose operands are still being read
    size_t depth = 0;               // values on the stack after the steps so far
    const auto push = [&](TStep Step) {
        Compiled.FSteps.push_back(Step);
        Compiled.FDepth = std::max(Compiled.FDepth, ++depth);
    };
    // + - * / have steps of their own, which combine two doubles in the loop.
    const auto BinaryStep = [](const OperatorRow& Row) {
        switch (Row.Name[0]) {
            case '+': return TStepKind::Add;
            case '-': return TStepKind::Subtract;
            case '*': return TStepKind::Multiply;
            case '/': return TStepKind::Divide;
            default: return TStepKind::Binary;
        }
    };
    const auto WithVariable = [](TStepKind Step) {
        switch (Step) {
            case TStepKind::Add: return TStepKind::AddVariable;
            case TStepKind::Subtract: return TStepKind::SubtractVariable;
            case TStepKind::Multiply: return TStepKind::MultiplyVariable;
            case TStepKind::Divide: return TStepKind::DivideVariable;
            default: return Step;
        }
    };
    // Applies the innermost waiting name to the operands it has; true when
    // the term is complete.
    const auto apply = [&] {
        const uint32_t index = waiting.back();
        waiting.pop_back();
        const TOrbCompiledExpression::TName& name = Names[index];
        TStep step{TStepKind::Apply, 0, index, 0};
        if (name.Row >= 0 && name.Operands == name.Count) {
            step.Step = name.Count == 2 ? BinaryStep(kOperatorRows[name.Row]) : TStepKind::Unary;
            step.Row = static_cast<uint8_t>(name.Row);
        } else if (name.Kind == 3 && name.Count == 0) {
            step.Step = TStepKind::Variable;
        }
        // The step just before gave the operand read last: a variable's
        // step is taken into an arithmetic one.
        const TStepKind asking = WithVariable(step.Step);
        if (asking != step.Step && Compiled.FSteps.back().Step == TStepKind::Variable) {
            step.Step = asking;
            step.Bits = Compiled.FSteps.back().Index;
            Compiled.FSteps.pop_back();
        }
        depth -= static_cast<size_t>(name.Operands);
        push(step);
        if (waiting.empty()) return true;
        ++Names[waiting.back()].Operands;
        return false;
    };
    const auto complete = [&] {  // applies every name whose operands are all there
        while (!waiting.empty()) {
            const TOrbCompiledExpression::TName& top = Names[waiting.back()];
            if (top.Operands < top.Count) return false;
            if (apply()) return true;
        }
        return true;
    };
    int P = 1;
    TWordType wordType;
    std::string word;
    try {
        for (;;) {
            int next = P;
            if (!GetWord(Prefix, next, wordType, word)) {
                // The form ends inside a name: its missing operands stay empty.
                while (!waiting.empty()) apply();
                return;
            }
            P = next;
            if (wordType == wtSymbol || wordType == wtWord) {
                TOrbCompiledExpression::TName name;
                if (!IdentifyName(word, name.Kind)) RaiseCalcError(*this, UnknownName, word, Prefix, P);
                name.Count = ReadParamCount(Prefix, P);
                name.Name = word;
                if (name.Kind == 1) name.Row = OperatorRowOf(word, name.Count);
                waiting.push_back(static_cast<uint32_t>(Names.size()));
                Names.push_back(std::move(name));
            } else {
                Variant value = ReadLiteral(Prefix, P, wordType, word);
                TPackedValue packed;
                if (TPackedValue::Packs(value, packed)) {
                    push(TStep{TStepKind::Push, 0, 0, packed.Bits()});
                } else {
                    // The literal first: a step must never name one that is
                    // not there, not even when memory runs out in between.
                    Compiled.FLiterals.push_back(std::move(value));
                    push(TStep{TStepKind::PushSide, 0, static_cast<uint32_t>(Compiled.FLiterals.size() - 1), 0});
                }
                if (waiting.empty()) return;
                ++Names[waiting.back()].Operands;
            }
            if (complete()) return;
        }
    } catch (...) {
        Compiled.FFault = std::current_exception();
        Compiled.FSteps.push_back(TStep{TStepKind::Fault, 0, 0, 0});
    }
}

namespace {

// + - * / of two doubles, or of a double and an integer on its right, right
// in the step loop: the common cases of repeated evaluation (a variable and a
// literal such as the 2 of a/2); any other operands take the row's general
// way, with the same value or error. R and L as in ApplyOperator.
template <double (*Doubles)(double L, double R)>
inline TPackedValue Arithmetic(uint8_t Row, TPackedValue R, TPackedValue L, TSideValues& Side) {
    if (L.IsDouble()) [[likely]] {
        if (R.IsDouble()) [[likely]]
            return TPackedValue::OfFinite(Doubles(L.Double(), R.Double()));
        // A double and an integer (a literal, mostly) combine as two doubles.
        if (R.IsInteger()) return TPackedValue::OfFinite(Doubles(L.Double(), R.Integer()));
    }
    return ApplyMixed(kOperatorRows[Row], R, L, Side);
}

// The owner's value of a method or variable without operands, packed, as
// CalcOperation would ask it with the parameter array NoParams. Its
// Variant ends before the caller stores the packed value, so that the
// compiler, knowing its kind there, drops its destruction.
[[gnu::always_inline]] inline TPackedValue AskVariable(TOrbCalcExpression& Calc, const Variant& NoParams,
                                                       const std::string& Name, TSideValues& Side) {
    Variant value = OwnerValue(Calc, Name, NoParams, 0);
    if (value.IsEmpty()) RaiseNoValue(Calc, Name);
    return TPackedValue::Of(std::move(value), Side);
}

// + - * / of the value on top (R) and the owner's value of a variable (L),
// asked as AskVariable asks it. A double answered combines with a number on
// top as it is: it need not be packed first (the arithmetic raises the
// error of a NaN, packed or not), nor go the general way of ApplyMixed.
template <double (*Doubles)(double L, double R)>
[[gnu::always_inline]] inline TPackedValue ArithmeticWithVariable(TOrbCalcExpression& Calc, const Variant& NoParams,
                                                                  const std::string& Name, uint8_t Row,
                                                                  TPackedValue R, TSideValues& Side) {
    Variant value = OwnerValue(Calc, Name, NoParams, 0);
    if (const double* number = value.DoubleIf()) [[likely]] {
        if (R.IsDouble()) [[likely]]
            return TPackedValue::OfFinite(Doubles(*number, R.Double()));
        // A double and an integer combine as two doubles.
        if (R.IsInteger()) return TPackedValue::OfFinite(Doubles(*number, R.Integer()));
        return ApplyMixed(kOperatorRows[Row], R, TPackedValue::OfDouble(*number, Side), Side);
    }
    if (value.IsEmpty()) RaiseNoValue(Calc, Name);
    return ApplyMixed(kOperatorRows[Row], R, TPackedValue::Of(std::move(value), Side), Side);
}

}  // namespace

// The direct ways give what CalcOperation gives: an operator's row applied
// to its two or one operands where they lie on the stack, and a method or
// variable without operands asked of the owner with the shared empty array.
// The fast one is inlined into Evaluate: one frame to set up instead of two;
// the counted one, for long expressions and descendants, is not, so that it
// does not widen Evaluate's frame.
template <bool Fast>
[[gnu::always_inline]] inline Variant TOrbCalcExpression::RunSteps(EvalStacks& Stacks,
                                                                   const TOrbCompiledExpression& Compiled,
                                                                   bool Direct) {
    using TStepKind = TOrbCompiledExpression::TStepKind;
    if (Compiled.FSteps.empty()) return Variant();
    Direct = Fast || Direct;
    // The value on top of the stack is the local Top rather than an entry
    // of the flat array: an operator takes its last operand from there and
    // leaves its value there, with no push and pop. The others lie in the
    // flat array, below Rest; its first entry holds what Top held before the
    // first push (nothing).
    if (Stacks.Flat.size() <= Compiled.FDepth) Stacks.Flat.resize(Compiled.FDepth + 1);
    TPackedValue* rest = Stacks.Flat.data();
    TPackedValue top;
    TSideValues& side = Stacks.Side;
    using TName = TOrbCompiledExpression::TName;
    const auto nameAt = [](uint64_t Bits) { return std::bit_cast<const TName*>(Bits); };
    // Inlined into every step that asks a variable: a call of its own would
    // cost what the step itself costs.
    const auto variable = [&](uint64_t Bits) __attribute__((always_inline)) {
        return AskVariable(*this, FNoParams, nameAt(Bits)->Name, side);
    };
    // The step's operator applied to the value on top and the variable's.
    const auto withVariable = [&]<double (*Doubles)(double, double)>(const TOrbCompiledExpression::TStep& Step)
                                  __attribute__((always_inline)) {
        return ArithmeticWithVariable<Doubles>(*this, FNoParams, nameAt(Step.Bits)->Name, Step.Row, top, side);
    };
    // Applies a name through CalcOperation to the operands it takes.
    const auto apply = [&](const TName& Name) {
        *rest++ = top;
        rest = ApplyStep(Stacks, Name, rest);
        top = *--rest;
    };
    // The steps end with an End step: no test of the end for every step.
    for (const TOrbCompiledExpression::TStep* step = Compiled.FSteps.data();; ++step) {
        if constexpr (!Fast) {
            if (--FStepsToCheckpoint == 0) Checkpoint();
            // A descendant's CalcOperation applies every name.
            if (!Direct && TOrbCompiledExpression::AppliesName(step->Step)) {
                if (TOrbCompiledExpression::AsksVariable(step->Step)) apply(*nameAt(step->Bits));
                apply((*Compiled.FNames)[step->Index]);
                continue;
            }
        }
        switch (step->Step) {
            case TStepKind::Push:
                *rest++ = top;
                top = TPackedValue::FromBits(step->Bits);
                break;
            case TStepKind::Add: top = Arithmetic<VarAddDoubles>(step->Row, *--rest, top, side); break;
            case TStepKind::Subtract: top = Arithmetic<VarSubDoubles>(step->Row, *--rest, top, side); break;
            case TStepKind::Multiply: top = Arithmetic<VarMulDoubles>(step->Row, *--rest, top, side); break;
            case TStepKind::Divide: top = Arithmetic<VarDivDoubles>(step->Row, *--rest, top, side); break;
            case TStepKind::AddVariable: top = withVariable.template operator()<VarAddDoubles>(*step); break;
            case TStepKind::SubtractVariable: top = withVariable.template operator()<VarSubDoubles>(*step); break;
            case TStepKind::MultiplyVariable: top = withVariable.template operator()<VarMulDoubles>(*step); break;
            case TStepKind::DivideVariable: top = withVariable.template operator()<VarDivDoubles>(*step); break;
            case TStepKind::Binary: top = ApplyOperator(kOperatorRows[step->Row], *--rest, top, side); break;
            case TStepKind::Unary: top = ApplyOperator(kOperatorRows[step->Row], top, top, side); break;
            case TStepKind::Variable: {
                const TPackedValue value = variable(step->Bits);
                *rest++ = top;
                top = value;
                break;
            }
            case TStepKind::Apply: apply((*Compiled.FNames)[step->Index]); break;
            case TStepKind::PushSide:
                *rest++ = top;
                top = TPackedValue::Of(Variant(Compiled.FLiterals[step->Index]), side);
                break;
            case TStepKind::Fault: std::rethrow_exception(Compiled.FFault);
            case TStepKind::End: return top.Take(side);
            // Every kind has its case: no range check before the jump.
            default: __builtin_unreachable();
        }
    }
}

Variant TOrbCalcExpression::Evaluate(const TOrbCompiledExpression& Compiled) {
    DepthGuard depth(*this);
    // A pending cancellation stops it here; OnProgress is told at the step
    // checkpoints, which come every few thousand steps over all evaluations,
    // so that a short evaluation pays no call for it.
    if (CancelRequested()) Cancelled();
    if (FEvalDepth >= MaxCalcDepth) NestingError();
    StacksLoan loan(*this);
    const bool direct = IsBaseCalculator();
    // When no checkpoint falls within the steps, they are counted here at
    // once rather than one by one in the loop: the same checkpoints.
    const size_t steps = Compiled.FSteps.size();
    if (direct && FStepsToCheckpoint > steps) {
        FStepsToCheckpoint -= static_cast<unsigned>(steps);
        return RunSteps<true>(loan.Stacks(), Compiled, true);
    }
    return RunCountedSteps(loan.Stacks(), Compiled, direct);
}

[[gnu::noinline]] Variant TOrbCalcExpression::RunCountedSteps(EvalStacks& Stacks, const TOrbCompiledExpression& Compiled,
                                                              bool Direct) {
    return RunSteps<false>(Stacks, Compiled, Direct);
}

TPackedValue* TOrbCalcExpression::ApplyStep(EvalStacks& Stacks, const TOrbCompiledExpression::TName& Name,
                                            TPackedValue* Top) {
    TPackedValue* const first = Top - Name.Operands;
    Variant value = ApplyName(Stacks, first, Top, Name.Name, Name.Count, Name.Kind);
    *first = TPackedValue::Of(std::move(value), Stacks.Side);
    return first + 1;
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
        case 3: return OwnerValue(*this, Name, PrmList, PrmCount);
        default: return Variant();
    }
}

}  // namespace orb
