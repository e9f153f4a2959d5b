// Test support: a value or the error it raised as one comparable text.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "orbcalc/platform/Variants.h"

namespace orb::test {

// "int:7", "dbl:3.5", "str:ab", "bool:true", "null", "empty", "array" or "!message".
inline std::string Show(const std::function<Variant()>& Compute) {
    try {
        const Variant v = Compute();
        switch (v.VarType()) {
            case Variant::Kind::Empty: return "empty";
            case Variant::Kind::Null: return "null";
            case Variant::Kind::Integer: return "int:" + v.AsString();
            case Variant::Kind::Double: return "dbl:" + v.AsString();
            case Variant::Kind::String: return "str:" + v.AsString();
            case Variant::Kind::Boolean: return std::string("bool:") + (v.AsBoolean() ? "true" : "false");
            case Variant::Kind::Array: return "array";
        }
    } catch (const std::exception& e) {
        return std::string("!") + e.what();
    }
    return "?";
}

}  // namespace orb::test
