#pragma once

#include "engine/types/data_type.h"

namespace vdb {

// Date (6), Time (13) and TimeStamp (17).
// - Date: signed 32-bit packed date (year * 512 + month * 32 + day); 0 is null. No null
//   byte.
// - Time: signed 16-bit minutes of the day for precision 1 (hours) and 2 (minutes),
//   signed 32-bit milliseconds for precision 3 (seconds) and 4 (milliseconds); null byte
//   when nullable (FHasNullByte). Values cross the interface as 100 ns ticks and are cut
//   to the precision when stored; 24:00 is a valid time.
// - TimeStamp: packed date then milliseconds of the day, both signed 32-bit; null when
//   both are 0. No null byte.
//
// Dates and time stamps compare with each other (a date is a time stamp at 00:00), times
// with times. Arithmetic: date + integer, integer + date and date - integer move by days;
// date - date gives the days between as Integer; time stamp +/- integer moves by days and
// time stamp - time stamp gives the days between as Float. A result outside the years
// 1..9999 raises EVdbEngine 81.
class TVdbDateTimeType : public TVdbDataType {
 public:
  // Use TVdbDataType::GetDateTimeType.
  TVdbDateTimeType(int16_t columnType, int16_t level, bool nullable, int16_t precision,
                   bool hasNullByte);

  int16_t GetPrecision() const { return FPrecision; }

  const TVdbDataType* GetNullableType(bool nullable) const override;
  const TVdbDataType* GetLevelType(int16_t level) const override;
  // Default 0001-01-01 / 00:00 / 0001-01-01 00:00; minimum null when nullable at level 4
  // or higher, else zero; maximum 9999-12-31 / 23:59:59.9999999 / 9999-12-31 23:59:59.999.
  void GetDefault(TVdbDataValue& value) const override;
  void GetMaximum(TVdbDataValue& value) const override;
  void GetMinimum(TVdbDataValue& value) const override;
  bool IsNull(const TVdbDataValue& value) const override;
  // Time: ticks 0..24:00, else EVdbEngine 81.
  void SetTime(TVdbDataValue& value, int64_t ticks) const override;
  int64_t GetTime(const TVdbDataValue& value) const override;
  void SetDate(TVdbDataValue& value, int32_t packedDate) const override;
  int32_t GetDate(const TVdbDataValue& value) const override;
  void SetTimeStamp(TVdbDataValue& value, const TVdbTimeStamp& v) const override;
  TVdbTimeStamp GetTimeStamp(const TVdbDataValue& value) const override;
  bool CanCompareTo(const TVdbDataType& other) const override;
  TVdbCompareResult CompareTo(const TVdbDataValue& thisValue, const TVdbDataValue& otherValue,
                              const TVdbDataType& other, TStrCmpOptions options) const override;
  bool CanConvertTo(const TVdbDataType& to, bool explicitly) const override;
  bool CanConvertFrom(const TVdbDataType& from, bool explicitly) const override;
  void ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                   const TVdbDataType& from) const override;
  // "dd.mm.yyyy", the time by precision, or date "_" time with milliseconds.
  std::u16string ConvertToString(const TVdbDataValue& value, const TVdbFormatSettings& format =
                                                                 kVdbDefaultFormat) const override;
  // Raises EVdbConvertError '"%s" is not a valid date' / '... time' / '... time stamp'.
  void ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                         const TVdbFormatSettings& format = kVdbDefaultFormat) const override;
  const TVdbDataType* GetSuperType(const TVdbDataType& other) const override;
  const TVdbDataType* GetResultDataTypeWith(TVdbDataBinaryOperator op, const TVdbDataType& other,
                                            bool thisIsLeft) const override;
  void CalculateWith(TVdbDataBinaryOperator op, const TVdbDataValue& thisValue,
                     const TVdbDataValue& otherValue, const TVdbDataType& other,
                     TVdbDataValue& result, const TVdbDataType& resultType,
                     bool thisIsLeft) const override;

 private:
  static int32_t ValueSizeOf(int16_t columnType, int16_t precision);
  // Milliseconds of a time column's stored value.
  int32_t ReadTimeMs(const uint8_t* layout) const;
  // The value as (date, milliseconds): a date at 00:00, a time on day 0.
  TVdbTimeStamp AsStamp(const TVdbDataValue& value) const;
  // Raises error 81 unless a day number lies in the years 1..9999.
  static void CheckDays(int64_t days);

  const int16_t FPrecision;
};

}  // namespace vdb
