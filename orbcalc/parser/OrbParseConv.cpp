// Expression conversion: infix text -> postfix form (ConvertExpression,
// ConvertMethodCall) -> prefix form (ReverseWords).
//
// The postfix form is a string of items, each starting with one space: an
// operand word, a string literal with its quotes doubled, " 1,op" for a unary
// operator, " 2,op" for a two-operand operator and " n,name" for a named value
// after its n arguments (last argument first). The prefix form is its words in
// reverse order, each followed by one space.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <vector>

#include "orbcalc/parser/OrbConvertEngine.h"
#include "orbcalc/parser/OrbParse.h"
#include "orbcalc/platform/CodePage.h"
#include "orbcalc/platform/ScopeGuard.h"
#include "orbcalc/platform/StackRoom.h"
#include "orbcalc/text/OrbTools.h"

namespace orb {

namespace {

// The messages of the conversion's errors, in the order of TConvertError.
constexpr const char* kConvertMessages[] = {
    "Operand expected",       "Operation expected",     "Closing bracket expected",
    "Unexpected end of file", "\",\" expected, but \"", "Expression nested too deeply",
};

// Passed as "no pending operator" to a nested call.
const std::string kNoOperator;

// True when the parser identifies Name, of whatever kind.
bool IsIdentified(TOrbParser& Parser, const std::string& Name) {
    TNameKind kind = 0;
    return Parser.IdentifyName(Name, kind);
}

bool IsSymbol(TWordType WordType, const std::string& Word, char C) {
    return WordType == wtSymbol && Word.size() == 1 && Word[0] == C;
}

// The writers of items. An item goes onto the output in one of two forms.
// The postfix form is the item as it stands. For ConvertToPrefix (Reversed)
// it is each word that GetWord reads from the item, as one space and the
// word's characters last first: reversing the whole output at the end then
// gives the words in reverse order, each followed by one space, which is the
// prefix form.

// Character by character: most words are one or two characters long.
void AppendReversed(std::string& Output, std::string_view Word) {
    for (size_t i = Word.size(); i-- > 0;) Output += Word[i];
}

// An operator item (" 2,+", " 1,-") or a named value's (" 3,f"): the count,
// a comma and the name, read back as three words.
void AppendCountedItem(std::string& Output, bool Reversed, int Count, const std::string& Name) {
    char digits[16];
    const std::string_view count(digits,
                                 static_cast<size_t>(std::to_chars(digits, std::end(digits), Count).ptr - digits));
    Output += ' ';
    if (!Reversed) {
        Output += count;
        Output += ',';
        Output += Name;
        return;
    }
    AppendReversed(Output, count);
    Output += " , ";
    AppendReversed(Output, Name);
}

// An operand: a string literal as it stands in a text (quoted, inner quotes
// doubled), any other word as scanned. A number that ends in its decimal
// point (only the last word of a text can) gets a 0 after the point: in the
// form a space follows it, and read back the point would be a word of its
// own ("2*1." would ask for a name ".").
void AppendOperand(std::string& Output, bool Reversed, TWordType WordType, const std::string& Word) {
    Output += ' ';
    if (WordType == wtString) {
        // Doubled quotes look the same from either end.
        const auto put = [&Output](char C) {
            Output += C;
            if (C == '\'') Output += '\'';
        };
        Output += '\'';
        if (Reversed) std::for_each(Word.rbegin(), Word.rend(), put);
        else std::for_each(Word.begin(), Word.end(), put);
        Output += '\'';
        return;
    }
    const bool pointEnded = (WordType == wtInteger || WordType == wtFloat) && Word.back() == '.';
    if (!Reversed) {
        Output += Word;
        if (pointEnded) Output += '0';
        return;
    }
    if (pointEnded) Output += '0';
    AppendReversed(Output, Word);
}

// Length of a word as the prefix form writes it: a string quoted, with its
// quotes doubled; any other word as it is.
size_t QuotedLength(TWordType WordType, const std::string& Word) {
    if (WordType != wtString) return Word.size();
    return Word.size() + static_cast<size_t>(std::count(Word.begin(), Word.end(), '\'')) + 2;
}

// Writes the word as the prefix form holds it, QuotedLength characters.
void WriteQuoted(char* Out, TWordType WordType, const std::string& Word) {
    if (WordType != wtString) {
        Word.copy(Out, Word.size());
        return;
    }
    *Out++ = '\'';
    for (const char c : Word) {
        *Out++ = c;
        if (c == '\'') *Out++ = '\'';
    }
    *Out = '\'';
}

// FindPrefixItems writes no items: the output gets the index of each, in
// 4 bytes, which the conversion moves as it would move the item, and
// Written the place of its word.
void NoteItem(std::vector<TPrefixItem>& Written, std::string& Output, int Position, int Count) {
    const auto index = static_cast<uint32_t>(Written.size());
    Output.append(reinterpret_cast<const char*>(&index), sizeof index);
    Written.push_back(TPrefixItem{Position, Count});
}

}  // namespace

const TPrefixItem& TPrefixItems::operator[](size_t I) const {
    // The prefix form is the postfix form read backwards.
    uint32_t index;
    std::memcpy(&index, FOrder.data() + (Count() - 1 - I) * sizeof index, sizeof index);
    return FWritten[index];
}

void TConvertEngine::ConvertError(TConvertError Error, const std::string& Text, int Position, std::string_view Found) {
    std::string message = kConvertMessages[static_cast<int>(Error)];
    if (Error == TConvertError::CommaExpected) {
        message += MessageWord(Found);
        message += "\" found";
    }
    P.ParseError(message, Text, Position);
    // ParseError never returns; the compiler cannot see that through the
    // virtual call, and an override that returned must not resume the scan.
    throw EParseException(message);
}

// Working state of one ConvertExpression call. Position is the caller's
// position: committing stores P into it, and every error is reported there.
struct TConvertEngine::TConvertState {
    TConvertState(const std::string& AText, int& APosition, std::string& AOutput, const std::string& AGivenPending,
                  bool AInBrackets, bool AReversed, bool APowers, std::vector<TPrefixItem>* AWritten)
        : Text(AText), Position(APosition), Output(AOutput), GivenPending(AGivenPending), InBrackets(AInBrackets),
          Reversed(AReversed), Powers(APowers), Written(AWritten), P(APosition),
          PendingAt(APosition - static_cast<int>(AGivenPending.size())), Pending(AGivenPending) {}
    TConvertState(const TConvertState&) = delete;
    TConvertState& operator=(const TConvertState&) = delete;

    const std::string& Text;
    int& Position;
    std::string& Output;
    const std::string& GivenPending;  // the operator whose right operand this call converts
    const bool InBrackets;
    const bool Reversed;  // the output is the one ConvertToPrefix fills
    const bool Powers;    // the reading of powers, as this call began
    // The places of the items, when the output is the one FindPrefixItems
    // fills; nullptr otherwise.
    std::vector<TPrefixItem>* const Written;
    int P;
    bool OperandDone = false;
    // Where the words of the pending and the unary operator begin; the
    // given pending operator's ends where this call begins.
    int PendingAt;
    int UnaryAt = 0;
    std::string Pending;
    std::string Unary;
    TWordType WordType = wtUnknown;
    std::string Word;

    void Commit() { Position = P; }
    // Where the word just read begins.
    int WordAt() const { return P - static_cast<int>(QuotedLength(WordType, Word)); }
    void EmitPending() {
        if (HasNonSpace(Pending)) EmitCounted(2, Pending, PendingAt);
    }
    // A unary operator applies to the operand just written.
    void EmitUnary() {
        if (HasNonSpace(Unary)) EmitCounted(1, Unary, UnaryAt);
        Unary.clear();
    }
    void EmitCounted(int Count, const std::string& Name, int At) {
        if (Written) NoteItem(*Written, Output, At, Count);
        else AppendCountedItem(Output, Reversed, Count, Name);
    }
};

void TConvertEngine::ConvertExpression(const std::string& Text, int& Position, std::string& Output,
                                       const std::string& PendingOperator, bool InBrackets) {
    // Each bracket pair, argument list and rise in priority nests one call
    // deeper; the limit keeps any text far from the end of the stack, and
    // the stack's own room a smaller stack than the limit assumes.
    const auto nesting = Exchanged(P.ConvertDepth, P.ConvertDepth + 1);
    TConvertState S(Text, Position, Output, PendingOperator, InBrackets, &Output == FPrefixOutput, P.Reading.Powers,
                    FFoundItems && &Output == &FFoundItems->FOrder ? &FFoundItems->FWritten : nullptr);
    if (P.ConvertDepth > TOrbParser::MaxConvertDepth || !StackRoomLeft())
        ConvertError(TConvertError::NestedTooDeeply, Text, Position);
    // A postfix form is seldom more than three times as long as its text.
    // Room reserved once spares a long one the copies and the fresh memory
    // of growing step by step.
    if (Output.empty()) Output.reserve(3 * (Text.size() - std::min<size_t>(Text.size(), Position - 1)));
    bool wordRead;
    while ((wordRead = P.GetWord(Text, S.P, S.WordType, S.Word)))
        if (ConvertWord(S) == TConvertStep::Stop) break;
    if (!wordRead) S.EmitPending();
    FinishExpression(S, !wordRead);
}

// The answer remembered, in few instructions; LookUpInList for the rest.
bool TConvertEngine::InList(TListMemo& Memo, const std::string& Word, const std::string& List) {
    if (Word.size() == 1 && Memo.CodePage == &ActiveCodePage() && Memo.List == List) {
        const int8_t known = Memo.Single[static_cast<unsigned char>(Word[0])];
        if (known >= 0) return known != 0;
    }
    return LookUpInList(Memo, Word, List);
}

bool TConvertEngine::LookUpInList(TListMemo& Memo, const std::string& Word, const std::string& List) {
    if (Word.size() != 1) return TOrbParser::WordInList(Word, List);
    const TCodePage* codePage = &ActiveCodePage();
    if (Memo.CodePage != codePage || Memo.List != List) {
        Memo.List = List;
        Memo.CodePage = codePage;
        Memo.Single.fill(-1);
    }
    const bool found = TOrbParser::WordInList(Word, List);
    Memo.Single[static_cast<unsigned char>(Word[0])] = found ? 1 : 0;
    return found;
}

TConvertEngine::TConvertStep TConvertEngine::ConvertWord(TConvertState& S) {
    // Brackets first: what it says is needed next either way.
    const bool symbolOrWord = S.WordType == wtSymbol || S.WordType == wtWord;
    const bool bracket = symbolOrWord && InList(FBracketsMemo, S.Word, P.Brackets);
    if (bracket || (symbolOrWord && InList(FOperationsMemo, S.Word, P.Operations)))
        return ConvertOperatorWord(S, bracket);
    if (S.WordType != wtString && InList(FKeywordsMemo, S.Word, P.Keywords)) {
        // A keyword ends the expression and is left for the caller.
        if (S.InBrackets) ConvertError(TConvertError::ClosingBracketExpected, S.Text, S.Position);
        S.EmitPending();
        return TConvertStep::Stop;
    }
    if (S.OperandDone && !S.InBrackets && IsSymbol(S.WordType, S.Word, ',')) {
        // A comma ends an argument at any depth of operator nesting.
        S.EmitPending();
        return TConvertStep::Stop;
    }
    ConvertOperand(S);
    return TConvertStep::Next;
}

TConvertEngine::TConvertStep TConvertEngine::ConvertOperatorWord(TConvertState& S, bool IsBracket) {
    if (IsBracket) {
        if (S.Word == "(") {
            if (S.OperandDone) ConvertError(TConvertError::OperationExpected, S.Text, S.Position);
            P.ConvertExpression(S.Text, S.P, S.Output, kNoOperator, true);  // consumes the ")"
            S.OperandDone = true;
            UnaryAfterOperand(S);
            S.Commit();
            return TConvertStep::Next;
        }
        // A closing bracket: consumed by the call that converts the inside
        // of the pair, left for the caller everywhere else.
        if (!S.OperandDone) ConvertError(TConvertError::OperandExpected, S.Text, S.Position);
        S.EmitPending();
        if (S.InBrackets) S.Commit();
        return TConvertStep::Stop;
    }
    if (!S.OperandDone && S.Unary.empty() && InList(FUnaryMemo, S.Word, P.UnaryOperations)) {
        S.Unary = S.Word;
        S.UnaryAt = S.WordAt();
        S.Commit();
        return TConvertStep::Next;
    }
    return ConvertTwoOperandOperator(S);
}

// Precedence climbing: a higher operator opens a nested call that owns the
// right-hand side; an equal or lower one closes the pending operator, so
// two-operand operators associate to the left, except that reading powers
// a power after a power opens one too: ^ groups from the right.
TConvertEngine::TConvertStep TConvertEngine::ConvertTwoOperandOperator(TConvertState& S) {
    if (!S.OperandDone) ConvertError(TConvertError::OperandExpected, S.Text, S.Position);
    if (IsBlank(S.Pending)) {
        S.Pending = S.Word;
        S.PendingAt = S.WordAt();
        S.OperandDone = false;
    } else if (P.IsHigherPriority(S.Word, S.Pending) || (S.Powers && IsPower(S) && S.Pending == S.Word)) {
        P.ConvertExpression(S.Text, S.P, S.Output, S.Word, false);
        S.OperandDone = true;
    } else {
        S.EmitPending();
        // Converting the right operand of an operator: the caller reads
        // this operator again.
        if (HasNonSpace(S.GivenPending)) return TConvertStep::Stop;
        S.Pending = S.Word;
        S.PendingAt = S.WordAt();
        S.OperandDone = false;
    }
    S.Commit();
    return TConvertStep::Next;
}

// The word read is the power operator, which, reading powers, groups from
// the right and binds more tightly than a unary operator before its left
// operand.
bool TConvertEngine::IsPower(const TConvertState& S) {
    return IsSymbol(S.WordType, S.Word, '^') && InList(FOperationsMemo, S.Word, P.Operations);
}

// A unary operator applies to the operand just written, or, reading powers,
// to the power of it that follows (-3^2 is -(3^2)).
void TConvertEngine::UnaryAfterOperand(TConvertState& S) {
    if (S.Unary.empty()) return;
    if (S.Powers) ConvertPowerOfOperand(S);
    S.EmitUnary();
}

// Looks at the word after the operand just written: a power operator is
// consumed, and its exponent is converted by a nested call that emits the
// power, as for an operator of higher priority. Any other word stays for
// the next step, which reads it again.
void TConvertEngine::ConvertPowerOfOperand(TConvertState& S) {
    int next = S.P;
    if (!P.GetWord(S.Text, next, S.WordType, S.Word) || !IsPower(S)) return;
    S.P = next;
    P.ConvertExpression(S.Text, S.P, S.Output, S.Word, false);
}

void TConvertEngine::ConvertOperand(TConvertState& S) {
    if (S.OperandDone) ConvertError(TConvertError::OperationExpected, S.Text, S.Position);
    S.OperandDone = true;
    // Finding the places, a word converts as a name without asking anyone:
    // an owner is asked once a conversion, and an unknown word makes one
    // item either way.
    if (S.WordType == wtWord && (S.Written || IsIdentified(P, S.Word) || IsUnknownCall(S))) {
        P.ConvertMethodCall(S.Word, S.Text, S.P, S.Output);
    } else if (S.Written) {
        NoteItem(*S.Written, S.Output, S.WordAt(), -1);
    } else {
        AppendOperand(S.Output, S.Reversed, S.WordType, S.Word);
    }
    UnaryAfterOperand(S);
    S.Commit();
}

bool TConvertEngine::IsUnknownCall(const TConvertState& S) {
    if (!P.Reading.ErrorsInText) return false;
    int at = S.P;
    TWordType wordType = wtUnknown;
    std::string word;
    return P.GetWord(S.Text, at, wordType, word) && IsSymbol(wordType, word, '(');
}

void TConvertEngine::FinishExpression(TConvertState& S, bool TextEnded) {
    if (!S.OperandDone || !S.Unary.empty()) ConvertError(TConvertError::OperandExpected, S.Text, S.Position);
    if (S.InBrackets && TextEnded) ConvertError(TConvertError::ClosingBracketExpected, S.Text, S.Position);
}

void TConvertEngine::ConvertMethodCall(const std::string& Name, const std::string& Text, int& Position,
                                       std::string& Output) {
    const int nameAt = Position - static_cast<int>(Name.size());
    int at = Position;
    TWordType wordType = wtUnknown;
    std::string word;
    int count = 0;
    if (P.GetWord(Text, at, wordType, word) && IsSymbol(wordType, word, '(')) {
        Position = at;
        if (P.GetWord(Text, at, wordType, word) && IsSymbol(wordType, word, ')'))
            Position = at;  // an empty list: no arguments
        else if (FArgOutput == &Output) count = ConvertArguments(Text, Position, Output, wordType, word);
        else count = ConvertOutermostArguments(Text, Position, Output, wordType, word);
    }
    // Without an opening bracket nothing was committed: the word after the
    // name stays for the caller.
    if (FFoundItems && &Output == &FFoundItems->FOrder) NoteItem(FFoundItems->FWritten, Output, nameAt, count);
    else AppendCountedItem(Output, &Output == FPrefixOutput, count, Name);
}

int TConvertEngine::ConvertArguments(const std::string& Text, int& Position, std::string& Output, TWordType& WordType,
                                     std::string& Word) {
    TArgList list;
    list.Start = Output.size();
    for (;;) {
        int at = Position;
        P.ConvertExpression(Text, at, Output, kNoOperator, false);
        list.Ends.push_back(Output.size());
        if (!P.GetWord(Text, at, WordType, Word)) ConvertError(TConvertError::UnexpectedEnd, Text, Position);
        if (IsSymbol(WordType, Word, ')')) {
            Position = at;
            break;
        }
        if (!IsSymbol(WordType, Word, ',')) ConvertError(TConvertError::CommaExpected, Text, Position, Word);
        Position = at;
    }
    const int count = static_cast<int>(list.Ends.size());
    if (count > 1) RecordArgList(std::move(list));  // a single argument keeps its place
    return count;
}

void TConvertEngine::RecordArgList(TArgList List) {
    // The lists completed since this one began lie inside it and become its
    // children; lists before it end where it begins or earlier.
    auto first = FArgLists.end();
    while (first != FArgLists.begin() && std::prev(first)->Start >= List.Start) --first;
    List.Children.assign(std::make_move_iterator(first), std::make_move_iterator(FArgLists.end()));
    FArgLists.erase(first, FArgLists.end());
    FArgLists.push_back(std::move(List));
}

// The lists converted onto one output are kept while it is converted; the
// previous output and its lists come back afterwards, as a conversion
// re-entered from an event handler works on an output of its own.
int TConvertEngine::ConvertOutermostArguments(const std::string& Text, int& Position, std::string& Output,
                                              TWordType& WordType, std::string& Word) {
    const auto output = Exchanged(FArgOutput, &Output);
    const auto lists = Exchanged(FArgLists, std::vector<TArgList>{});
    const int count = ConvertArguments(Text, Position, Output, WordType, Word);
    for (const TArgList& list : FArgLists) list.RenderInPlace(Output);
    return count;
}

void TConvertEngine::TArgList::Render(const std::string& Output, std::string& Out) const {
    size_t child = Children.size();  // the children not yet written lie before this index
    for (size_t i = Ends.size(); i-- > 0;) {
        const size_t argumentStart = i == 0 ? Start : Ends[i - 1];
        size_t first = child;
        while (first > 0 && Children[first - 1].Start >= argumentStart) --first;
        size_t from = argumentStart;
        for (size_t c = first; c < child; ++c) {
            Out.append(Output, from, Children[c].Start - from);
            Children[c].Render(Output, Out);
            from = Children[c].Ends.back();
        }
        Out.append(Output, from, Ends[i] - from);
        child = first;
    }
}

void TConvertEngine::TArgList::RenderInPlace(std::string& Output) const {
    std::string out;
    out.reserve(Ends.back() - Start);
    Render(Output, out);
    std::copy(out.begin(), out.end(), Output.begin() + static_cast<std::ptrdiff_t>(Start));
}

// Prefix is the output that items are written on in reversed prefix form
// while it is converted; the previous one comes back afterwards, as a
// conversion re-entered from an event handler works on an output of its own.
void TConvertEngine::ConvertToPrefix(const std::string& Text, int& Position, std::string& Prefix) {
    const auto prefix = Exchanged(FPrefixOutput, &Prefix);
    // The prefix form of a long chain such as 1+1+... is four times as
    // long as its text; room for it reserved once spares the copies of
    // growing step by step.
    Prefix.reserve(4 * (Text.size() - std::min<size_t>(Text.size(), Position - 1)));
    P.ConvertExpression(Text, Position, Prefix, kNoOperator, false);
    std::reverse(Prefix.begin(), Prefix.end());
}

// Items holds the places while the text is converted onto its FOrder; the
// previous ones come back afterwards, as a conversion re-entered from an
// event handler works on an output of its own. Messages loses what a
// failed conversion logged: the places are looked for after an error the
// user is being told of, and must not add another.
bool TConvertEngine::FindPrefixItems(const std::string& Text, TPrefixItems& Items) {
    const int logged = P.Messages.Count();
    Items.FWritten.clear();
    Items.FOrder.clear();
    try {
        // Every item comes from a word of at least one character: room
        // for one item per character spares the copies of growing.
        Items.FWritten.reserve(Text.size());
        Items.FOrder.reserve(Text.size() * sizeof(uint32_t));
        const auto items = Exchanged(FFoundItems, &Items);
        int position = 1;
        P.ConvertExpression(Text, position, Items.FOrder, kNoOperator, false);
    } catch (...) {
        while (P.Messages.Count() > logged) P.Messages.Delete(P.Messages.Count() - 1);
        return false;
    }
    // A descendant's conversion may have written items of its own.
    if (Items.FOrder.size() != Items.FWritten.size() * sizeof(uint32_t)) return false;
    for (size_t i = 0; i < Items.Count(); ++i) {
        uint32_t index;
        std::memcpy(&index, Items.FOrder.data() + i * sizeof index, sizeof index);
        if (index >= Items.FWritten.size()) return false;
    }
    return true;
}

// The level of a one-character operator known already, in few
// instructions; RememberedPriority for the rest.
int TConvertEngine::PriorityOf(std::string_view Operator) {
    const TPriorityCache& cache = FPriorities;
    if (Operator.size() == 1 && cache.CodePage == &ActiveCodePage() &&
        cache.Changes == P.PriorityLevels.ChangeCount()) {
        const int known = cache.Single[static_cast<unsigned char>(Operator[0])];
        if (known != 0) return known - 1;
    }
    return RememberedPriority(Operator);
}

int TConvertEngine::RememberedPriority(std::string_view Operator) {
    // Bounds on what is kept, so that words asked for out of the ordinary
    // (operands, long texts) cannot make the cache grow without end.
    constexpr size_t kMaxWords = 64, kMaxWordLength = 32;
    TPriorityCache& cache = FPriorities;
    const TCodePage* codePage = &ActiveCodePage();
    if (cache.CodePage != codePage || cache.Changes != P.PriorityLevels.ChangeCount()) {
        cache.CodePage = codePage;
        cache.Changes = P.PriorityLevels.ChangeCount();
        cache.Single.fill(0);
        cache.Words.clear();
    }
    if (Operator.size() == 1) {
        int& known = cache.Single[static_cast<unsigned char>(Operator[0])];
        if (known == 0) known = SearchPriority(Operator) + 1;
        return known - 1;
    }
    for (const auto& [word, level] : cache.Words)
        if (word == Operator) return level;
    const int level = SearchPriority(Operator);
    if (cache.Words.size() < kMaxWords && Operator.size() <= kMaxWordLength) cache.Words.emplace_back(Operator, level);
    return level;
}

int TConvertEngine::SearchPriority(std::string_view Operator) const {
    for (int i = 0; i < P.PriorityLevels.Count(); ++i)
        if (TOrbParser::WordInList(Operator, P.PriorityLevels[i])) return i + 1;
    return 0;
}

// ---- the component's operations, handed over here so that the hand-over
// costs no call of its own ----

void TOrbParser::ConvertExpression(const std::string& Text, int& Position, std::string& Output,
                                   const std::string& PendingOperator, bool InBrackets) {
    FConvertEngine->ConvertExpression(Text, Position, Output, PendingOperator, InBrackets);
}

void TOrbParser::ConvertMethodCall(const std::string& Name, const std::string& Text, int& Position,
                                   std::string& Output) {
    FConvertEngine->ConvertMethodCall(Name, Text, Position, Output);
}

void TOrbParser::ConvertToPrefix(const std::string& Text, int& Position, std::string& Prefix) {
    FConvertEngine->ConvertToPrefix(Text, Position, Prefix);
}

bool TOrbParser::FindPrefixItems(const std::string& Text, TPrefixItems& Items) {
    return FConvertEngine->FindPrefixItems(Text, Items);
}

int TOrbParser::PriorityOf(std::string_view Operator) const { return FConvertEngine->PriorityOf(Operator); }

bool TOrbParser::IsHigherPriority(const std::string& First, const std::string& Second) {
    return PriorityOf(First) > PriorityOf(Second);
}

bool TOrbParser::ScansByDefault() const {
    static const TOrbSimpleParser defaults(nullptr);
    return SkipComments == defaults.SkipComments && MultiSymbols == defaults.MultiSymbols &&
           DigitChars == defaults.DigitChars && NumberChars == defaults.NumberChars &&
           WordStartChars == defaults.WordStartChars && WordChars == defaults.WordChars &&
           SymbolChars == defaults.SymbolChars;
}

std::string TOrbParser::ReverseWords(const std::string& Postfix) {
    // Two scans: the first measures the prefix form, the second writes each
    // word, with its space, in front of the words before it, filling the
    // result from the back. Linear, and no memory beyond the result. The
    // words are those GetWord returns, not the text they were read from, so
    // a descendant's GetWord decides them; should it return longer words the
    // second time, room is made at the front.
    int P = 1;
    TWordType wordType = wtUnknown;
    std::string word;
    size_t total = 0;
    while (GetWord(Postfix, P, wordType, word)) total += QuotedLength(wordType, word) + 1;
    std::string result(total, ' ');
    size_t front = total;
    for (P = 1; GetWord(Postfix, P, wordType, word);) {
        const size_t length = QuotedLength(wordType, word);
        if (length + 1 > front) {
            const size_t room = std::max(length + 1 - front, result.size());
            result.insert(0, room, ' ');
            front += room;
        }
        front -= length + 1;
        WriteQuoted(result.data() + front, wordType, word);
    }
    result.erase(0, front);  // room the second scan did not need
    return result;
}

}  // namespace orb
