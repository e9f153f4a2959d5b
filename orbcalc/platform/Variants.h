// The variant value of calculations: empty, null, 32-bit integer, double,
// single-byte string, boolean, or a one-dimensional array of variants with
// explicit bounds; and the operations that combine them.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orb {

class Variant {
public:
    // The kinds, in the order of the alternatives held.
    enum class Kind : uint8_t { Empty, Null, Integer, Double, String, Boolean, Array };

    // Empty: no value at all.
    Variant() noexcept = default;
    Variant(int32_t Value) noexcept : FValue(Value) {}
    Variant(double Value) noexcept : FValue(Value) {}
    Variant(bool Value) noexcept : FValue(Value) {}
    Variant(std::string Value) noexcept : FValue(std::move(Value)) {}
    Variant(std::string_view Value) : FValue(std::string(Value)) {}
    // Without it a string literal would silently become a boolean.
    Variant(const char* Value) : FValue(std::string(Value)) {}

    Variant(const Variant& Other) : FValue(CopyOf(Other.FValue)) {}
    Variant(Variant&& Other) noexcept = default;
    Variant& operator=(const Variant& Other) {
        Storage copy = CopyOf(Other.FValue);
        FValue = std::move(copy);
        return *this;
    }
    Variant& operator=(Variant&& Other) noexcept = default;

    // The null value, distinct from empty.
    static Variant Null() noexcept;

    Kind VarType() const noexcept { return static_cast<Kind>(FValue.index()); }
    bool IsEmpty() const noexcept { return VarType() == Kind::Empty; }
    bool IsNull() const noexcept { return VarType() == Kind::Null; }
    bool IsInteger() const noexcept { return VarType() == Kind::Integer; }
    bool IsDouble() const noexcept { return VarType() == Kind::Double; }
    bool IsString() const noexcept { return VarType() == Kind::String; }
    bool IsBoolean() const noexcept { return VarType() == Kind::Boolean; }
    bool IsArray() const noexcept { return VarType() == Kind::Array; }

    // Conversions; a value that does not convert raises EVariantError
    // "Invalid variant type conversion". A double becomes an integer rounded
    // to the nearest, ties to even; a boolean is -1 or 0; a string is read as
    // a number written with the user's decimal separator.
    int32_t AsInteger() const;
    double AsDouble() const;
    // A number is true when not zero; a string by StrToBool.
    bool AsBoolean() const;
    // An integer in decimal, a double by FloatToStr, a boolean as "true" or
    // "false", empty and null as "".
    std::string AsString() const;

    // The double held, or nullptr when it holds no double.
    const double* DoubleIf() const noexcept { return std::get_if<double>(&FValue); }
    // The string held, without a copy; only valid when IsString().
    const std::string& StringRef() const { return std::get<std::string>(FValue); }

    // ---- arrays ----
    int ArrayLowBound() const;
    int ArrayHighBound() const;
    // Element access within the bounds, otherwise EVariantError "Variant
    // array index out of bounds". Writing to an array shared by copies
    // detaches it first, so copies keep value semantics.
    const Variant& operator[](int Index) const;
    Variant& operator[](int Index);

private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    struct ArrayData;
    friend Variant VarArrayCreate(int Low, int High);
    friend void VarArrayAppend(Variant& Array, Variant Value);
    friend void VarArrayReset(Variant& Array, int Low, int High);
    friend Variant VarAdd(Variant&& L, const Variant& R);

    ArrayData& MutableArray();
    const ArrayData& Array() const;

    using Storage =
        std::variant<std::monostate, NullTag, int32_t, double, std::string, bool, std::shared_ptr<ArrayData>>;
    // A copy of S made in place. std::variant's own copy would, in libstdc++,
    // destroy an alternative that was never made when copying a string runs
    // out of memory (a crash instead of std::bad_alloc).
    static Storage CopyOf(const Storage& S);

    Storage FValue;
};

// A one-dimensional array with bounds Low..High (High = Low - 1 gives an
// empty array), every element empty.
Variant VarArrayCreate(int Low, int High);
// Stores Value in the first element after those already appended; used to
// fill an array in order without touching the elements not yet reached.
void VarArrayAppend(Variant& Array, Variant Value);
// Makes Array what VarArrayCreate(Low, High) gives, reusing its storage
// when it is an array that no copy shares: an evaluation that applies one
// name after another then allocates no array per name.
void VarArrayReset(Variant& Array, int Low, int High);

// ---- operations ----
// Each raises EVariantError "Invalid variant operation" for an empty or
// array operand and "Invalid variant type conversion" when an operand does
// not convert into the domain the two kinds select; floating results raise
// EZeroDivide, EInvalidOp or EOverflow as the floating unit would.
Variant VarAdd(const Variant& L, const Variant& R);
// The same sum, taking L's storage: two strings are joined by extending
// L's string in place, so that a chain of joins costs no copy per step.
Variant VarAdd(Variant&& L, const Variant& R);
Variant VarSub(const Variant& L, const Variant& R);
Variant VarMul(const Variant& L, const Variant& R);
Variant VarDiv(const Variant& L, const Variant& R);
// L raised to R, always a double.
Variant VarPower(const Variant& L, const Variant& R);
Variant VarAnd(const Variant& L, const Variant& R);
Variant VarOr(const Variant& L, const Variant& R);
Variant VarXor(const Variant& L, const Variant& R);
Variant VarNeg(const Variant& X);
Variant VarNot(const Variant& X);
// Two doubles combined as VarAdd, VarSub, VarMul and VarDiv combine them,
// with the same errors, for callers that hold plain doubles: the result is
// that of the Variant operation without building a Variant. Inline, as such
// callers apply them in their inner loop.
[[noreturn]] void VarRaiseNotFinite(double Result);
[[noreturn]] void VarRaiseDivisionByZero(double L);
// Result as the floating unit reports it: NaN is an invalid operation, an
// infinity an overflow; a result too small is just zero.
inline double VarFiniteDouble(double Result) {
    if (!std::isfinite(Result)) [[unlikely]]
        VarRaiseNotFinite(Result);
    return Result;
}
inline double VarAddDoubles(double L, double R) { return VarFiniteDouble(L + R); }
inline double VarSubDoubles(double L, double R) { return VarFiniteDouble(L - R); }
inline double VarMulDoubles(double L, double R) { return VarFiniteDouble(L * R); }
inline double VarDivDoubles(double L, double R) {
    if (R == 0) [[unlikely]]
        VarRaiseDivisionByZero(L);
    return VarFiniteDouble(L / R);
}
// Two integers combined as VarAdd, VarSub and VarMul combine them: false
// when the result leaves the 32-bit range, where those give the result of
// the two as doubles (VarAddDoubles and so on). VarDiv of two integers is
// always that of the two as doubles. Computed in 64 bits, where no sum,
// difference or product of two 32-bit integers overflows.
inline bool VarFitsInteger(int64_t Value, int32_t& Result) {
    if (Value < INT32_MIN || Value > INT32_MAX) return false;
    Result = static_cast<int32_t>(Value);
    return true;
}
inline bool VarAddIntegers(int32_t L, int32_t R, int32_t& Result) { return VarFitsInteger(int64_t{L} + R, Result); }
inline bool VarSubIntegers(int32_t L, int32_t R, int32_t& Result) { return VarFitsInteger(int64_t{L} - R, Result); }
inline bool VarMulIntegers(int32_t L, int32_t R, int32_t& Result) { return VarFitsInteger(int64_t{L} * R, Result); }
// -1, 0 or 1 in the order of the selected domain; null equals null and is
// below every other value.
int VarCompare(const Variant& L, const Variant& R);

}  // namespace orb
