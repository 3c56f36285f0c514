/*
 * Checks a column request against a table's existing columns and builds the definition from it,
 * with limits set by the column list's level. VdbValidateColumn runs its checks in a fixed order
 * and returns the reported error of the first one that fails, or 0. VdbCreateColumn does not call
 * it. It chooses a registry type and subclass, copies the subclass fields and the expression, kept
 * uncompiled, and refuses a column that would reach the record size limit.
 */
#include "engine/definitions/column_validation.h"

#include "engine/definitions/identifiers.h"
#include "engine/types/date_time_type.h"
#include "engine/types/enum_type.h"
#include "engine/types/float_type.h"
#include "engine/types/string_type.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// The check uses >=, so a list that already holds 1000 columns refuses another.
constexpr int kMaxColumns = 1000;
constexpr int32_t kMaxRecordSize = 32768;  // exclusive
// This counts only Link columns that get a system index; those with coNoLinkIndex are not counted.
constexpr int kMaxIndexedLinks = 9;

bool IsTextCode(int16_t code) {
  return code == dtString || code == dtMemo || code == dtWideString || code == dtWideMemo;
}

// Whether a code names a type a column can have.
bool IsColumnTypeCode(int16_t code) {
  // The code must lie between Char and Guid, and 14 and 15 are excluded.
  return code >= dtChar && code <= dtGuid && code != 14 && code != 15;
}

bool IsIndexedLink(int16_t code, uint32_t options) {
  return code == dtLink && (options & coNoLinkIndex) == 0;
}

// Never nullable, whatever was asked: their values cannot be null.
bool IsNeverNullable(int16_t code) {
  return code == dtAutoInc || code == dtRelation;
}

// An enumeration item name: not empty, no control characters, no "," (the field
// description joins the names with it), and below level 5, where the names are stored
// as 8-bit text, only codes up to 255.
bool IsValidEnumName(std::u16string_view name, int16_t level) {
  if (name.empty()) return false;
  for (char16_t c : name) {
    if (c < 32 || c == u',' || (level < 5 && c > 255)) return false;
  }
  return true;
}

int Feature(TVdbErrorSink& errors, const TVdbColumnRequest& request, const char16_t* feature) {
  // Reports error 117 with the column name and the feature word, and returns the result of
  // VdbReportError.
  return VdbReportError(errors, 117, {request.Name, feature});
}

int CheckTypeParameters(const TVdbColumnRequest& r, int16_t level, TVdbErrorSink& errors) {
  switch (r.ColumnType) {
    case dtString:
    case dtWideString: {
      // WideString uses the wide maximum, and String allows 255 below level 4 and the ANSI maximum
      // above. For example, a String of 300 at level 3 fails as "String length".
      const int32_t limit = r.ColumnType == dtWideString ? TVdbStringType::kMaxWideLength
                            : level < 4                  ? 255
                                                         : TVdbStringType::kMaxAnsiLength;
      if (r.MaxLength <= 0) return VdbReportError(errors, 143, {r.Name});
      if (r.MaxLength > limit) return Feature(errors, r, u"String length");
      return 0;
    }
    case dtEnum: {
      // Below level 6 the limit is 15 items of at most 20 characters; from level 6 it is 255 items
      // of at most 40. Length is checked before validity.
      const size_t maxCount = level < 6 ? 15 : 255;
      const size_t maxLength = level < 6 ? 20 : 40;
      if (r.EnumNames.empty() || r.EnumNames.size() > maxCount) {
        return Feature(errors, r, u"Enum value count");
      }
      for (const std::u16string& name : r.EnumNames) {
        if (name.size() > maxLength) return Feature(errors, r, u"Enum value length");
        if (!IsValidEnumName(name, level)) return VdbReportError(errors, 173, {name});
      }
      return 0;
    }
    case dtTime:
      // Below level 4 only precisions that normalize to 2 pass. For example, precision 0 at level
      // 3 gives 2 and passes, while 3 gives 3 and fails.
      if (level < 4 && VdbNormalTimePrecision(r.Precision, level) != 2) {
        return Feature(errors, r, u"Time precision");
      }
      return 0;
    case dtAutoInc:
      return r.StartValue < 1 ? Feature(errors, r, u"Start value") : 0;
    case dtLink:
    case dtRelation:
      // Error 65 is raised with no arguments.
      return r.LinkedTable.empty() ? VdbReportError(errors, 65) : 0;
    default:
      return 0;
  }
}

const TVdbDataType* MakeType(const TVdbColumnRequest& r, bool nullable, int16_t level) {
  switch (r.ColumnType) {
    case dtString:
    case dtWideString:
      return TVdbDataType::GetStringType(r.ColumnType, nullable, r.MaxLength, r.CollationName,
                                         level);
    case dtMemo:
    case dtWideMemo:
      // Memo types take length 0 whatever MaxLength the request holds.
      return TVdbDataType::GetStringType(r.ColumnType, nullable, 0, r.CollationName, level);
    case dtFloat:
      return TVdbDataType::GetFloatType(dtFloat, nullable, r.Scale, level);
    case dtEnum:
      return TVdbDataType::GetEnumType(nullable, false,
                                       std::span<const std::u16string>(r.EnumNames), level);
    case dtTime:
      return TVdbDataType::GetDateTimeType(dtTime, nullable,
                                           VdbNormalTimePrecision(r.Precision, level), level);
    default:
      return TVdbDataType::GetDataType(r.ColumnType, nullable, level);
  }
}

}  // namespace

TVdbColumnRequest ColumnRequest(std::u16string name, int16_t type, uint32_t options) {
  TVdbColumnRequest request;
  request.Name = std::move(name);
  request.ColumnType = type;
  request.Options = options;
  return request;
}

TVdbColumnRequest TextColumnRequest(std::u16string name, int32_t maxLength, int16_t type,
                                    uint32_t options, std::u16string collation) {
  TVdbColumnRequest request = ColumnRequest(std::move(name), type, options);
  request.MaxLength = maxLength;
  request.CollationName = std::move(collation);
  return request;
}

int16_t VdbNormalTimePrecision(int16_t precision, int16_t level) {
  // Precision 0 or below gives 3 from level 4 and 2 below it, 1 or 2 gives 2, 3 gives 3, and 4 or
  // more gives 4.
  if (precision <= 0) return level >= 4 ? 3 : 2;
  if (precision <= 2) return 2;
  return precision == 3 ? 3 : 4;
}

int VdbValidateColumn(const TVdbColumnDefs& columns, const TVdbColumnRequest& r,
                      TVdbErrorSink& errors) {
  const int16_t level = columns.GetLevel();
  const int16_t code = r.ColumnType;
  if (columns.Count() >= kMaxColumns) return VdbReportError(errors, 59);
  if (!VdbIsValidColumnName(r.Name, level)) return VdbReportError(errors, 173, {r.Name});
  // Nullable is not refused for RecordId and Relation; VdbCreateColumn drops it for them instead.
  if ((r.Options & coNullable) != 0 && !IsNeverNullable(code) &&
      !TVdbDataType::MayBeNullable(code, level)) {
    return Feature(errors, r, u"Nullable");
  }
  // dtChar is not a text code here, so a Char collation is not checked.
  if (IsTextCode(code) && !r.CollationName.empty()) {
    if (level < 6) return Feature(errors, r, u"Collation");
    if (TVdbCollation::Find(r.CollationName) == nullptr) {
      return VdbReportError(errors, 138, {r.CollationName});
    }
  }
  // Codes from Integer to Guid need level 3 or above.
  if (!IsColumnTypeCode(code) || (code >= dtInteger && code <= dtGuid && level <= 2)) {
    return Feature(errors, r, u"Data type");
  }
  if (IsIndexedLink(code, r.Options)) {
    int links = 0;
    for (int i = 0; i < columns.Count(); ++i) {
      const TVdbColumnDef& column = columns.At(i);
      if (IsIndexedLink(column.GetColumnType(), column.GetOptions())) ++links;
    }
    if (links >= kMaxIndexedLinks) return VdbReportError(errors, 73);
  }
  if (columns.Find(r.Name) >= 0) return VdbReportError(errors, 71, {r.Name});
  // A default value (an expression without coCalculated) is refused below level 4 and for Memo,
  // Blob, Relation and WideMemo, while calculations pass.
  if (!r.Expression.empty() && (r.Options & coCalculated) == 0 &&
      (level < 4 || code == dtMemo || code == dtBlob || code == dtRelation || code == dtWideMemo)) {
    return Feature(errors, r, u"Default value");
  }
  return CheckTypeParameters(r, level, errors);
}

int VdbCreateColumn(const TVdbColumnDefs& columns, const TVdbColumnRequest& r,
                    TVdbErrorSink& errors, std::unique_ptr<TVdbColumnDef>& column) {
  const int16_t level = columns.GetLevel();
  const bool nullable = (r.Options & coNullable) != 0 && !IsNeverNullable(r.ColumnType);
  // Only these four bits pass on; coNullable and coNullByte come from the type.
  const uint32_t options =
      r.Options & (coCalculated | coUncompiled | coOnAppendOnly | coNoLinkIndex);
  std::unique_ptr<TVdbColumnDef> made;
  try {
    made = CreateStringColumnDef(r.Name, MakeType(r, nullable, level), options,
                                 IsTextCode(r.ColumnType) ? r.CollationName : std::u16string());
  } catch (const EVdbEngine& error) {
    // A registry failure raised as EVdbEngine is turned into a reported error instead of escaping.
    return VdbReportError(errors, error);
  }
  if (made == nullptr) return Feature(errors, r, u"Data type");
  if (auto* recordId = dynamic_cast<TVdbRecordIdColumnDef*>(made.get())) {
    recordId->SetIndexSpec(r.IndexSpec);
    recordId->SetStartValue(r.StartValue);
  } else if (auto* link = dynamic_cast<TVdbAdlColumnDef*>(made.get())) {
    link->SetLinkedTable(r.LinkedTable);
  }
  if (!r.Expression.empty()) {
    // The expression stays uncompiled, keeping its source and syntax.
    made->SetCalculation(std::make_unique<TVdbCalculation>(r.Expression, r.Syntax));
  }
  // GetRecordSize includes gaps and the trailing gap. For example, 32760 plus a new size of 8
  // reaches 32768 and fails with 59; on any failure column is left unchanged.
  if (columns.GetRecordSize() + made->GetSize() >= kMaxRecordSize) {
    return VdbReportError(errors, 59);
  }
  column = std::move(made);
  return 0;
}

}  // namespace vdb
