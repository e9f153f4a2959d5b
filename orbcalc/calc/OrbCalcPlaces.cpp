// The places of evaluation errors in the text the user typed. Nothing is
// kept for them while a calculation goes well: when one fails, its handler
// notes which item of the prefix form failed, and the text is converted once
// more, noting the word behind each item, to find that item's word.
#include <algorithm>
#include <cstdint>
#include <typeinfo>

#include "orbcalc/calc/OrbCalcCompiled.h"
#include "orbcalc/calc/OrbCalcEngine.h"
#include "orbcalc/platform/ScopeGuard.h"
#include "orbcalc/text/OrbTools.h"

namespace orb::calc {

namespace {

// Errors of the calculation as a whole, which no word caused: a
// cancellation, and calculations nested too deeply (the one calculator
// error without a position).
bool HasWord(const Exception& E) {
    if (dynamic_cast<const ECalcCancelled*>(&E)) return false;
    const auto* expr = dynamic_cast<const ECalcExprException*>(&E);
    return !expr || expr->HasPosition();
}

bool EndsWith(const std::string& Text, const std::string& End) {
    return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

std::string ShownPlace(int Line, int Column) { return " (" + IntToStr(Line) + ":" + IntToStr(Column) + ")"; }

// The item I of a prefix form encloses item Last when its term is not yet
// complete before Last. Read backwards from Last, T(a) counts the values
// that the items a..Last-1 leave (a literal one, a name one for all its
// operands); item a encloses Last exactly when T(a) is no more than every
// T after it up to Last. Visits the enclosing names nearest first, Last
// itself first when it is a name, until Visit returns false. One pass, no
// memory: the chain of enclosing names of a long text may be millions long.
template <typename TVisit>
void VisitEnclosingNames(const TPrefixItems& Items, size_t Last, TVisit Visit) {
    if (Items[Last].Count >= 0 && !Visit(Last)) return;
    int64_t values = 0, lowest = 0;
    for (size_t a = Last; a-- > 0;) {
        values += 1 - std::max(Items[a].Count, 0);
        if (values > lowest) continue;
        lowest = values;
        if (!Visit(a)) return;
    }
}

// The item that failed: the one after those read whole, or the name that
// was being applied, Waiting names deep among those whose terms hold the
// last item read (the names that wait for operands at that moment,
// outermost first). False when the note does not fit the items.
bool FailedItem(const TPrefixItems& Items, size_t ItemsRead, size_t Waiting, bool InRead, size_t& Item) {
    if (InRead) {
        Item = ItemsRead;
        return Item < Items.Count();
    }
    if (ItemsRead == 0 || ItemsRead > Items.Count()) return false;
    size_t names = 0;
    VisitEnclosingNames(Items, ItemsRead - 1, [&](size_t) { return ++names, true; });
    if (Waiting >= names) return false;
    size_t skip = names - 1 - Waiting;  // nearer ones than the failed name
    VisitEnclosingNames(Items, ItemsRead - 1, [&](size_t A) {
        Item = A;
        return skip-- > 0;
    });
    return true;
}

// The item of the Index-th name (from 0) of a prefix form.
bool NameItem(const TPrefixItems& Items, size_t Index, size_t& Item) {
    for (size_t i = 0; i < Items.Count(); ++i) {
        if (Items[i].Count < 0) continue;
        if (Index-- == 0) {
            Item = i;
            return true;
        }
    }
    return false;
}

// With the reading's ErrorsInText, the "(line:column)" that a positioned
// error's message ends with becomes E's place in the text, followed by the
// function whose body held the fault; the error's shown place follows.
void ShowSourcePlace(Exception& E, TStringList& Messages) {
    auto* shown = dynamic_cast<TErrorPlace*>(&E);
    if (!shown || !shown->HasPosition()) return;
    const std::string old = ShownPlace(shown->Line, shown->Column);
    const std::string inFunction = E.SourceFunction.empty() ? "" : " in " + MessageWord(E.SourceFunction);
    std::string& message = E.Message;
    size_t cut = 0;
    if (EndsWith(message, old)) cut = message.size() - old.size();
    else if (!inFunction.empty() && EndsWith(message, old + inFunction))
        cut = message.size() - old.size() - inFunction.size();
    else return;  // a descendant's message of its own
    const std::string before = message;
    message.replace(cut, std::string::npos, ShownPlace(E.SourceLine, E.SourceColumn) + inFunction);
    *shown = TErrorPlace{E.SourceLine, E.SourceColumn, E.SourcePosition};
    // A function body's parse error was logged as it was raised: the log
    // tells it as the message does.
    const int last = Messages.Count() - 1;
    if (dynamic_cast<EParseException*>(&E) && last >= 0 && Messages[last] == before) Messages.Put(last, message);
}

// Raises a copy of E when its type is exactly one of T.
template <class... T>
void RaiseCopyOfExact(const Exception& E) {
    ((typeid(E) == typeid(T) ? throw T(static_cast<const T&>(E)) : void()), ...);
}

}  // namespace

void TEngine::RaiseFault(const TProgram& Program) {
    try {
        std::rethrow_exception(Program.Fault);
    } catch (const Exception& e) {
        RaiseCopyOfExact<ECalcExprException, ECalcOperandException, EParseException, EConvertError, ERangeError,
                         EZeroDivide, EInvalidOp, EOverflow, EVariantError, Exception>(e);
        throw;
    }
}

void TEngine::NoteFailedTerm(const std::string& Prefix, int Start, int P, size_t Waiting, TFailedIn In) noexcept {
    FFailedTerm = {};
    if (In == TFailedIn::Checkpoint || Start != 1) return;
    // The items read whole: the words up to P, but the comma and count
    // after a name, which belong to it.
    size_t items = 0;
    try {
        TWordType wordType;
        std::string word;
        for (int at = Start; at < P && FCalc.GetWord(Prefix, at, wordType, word);) {
            if (wordType == wtSymbol && word == ",") FCalc.GetWord(Prefix, at, wordType, word);
            else ++items;
        }
    } catch (...) {
        return;
    }
    FFailedTerm = TFailedTerm{&Prefix, items, Waiting, In == TFailedIn::Read};
}

void TEngine::PlaceFailedTerm(Exception& E, const std::string& Text, std::string& Prefix) noexcept {
    const TFailedTerm failed = std::exchange(FFailedTerm, TFailedTerm{});
    if (failed.Prefix != &Prefix || !HasWord(E)) return;
    try {
        std::string().swap(Prefix);
        TPrefixItems items;
        size_t item = 0;
        if (FindItems(Text, FCalc.Reading, items) &&
            FailedItem(items, failed.ItemsRead, failed.Waiting, failed.InRead, item))
            PlaceAtWord(E, Text, items[item].Position, FCalc.Reading);
    } catch (...) {
        // Unplaced, as it was.
    }
}

void TEngine::PlaceFailedStep(Exception& E, const TProgram& Program, const TStep& Step, TFailedIn In) noexcept {
    if (In == TFailedIn::Checkpoint || !AppliesName(Step.Kind) || !HasWord(E)) return;
    // The name's index in Names: the variable's is found by its address.
    size_t index = Step.Name;
    if (In == TFailedIn::Ask) {
        const auto found = std::find_if(Program.Names.begin(), Program.Names.end(),
                                        [&](const TCompiledName& Name) { return &Name == Step.Asked; });
        index = static_cast<size_t>(found - Program.Names.begin());
    }
    try {
        TPrefixItems items;
        size_t item = 0;
        if (FindItems(Program.Text, Program.Reading, items) && NameItem(items, index, item))
            PlaceAtWord(E, Program.Text, items[item].Position, Program.Reading);
    } catch (...) {
        // Unplaced, as it was.
    }
}

void TEngine::PlaceFault(const TProgram& Program, size_t Item) noexcept {
    try {
        std::rethrow_exception(Program.Fault);
    } catch (Exception& e) {
        if (!HasWord(e)) return;
        try {
            TPrefixItems items;
            if (FindItems(Program.Text, Program.Reading, items) && Item < items.Count())
                PlaceAtWord(e, Program.Text, items[Item].Position, Program.Reading);
        } catch (...) {
            // Unplaced, as it was.
        }
    } catch (...) {
        // Not one of the library's: it carries no place.
    }
}

// The conversion reads as it did when the form was made.
bool TEngine::FindItems(const std::string& Text, const TReadingOptions& Reading, TPrefixItems& Items) {
    const auto reading = Exchanged(FCalc.Reading, Reading);
    return FCalc.FindPrefixItems(Text, Items);
}

void TEngine::PlaceAtWord(Exception& E, const std::string& Text, int Position, const TReadingOptions& Reading) {
    TWordType wordType;
    std::string word;
    int end = Position;
    FCalc.GetWord(Text, end, wordType, word);
    E.SourceLine = LineOfPos(Text, Position, Reading.LineFeeds);
    E.SourceColumn = ColumnOfPos(Text, Position);
    E.SourcePosition = Position;
    E.SourceLength = end - Position;
    if (Reading.ErrorsInText) ShowSourcePlace(E, FCalc.Messages);
}

}  // namespace orb::calc
