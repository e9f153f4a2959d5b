#include "common/OrbCalcShared.h"

namespace orb {

std::string ResultText(const Variant& Value) {
    if (Value.IsBoolean()) return Value.AsBoolean() ? "true" : "false";
    return Value.AsString();
}

}  // namespace orb
