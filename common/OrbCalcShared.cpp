#include "common/OrbCalcShared.h"

#include <cmath>

#include "orbcalc/platform/SysUtils.h"

namespace orb {

namespace {

// Every whole number below 2^53 in magnitude is a double exactly.
constexpr double kExactWholes = 0x1p53;

}  // namespace

std::string NumberText(double Value) {
    // FloatToStr keeps 15 digits, which would round the whole numbers of 16
    // digits away from themselves.
    if (std::fabs(Value) < kExactWholes && std::trunc(Value) == Value)
        return std::to_string(static_cast<long long>(Value));
    return FloatToStr(Value);
}

std::string ResultText(const Variant& Value) {
    if (Value.IsBoolean()) return Value.AsBoolean() ? "true" : "false";
    if (Value.IsDouble()) return NumberText(Value.AsDouble());
    return Value.AsString();
}

}  // namespace orb
