/*
 * Implements the date, time and time stamp column types on top of TVdbDataType's layout helpers.
 * Values are written and read through SetDate, SetTime and SetTimeStamp and their getters, which
 * redirect between kinds: a Date column keeps only the date of a time stamp, a TimeStamp column
 * stores a date at time 0, and a Time column rejects dates. Comparison and cross-kind conversion
 * turn any of the three kinds into a (date, milliseconds) pair through AsStamp. Day arithmetic
 * uses VdbDateToDays and VdbDaysToDate, and every range failure raises engine error 81.
 */
#include "engine/types/date_time_type.h"

#include <algorithm>

#include "engine/types/date_time_text.h"
#include "engine/types/float_type.h"
#include "engine/types/type_errors.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Any code other than dtDate and dtTime is named TimeStamp, in line with the default branches
// elsewhere in the class.
std::u16string SqlNameOf(int16_t code) {
  switch (code) {
    case dtDate:
      return u"Date";
    case dtTime:
      return u"Time";
    default:
      return u"TimeStamp";
  }
}

// Serves as Time's maximum, one tick below a full day, although SetTime itself still accepts
// exactly kVdbTicksPerDay (24:00).
constexpr int64_t kMaxTimeTicks = kVdbTicksPerDay - 1;  // 23:59:59.9999999

bool IsDateLike(const TVdbDataType& type) {
  return type.GetColumnType() == dtDate || type.GetColumnType() == dtDateTime;
}

int Order(int64_t a, int64_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The message arguments are the offending value as text, the type name, and the first and last
// allowed dates in dd.mm.yyyy form.
[[noreturn]] void RaiseDateRange(std::u16string_view valueText) {
  VdbRaise(81, {valueText, u"Date", VdbFormatDate(kVdbMinDate), VdbFormatDate(kVdbMaxDate)});
}

}  // namespace

// The byte size and SQL name come from static helpers that are evaluated before FPrecision is set,
// so neither of them may read members.
TVdbDateTimeType::TVdbDateTimeType(int16_t columnType, int16_t level, bool nullable,
                                   int16_t precision, bool hasNullByte)
    : TVdbDataType(columnType, level, nullable, hasNullByte, ValueSizeOf(columnType, precision),
                   level >= 6, SqlNameOf(columnType)),
      FPrecision(precision) {}

// Precision 1 and 2 store minutes of the day (at most 1440) in 2 bytes; higher precisions need 4
// bytes for up to 86400000 ms; time stamps hold two 32-bit values.
int32_t TVdbDateTimeType::ValueSizeOf(int16_t columnType, int16_t precision) {
  switch (columnType) {
    case dtTime:
      return precision <= 2 ? 2 : 4;
    case dtDateTime:
      return 8;
    default:
      return 4;
  }
}

// Both variants go back through the shared GetDateTimeType factory, so kind and precision are kept
// and only the named attribute changes.
const TVdbDataType* TVdbDateTimeType::GetNullableType(bool nullable) const {
  return GetDateTimeType(FColumnType, nullable, FPrecision, FLevel);
}

const TVdbDataType* TVdbDateTimeType::GetLevelType(int16_t level) const {
  return GetDateTimeType(FColumnType, FNullable, FPrecision, level);
}

// Defaults are the earliest valid value rather than zero, because a zero date or a zero stamp
// reads back as null in IsNull.
void TVdbDateTimeType::GetDefault(TVdbDataValue& value) const {
  switch (FColumnType) {
    case dtDate:
      SetDate(value, kVdbMinDate);
      break;
    case dtTime:
      SetTime(value, 0);
      break;
    default:
      SetTimeStamp(value, {kVdbMinDate, 0});
      break;
  }
}

// Time stamps stop at 23:59:59.999 because their time part counts whole milliseconds.
void TVdbDateTimeType::GetMaximum(TVdbDataValue& value) const {
  switch (FColumnType) {
    case dtDate:
      SetDate(value, kVdbMaxDate);
      break;
    case dtTime:
      SetTime(value, kMaxTimeTicks);
      break;
    default:
      SetTimeStamp(value, {kVdbMaxDate, kVdbMillisecondsPerDay - 1});
      break;
  }
}

void TVdbDateTimeType::GetMinimum(TVdbDataValue& value) const {
  if (FNullable && FLevel >= 4) {
    SetNull(value);
    return;
  }
  // The non-null minimum is all-zero bytes marked as assigned; for Time this is 00:00, and for
  // Date and TimeStamp it is the payload that IsNull reports as null.
  uint8_t* layout = PrepareLayout(value);
  std::memset(layout, 0, static_cast<size_t>(FDataSize));
  MarkAssigned(layout);
}

bool TVdbDateTimeType::IsNull(const TVdbDataValue& value) const {
  const uint8_t* layout = Layout(value);
  // The layout's own null state is checked first. Date and TimeStamp also treat a zero payload as
  // null, while Time relies only on the layout state, so 00:00 stays a value.
  if (LayoutIsNull(layout)) return true;
  switch (FColumnType) {
    case dtDate:
      return VdbLoad<int32_t>(layout + FValueOffset) == 0;
    case dtDateTime:
      return VdbLoad<int32_t>(layout) == 0 && VdbLoad<int32_t>(layout + 4) == 0;
    default:
      return false;
  }
}

int32_t TVdbDateTimeType::ReadTimeMs(const uint8_t* layout) const {
  // Precision 1 and 2 store minutes, so they are scaled by 60000; e.g. a stored 90 reads back as
  // 5400000 ms (01:30).
  if (FPrecision <= 2) return VdbLoad<int16_t>(layout + FValueOffset) * 60000;
  return VdbLoad<int32_t>(layout + FValueOffset);
}

void TVdbDateTimeType::SetTime(TVdbDataValue& value, int64_t ticks) const {
  if (FColumnType != dtTime) VdbTypeError(type_error::kAssignTime);
  // The range includes kVdbTicksPerDay, so 24:00 passes; the error reports the value in
  // milliseconds against 0..86400000.
  if (ticks < 0 || ticks > kVdbTicksPerDay) {
    VdbRaise(81, {ticks / kVdbTicksPerMillisecond, FSqlName, 0, kVdbMillisecondsPerDay});
  }
  int64_t ms = ticks / kVdbTicksPerMillisecond;
  uint8_t* layout = PrepareLayout(value);
  switch (FPrecision) {
    case 1:
      // Precision 1 truncates to the hour but keeps minutes as the unit; e.g. 13:45 (49500000 ms)
      // stores 13*60 = 780.
      VdbStore(layout + FValueOffset, static_cast<int16_t>(ms / 3600000 * 60));
      break;
    case 2:
      VdbStore(layout + FValueOffset, static_cast<int16_t>(ms / 60000));
      break;
    case 3:
      // Precision 3 drops the milliseconds but keeps milliseconds as the unit, so ReadTimeMs needs
      // no scaling for it.
      VdbStore(layout + FValueOffset, static_cast<int32_t>(ms / 1000 * 1000));
      break;
    default:
      VdbStore(layout + FValueOffset, static_cast<int32_t>(ms));
      break;
  }
  MarkAssigned(layout);
}

int64_t TVdbDateTimeType::GetTime(const TVdbDataValue& value) const {
  if (FColumnType == dtDate) VdbTypeError(type_error::kNotTime);
  if (IsNull(value)) return 0;
  const uint8_t* layout = Layout(value);
  // A time stamp keeps its time at byte 4 of the layout without FValueOffset, the same place
  // SetTimeStamp writes it.
  const int64_t ms = FColumnType == dtTime ? ReadTimeMs(layout) : VdbLoad<int32_t>(layout + 4);
  return ms * kVdbTicksPerMillisecond;
}

void TVdbDateTimeType::SetDate(TVdbDataValue& value, int32_t packedDate) const {
  if (FColumnType == dtTime) VdbTypeError(type_error::kAssignDate);
  // A date given to a time stamp column becomes that date at 00:00. SetDate and SetTimeStamp
  // forward to each other only from the other kind, so the redirect cannot loop.
  if (FColumnType == dtDateTime) {
    SetTimeStamp(value, {packedDate, 0});
    return;
  }
  uint8_t* layout = PrepareLayout(value);
  VdbStore(layout + FValueOffset, packedDate);
  MarkAssigned(layout);
}

int32_t TVdbDateTimeType::GetDate(const TVdbDataValue& value) const {
  if (FColumnType == dtTime) VdbTypeError(type_error::kNotDate);
  if (IsNull(value)) return 0;
  return VdbLoad<int32_t>(Layout(value) + FValueOffset);
}

void TVdbDateTimeType::SetTimeStamp(TVdbDataValue& value, const TVdbTimeStamp& v) const {
  if (FColumnType == dtTime) VdbTypeError(type_error::kAssignTimeStamp);
  // A Date column keeps only the date and drops the time part.
  if (FColumnType == dtDate) {
    SetDate(value, v.Date);
    return;
  }
  uint8_t* layout = PrepareLayout(value);
  VdbStore(layout, v.Date);
  VdbStore(layout + 4, v.Time);
}

TVdbTimeStamp TVdbDateTimeType::GetTimeStamp(const TVdbDataValue& value) const {
  if (FColumnType == dtTime) VdbTypeError(type_error::kNotDate);
  if (IsNull(value)) return {};
  const uint8_t* layout = Layout(value);
  if (FColumnType == dtDate) return {VdbLoad<int32_t>(layout + FValueOffset), 0};
  return {VdbLoad<int32_t>(layout), VdbLoad<int32_t>(layout + 4)};
}

TVdbTimeStamp TVdbDateTimeType::AsStamp(const TVdbDataValue& value) const {
  // A time gets date 0; ConvertFrom replaces that date with kVdbMinDate for time stamps and
  // refuses it for dates.
  if (FColumnType == dtTime) {
    return {0, static_cast<int32_t>(GetTime(value) / kVdbTicksPerMillisecond)};
  }
  return GetTimeStamp(value);
}

bool TVdbDateTimeType::CanCompareTo(const TVdbDataType& other) const {
  // dtUnknown compares with anything; Time compares only with Time, while Date and TimeStamp
  // compare with each other.
  if (other.GetColumnType() == dtUnknown) return true;
  if (FColumnType == dtTime) return other.GetColumnType() == dtTime;
  return IsDateLike(other);
}

TVdbCompareResult TVdbDateTimeType::CompareTo(const TVdbDataValue& thisValue,
                                              const TVdbDataValue& otherValue,
                                              const TVdbDataType& other, TStrCmpOptions) const {
  if (!CanCompareTo(other)) VdbTypeError(type_error::kCannotCompare);
  if (IsNull(thisValue) || other.IsNull(otherValue)) return vcrNotComparable;
  const TVdbTimeStamp a = AsStamp(thisValue);
  const TVdbTimeStamp b = static_cast<const TVdbDateTimeType&>(other).AsStamp(otherValue);
  // Ordering is by date and then by milliseconds, so a date equals a time stamp at 00:00 on the
  // same day.
  int order = Order(a.Date, b.Date);
  if (order == 0) order = Order(a.Time, b.Time);
  return order < 0 ? vcrLess : (order > 0 ? vcrGreater : vcrEqual);
}

bool TVdbDateTimeType::CanConvertTo(const TVdbDataType& to, bool) const {
  // Every kind converts to strings; Time converts only to Time or TimeStamp, Date only to Date or
  // TimeStamp, and TimeStamp to any date/time kind, Time included.
  if (to.IsStringType()) return true;
  const int16_t code = to.GetColumnType();
  if (FColumnType == dtTime) return code == dtTime || code == dtDateTime;
  if (FColumnType == dtDate) return code == dtDate || code == dtDateTime;
  return to.IsDateTimeType();
}

bool TVdbDateTimeType::CanConvertFrom(const TVdbDataType& from, bool explicitly) const {
  if (from.GetColumnType() == dtUnknown || (explicitly && from.IsStringType())) return true;
  // Strings are accepted only in explicit conversions. From another date/time kind, the source's
  // CanConvertTo decides, so TimeStamp to Date passes and Time to Date does not.
  return from.IsDateTimeType() && from.CanConvertTo(*this, false);
}

void TVdbDateTimeType::ConvertFrom(TVdbDataValue& thisValue, const TVdbDataValue& fromValue,
                                   const TVdbDataType& from) const {
  if (from.IsNull(fromValue)) {
    SetNullOrDefault(thisValue);
    return;
  }
  if (from.IsStringType()) {
    ConvertFromString(thisValue, from.GetWideString(fromValue));
    return;
  }
  if (!from.IsDateTimeType()) {
    TVdbDataType::ConvertFrom(thisValue, fromValue, from);
    return;
  }
  const TVdbTimeStamp stamp = static_cast<const TVdbDateTimeType&>(from).AsStamp(fromValue);
  switch (FColumnType) {
    case dtTime:
      // Converting a time stamp to Time keeps only its time of day and drops the date.
      SetTime(thisValue, int64_t{stamp.Time} * kVdbTicksPerMillisecond);
      break;
    case dtDate:
      // Time to Date is also refused at run time, because a time's date part is 0.
      if (from.GetColumnType() == dtTime) VdbConvertError(u"%s->%s", {from.GetSqlName(), FSqlName});
      SetDate(thisValue, stamp.Date);
      break;
    default:
      // A time arrives with date 0, which is not a valid date, so the earliest date takes its
      // place; e.g. 08:00 becomes 0001-01-01 08:00.
      SetTimeStamp(thisValue, {stamp.Date != 0 ? stamp.Date : kVdbMinDate, stamp.Time});
      break;
  }
}

std::u16string TVdbDateTimeType::ConvertToString(const TVdbDataValue& value,
                                                 const TVdbFormatSettings&) const {
  if (IsNull(value)) return {};
  switch (FColumnType) {
    case dtDate:
      return VdbFormatDate(GetDate(value));
    case dtTime:
      return VdbFormatTime(static_cast<int32_t>(GetTime(value) / kVdbTicksPerMillisecond),
                           FPrecision);
    default:
      return VdbFormatTimeStamp(GetTimeStamp(value));
  }
}

void TVdbDateTimeType::ConvertFromString(TVdbDataValue& value, std::u16string_view text,
                                         const TVdbFormatSettings&) const {
  // Empty text means null or the default, not a parse error.
  if (text.empty()) {
    SetNullOrDefault(value);
    return;
  }
  switch (FColumnType) {
    case dtDate: {
      int32_t packed = 0;
      if (!VdbParseDate(text, packed)) VdbConvertError(u"\"%s\" is not a valid date", {text});
      SetDate(value, packed);
      break;
    }
    case dtTime: {
      int32_t ms = 0;
      if (!VdbParseTime(text, ms)) VdbConvertError(u"\"%s\" is not a valid time", {text});
      SetTime(value, int64_t{ms} * kVdbTicksPerMillisecond);
      break;
    }
    default: {
      TVdbTimeStamp stamp;
      if (!VdbParseTimeStamp(text, stamp)) {
        VdbConvertError(u"\"%s\" is not a valid time stamp", {text});
      }
      SetTimeStamp(value, stamp);
      break;
    }
  }
}

const TVdbDataType* TVdbDateTimeType::GetSuperType(const TVdbDataType& other) const {
  if (&other == this) return this;
  // With dtUnknown the common type is this kind made nullable.
  if (other.GetColumnType() == dtUnknown) return GetNullableType(true);
  if (!other.IsDateTimeType()) return nullptr;
  const bool nullable = FNullable || other.GetNullable();
  const int16_t level = std::max(FLevel, other.GetLevel());
  const int16_t otherCode = other.GetColumnType();
  // Two times merge to the finer precision; e.g. precisions 2 and 4 give 4.
  if (FColumnType == dtTime && otherCode == dtTime) {
    const int16_t precision =
        std::max(FPrecision, static_cast<const TVdbDateTimeType&>(other).GetPrecision());
    return GetDateTimeType(dtTime, nullable, precision, level);
  }
  // A time never combines with a date or a time stamp. Two dates stay Date, and any mix that
  // includes a TimeStamp becomes TimeStamp at precision 4.
  if (FColumnType == dtTime || otherCode == dtTime) return nullptr;
  const int16_t code = FColumnType == dtDate && otherCode == dtDate ? dtDate : dtDateTime;
  return GetDateTimeType(code, nullable, 4, level);
}

const TVdbDataType* TVdbDateTimeType::GetResultDataTypeWith(TVdbDataBinaryOperator op,
                                                            const TVdbDataType& other,
                                                            bool thisIsLeft) const {
  if (FColumnType == dtTime) return nullptr;
  const bool nullable = FNullable || other.GetNullable();
  const int16_t level = std::max(FLevel, other.GetLevel());
  // Booleans are excluded. Date + integer, integer + date and date - integer keep this kind, while
  // integer - date has no result type.
  if (other.IsIntegerType() && other.GetColumnType() != dtBoolean) {
    if (op == dboPlus || (op == dboMinus && thisIsLeft)) {
      return GetDateTimeType(FColumnType, nullable, FPrecision, level);
    }
    return nullptr;
  }
  // Subtracting the same kind gives a day count: an Integer type for dates and a Float type for
  // time stamps. A Date minus a TimeStamp gets no result type.
  if (op == dboMinus && other.GetColumnType() == FColumnType) {
    return FColumnType == dtDate ? GetDataType(dtInteger, nullable, level)
                                 : GetFloatType(dtFloat, nullable, 2, level);
  }
  return nullptr;
}

void TVdbDateTimeType::CheckDays(int64_t days) {
  if (days < VdbDateToDays(kVdbMinDate) || days > VdbDateToDays(kVdbMaxDate)) {
    // The error text shows the day as a 1-based count from 0001-01-01; e.g. day -1 is reported as
    // 0.
    RaiseDateRange(kx::Format(u"%d", {days - VdbDateToDays(kVdbMinDate) + 1}));
  }
}

void TVdbDateTimeType::CalculateWith(TVdbDataBinaryOperator op, const TVdbDataValue& thisValue,
                                     const TVdbDataValue& otherValue, const TVdbDataType& other,
                                     TVdbDataValue& result, const TVdbDataType& resultType,
                                     bool thisIsLeft) const {
  // GetTimeStamp gives a Date column's value at time 0, so one path serves both kinds.
  const TVdbTimeStamp stamp = GetTimeStamp(thisValue);
  if (other.IsIntegerType()) {
    const int64_t delta = other.GetInteger(otherValue);
    // The whole 1..9999 span is about 3.65 million days, so any step beyond ±4000000 must leave
    // the range; rejecting it first also keeps the day sum small.
    if (delta > 4000000 || delta < -4000000) RaiseDateRange(kx::Format(u"%d", {delta}));
    // Minus subtracts the delta and every other operator adds it; e.g. 2024-03-01 minus 1 goes
    // through day numbers to 2024-02-29.
    const int64_t days = VdbDateToDays(stamp.Date) + (op == dboMinus ? -delta : delta);
    CheckDays(days);
    const int32_t date = VdbDaysToDate(days);
    // The result type decides what is written: a plain date, or the new date with the original
    // time of day.
    if (resultType.GetColumnType() == dtDate) {
      resultType.SetDate(result, date);
    } else {
      resultType.SetTimeStamp(result, {date, stamp.Time});
    }
    return;
  }
  // Past this point only subtraction of two values of the same kind is handled.
  if (op != dboMinus || other.GetColumnType() != FColumnType) {
    VdbTypeError(type_error::kNotImplemented);
  }
  const TVdbTimeStamp otherStamp = other.GetTimeStamp(otherValue);
  // thisIsLeft orders the operands, so the result is always left minus right, whichever side this
  // value came from.
  const TVdbTimeStamp& left = thisIsLeft ? stamp : otherStamp;
  const TVdbTimeStamp& right = thisIsLeft ? otherStamp : stamp;
  const int64_t days = VdbDateToDays(left.Date) - VdbDateToDays(right.Date);
  if (FColumnType == dtDate) {
    resultType.SetInteger(result, days);
  } else {
    // The time difference is added as a fraction of a day and may be negative; e.g. 2024-03-02
    // 06:00 minus 2024-03-01 18:00 gives 1 + (21600000 - 64800000) / 86400000 = 0.5.
    resultType.SetDouble(result,
                         static_cast<double>(days) +
                             static_cast<double>(left.Time - right.Time) / kVdbMillisecondsPerDay);
  }
}

}  // namespace vdb
