#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/data_type.h"

namespace vdb {

enum TVdbDataFuncId : uint8_t {
  dfiSin,
  dfiCos,
  dfiAtan,
  dfiAscii,
  dfiPos,
  dfiScan,
  dfiLeftStr,
  dfiRightStr,
  dfiFillStr,
  dfiHexStr,
  dfiYear,
  dfiMonth,
  dfiWeek,
  dfiDay,
  dfiWeekDayNo,
  dfiDayOfWeek,
  dfiHour,
  dfiMinute,
  dfiSecond,
  dfiMillisecond,
  dfiCombineDateTime,
  dfiMakeTime,
  dfiMakeDate,
  dfiMakeTimeStamp,
  dfiTimeStr,
  dfiDateStr,
  dfiDateTimeStr,
  dfiNewGuid,
};

// A registered data function: its id, class and name, the column types of its parameters
// (their count is the most arguments it takes), the fewest arguments it takes and the
// column type of its result.
struct TVdbDataFunc {
  TVdbDataFuncId FId;
  std::u16string_view FClassName;
  std::u16string_view FName;
  std::vector<int16_t> FParameterColumnTypes;
  int FMinParameters;
  int16_t FResultColumnType;
};

// The registered data functions, in registration order; filled once, read-only after.
const std::vector<TVdbDataFunc>& VdbDataFunctions();
// The first data function of that name (case-insensitive), or nullptr.
const TVdbDataFunc* VdbFindDataFunction(std::u16string_view name);

// The type of a data function's result (nullable when an argument is).
const TVdbDataType* VdbDataFunctionResultType(const TVdbDataFunc& function, bool nullable);
// Whether an argument of type `type` can stand for a parameter of column type `parameter`
// (numbers for numbers, text for text, dates and time stamps for dates, ...).
bool VdbDataFunctionAccepts(int16_t parameter, const TVdbDataType& type);
// Computes the function of the argument values (none of them null) into result, of
// resultType.
void VdbComputeDataFunction(const TVdbDataFunc& function,
                            std::span<const TVdbDataValue* const> values,
                            std::span<const TVdbDataType* const> types, TVdbDataValue& result,
                            const TVdbDataType& resultType);

// Shared helpers of the function evaluators: a value read as a number, an integer, a text
// and a time stamp (a date has time 0, a time the date 0), whatever its type.
double VdbValueAsDouble(const TVdbDataType& type, const TVdbDataValue& value);
int64_t VdbValueAsInteger(const TVdbDataType& type, const TVdbDataValue& value);
std::u16string VdbValueAsText(const TVdbDataType& type, const TVdbDataValue& value);
TVdbTimeStamp VdbValueAsTimeStamp(const TVdbDataType& type, const TVdbDataValue& value);
// Days of the week (1 Monday to 7 Sunday) and the week of the year (ISO 8601) of a
// packed date.
int VdbIsoWeekDay(int32_t packedDate);
int VdbIsoWeek(int32_t packedDate);
// The English name of a day of the week (1 Monday to 7 Sunday).
std::u16string_view VdbWeekDayName(int weekDay);

}  // namespace vdb
