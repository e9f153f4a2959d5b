#include <iostream>

#include "orbcalc/calc/OrbCalcEx.h"

int main() {
    orb::TOrbCalcExpression calc(nullptr);
    // The owner tells which names are its own, then gives their values.
    calc.OnMethodIdentification = [](const std::string& Name) { return Name == "rate" || Name == "twice"; };
    calc.OnCalcOperand = [](const std::string& Name, const orb::Variant& Args, int Count) -> orb::Variant {
        if (Name == "rate") return 0.25;
        if (Name == "twice" && Count == 1) return orb::VarMul(Args[0], 2);
        return {};  // no value: the calculator reports an error
    };
    std::cout << calc.Calculate("twice(100 * rate) + 1").AsString() << '\n';
}
