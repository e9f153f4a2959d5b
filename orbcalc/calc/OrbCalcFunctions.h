// The built-in functions and constants: one table that the user functions
// and the calculator's own MathFunctions answer names from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "orbcalc/platform/Variants.h"

namespace orb::calc {

// A built-in function: its name, how it is called (for the help texts), the
// numbers of arguments it takes (kAnyCount: no limit) and its value. A call
// with a number of arguments outside MinArgs..MaxArgs is refused before
// Apply runs, so Apply reads only arguments that are there.
struct TBuiltInFunction {
    const char* Name;
    const char* Call;
    int MinArgs;
    int MaxArgs;
    Variant (*Apply)(const Variant& PrmList, int PrmCount);
    // For a function of one number whose value is always a double: that
    // value of a plain double, with Apply's errors, so that an evaluation
    // holding the argument as a double needs no parameter array.
    double (*OfDouble)(double X) = nullptr;
    // The same unchecked, for a caller that checks the values itself:
    // wherever OfDouble raises an error, its value is not finite.
    double (*Unchecked)(double X) = nullptr;
};

constexpr int kAnyCount = INT32_MAX;

// Every built-in, in the order of the help texts.
std::span<const TBuiltInFunction> BuiltInFunctions();
// The built-in of that name (compared as names are, ignoring case);
// nullptr when there is none.
const TBuiltInFunction* FindBuiltIn(std::string_view Name);
// "Name takes ..., not Given": the refusal of a call with a number of
// arguments outside Min..Max (kAnyCount: no upper limit).
std::string ArgumentCountMessage(const std::string& Name, int64_t Min, int64_t Max, int Given);

}  // namespace orb::calc
