// Calculates any bytes with user-defined functions from fuzzed definition
// lines. The input is definition lines, a line "%%", then the expression;
// without that line it is all expression and a fixed set of definitions
// (recursive ones included) applies. The owner also knows a few names of
// its own. An odd first byte calculates in the everyday reading, an even
// one (or none) in the classic reading; the byte stays part of the input,
// so that every seed keeps its meaning. Every failure must be one of the system's exceptions, and after
// each calculation the functions' call state must be back to empty.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "orbcalc/calc/OrbUserFunctions.h"

namespace {

const char* const kDefinitions =
    "sq=var1*var1\r\n"
    "hyp=sq(var1)+sq(var2)\r\n"
    "self=self(var1)+1\r\n"
    "ping=pong(var1)\r\n"
    "pong=ping(var1)\r\n"
    "pick=var2\r\n"
    "txt='<'+var1+'>'\r\n";

// The calculator's owner: a few names of its own before the functions. Like
// the window's user, it cancels a calculation that runs for too long (a
// definition set that calls itself exponentially often is slow, not wrong);
// the programs have no other bound, so neither has the target.
struct Owner {
    orb::TOrbCalcExpression Parser{nullptr};
    orb::TOrbUserFunctions Functions{nullptr};
    std::chrono::steady_clock::time_point Deadline;

    Owner() {
        Functions.Connect(&Parser);
        Parser.OnMethodIdentification = [this](const std::string& Name) {
            return IsOwn(Name) || Functions.ParserMethodIdentification(Name);
        };
        Parser.OnCalcOperand = [this](const std::string& Name, const orb::Variant& Prm, int Count) {
            if (std::chrono::steady_clock::now() > Deadline) throw orb::Exception("Calculation cancelled");
            return IsOwn(Name) ? Own(Name, Prm, Count) : Functions.ParserCalcOperand(Name, Prm, Count);
        };
    }
    static bool IsOwn(const std::string& Name) {
        return orb::SameText(Name, "x") || orb::SameText(Name, "half") || orb::SameText(Name, "name") ||
               orb::SameText(Name, "list") || orb::SameText(Name, "nothing");
    }
    static orb::Variant Own(const std::string& Name, const orb::Variant& Prm, int Count) {
        if (orb::SameText(Name, "x")) return orb::Variant(int32_t{7});
        if (orb::SameText(Name, "half")) return Count > 0 ? orb::VarDiv(Prm[0], orb::Variant(2.0)) : orb::Variant(0.5);
        if (orb::SameText(Name, "name")) return orb::Variant(std::string("Orb"));
        if (orb::SameText(Name, "list")) return Prm;
        return orb::Variant::Null();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static Owner owner;
    const std::string input(reinterpret_cast<const char*>(Data), Size);
    std::string definitions = kDefinitions, expression = input;
    if (const size_t cut = input.find("%%\n"); cut != std::string::npos) {
        definitions = input.substr(0, cut);
        expression = input.substr(cut + 3);
    }
    owner.Functions.Definitions.SetText(definitions);
    owner.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    owner.Parser.Messages.Clear();
    owner.Parser.Reading = Size > 0 && (Data[0] & 1) != 0 ? orb::TReadingOptions::Everyday() : orb::TReadingOptions{};
    try {
        orb::Variant result = owner.Parser.Calculate(expression);
        (void)result;
    } catch (const orb::Exception&) {
    } catch (const std::bad_alloc&) {
        // A value too big for memory: the programs say "Out of memory".
    }
    if (!owner.Functions.CurrentParams.IsEmpty() || !owner.Functions.CallTrail.empty()) std::abort();
    return 0;
}
