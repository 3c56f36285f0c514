// The dataset's filter passed to the cursor, and searches by condition (Locate, Lookup).
#include <cmath>

#include "dataset/calls/engine_calls.h"
#include "dataset/calls/status.h"
#include "dataset/components/vdb_dataset.h"
#include "dataset/components/velmora_errors.h"
#include "engine/types/data_value.h"
#include "platform/data/blob_fields.h"
#include "platform/data/text_conversions.h"
#include "platform/locale/code_page.h"

namespace kx::dataset {
namespace {

using data::TFieldValue;

// The filter mode word: static (1) or incremental (15) with local formats (64).
constexpr uint16_t kStaticFilterMode = 65;
constexpr uint16_t kIncrementalFilterMode = 79;
constexpr uint16_t kCaseInsensitive = 16;
constexpr uint16_t kPartialMatch = 32;
// Base words for Locate and Lookup. Locate adds the same kPartialMatch and kCaseInsensitive flags
// to its word, while Lookup uses its word as it is.
constexpr uint16_t kLocateMode = 5;
constexpr uint16_t kLookupMode = 4;

// Wraps text in single quotes and doubles each quote inside, so the engine reads it as one
// literal: Nagyi 'titkos' becomes 'Nagyi ''titkos'''.
std::u16string Quoted(std::u16string_view text) {
  std::u16string quoted = u"'";
  for (const char16_t c : text) {
    quoted += c;
    if (c == u'\'') quoted += u'\'';
  }
  return quoted + u"'";
}

// The engine's notation of a number: a point as the decimal separator.
std::u16string NumberText(double value) {
  data::TFormatSettings settings;
  settings.DecimalSeparator = u'.';
  return data::FloatToStr(value, settings);
}

// The plain text of a value (text as it is, numbers in decimal, moments in the program's
// format), for literals of columns that take any text form.
std::u16string PlainText(const TFieldValue& value) {
  // Alternatives not listed here, such as null and bytes, give an empty string. ConditionLiteral
  // rejects both before calling, and its default case treats an empty result as failure.
  if (const auto* text = std::get_if<std::u16string>(&value)) return *text;
  if (const auto* number = std::get_if<int64_t>(&value)) return Format(u"%d", {*number});
  if (const auto* d = std::get_if<double>(&value)) return NumberText(*d);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? u"true" : u"false";
  if (const auto* moment = std::get_if<data::TDateTime>(&value))
    return data::DateTimeToStr(*moment);
  return {};
}

// Finds the moment a value stands for. A date-time is used as it is, text only if it parses as a
// date-time, and a double as the serial date-time value. Any other kind (integer, bool, null,
// bytes) returns false.
bool MomentOf(const TFieldValue& value, data::TDateTime& moment) {
  if (const auto* m = std::get_if<data::TDateTime>(&value)) {
    moment = *m;
    return true;
  }
  if (const auto* text = std::get_if<std::u16string>(&value)) {
    return data::TryStrToDateTime(*text, moment);
  }
  if (const auto* d = std::get_if<double>(&value)) {
    moment = data::TDateTime{*d};
    return true;
  }
  return false;
}

// A memo or blob content as its field's value: memo text from its code page, wide memo
// text from UTF-16, blob bytes as they are; empty is null.
TFieldValue BlobValue(const data::TField& field, const data::TBytes& bytes) {
  if (bytes.empty()) return {};
  if (field.DataType() == data::ftWideMemo) {
    // Two bytes make each character, low byte first. An odd trailing byte is dropped by the
    // halving.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return TFieldValue{std::move(text)};
  }
  // A memo whose code page is not found, and any other blob field, falls through and returns the
  // raw bytes.
  if (const auto* memo = dynamic_cast<const data::TMemoField*>(&field)) {
    const locale::TCodePage* page = locale::TCodePage::Find(memo->CodePage());
    if (page != nullptr) {
      return TFieldValue{page->ToUnicode(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))};
    }
  }
  return TFieldValue{bytes};
}

// The same column types ConditionLiteral quotes as text. LocateCondition uses this to decide
// whether a partial key can become a like pattern.
bool IsTextColumn(int16_t columnType) {
  switch (columnType) {
    case vdb::dtChar:
    case vdb::dtString:
    case vdb::dtWideString:
    case vdb::dtMemo:
    case vdb::dtWideMemo:
    case vdb::dtGuid:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Writes the literal for value in the form the engine expects for a column of columnType, and
// returns whether one could be made. precision matters only for time columns. Locate conditions
// and query parameter binding both use it.
bool TVdbDataSet::ConditionLiteral(const TFieldValue& value, int16_t columnType, int precision,
                                   std::u16string& literal) {
  // Null and byte values have no literal in any column type. LocateCondition handles null itself
  // by writing "is null".
  if (data::IsNullValue(value) || std::holds_alternative<data::TBytes>(value)) return false;
  data::TDateTime moment;
  switch (columnType) {
    case vdb::dtChar:
    case vdb::dtString:
    case vdb::dtWideString:
    case vdb::dtMemo:
    case vdb::dtWideMemo:
    case vdb::dtGuid:
      // Any kind of value is turned into text first, so the integer 5 in a string column becomes
      // '5'.
      literal = Quoted(PlainText(value));
      return true;
    // Accepts a double, an integer, or text that parses as a number, and writes it with a point,
    // e.g. 2.5 gives 2.5. Bool and date-time values fail.
    case vdb::dtFloat: {
      double number = 0;
      if (const auto* d = std::get_if<double>(&value)) {
        number = *d;
      } else if (const auto* i = std::get_if<int64_t>(&value)) {
        number = static_cast<double>(*i);
      } else if (const auto* text = std::get_if<std::u16string>(&value)) {
        if (!data::TryStrToFloat(*text, number)) return false;
      } else {
        return false;
      }
      literal = NumberText(number);
      return true;
    }
    // Booleans never fail here. Integers map nonzero to true, and other kinds pass their plain
    // text through, e.g. the double 1.5 is written as 1.5.
    case vdb::dtBoolean:
      if (const auto* b = std::get_if<bool>(&value)) {
        literal = *b ? u"true" : u"false";
      } else if (const auto* i = std::get_if<int64_t>(&value)) {
        literal = *i != 0 ? u"true" : u"false";
      } else {
        literal = PlainText(value);
      }
      return true;
    case vdb::dtDate:
      if (!MomentOf(value, moment)) return false;
      // A date value of 31 December 2010 gives 31.12.2010, and any time of day is dropped.
      literal = data::FormatDateTime(u"dd.mm.yyyy", moment);
      return true;
    case vdb::dtTime: {
      if (!MomentOf(value, moment)) return false;
      // Hours, minutes, seconds or milliseconds, as the column keeps them.
      static constexpr size_t kLengths[] = {12, 2, 5, 8, 12};
      // kLengths are prefix lengths of hh:nn:ss.zzz. Precision 2 keeps 5 characters, so
      // 14:30:05.120 gives 14:30; precision 4, or any value outside 1 to 4, keeps all 12.
      const size_t length = kLengths[precision >= 1 && precision <= 4 ? precision : 0];
      literal = data::FormatDateTime(u"hh:nn:ss.zzz", moment).substr(0, length);
      return true;
    }
    case vdb::dtDateTime:
      if (!MomentOf(value, moment)) return false;
      // Date and time are joined by an underscore, e.g. 31.12.2010_14:30:05.120.
      literal = data::FormatDateTime(u"dd.mm.yyyy_hh:nn:ss.zzz", moment);
      return true;
    default:
      // Other column types, integers among them, take the plain text, e.g. -42. An empty text
      // counts as failure.
      literal = PlainText(value);
      return !literal.empty();
  }
}

// ---- Filter ----------------------------------------------------------------------------------

uint16_t TVdbDataSet::FilterMode() const {
  // The mode is a sum of flags. A static filter with default options (partial compare allowed,
  // case kept) gives 65 + 32 = 97, and adding foCaseInsensitive gives 113.
  uint16_t mode = FFilterMethod == tfeIncremental ? kIncrementalFilterMode : kStaticFilterMode;
  if (FilterOptions() & data::foCaseInsensitive) mode += kCaseInsensitive;
  if (!(FilterOptions() & data::foNoPartialCompare)) mode += kPartialMatch;
  return mode;
}

// FFilterActive records whether the cursor's filter is switched on, so PassFilter knows to switch
// it off before replacing the condition.
void TVdbDataSet::ActivateCursorFilter() {
  Check(msg::kSettingFilter, vdb::VdbTableActivateFilter(FTableHdl));
  FFilterActive = true;
}

void TVdbDataSet::DeactivateCursorFilter() {
  Check(msg::kSettingFilter, vdb::VdbTableDeactivateFilter(FTableHdl));
  FFilterActive = false;
}

// Replaces the cursor's condition in order. The filtered count is reset to -1, any active cursor
// filter is switched off, and the condition is set with the current mode word. The filter is
// switched back on only while the dataset is filtered and the condition is non-empty, so an empty
// condition shows every record.
void TVdbDataSet::PassFilter(const std::u16string& condition) {
  FFilteredRecordCount = -1;
  if (FFilterActive) DeactivateCursorFilter();
  const int result = vdb::VdbTableSetSQLFilter(FTableHdl, condition, FilterMode(), false);
  // A failing set clears FFilterUpdated before RaiseStatus reports it; the tests see an
  // EVelmoraExpressionError carrying the condition. The later assignment of true is reached only
  // if RaiseStatus returns.
  if (result < 0) {
    FFilterUpdated = false;
    RaiseStatus(msg::kSettingFilter, result, condition);
  }
  FFilterUpdated = true;
  if (Filtered() && !condition.empty()) ActivateCursorFilter();
}

void TVdbDataSet::PassFilterIfNeeded() {
  // Passes the stored condition only when it has not been passed since it, the options or the
  // method last changed. It also needs something to apply: filtering switched on, or a non-empty
  // condition.
  if (!FFilterUpdated && (Filtered() || !Filter().empty())) PassFilter(Filter());
}

void TVdbDataSet::SetFilter(const std::u16string& filter) {
  if (filter == Filter()) return;
  // Outside an active filtered dataset, the condition is only stored and marked as not passed, so
  // an invalid one is reported later, when filtering is switched on.
  if (!Active() || !Filtered()) {
    FFilterUpdated = false;
    data::TDataSet::SetFilter(filter);
    return;
  }
  CheckBrowseMode();
  try {
    // The new condition is passed before the base class stores it, so on success the cursor and
    // Filter() change together.
    PassFilter(filter);
  } catch (...) {
    // The condition is kept; the cursor shows every record until one is passed.
    data::TDataSet::SetFilter(filter);
    throw;
  }
  data::TDataSet::SetFilter(filter);
}

void TVdbDataSet::SetFiltered(bool filtered) {
  if (filtered == Filtered()) return;
  if (!Active()) {
    data::TDataSet::SetFiltered(filtered);
    return;
  }
  CheckBrowseMode();
  if (filtered) {
    // Filtered() is still false during this PassFilter, so PassFilter does not switch the cursor
    // filter on; the next line does, once. Switching off and on again while FFilterUpdated is
    // still true passes nothing.
    if (!FFilterUpdated) PassFilter(Filter());
    ActivateCursorFilter();
  } else {
    DeactivateCursorFilter();
  }
  // The filtered record count is reset in both directions, since the visible set changes.
  FFilteredRecordCount = -1;
  data::TDataSet::SetFiltered(filtered);
}

void TVdbDataSet::SetFilterOptions(data::TFilterOptions options) {
  if (options == FilterOptions()) return;
  // Options change the mode word, so the condition must be passed again. While the dataset is
  // active and filtered, this happens at once and the dataset moves to its first record.
  FFilterUpdated = false;
  data::TDataSet::SetFilterOptions(options);
  if (Active() && Filtered()) {
    PassFilter(Filter());
    First();
  }
}

void TVdbDataSet::SetFilterMethod(TVdbFilterMethod method) {
  if (method == FFilterMethod) return;
  FFilterMethod = method;
  // The method chooses between the static and incremental mode words, so, as with options, the
  // condition must be passed again.
  FFilterUpdated = false;
  if (Active() && Filtered()) {
    CheckBrowseMode();
    PassFilter(Filter());
    First();
  }
}

// ---- Searching by condition ------------------------------------------------------------------

std::u16string TVdbDataSet::LocateCondition(std::u16string_view keyFields,
                                            const std::vector<TFieldValue>& keyValues,
                                            data::TLocateOptions options) const {
  // Builds one part per key field, joined by " and ". Null keys give " NAME is null", enum columns
  // a quoted comparison, text columns with loPartialKey "$NAME like 'value%'", and anything else
  // "$NAME=literal". For example, keys ETELTIP;JALAPA with Főétel and Hús, on text columns named
  // as the fields, give $ETELTIP='Főétel' and $JALAPA='Hús'.
  const std::vector<data::TField*> fields = GetFieldList(keyFields);
  // A count mismatch is an error, e.g. two values given for one field.
  if (fields.size() != keyValues.size()) {
    data::DatabaseErrorFmt(u"%d key values given for %d key fields",
                           {keyValues.size(), fields.size()}, this);
  }
  std::u16string condition;
  for (size_t i = 0; i < fields.size(); ++i) {
    const data::TField& field = *fields[i];
    const TVdbFieldDefVdb& column = ColumnOf(field);
    const TFieldValue& value = keyValues[i];
    std::u16string part;
    if (data::IsNullValue(value)) {
      part = u" " + column.Name + u" is null";
    } else if (column.FieldType == vdb::dtEnum) {
      part = u" " + column.Name + u" = " + Quoted(PlainText(value));
    } else if (IsTextColumn(column.FieldType) && (options & data::loPartialKey)) {
      part = u"$" + column.Name + u" like " + Quoted(PlainText(value) + u"%");
    } else {
      std::u16string literal;
      // A value with no literal for the column's type is an error naming the field and its type,
      // e.g. bytes, or non-numeric text for a float column.
      if (!ConditionLiteral(value, column.FieldType, static_cast<int>(column.SizeOrPrecision),
                            literal)) {
        data::DatabaseErrorFmt(data::msg::kFieldAccessError,
                               {field.FieldName(), data::FieldTypeName(field.DataType())}, this);
      }
      part = u"$" + column.Name + u"=" + literal;
    }
    if (!condition.empty()) condition += u" and ";
    condition += part;
  }
  return condition;
}

int TVdbDataSet::LocateRecord(const std::u16string& condition, uint16_t mode) {
  // A negative result is raised as an error. A result of 1 means a record was found, so the
  // out-of-table state is cleared. Other values mean not found.
  const int result = vdb::VdbTableLocateRec3(FTableHdl, condition, mode);
  if (result < 0) RaiseStatus(Format(msg::kLocating, {NameForMessages()}), result, condition);
  if (result == 1) FOutOfTableState = ootNone;
  return result;
}

bool TVdbDataSet::Locate(std::u16string_view keyFields, const std::vector<TFieldValue>& keyValues,
                         data::TLocateOptions options) {
  CheckBrowseMode();
  const std::u16string condition = LocateCondition(keyFields, keyValues, options);
  uint16_t mode = kLocateMode;
  // Example: loPartialKey with loCaseInsensitive gives 5 + 32 + 16 = 53. Case insensitivity enters
  // only the mode word, never the condition text.
  if (options & data::loPartialKey) mode += kPartialMatch;
  if (options & data::loCaseInsensitive) mode += kCaseInsensitive;
  // GotoFound receives whether the search found a record. The tests show that a failed Locate
  // leaves the current record as it was.
  return GotoFound([&] { return LocateRecord(condition, mode) == 1; });
}

std::vector<TFieldValue> TVdbDataSet::Lookup(std::u16string_view keyFields,
                                             const std::vector<TFieldValue>& keyValues,
                                             std::u16string_view resultFields) {
  CheckBrowseMode();
  // Lookup never matches partially or ignoring case: it passes options 0 and uses the bare
  // kLookupMode.
  const std::u16string condition = LocateCondition(keyFields, keyValues, 0);
  const std::vector<data::TField*> results = GetFieldList(resultFields);
  // The cursor moves to the record found; the framework puts it back on the active record
  // when it next needs it there.
  CursorPosChanged();
  // Not found gives an empty vector, not a vector of nulls. The found record is read into a
  // separate scratch buffer.
  if (LocateRecord(condition, kLookupMode) != 1) return {};
  data::TRecordBuffer scratch = AllocRecordBuffer();
  std::vector<TFieldValue> values;
  // The scratch buffer is freed on both the normal and the throwing path.
  try {
    ReadCurrentRecord(scratch);
    for (data::TField* field : results) {
      // Values follow the order of resultFields. Fields that are not data fields get an empty
      // value, and blob fields are decoded by BlobValue from the scratch buffer's blob entry.
      if (field->FieldKind() != data::fkData) {
        values.emplace_back();
      } else if (!field->IsBlob()) {
        values.push_back(GetFieldData(*field, scratch));
      } else {
        values.push_back(BlobValue(*field, BlobEntry(scratch, field->FieldNo(), false).Data));
      }
    }
  } catch (...) {
    FreeRecordBuffer(scratch);
    throw;
  }
  FreeRecordBuffer(scratch);
  return values;
}

}  // namespace kx::dataset
