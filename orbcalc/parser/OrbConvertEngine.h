// The working state of the expression conversion behind TOrbParser: the
// steps of one ConvertExpression call, the argument lists put into their
// last-first order, the output that ConvertToPrefix fills, and the answers
// of the word-list and priority look-ups kept between calls. The component's
// virtual operations (ConvertExpression, ConvertMethodCall, IdentifyName,
// IsHigherPriority, GetWord, ParseError) are called back through it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orbcalc/parser/OrbParse.h"

namespace orb {

struct TCodePage;

class TConvertEngine {
public:
    explicit TConvertEngine(TOrbParser& Parser) : P(Parser) {}
    TConvertEngine(const TConvertEngine&) = delete;
    TConvertEngine& operator=(const TConvertEngine&) = delete;

    // The base operations of the component, with its parameters.
    void ConvertExpression(const std::string& Text, int& Position, std::string& Output,
                           const std::string& PendingOperator, bool InBrackets);
    void ConvertMethodCall(const std::string& Name, const std::string& Text, int& Position, std::string& Output);
    void ConvertToPrefix(const std::string& Text, int& Position, std::string& Prefix);
    bool FindPrefixItems(const std::string& Text, TPrefixItems& Items);
    int PriorityOf(std::string_view Operator);

private:
    struct TConvertState;
    enum class TConvertStep { Next, Stop };
    enum class TConvertError {
        OperandExpected,
        OperationExpected,
        ClosingBracketExpected,
        UnexpectedEnd,
        CommaExpected,
        NestedTooDeeply
    };

    // Whether a word of one character is in a word list, remembered per
    // character while the list and the code page stay as they were: most
    // words of an expression are one character, and comparing the list with
    // the copy the answers came from costs half a search of it.
    struct TListMemo {
        std::string List;
        const TCodePage* CodePage = nullptr;  // none yet: the first look-up fills it
        std::array<int8_t, 256> Single{};     // per character: 1 in the list, 0 not, -1 not known yet
    };
    // The level of each operator PriorityOf was asked for, kept while
    // PriorityLevels and the code page stay as they were: the conversion
    // asks twice per operator, and searching every level line each time
    // cost a sixth of a short calculation.
    struct TPriorityCache {
        uint64_t Changes = 0;
        const TCodePage* CodePage = nullptr;             // none yet: the first look-up fills it
        std::array<int, 256> Single{};                   // per one-character word: level + 1, or 0 when not known yet
        std::vector<std::pair<std::string, int>> Words;  // longer words and their levels
    };
    // Arguments are converted in written order straight onto the end of the
    // output; the order of each list of two or more is turned round only
    // when the outermost list on that output is complete, in one pass over
    // it, so that no text is moved once per level of nesting.
    struct TArgList {
        size_t Start = 0;                // where the first argument begins in the output
        std::vector<size_t> Ends;        // where each argument ends
        std::vector<TArgList> Children;  // lists of two or more nested in it, in written order
        // Appends the arguments, last first, each with its nested lists in
        // their final order, taking the text from the output as written.
        void Render(const std::string& Output, std::string& Out) const;
        // Puts the list into its final order where it stands in Output.
        void RenderInPlace(std::string& Output) const;
    };

    // ---- the steps of one ConvertExpression call ----
    TConvertStep ConvertWord(TConvertState& S);
    TConvertStep ConvertOperatorWord(TConvertState& S, bool IsBracket);
    TConvertStep ConvertTwoOperandOperator(TConvertState& S);
    void ConvertOperand(TConvertState& S);
    // Whether the word just read is a name that the parser does not know,
    // called as a function: with the reading's ErrorsInText it converts as a
    // call, so that the evaluation reports the name as unknown.
    bool IsUnknownCall(const TConvertState& S);
    bool IsPower(const TConvertState& S);
    void UnaryAfterOperand(TConvertState& S);
    void ConvertPowerOfOperand(TConvertState& S);
    void FinishExpression(TConvertState& S, bool TextEnded);
    // The one way the conversion reports an error; Found is the word named
    // by CommaExpected.
    [[noreturn]] void ConvertError(TConvertError Error, const std::string& Text, int Position,
                                   std::string_view Found = {});

    // ---- argument lists ----
    // Converts the arguments after "(" and returns their count; records a
    // list of two or more for reordering.
    int ConvertArguments(const std::string& Text, int& Position, std::string& Output, TWordType& WordType,
                         std::string& Word);
    // ConvertArguments for a list that no other list on Output encloses:
    // afterwards every recorded list is in its final order.
    int ConvertOutermostArguments(const std::string& Text, int& Position, std::string& Output, TWordType& WordType,
                                  std::string& Word);
    void RecordArgList(TArgList List);

    // ---- look-ups ----
    // WordInList, with the answers for one character remembered in Memo.
    static bool InList(TListMemo& Memo, const std::string& Word, const std::string& List);
    static bool LookUpInList(TListMemo& Memo, const std::string& Word, const std::string& List);
    // PriorityOf for what the cache does not answer at once, and the level
    // by a search of PriorityLevels.
    int RememberedPriority(std::string_view Operator);
    int SearchPriority(std::string_view Operator) const;

    TOrbParser& P;
    // The output ConvertToPrefix fills: every item written on it is the
    // prefix form of its words with all characters last first.
    std::string* FPrefixOutput = nullptr;
    // The items FindPrefixItems is noting: its output is their FOrder.
    TPrefixItems* FFoundItems = nullptr;
    TListMemo FOperationsMemo, FBracketsMemo, FUnaryMemo, FKeywordsMemo;
    TPriorityCache FPriorities;
    std::string* FArgOutput = nullptr;  // the output of the outermost list being converted
    std::vector<TArgList> FArgLists;    // its complete lists that no enclosing list holds yet
};

}  // namespace orb
