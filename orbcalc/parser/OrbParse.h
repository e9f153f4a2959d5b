// The parser component: the vocabulary of the language (keywords, operators,
// priorities, constants, rules), name identification, the conversion of an
// infix expression into postfix and prefix forms, and the rule interpreter
// that checks a script against grammar rules written as data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orbcalc/parser/OrbParseDM.h"
#include "orbcalc/scanner/OrbSmpPrs.h"

namespace orb {

class TRuleEngine;
class TConvertEngine;

// Kind of an identified name: 0 none, 1 operation, 2 constant, 3 method.
using TNameKind = uint8_t;

// The parser family's exception for ending a rule application early after
// a quiet failure. The interpreter ends such an application by an ordinary
// return instead, so it raises none; the class stays for descendants that
// end their own applications so, and must catch it before Parse returns.
class EParseByRuleException : public EOrbParserException {
    using EOrbParserException::EOrbParserException;
};

// An item of a prefix form (a literal, or a name with its operand count) and
// the word of the text the conversion made it from.
struct TPrefixItem {
    int Position = 0;  // of the word in the text, from 1
    int Count = -1;    // a name's operand count; -1 for a literal
};

// The items of the prefix form of a text, in the order of the prefix form,
// as TOrbParser::FindPrefixItems finds them: only looked for when an
// evaluation has failed, so kept small (12 bytes an item).
class TPrefixItems {
public:
    size_t Count() const { return FOrder.size() / sizeof(uint32_t); }
    // Item I (from 0) of the prefix form.
    const TPrefixItem& operator[](size_t I) const;

private:
    friend class TConvertEngine;
    std::vector<TPrefixItem> FWritten;  // in the order the conversion wrote them
    // Their indexes in FWritten in the order of the postfix form, 4 bytes
    // each: the conversion moves them as it moves the items of argument lists.
    std::string FOrder;
};

class TOrbParser : public TOrbSimpleParser {
public:
    explicit TOrbParser(TComponent* AOwner);
    ~TOrbParser() override;

    // Word lists: words each preceded and followed by one space.
    std::string Keywords;
    std::string BlockWords;
    std::string EndWords;
    std::string TypeNames;
    std::string Operations;
    std::string Brackets;
    std::string UnaryOperations;
    // One word list per priority level, lowest first.
    TStringList PriorityLevels;
    std::string StartConstruction;
    // Grammar rules "Name= body", read at each application.
    TStringList Rules;
    std::string Constants;
    // The data module the rules are copied from; owned.
    std::unique_ptr<TDMParse> RuleModule;

    // Asked for every name that is neither an operator nor a constant:
    // true when the owner knows it as a method or variable.
    std::function<bool(const std::string& AName)> OnMethodIdentification;

    // ---- rule interpreter ----
    // Applies the rule of ConstructionName at Position; Trial in: try quietly,
    // out: false when the construction failed quietly.
    virtual bool ParseConstruction(const std::string& Text, int& Position, const std::string& ConstructionName,
                                   bool& Trial);
    // Applies a stretch of a rule body from RulePosition up to ClosingWord
    // ("" for the whole body, "]" or "while" for a nested part).
    virtual bool ApplyRule(const std::string& Text, int& Position, const std::string& ConstructionName,
                           const std::string& RuleText, int& RulePosition, bool& Trial, const std::string& ClosingWord);
    // Checks Text against the rules from ConstructionName; true on a match,
    // otherwise one line in Messages and EParseException.
    virtual bool Parse(const std::string& Text, const std::string& ConstructionName);
    // Parse, and then only blanks and comments may follow the construction
    // to the end of the text: otherwise, as for any other source word that
    // the rules did not expect, the line 'Error: "End of text" expected, but
    // "W" found. (L:C)' placed just after the word W in Messages and
    // EParseException. Parse alone leaves the rest of the text unread.
    bool ParseText(const std::string& Text, const std::string& ConstructionName);
    // Logs every word of Text with its kind into Messages.
    virtual void ListWords(const std::string& Text);

    // ---- expression conversion ----
    // Appends the postfix form of one expression starting at Position to
    // Output; Position ends after the last word consumed.
    //
    // For descendants: an argument of a named value is converted by a call
    // whose Output is the shared output of the whole conversion, already
    // holding everything converted before it, not a new empty string (see
    // ConvertMethodCall). An override must only append to Output, never read
    // or rewrite what stands there.
    virtual void ConvertExpression(const std::string& Text, int& Position, std::string& Output,
                                   const std::string& PendingOperator, bool InBrackets);
    // True when First binds more tightly than Second.
    virtual bool IsHigherPriority(const std::string& First, const std::string& Second);
    // The prefix form: the words of the postfix form in reverse order.
    virtual std::string ReverseWords(const std::string& Postfix);
    // Appends the item of a named value, with its argument list if one follows.
    //
    // For descendants: the arguments are converted, each by ConvertExpression,
    // in written order straight onto the end of Output, and a list of two or
    // more is turned into its last-first order only once the outermost list
    // on that output is complete, in one pass (so that nested lists are not
    // copied once per level). The postfix form is the same as if each
    // argument were converted into an output of its own and put in front of
    // the ones before it, but the text that ConvertExpression appends for an
    // argument is moved afterwards. A descendant that converts argument lists
    // differently overrides ConvertMethodCall as a whole, without calling
    // this one for the names it handles.
    virtual void ConvertMethodCall(const std::string& Name, const std::string& Text, int& Position,
                                   std::string& Output);

    // ---- names ----
    // Operation (1), constant (2) or, by the owner's answer, method (3).
    virtual bool IdentifyName(const std::string& Name, TNameKind& Kind);
    // Appends Name (trimmed) to Constants unless it is there already.
    virtual void AddConstant(const std::string& Name);
    // Takes every whole-word occurrence of Name (trimmed) out of Constants.
    virtual void RemoveConstant(const std::string& Name);

    // Equal ignoring case in the code page's sense; no trimming.
    static bool SameWord(std::string_view First, std::string_view Second);
    // Word (or adjacent words) in a word list, ignoring case; never allocates.
    static bool WordInList(std::string_view Word, std::string_view List);
    // Restores every table and re-reads Rules from RuleModule.
    void SetDefaultTables();
    // Level 1..5 of an operator by PriorityLevels; 0 for anything else.
    int PriorityOf(std::string_view Operator) const;

    // Deepest nesting of conversion calls (one per bracket pair, argument
    // list and rise in operator priority), counted across re-entrant
    // calculations; past it the conversion ends with the ParseError
    // "Expression nested too deeply". A level takes under 1 KB of stack in
    // an optimised build and under 3 KB with AddressSanitizer, so the limit
    // stays far inside an 8 MB stack.
    static constexpr int MaxConvertDepth = 1000;
    // Deepest nesting of rule applications; past it a RuleError ends the
    // check. A level costs at most about 300 bytes of stack in an optimised
    // build and about 450 (630 with clang) under AddressSanitizer, so the
    // limit stays far inside a thread's default 8 MB; a script nested 1000
    // blocks deep needs about 5000 levels.
    static constexpr int MaxRuleDepth = 6000;

protected:
    // Converts the expression at Position straight into its prefix form,
    // which Prefix (empty) receives: the same text as ReverseWords of the
    // postfix form that ConvertExpression gives, with Position, the errors
    // and the calls of IdentifyName, IsHigherPriority and ParseError as
    // ConvertExpression has them, but without the postfix form and the
    // second reading of it. For a caller whose class keeps the parser's own
    // GetWord, ConvertExpression, ConvertMethodCall and ReverseWords, and
    // only while ScansByDefault(): then it is known how GetWord reads the
    // postfix form back.
    void ConvertToPrefix(const std::string& Text, int& Position, std::string& Prefix);
    // Whether the scanner's character sets, MultiSymbols and SkipComments
    // are those of a new parser.
    bool ScansByDefault() const;
    // Converts Text once more, as ConvertExpression does, noting the word
    // behind each item of its prefix form instead of writing the form: how
    // an evaluation error of the prefix form finds its word in the text.
    // Every word converts as a known name: nothing is asked of
    // OnMethodIdentification or IdentifyName. False, with Messages as before, when the text does not convert or a
    // descendant's conversion wrote items of its own.
    bool FindPrefixItems(const std::string& Text, TPrefixItems& Items);

    int ConvertDepth = 0;
    int RuleDepth = 0;
    // Constructions applied per character of the text after which a check
    // remembers what each construction tried at a position gave, so that
    // rules which retry the same constructions over and over cannot take
    // exponential time. The outcome of a check is the same either way.
    int RuleMemoThreshold = 16;
    // Whether each rule line is compiled into steps once, when it is first
    // applied, rather than read element by element at every application.
    // The outcome of a check, and the calls of ParseConstruction, ApplyRule,
    // ParseError, RuleError and of GetWord on the source, are the same
    // either way; compiled, a rule word is read through GetWord once per
    // compilation instead of at every application. Read at each check's start.
    bool CompileRules = true;

private:
    // The rule interpreter and the conversion's working state (OrbRuleEngine,
    // OrbConvertEngine); they call the virtual operations back through this.
    friend class TRuleEngine;
    friend class TConvertEngine;
    std::unique_ptr<TRuleEngine> FRuleEngine;
    std::unique_ptr<TConvertEngine> FConvertEngine;
};

}  // namespace orb
