#include "orbcalc/calc/OrbCalcEx.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "orbcalc/text/OrbTools.h"

namespace orb {

namespace {

// The calculator's messages; CalcError and OperandError add the frame.
constexpr std::string_view kOperandOrEnd = "Operand or end of source expected!";
std::string UnknownName(const std::string& W) { return "Unknown method or variable \"" + W + "\" !"; }
std::string CountExpected(const std::string& W) { return "Param count expected but \"" + W + "\" !"; }
std::string ImpossibleTerm(const std::string& W) { return "Impossible term \"" + W + "\" for calculate string!"; }
std::string NoValue(const std::string& W) {
    return "It's impossible to calc operand or method or variable \"" + W + "\"";
}

// One row per operator form: the name, its operand count and its value.
// In the parameter array element 0 is the right (or only) operand and
// element 1 the left one.
struct OperatorRow {
    std::string_view Name;
    int Count;
    Variant (*Apply)(const Variant& Params);
};

constexpr OperatorRow kOperatorRows[] = {
    {"-", 1, [](const Variant& p) { return VarNeg(p[0]); }},
    {"not", 1, [](const Variant& p) { return VarNot(p[0]); }},
    {"+", 2, [](const Variant& p) { return VarAdd(p[1], p[0]); }},
    {"-", 2, [](const Variant& p) { return VarSub(p[1], p[0]); }},
    {"*", 2, [](const Variant& p) { return VarMul(p[1], p[0]); }},
    {"/", 2, [](const Variant& p) { return VarDiv(p[1], p[0]); }},
    {"^", 2, [](const Variant& p) { return VarPower(p[1], p[0]); }},
    {"=", 2, [](const Variant& p) { return Variant(VarCompare(p[1], p[0]) == 0); }},
    {">", 2, [](const Variant& p) { return Variant(VarCompare(p[1], p[0]) > 0); }},
    {"<", 2, [](const Variant& p) { return Variant(VarCompare(p[1], p[0]) < 0); }},
    {">=", 2, [](const Variant& p) { return Variant(VarCompare(p[1], p[0]) >= 0); }},
    {"<=", 2, [](const Variant& p) { return Variant(VarCompare(p[1], p[0]) <= 0); }},
    {"<>", 2, [](const Variant& p) { return Variant(VarCompare(p[1], p[0]) != 0); }},
    {"and", 2, [](const Variant& p) { return VarAnd(p[1], p[0]); }},
    {"or", 2, [](const Variant& p) { return VarOr(p[1], p[0]); }},
    {"xor", 2, [](const Variant& p) { return VarXor(p[1], p[0]); }},
};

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
    throw ECalcExprException("Error: " + Msg + " (" + IntToStr(LineOfPos(Text, Position - 1)) + ":" +
                             IntToStr(ColumnOfPos(Text, Position - 1)) + ")");
}

void TOrbCalcExpression::OperandError(const std::string& Msg) {
    throw ECalcOperandException("Calc Operand Error: " + Msg);
}

Variant TOrbCalcExpression::Calculate(const std::string& Text) {
    std::string postfix;
    int position = 1;
    ConvertExpression(Text, position, postfix, std::string(), false);
    const size_t rest = static_cast<size_t>(std::max(position - 1, 0));
    if (rest < Text.size() && HasContent(std::string_view(Text).substr(rest)))
        CalcError(std::string(kOperandOrEnd), Text, position);
    std::string prefix = ReverseWords(postfix);
    // The postfix form is not needed any more: a long one gives back its
    // memory before the evaluation needs its own.
    std::string().swap(postfix);
    return CalculatePrefix(prefix);
}

Variant TOrbCalcExpression::CalculatePrefix(const std::string& Prefix) {
    int position = 1;
    return CalcOperand(Prefix, position);
}

class TOrbCalcExpression::StacksLoan {
public:
    explicit StacksLoan(TOrbCalcExpression& Owner) : FOwner(Owner) {
        if (Owner.FSpareStacks.empty()) {
            FStacks = std::make_unique<EvalStacks>();
        } else {
            FStacks = std::move(Owner.FSpareStacks.back());
            Owner.FSpareStacks.pop_back();
        }
    }
    ~StacksLoan() {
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
    constexpr size_t kKeepNames = size_t{1} << 20;
    Pending.clear();
    Values.clear();
    Names.clear();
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
Variant TOrbCalcExpression::CalcOperand(const std::string& Prefix, int& Position) {
    StacksLoan loan(*this);
    EvalStacks& stacks = loan.Stacks();
    int P = Position;
    TWordType wordType;
    std::string word;
    for (;;) {
        int next = P;
        bool exhausted = false;
        if (!GetWord(Prefix, next, wordType, word)) {
            if (stacks.Pending.empty()) return Variant();
            // The form ends inside a name: its missing operands stay empty.
            exhausted = true;
        } else if (P = next; wordType == wtSymbol || wordType == wtWord) {
            TNameKind kind = 0;
            if (!IdentifyName(word, kind)) CalcError(UnknownName(word), Prefix, P);
            const int count = ReadParamCount(Prefix, P);
            // Both sizes stay below the length of the prefix form, an int.
            stacks.Pending.push_back(PendingName{static_cast<uint32_t>(stacks.Names.size()),
                                                 static_cast<uint32_t>(stacks.Values.size()), count, kind});
            stacks.Names += word;
        } else {
            Variant value = ReadLiteral(Prefix, P, wordType, word);
            if (stacks.Pending.empty()) {
                Position = P;
                return value;
            }
            stacks.Values.push_back(std::move(value));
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

// Takes the innermost name and its operands off the stacks and applies it.
Variant TOrbCalcExpression::ApplyTop(EvalStacks& Stacks) {
    const PendingName top = Stacks.Pending.back();
    Stacks.Pending.pop_back();
    Variant params = VarArrayCreate(0, top.Count - 1);
    for (size_t i = top.Base; i < Stacks.Values.size(); ++i) VarArrayAppend(params, std::move(Stacks.Values[i]));
    Stacks.Values.resize(top.Base);
    const std::string name = Stacks.Names.substr(top.NameOffset);
    Stacks.Names.resize(top.NameOffset);
    Variant result = CalcOperation(name, params, top.Count, top.Kind);
    if (result.IsEmpty()) OperandError(NoValue(name));
    return result;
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
        CalcError(CountExpected(countWord), Prefix, Position);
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
    CalcError(ImpossibleTerm(Word), Prefix, Position);
    return Variant();  // only if a descendant's CalcError returns
}

Variant TOrbCalcExpression::CalcOperation(const std::string& Name, const Variant& PrmList, int PrmCount,
                                          TNameKind Kind) {
    switch (Kind) {
        case 1:
            for (const OperatorRow& row : kOperatorRows)
                if (row.Count == PrmCount && row.Name.size() == Name.size() && SameWord(Name, row.Name))
                    return row.Apply(PrmList);
            return Variant();
        case 2: return ConstantValue(Name);
        case 3: return OnCalcOperand ? OnCalcOperand(Name, PrmList, PrmCount) : Variant();
        default: return Variant();
    }
}

}  // namespace orb
