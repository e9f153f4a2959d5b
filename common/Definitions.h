// Functions defined where one calculates: an input that is, as a whole,
// "name := body" or "name(a, b) := body" defines or replaces a user
// function instead of being calculated. Both programs recognise and check
// such an input here, so that they define alike.
#pragma once

#include <string>
#include <vector>

#include "orbcalc/calc/OrbCalcEx.h"
#include "orbcalc/platform/Classes.h"
#include "orbcalc/platform/SysUtils.h"

namespace orb {

// A definition refused before anything was defined; the message says why.
class EDefinitionError : public Exception {
    using Exception::Exception;
};

// A function as typed: its name, its arguments' names, and its body, kept
// as text so that it follows later changes of the names it uses.
struct TDefinition {
    std::string Name;
    std::vector<std::string> Params;
    std::string Body;
    // Where the body begins in the text it was read from, from 1.
    int BodyPosition = 1;
    // The line the user functions hold it as: "name= body" or
    // "name(a, b)= body".
    std::string Line() const;
};

// Reads Text as the reading of Calc does (its word characters and
// symbols). False when Text holds no ":=" outside strings and comments: it
// is no definition and is calculated. Otherwise it is one, and what stands
// before the ":=" must be a name, or a name with the names of its arguments
// in brackets: Found gets its parts, or EDefinitionError says what is
// wrong. Names refused: the calculator's operators, keywords and constants,
// ans, and var followed by digits.
bool ReadDefinition(const TOrbParser& Calc, const std::string& Text, TDefinition& Found);

// Checks that the body of Found (read from Text) converts with Calc, its
// arguments known as names, and uses no ans; raises the conversion error
// (placed in Text) or EDefinitionError.
void CheckDefinitionBody(TOrbCalcExpression& Calc, const std::string& Text, const TDefinition& Found);

// Writes Found's line into Lines: over the first line that defines a
// function of the same name (SameText), else after the last line.
void PutDefinition(TStrings& Lines, const TDefinition& Found);

// The three above in turn: true when Text was a definition, now in Lines
// and Found; false when Text is no definition (nothing changed).
bool DefineIfDefinition(TOrbCalcExpression& Calc, TStrings& Lines, const std::string& Text, TDefinition& Found);

}  // namespace orb
