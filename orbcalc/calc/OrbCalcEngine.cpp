#include "orbcalc/calc/OrbCalcEngine.h"

#include <algorithm>
#include <string_view>

#include "orbcalc/calc/OrbCalcCompiled.h"
#include "orbcalc/text/OrbTools.h"

namespace orb::calc {

namespace {

// The calculator's messages; CalcError and OperandError add the frame.
constexpr std::string_view kOperandOrEnd = "Operand or end of source expected!";
constexpr std::string_view kCancelled = "Calculation cancelled";
constexpr std::string_view kNestedTooDeeply = "Calculations nested too deeply";
// A name in a message is cut (MessageWord): a name of megabytes would
// otherwise be echoed whole.
std::string UnknownNameMessage(const std::string& W) {
    return "Unknown method or variable \"" + MessageWord(W) + "\" !";
}
std::string CountExpected(const std::string& W) { return "Param count expected but \"" + MessageWord(W) + "\" !"; }
std::string ImpossibleTerm(const std::string& W) {
    return "Impossible term \"" + MessageWord(W) + "\" for calculate string!";
}
std::string NoValueMessage(const std::string& W) {
    return "It's impossible to calc operand or method or variable \"" + MessageWord(W) + "\"";
}

// Evaluation steps between two checkpoints: rare enough to cost nothing
// measurable, often enough to answer within milliseconds.
constexpr unsigned kStepsPerCheckpoint = 4096;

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

// Whether the rest of a text after its expression holds more than spaces
// and line breaks (and tabs, which the reading of lines makes blanks).
bool ContentFollows(std::string_view Rest, bool TabsAreBlanks) {
    if (!TabsAreBlanks) return HasContent(Rest);
    return Rest.find_first_not_of(" \r\n\t") != std::string_view::npos;
}

bool IsDecimal(const std::string& Word) {
    return std::all_of(Word.begin(), Word.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// The value of a number word. Read as people write numbers, a float word
// is read with its point whatever the user's decimal separator, exactly
// (to the nearest double), and an integer word beyond the 32-bit range is
// a floating value rather than an error.
Variant NumberWordValue(const std::string& Word, TWordType WordType, bool ReadNumbers) {
    if (WordType == wtFloat) {
        if (ReadNumbers) return StrToFloat(Word, '.');
        // The point is the decimal mark of expressions under every locale.
        std::string local = Word;
        std::replace(local.begin(), local.end(), '.', DecimalSeparator());
        return StrToFloat(local);
    }
    int32_t value = 0;
    if (ReadNumbers && Word.size() > 9 && IsDecimal(Word) && !TryStrToInt(Word, value)) return StrToFloat(Word, '.');
    return IntegerWordValue(Word);
}

}  // namespace

TEngine::TEngine(TOrbCalcExpression& Calc) : FCalc(Calc) {}
// Here, where the stacks are defined.
TEngine::~TEngine() = default;

void TEngine::RestartCountdown() { FStepsToCheckpoint = kStepsPerCheckpoint; }

void TEngine::AddLevel() { FStacksByLevel.push_back(std::make_unique<TEvalStacks>()); }

// The errors are raised here, out of line: the temporaries of their messages
// would otherwise take room in the frames that every level of a nested
// calculation keeps on the stack.
void TEngine::NestingError() { throw ECalcExprException(std::string(kNestedTooDeeply)); }

void TEngine::Cancelled() { throw ECalcCancelled(std::string(kCancelled)); }

void TEngine::UnknownName(const std::string& Word, const std::string& Prefix, int Position) {
    FCalc.CalcError(UnknownNameMessage(Word), Prefix, Position);
}

void TEngine::NoValue(const std::string& Name) { FCalc.OperandError(NoValueMessage(Name)); }

// Unless a descendant may have replaced a step of the conversion, the prefix
// form is written at once, without a postfix form that is read back word by
// word: that second reading was a fifth of a short calculation.
std::string TEngine::PrefixForm(const std::string& Text) {
    std::string form;  // the prefix form when written at once, else the postfix form
    int position = 1;
    const bool direct = Direct() && FCalc.ScansByDefault();
    if (direct) FCalc.ConvertToPrefix(Text, position, form);
    else FCalc.ConvertExpression(Text, position, form, std::string(), false);
    if (!NothingFollows(Text, position)) FCalc.CalcError(std::string(kOperandOrEnd), Text, position);
    return direct ? form : FCalc.ReverseWords(form);
}

bool TEngine::NothingFollows(const std::string& Text, int Position) const {
    const size_t rest = static_cast<size_t>(std::max(Position - 1, 0));
    return rest >= Text.size() || !ContentFollows(std::string_view(Text).substr(rest), FCalc.Reading.LineFeeds);
}

// The operand count after a name: "," and an integer; none (0, nothing
// consumed) when no comma follows.
int TEngine::ReadParamCount(const std::string& Prefix, int& Position) {
    TWordType wordType;
    std::string countWord;
    int next = Position;
    if (!FCalc.GetWord(Prefix, next, wordType, countWord) || wordType != wtSymbol || countWord != ",") return 0;
    Position = next;
    if (!FCalc.GetWord(Prefix, Position, wordType, countWord) || wordType != wtInteger)
        FCalc.CalcError(CountExpected(countWord), Prefix, Position);
    return IntegerWordValue(countWord);
}

Variant TEngine::ReadLiteral(const std::string& Prefix, int Position, TWordType WordType, const std::string& Word) {
    switch (WordType) {
        case wtInteger:
        case wtFloat: return NumberWordValue(Word, WordType, FCalc.Reading.Numbers);
        case wtString: return Word;
        default: break;
    }
    FCalc.CalcError(ImpossibleTerm(Word), Prefix, Position);
    return Variant();  // only if a descendant's CalcError returns
}

}  // namespace orb::calc
