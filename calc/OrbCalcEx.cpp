#include "calc/OrbCalcEx.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "text/OrbTools.h"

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

Variant ConstantValue(const std::string& Name) {
    if (TOrbParser::SameWord(Name, "true")) return true;
    if (TOrbParser::SameWord(Name, "false")) return false;
    if (TOrbParser::SameWord(Name, "null")) return Variant::Null();
    return Variant();
}

}  // namespace

// A name of the prefix form whose operands are still being read.
struct TOrbCalcExpression::PendingName {
    std::string Name;
    TNameKind Kind = 0;
    int Count = 0;
    int Filled = 0;
    Variant Params;
};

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
    return CalculatePrefix(ReverseWords(postfix));
}

Variant TOrbCalcExpression::CalculatePrefix(const std::string& Prefix) {
    int position = 1;
    return CalcOperand(Prefix, position);
}

// Reads one term without one native call per level: every name still
// waiting for operands sits on a stack of its own, so a prefix form of any
// depth (a chain of 100 000 additions) evaluates. Each finished value goes
// to the innermost waiting name; a name whose operands are complete is
// applied with CalcOperation and becomes the value for the next one out.
Variant TOrbCalcExpression::CalcOperand(const std::string& Prefix, int& Position) {
    std::vector<PendingName> pending;
    int P = Position;
    TWordType wordType;
    std::string word;
    for (;;) {
        Variant value;
        int next = P;
        if (!GetWord(Prefix, next, wordType, word)) {
            if (pending.empty()) return value;
            // The form ends inside a name: its missing operands stay empty.
            pending.back().Filled = pending.back().Count;
        } else if (P = next; wordType == wtSymbol || wordType == wtWord) {
            TNameKind kind = 0;
            if (!IdentifyName(word, kind)) CalcError(UnknownName(word), Prefix, P);
            const int count = ReadParamCount(Prefix, P);
            pending.push_back(PendingName{word, kind, count, 0, VarArrayCreate(0, count - 1)});
        } else {
            value = ReadLiteral(Prefix, P, wordType, word);
            if (pending.empty()) {
                Position = P;
                return value;
            }
            VarArrayAppend(pending.back().Params, std::move(value));
            ++pending.back().Filled;
        }
        while (pending.back().Filled >= pending.back().Count) {
            value = ApplyName(pending.back());
            pending.pop_back();
            if (pending.empty()) break;
            VarArrayAppend(pending.back().Params, std::move(value));
            ++pending.back().Filled;
        }
        if (pending.empty()) {
            Position = P;
            return value;
        }
    }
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
    return StrToInt(countWord);
}

Variant TOrbCalcExpression::ReadLiteral(const std::string& Prefix, int Position, TWordType WordType,
                                        const std::string& Word) {
    switch (WordType) {
        case wtInteger: return StrToInt(Word);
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

Variant TOrbCalcExpression::ApplyName(const PendingName& Name) {
    Variant result = CalcOperation(Name.Name, Name.Params, Name.Count, Name.Kind);
    if (result.IsEmpty()) OperandError(NoValue(Name.Name));
    return result;
}

Variant TOrbCalcExpression::CalcOperation(const std::string& Name, const Variant& PrmList, int PrmCount,
                                          TNameKind Kind) {
    switch (Kind) {
        case 1:
            for (const OperatorRow& row : kOperatorRows)
                if (row.Count == PrmCount && SameWord(Name, row.Name)) return row.Apply(PrmList);
            return Variant();
        case 2: return ConstantValue(Name);
        case 3: return OnCalcOperand ? OnCalcOperand(Name, PrmList, PrmCount) : Variant();
        default: return Variant();
    }
}

}  // namespace orb
