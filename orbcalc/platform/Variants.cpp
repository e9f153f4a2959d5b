#include "orbcalc/platform/Variants.h"

#include <cmath>
#include <limits>

#include "orbcalc/platform/SysUtils.h"

namespace orb {

Variant::Storage Variant::CopyOf(const Storage& S) {
    // Built by the in-place constructor, whose value is made before the
    // variant counts as holding it.
    return std::visit(
        [](const auto& Value) { return Storage(std::in_place_type<std::decay_t<decltype(Value)>>, Value); }, S);
}

// ---- the one place where value errors are raised ----

namespace {

[[noreturn]] void InvalidOperation() { throw EVariantError("Invalid variant operation"); }
[[noreturn]] void InvalidConversion() { throw EVariantError("Invalid variant type conversion"); }
[[noreturn]] void IndexOutOfBounds() { throw EVariantError("Variant array index out of bounds"); }
[[noreturn]] void ZeroDivide() { throw EZeroDivide("Floating point division by zero"); }
[[noreturn]] void InvalidFloatOp() { throw EInvalidOp("Invalid floating point operation"); }
[[noreturn]] void FloatOverflow() { throw EOverflow("Floating point overflow"); }

}  // namespace

// ---- arrays ----

// Elements past Count (up to the high bound) are empty: an array is created
// without storing its elements, and filled in order by appending, so that a
// large declared count costs nothing until elements are written. The first
// elements live inside the array itself, so an operator's operands need no
// allocation besides the array's own.
struct Variant::ArrayData {
    static constexpr size_t kInline = 2;
    int Low = 0;
    int High = -1;
    size_t Count = 0;
    Variant Inline[kInline];
    std::vector<Variant> Rest;

    Variant& At(size_t Offset) { return Offset < kInline ? Inline[Offset] : Rest[Offset - kInline]; }
    const Variant& At(size_t Offset) const { return Offset < kInline ? Inline[Offset] : Rest[Offset - kInline]; }
    void Append(Variant&& Value) {
        if (Count < kInline) Inline[Count] = std::move(Value);
        else Rest.push_back(std::move(Value));
        ++Count;
    }
    void GrowTo(size_t NewCount) {
        if (NewCount <= Count) return;
        if (NewCount > kInline) Rest.resize(NewCount - kInline);
        Count = NewCount;
    }
};

namespace {
const Variant kEmptyElement;
}

Variant Variant::Null() noexcept {
    Variant v;
    v.FValue = NullTag{};
    return v;
}

Variant VarArrayCreate(int Low, int High) {
    if (static_cast<int64_t>(High) < static_cast<int64_t>(Low) - 1) IndexOutOfBounds();
    Variant v;
    auto data = std::make_shared<Variant::ArrayData>();
    data->Low = Low;
    data->High = High;
    v.FValue = std::move(data);
    return v;
}

void VarArrayReset(Variant& Array, int Low, int High) {
    auto* shared = std::get_if<std::shared_ptr<Variant::ArrayData>>(&Array.FValue);
    if (!shared || shared->use_count() != 1) {
        Array = VarArrayCreate(Low, High);
        return;
    }
    if (static_cast<int64_t>(High) < static_cast<int64_t>(Low) - 1) IndexOutOfBounds();
    Variant::ArrayData& data = **shared;
    for (size_t i = 0; i < data.Count && i < Variant::ArrayData::kInline; ++i) data.Inline[i] = Variant();
    data.Rest.clear();
    data.Count = 0;
    data.Low = Low;
    data.High = High;
}

void VarArrayAppend(Variant& Array, Variant Value) {
    Variant::ArrayData& data = Array.MutableArray();
    if (static_cast<int64_t>(data.Low) + static_cast<int64_t>(data.Count) > data.High) IndexOutOfBounds();
    data.Append(std::move(Value));
}

const Variant::ArrayData& Variant::Array() const {
    if (!IsArray()) InvalidOperation();
    return *std::get<std::shared_ptr<ArrayData>>(FValue);
}

Variant::ArrayData& Variant::MutableArray() {
    if (!IsArray()) InvalidOperation();
    auto& data = std::get<std::shared_ptr<ArrayData>>(FValue);
    if (data.use_count() > 1) data = std::make_shared<ArrayData>(*data);
    return *data;
}

int Variant::ArrayLowBound() const { return Array().Low; }
int Variant::ArrayHighBound() const { return Array().High; }

const Variant& Variant::operator[](int Index) const {
    const ArrayData& data = Array();
    if (Index < data.Low || Index > data.High) IndexOutOfBounds();
    const size_t offset = static_cast<size_t>(static_cast<int64_t>(Index) - data.Low);
    return offset < data.Count ? data.At(offset) : kEmptyElement;
}

Variant& Variant::operator[](int Index) {
    ArrayData& data = MutableArray();
    if (Index < data.Low || Index > data.High) IndexOutOfBounds();
    const size_t offset = static_cast<size_t>(static_cast<int64_t>(Index) - data.Low);
    data.GrowTo(offset + 1);
    return data.At(offset);
}

// ---- conversions ----

namespace {

// Round to nearest, ties to even; outside the 32-bit range it does not convert.
int32_t DoubleToInteger(double Value) {
    const double rounded = std::nearbyint(Value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) InvalidConversion();
    return static_cast<int32_t>(rounded);
}

int32_t StringToInteger(const std::string& S) {
    int32_t i = 0;
    if (TryStrToInt(S, i)) return i;
    double d = 0;
    if (!TryStrToFloat(S, d)) InvalidConversion();
    return DoubleToInteger(d);
}

}  // namespace

int32_t Variant::AsInteger() const {
    switch (VarType()) {
        case Kind::Integer: return std::get<int32_t>(FValue);
        case Kind::Boolean: return std::get<bool>(FValue) ? -1 : 0;
        case Kind::Double: return DoubleToInteger(std::get<double>(FValue));
        case Kind::String: return StringToInteger(std::get<std::string>(FValue));
        default: InvalidConversion();
    }
}

double Variant::AsDouble() const {
    switch (VarType()) {
        case Kind::Integer: return std::get<int32_t>(FValue);
        case Kind::Boolean: return std::get<bool>(FValue) ? -1.0 : 0.0;
        case Kind::Double: return std::get<double>(FValue);
        case Kind::String: {
            double d = 0;
            if (!TryStrToFloat(std::get<std::string>(FValue), d)) InvalidConversion();
            return d;
        }
        default: InvalidConversion();
    }
}

bool Variant::AsBoolean() const {
    switch (VarType()) {
        case Kind::Integer: return std::get<int32_t>(FValue) != 0;
        case Kind::Boolean: return std::get<bool>(FValue);
        case Kind::Double: return std::get<double>(FValue) != 0;
        case Kind::String: {
            bool b = false;
            if (!TryStrToBool(std::get<std::string>(FValue), b)) InvalidConversion();
            return b;
        }
        default: InvalidConversion();
    }
}

std::string Variant::AsString() const {
    switch (VarType()) {
        case Kind::Empty:
        case Kind::Null: return std::string();
        case Kind::Integer: return IntToStr(std::get<int32_t>(FValue));
        case Kind::Double: return FloatToStr(std::get<double>(FValue));
        case Kind::String: return std::get<std::string>(FValue);
        case Kind::Boolean: return std::get<bool>(FValue) ? "true" : "false";
        default: InvalidConversion();
    }
}

// ---- arithmetic of two doubles ----

// NaN is an invalid operation, an infinity an overflow.
void VarRaiseNotFinite(double Result) {
    if (std::isnan(Result)) InvalidFloatOp();
    FloatOverflow();
}

void VarRaiseDivisionByZero(double L) {
    if (L == 0 || std::isnan(L)) InvalidFloatOp();
    ZeroDivide();
}

// ---- domains ----

namespace {

using K = Variant::Kind;

// The domain in which a two-operand operation is computed.
enum class Domain : uint8_t { Null, Integer, Double, String, Boolean };

// Rows: the left kind, columns: the right kind, both from null to boolean.
constexpr Domain kDomains[5][5] = {
    {Domain::Null, Domain::Null, Domain::Null, Domain::Null, Domain::Null},
    {Domain::Null, Domain::Integer, Domain::Double, Domain::Double, Domain::Integer},
    {Domain::Null, Domain::Double, Domain::Double, Domain::Double, Domain::Double},
    {Domain::Null, Domain::Double, Domain::Double, Domain::String, Domain::Boolean},
    {Domain::Null, Domain::Integer, Domain::Double, Domain::Boolean, Domain::Boolean},
};

bool HasDomain(K Kind) { return Kind >= K::Null && Kind <= K::Boolean; }

// The domain of L and R; empty values and arrays take part in no operation.
Domain DomainOf(const Variant& L, const Variant& R) {
    if (!HasDomain(L.VarType()) || !HasDomain(R.VarType())) InvalidOperation();
    return kDomains[static_cast<int>(L.VarType()) - 1][static_cast<int>(R.VarType()) - 1];
}

enum class Arith : uint8_t { Add, Sub, Mul, Div };
enum class Logic : uint8_t { And, Or, Xor };

Variant DoubleArith(Arith Op, double L, double R) {
    switch (Op) {
        case Arith::Add: return VarAddDoubles(L, R);
        case Arith::Sub: return VarSubDoubles(L, R);
        case Arith::Mul: return VarMulDoubles(L, R);
        case Arith::Div: return VarDivDoubles(L, R);
    }
    return Variant();
}

// 32-bit arithmetic; a result that overflows is computed again in doubles.
Variant IntegerArith(Arith Op, int32_t L, int32_t R) {
    int32_t result = 0;
    bool fits = false;
    switch (Op) {
        case Arith::Add: fits = VarAddIntegers(L, R, result); break;
        case Arith::Sub: fits = VarSubIntegers(L, R, result); break;
        case Arith::Mul: fits = VarMulIntegers(L, R, result); break;
        case Arith::Div: break;
    }
    if (!fits) return DoubleArith(Op, L, R);
    return result;
}

Variant Arithmetic(Arith Op, const Variant& L, const Variant& R) {
    // Two doubles, the common case of repeated evaluation, skip the domain
    // table and the conversions; the result is the one the table gives.
    if (const double* l = L.DoubleIf(), *r = R.DoubleIf(); l && r) return DoubleArith(Op, *l, *r);
    switch (DomainOf(L, R)) {
        case Domain::Null: return Variant::Null();
        case Domain::Integer: return IntegerArith(Op, L.AsInteger(), R.AsInteger());
        case Domain::String:
            if (Op == Arith::Add) return L.StringRef() + R.StringRef();
            [[fallthrough]];
        case Domain::Double:
        case Domain::Boolean: return DoubleArith(Op, L.AsDouble(), R.AsDouble());
    }
    return Variant();
}

template <typename T>
T ApplyLogic(Logic Op, T L, T R) {
    switch (Op) {
        case Logic::And: return L & R;
        case Logic::Or: return L | R;
        case Logic::Xor: return L ^ R;
    }
    return L;
}

Variant Logical(Logic Op, const Variant& L, const Variant& R) {
    switch (DomainOf(L, R)) {
        case Domain::Null: return Variant::Null();
        case Domain::Boolean: return ApplyLogic<bool>(Op, L.AsBoolean(), R.AsBoolean());
        default: return ApplyLogic<int32_t>(Op, L.AsInteger(), R.AsInteger());
    }
}

template <typename T>
int ThreeWay(T L, T R) {
    return L < R ? -1 : (R < L ? 1 : 0);
}

}  // namespace

Variant VarAdd(const Variant& L, const Variant& R) { return Arithmetic(Arith::Add, L, R); }
Variant VarAdd(Variant&& L, const Variant& R) {
    if (!L.IsString() || !R.IsString()) return Arithmetic(Arith::Add, L, R);
    std::get<std::string>(L.FValue) += R.StringRef();
    return std::move(L);
}
Variant VarSub(const Variant& L, const Variant& R) { return Arithmetic(Arith::Sub, L, R); }
Variant VarMul(const Variant& L, const Variant& R) { return Arithmetic(Arith::Mul, L, R); }
Variant VarDiv(const Variant& L, const Variant& R) { return Arithmetic(Arith::Div, L, R); }
Variant VarAnd(const Variant& L, const Variant& R) { return Logical(Logic::And, L, R); }
Variant VarOr(const Variant& L, const Variant& R) { return Logical(Logic::Or, L, R); }
Variant VarXor(const Variant& L, const Variant& R) { return Logical(Logic::Xor, L, R); }

int VarCompare(const Variant& L, const Variant& R) {
    switch (DomainOf(L, R)) {
        case Domain::Null: return ThreeWay(!L.IsNull(), !R.IsNull());
        case Domain::Integer: return ThreeWay(L.AsInteger(), R.AsInteger());
        case Domain::String: return ThreeWay(L.StringRef().compare(R.StringRef()), 0);
        case Domain::Boolean: return ThreeWay(L.AsBoolean(), R.AsBoolean());
        case Domain::Double: {
            const double l = L.AsDouble(), r = R.AsDouble();
            if (std::isnan(l) || std::isnan(r)) InvalidFloatOp();
            return ThreeWay(l, r);
        }
    }
    return 0;
}

Variant VarNeg(const Variant& X) {
    switch (X.VarType()) {
        case K::Null: return X;
        case K::Integer:
        case K::Boolean: {
            // The smallest integer has no integer negation: like a
            // subtraction that leaves the range, it gives a floating value.
            const int32_t x = X.AsInteger();
            if (x == INT32_MIN) return -static_cast<double>(x);
            return -x;
        }
        case K::Double:
        case K::String: return -X.AsDouble();
        default: InvalidOperation();
    }
}

Variant VarNot(const Variant& X) {
    switch (X.VarType()) {
        case K::Null: return X;
        case K::Boolean: return !X.AsBoolean();
        case K::Integer:
        case K::Double:
        case K::String: return ~X.AsInteger();
        default: InvalidOperation();
    }
}

// The power of the C library, so whole-number powers are exact and a
// negative base with a whole exponent keeps its sign. A zero base with a
// negative exponent is a division by zero; a negative base with a fractional
// exponent has no real result.
Variant VarPower(const Variant& L, const Variant& R) {
    if (!HasDomain(L.VarType()) || !HasDomain(R.VarType())) InvalidOperation();
    const double base = L.AsDouble();
    const double exponent = R.AsDouble();
    if (base == 0 && exponent < 0) ZeroDivide();
    return VarFiniteDouble(std::pow(base, exponent));
}

}  // namespace orb
