/*
 * Implements the shared behaviour of the integer and float column types: exact or tolerant
 * comparison, promotion to a common super type, the result type of each operator, and evaluation
 * of those operators with overflow and division-by-zero errors. Operators work in two steps:
 * GetResultDataType or GetResultDataTypeWith picks the result type, and CalculateWith then uses
 * that type both to choose double or 64-bit integer arithmetic and to store the result. Operand
 * values are always read through the operand types' GetInteger or GetDouble, so every integer code
 * is handled as a 64-bit number.
 */
#include "engine/types/numeric_type.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/types/float_type.h"
#include "engine/types/type_errors.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Only dtFloat counts as float; every other numeric code takes the integer path.
bool IsFloat(const TVdbDataType& type) {
  return type.GetColumnType() == dtFloat;
}

// Integers, float: the types that take part in arithmetic.
bool IsArithmetic(const TVdbDataType& type) {
  return type.IsIntegerType() || IsFloat(type);
}

// Width rank of the integer codes for the common super type.
int IntegerRank(int16_t code) {
  // Orders Boolean < Byte < SmallInt < 32-bit codes < LargeInt. Only the comparison of two ranks
  // in GetSuperType uses it, so any code not listed falls into rank 3.
  switch (code) {
    case dtBoolean:
      return 0;
    case dtByte:
      return 1;
    case dtSmallInt:
      return 2;
    case dtLargeInt:
      return 4;
    default:
      return 3;  // Integer, RecordId, Link
  }
}

// Widens an integer to double for mixed comparisons; integers beyond 2^53 lose their low bits
// here.
double AsDouble(const TVdbDataType& type, const TVdbDataValue& value) {
  return IsFloat(type) ? type.GetDouble(value) : static_cast<double>(type.GetInteger(value));
}

// The result is at least Integer, even for two Bytes, and BigInt as soon as one side is BigInt; it
// is nullable if either side is and takes the higher level. Example: Byte + SmallInt gives
// Integer, Integer + BigInt gives BigInt.
const TVdbDataType* IntegerResult(const TVdbDataType& a, const TVdbDataType& b) {
  const bool wide = a.GetColumnType() == dtLargeInt || b.GetColumnType() == dtLargeInt;
  return TVdbDataType::GetDataType(wide ? dtLargeInt : dtInteger,
                                   a.GetNullable() || b.GetNullable(),
                                   std::max(a.GetLevel(), b.GetLevel()));
}

// Takes the larger scale of the Float operands. When neither is Float, which happens only for / of
// two integers, the scale is 2. Example: Integer / Integer gives Float scale 2, Float(4) * Integer
// gives Float(4).
const TVdbDataType* FloatResult(const TVdbDataType& a, const TVdbDataType& b) {
  int16_t scale = 0;
  for (const TVdbDataType* type : {&a, &b}) {
    if (IsFloat(*type)) {
      scale = std::max(scale, static_cast<const TVdbFloatType*>(type)->GetScale());
    }
  }
  if (!IsFloat(a) && !IsFloat(b)) scale = 2;
  return TVdbDataType::GetFloatType(dtFloat, a.GetNullable() || b.GetNullable(), scale,
                                    std::max(a.GetLevel(), b.GetLevel()));
}

// Raises error 81 with the approximate value, a type name and the allowed range. A Float result
// reports ±DBL_MAX; any integer result reports the BigInt name and range at the result's level,
// because the integer arithmetic runs in 64 bits.
[[noreturn]] void RaiseOverflow(double approximate, const TVdbDataType& resultType) {
  const TVdbDataType* big = TVdbDataType::GetDataType(dtLargeInt, false, resultType.GetLevel());
  if (IsFloat(resultType)) {
    VdbRaise(81, {VdbFormatFloat(approximate), resultType.GetSqlName(),
                  VdbFormatFloat(-std::numeric_limits<double>::max()),
                  VdbFormatFloat(std::numeric_limits<double>::max())});
  }
  VdbRaise(81, {VdbFormatFloat(approximate), big->GetSqlName(), std::numeric_limits<int64_t>::min(),
                std::numeric_limits<int64_t>::max()});
}

}  // namespace

int TVdbNumericType::CompareDoubles(double a, double b) {
  if (a == b) return 0;
  const bool aNan = std::isnan(a);
  const bool bNan = std::isnan(b);
  if (aNan || bNan) return aNan == bNan ? 0 : (aNan ? 1 : -1);
  const double sum = std::fabs(a) + std::fabs(b);
  if (sum <= 1e-15) return 0;
  if (std::isfinite(sum) && std::fabs(a - b) / sum <= 1e-15) return 0;
  return a < b ? -1 : 1;
}

bool TVdbNumericType::RoundToInt64(double value, int64_t& result) {
  if (!std::isfinite(value)) return false;
  const double rounded = std::nearbyint(value);  // the default mode rounds halfway to even
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return false;
  result = static_cast<int64_t>(rounded);
  return true;
}

// The null type (dtUnknown) is accepted so NULL literals can be compared; a pair with a null side
// comes back from CompareTo as not comparable.
bool TVdbNumericType::CanCompareTo(const TVdbDataType& other) const {
  return other.IsNumericType() || other.GetColumnType() == dtUnknown;
}

// Integer pairs compare exactly as int64_t, so 9007199254740993 still orders above
// 9007199254740992, which as doubles would be equal; only when a Float is involved do both sides
// go through the tolerant CompareDoubles.
TVdbCompareResult TVdbNumericType::CompareTo(const TVdbDataValue& thisValue,
                                             const TVdbDataValue& otherValue,
                                             const TVdbDataType& other, TStrCmpOptions) const {
  if (!CanCompareTo(other)) VdbTypeError(type_error::kCannotCompare);
  if (IsNull(thisValue) || other.IsNull(otherValue)) return vcrNotComparable;
  int order = 0;
  if (IsFloat(*this) || IsFloat(other)) {
    order = CompareDoubles(AsDouble(*this, thisValue), AsDouble(other, otherValue));
  } else {
    const int64_t a = GetInteger(thisValue);
    const int64_t b = other.GetInteger(otherValue);
    order = a < b ? -1 : (a > b ? 1 : 0);
  }
  return order < 0 ? vcrLess : (order > 0 ? vcrGreater : vcrEqual);
}

// Any numeric type converts to any numeric or string type; the way back from a string needs an
// explicit conversion, as CanConvertFrom shows.
bool TVdbNumericType::CanConvertTo(const TVdbDataType& to, bool) const {
  return to.IsNumericType() || to.IsStringType();
}

bool TVdbNumericType::CanConvertFrom(const TVdbDataType& from, bool explicitly) const {
  return from.IsNumericType() || from.GetColumnType() == dtUnknown ||
         (explicitly && from.IsStringType());
}

// Example: SmallInt with Byte gives SmallInt (higher rank); Integer with RecordId gives Integer,
// since rank-3 codes of different kinds collapse to Integer and RecordId or Link never stay as a
// super type; any Float side gives FloatResult. The null type just makes this type nullable.
const TVdbDataType* TVdbNumericType::GetSuperType(const TVdbDataType& other) const {
  if (&other == this) return this;
  if (other.GetColumnType() == dtUnknown) return GetNullableType(true);
  if (!IsArithmetic(other)) return nullptr;
  if (IsFloat(*this) || IsFloat(other)) return FloatResult(*this, other);
  const TVdbDataType& wider =
      IntegerRank(other.GetColumnType()) > IntegerRank(FColumnType) ? other : *this;
  int16_t code = wider.GetColumnType();
  if (code == dtAutoInc || code == dtLink) code = dtInteger;
  if (other.GetColumnType() != FColumnType && IntegerRank(code) == 3) code = dtInteger;
  return GetDataType(code, FNullable || other.GetNullable(), std::max(FLevel, other.GetLevel()));
}

// Minus on an integer goes through IntegerResult, so negating a SmallInt yields Integer; increment
// keeps this exact type; Boolean has neither. NOT exists for every non-Float type, Boolean
// included. nullptr means the operator is not supported.
const TVdbDataType* TVdbNumericType::GetResultDataType(TVdbDataUnaryOperator op) const {
  switch (op) {
    case duoMinus:
      if (IsFloat(*this)) return this;
      return FColumnType == dtBoolean ? nullptr : IntegerResult(*this, *this);
    case duoInc:
      return FColumnType == dtBoolean ? nullptr : this;
    case duoNot:
      return IsFloat(*this) ? nullptr : this;
    default:
      return nullptr;
  }
}

// nullptr means the operator is undefined for this pair. thisIsLeft is ignored because every rule
// here is symmetric. Two Booleans under AND or OR stay Boolean, while a Boolean with another
// integer gives a bitwise Integer.
const TVdbDataType* TVdbNumericType::GetResultDataTypeWith(TVdbDataBinaryOperator op,
                                                           const TVdbDataType& other, bool) const {
  if (!IsArithmetic(other)) return nullptr;
  const bool anyFloat = IsFloat(*this) || IsFloat(other);
  switch (op) {
    case dboPlus:
    case dboMinus:
    case dboMultiply:
      return anyFloat ? FloatResult(*this, other) : IntegerResult(*this, other);
    case dboDivide:
      return FloatResult(*this, other);
    case dboDiv:
    case dboMod:
      return anyFloat ? nullptr : IntegerResult(*this, other);
    case dboAnd:
    case dboOr:
      if (anyFloat) return nullptr;
      if (FColumnType == dtBoolean && other.GetColumnType() == dtBoolean) {
        return GetDataType(dtBoolean, FNullable || other.GetNullable(),
                           std::max(FLevel, other.GetLevel()));
      }
      return IntegerResult(*this, other);
  }
  return nullptr;
}

// The result type, not the operand types, picks the arithmetic: a Float result means double math
// on both sides, anything else 64-bit integers. Operands are first put in source order by
// thisIsLeft, which matters for -, /, DIV and MOD.
void TVdbNumericType::CalculateWith(TVdbDataBinaryOperator op, const TVdbDataValue& thisValue,
                                    const TVdbDataValue& otherValue, const TVdbDataType& other,
                                    TVdbDataValue& result, const TVdbDataType& resultType,
                                    bool thisIsLeft) const {
  const TVdbDataType& leftType = thisIsLeft ? static_cast<const TVdbDataType&>(*this) : other;
  const TVdbDataType& rightType = thisIsLeft ? other : static_cast<const TVdbDataType&>(*this);
  const TVdbDataValue& left = thisIsLeft ? thisValue : otherValue;
  const TVdbDataValue& right = thisIsLeft ? otherValue : thisValue;

  if (IsFloat(resultType)) {
    const double a = AsDouble(leftType, left);
    const double b = AsDouble(rightType, right);
    double r = 0;
    switch (op) {
      case dboPlus:
        r = a + b;
        break;
      case dboMinus:
        r = a - b;
        break;
      case dboMultiply:
        r = a * b;
        break;
      case dboDivide:
        // A zero divisor is rejected before dividing, so division never yields infinity or NaN
        // silently.
        if (b == 0) throw EVdbDivByZero(type_error::kDivByZero);
        r = a / b;
        break;
      default:
        VdbTypeError(type_error::kNotImplemented);
    }
    // Catches results that overflow to infinity, such as 1e308 * 10, and raises error 81 with the
    // Float range.
    if (!std::isfinite(r)) RaiseOverflow(r, resultType);
    resultType.SetDouble(result, r);
    return;
  }

  const int64_t a = leftType.GetInteger(left);
  const int64_t b = rightType.GetInteger(right);
  int64_t r = 0;
  bool overflow = false;
  switch (op) {
    case dboPlus:
      // The builtins report overflow and leave a wrapped value; the true result is recomputed in
      // double only for the message. Example: INT64_MAX + 1 raises error 81 quoting about 9.22e18.
      overflow = __builtin_add_overflow(a, b, &r);
      if (overflow) RaiseOverflow(static_cast<double>(a) + static_cast<double>(b), resultType);
      break;
    case dboMinus:
      overflow = __builtin_sub_overflow(a, b, &r);
      if (overflow) RaiseOverflow(static_cast<double>(a) - static_cast<double>(b), resultType);
      break;
    case dboMultiply:
      overflow = __builtin_mul_overflow(a, b, &r);
      if (overflow) RaiseOverflow(static_cast<double>(a) * static_cast<double>(b), resultType);
      break;
    case dboDiv:
    case dboMod:
      if (b == 0) throw EVdbDivByZero(type_error::kDivByZero);
      // INT64_MIN / -1 has no int64_t result, so DIV raises error 81 while MOD gives 0, the exact
      // remainder. Other cases truncate toward zero: -7 DIV 2 is -3, -7 MOD 2 is -1.
      if (a == std::numeric_limits<int64_t>::min() && b == -1) {
        if (op == dboDiv) RaiseOverflow(-static_cast<double>(a), resultType);
        r = 0;
      } else {
        r = op == dboDiv ? a / b : a % b;
      }
      break;
    case dboAnd:
      // A Boolean result is logical 0 or 1, so any non-zero input counts as true; otherwise the
      // operation is bitwise, e.g. 6 AND 3 is 2 and 6 OR 3 is 7.
      r = resultType.GetColumnType() == dtBoolean ? ((a != 0) && (b != 0)) : (a & b);
      break;
    case dboOr:
      r = resultType.GetColumnType() == dtBoolean ? ((a != 0) || (b != 0)) : (a | b);
      break;
    // GetResultDataTypeWith always gives / a Float result, so this path is reached only when the
    // caller passes some other result type.
    case dboDivide:
      VdbTypeError(type_error::kNotImplemented);
  }
  resultType.SetInteger(result, r);
}

void TVdbNumericType::CalculateWith(TVdbDataUnaryOperator op, const TVdbDataValue& value,
                                    TVdbDataValue& result, const TVdbDataType& resultType) const {
  // A null operand goes straight to SetNullOrDefault on the result type and no arithmetic runs.
  if (IsNull(value)) {
    resultType.SetNullOrDefault(result);
    return;
  }
  // Float values take minus and increment only; their results are stored without an overflow
  // check.
  if (IsFloat(*this)) {
    const double a = GetDouble(value);
    if (op == duoMinus) {
      resultType.SetDouble(result, -a);
    } else if (op == duoInc) {
      resultType.SetDouble(result, a + 1);
    } else {
      VdbTypeError(type_error::kNotImplemented);
    }
    return;
  }
  const int64_t a = GetInteger(value);
  switch (op) {
    case duoMinus:
      // Negating INT64_MIN has no int64_t result, so error 81 is raised; incrementing INT64_MAX
      // below is treated the same way.
      if (a == std::numeric_limits<int64_t>::min())
        RaiseOverflow(-static_cast<double>(a), resultType);
      resultType.SetInteger(result, -a);
      return;
    case duoInc:
      if (a == std::numeric_limits<int64_t>::max())
        RaiseOverflow(static_cast<double>(a) + 1, resultType);
      resultType.SetInteger(result, a + 1);
      return;
    case duoNot:
      // Boolean NOT is logical: 0 becomes 1, anything else 0. Byte NOT is masked to 8 bits, so ~5
      // gives 250; other integers keep the full 64-bit complement, where ~5 is -6.
      if (FColumnType == dtBoolean) {
        resultType.SetInteger(result, a == 0 ? 1 : 0);
      } else {
        resultType.SetInteger(result, FColumnType == dtByte ? (~a & 0xFF) : ~a);
      }
      return;
    default:
      VdbTypeError(type_error::kNotImplemented);
  }
}

}  // namespace vdb
