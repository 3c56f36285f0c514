#pragma once

#include "engine/types/data_type.h"

namespace vdb {

// Base of the integer and float types: comparison across the numeric family (integers,
// float and enumerations by their stored number), the common super type, and the
// arithmetic operators.
//
// Result types: +, -, * give Float when either side is Float, else BigInt when either
// side is BigInt, else Integer; / always gives Float; DIV and MOD take integers and give
// Integer or BigInt; AND and OR give Boolean for two Booleans, else a bitwise Integer or
// BigInt. A result is nullable when either side is. Unary: minus and increment keep the
// type (Boolean has neither); NOT is logical on Boolean and bitwise on other integers.
class TVdbNumericType : public TVdbDataType {
 public:
  bool CanCompareTo(const TVdbDataType& other) const override;
  TVdbCompareResult CompareTo(const TVdbDataValue& thisValue, const TVdbDataValue& otherValue,
                              const TVdbDataType& other, TStrCmpOptions options) const override;
  bool CanConvertTo(const TVdbDataType& to, bool explicitly) const override;
  bool CanConvertFrom(const TVdbDataType& from, bool explicitly) const override;
  const TVdbDataType* GetSuperType(const TVdbDataType& other) const override;
  const TVdbDataType* GetResultDataType(TVdbDataUnaryOperator op) const override;
  const TVdbDataType* GetResultDataTypeWith(TVdbDataBinaryOperator op, const TVdbDataType& other,
                                            bool thisIsLeft) const override;
  void CalculateWith(TVdbDataBinaryOperator op, const TVdbDataValue& thisValue,
                     const TVdbDataValue& otherValue, const TVdbDataType& other,
                     TVdbDataValue& result, const TVdbDataType& resultType,
                     bool thisIsLeft) const override;
  void CalculateWith(TVdbDataUnaryOperator op, const TVdbDataValue& value, TVdbDataValue& result,
                     const TVdbDataType& resultType) const override;

  // Two doubles are equal when |a| + |b| <= 1e-15 or |a - b| / (|a| + |b|) <= 1e-15
  // (15 significant digits); otherwise they are ordered numerically. NaN sorts last.
  static int CompareDoubles(double a, double b);
  // Rounds to the nearest integer, halfway cases to the even one; false when the result
  // lies outside the 64-bit range (or is not a number).
  static bool RoundToInt64(double value, int64_t& result);

 protected:
  using TVdbDataType::TVdbDataType;
};

}  // namespace vdb
