/*
 * Converts between a table's in-memory definition and the plain description its table file stores.
 * Writing copies the table properties, each column with its byte gap, and the record-id display
 * index, plus an index vector at levels up to 4. It then copies keys, checks and foreign keys as
 * name and text records. Reading builds a new definition in a fixed order: all columns, then the
 * display index, then expression compilation, then constraints, because each later step resolves
 * names against the columns already read. Any inconsistency in what is read is answered as 134,
 * and nothing is handed back until every step succeeds.
 */
#include "engine/definitions/table_description_conversion.h"

#include <algorithm>

#include "engine/definitions/index_resolver.h"
#include "engine/types/date_time_type.h"
#include "engine/types/enum_type.h"
#include "engine/types/float_type.h"
#include "engine/types/string_type.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// The code answered for any description that contradicts itself or the type registry.
constexpr int kCorrupt = 134;

// ---- Writing ----

int DescribeDisplayIndex(const TVdbTableDefinition& table, TVdbExpressionFactory* factory,
                         TVdbErrorSink& errors, TVdbTableDescription& d) {
  // Without a record-id column no display-index fields are written, and they keep their defaults.
  const TVdbRecordIdColumnDef* recordId = table.GetRecordIdColumnDef();
  if (recordId == nullptr) return 0;
  d.RecordIdIndexSpec = recordId->GetIndexSpec();
  d.UniqueIdInfo = table.GetUniqueIds() ? 1 : 0;
  // Above level 4 only the specification text is stored. Lower levels also need the fixed-size
  // vector built below, even from an empty specification.
  if (table.GetLevel() > 4) return 0;
  TVdbSortDef display;
  display.SetUnique(table.GetUniqueIds());
  if (!recordId->GetIndexSpec().empty()) {
    const TVdbIndexResolver resolver(table.Columns(), factory);
    const int result = resolver.CalcIndexDefinition(recordId->GetIndexSpec(), table.GetUniqueIds(),
                                                    display, errors);
    if (result != 0) return result;
  }
  try {
    // GetVectorData throws EVdbEngine when the index cannot be put into a vector. The throw
    // becomes the negated code in errors.
    const TVdbIndexVector vector = display.GetVectorData(table.GetLevel());
    d.RecordIdIndexVector.assign(vector.begin(), vector.end());
  } catch (const EVdbEngine& error) {
    return VdbReportError(errors, error);
  }
  return 0;
}

// ---- Reading ----

const TVdbDataType* StoredType(const TVdbStoredColumn& s, int16_t level) {
  const bool nullable = (s.Options & coNullable) != 0;
  switch (s.ColumnType) {
    // Only strings keep a maximum length, memos are given 0, and float, enum and time types take
    // their own parameter. Every other code is looked up by code and nullability alone.
    case dtString:
    case dtWideString:
      return TVdbDataType::GetStringType(s.ColumnType, nullable, s.MaxLength, s.CollationName,
                                         level);
    case dtMemo:
    case dtWideMemo:
      return TVdbDataType::GetStringType(s.ColumnType, nullable, 0, s.CollationName, level);
    case dtFloat:
      return TVdbDataType::GetFloatType(dtFloat, nullable, s.Scale, level);
    case dtEnum:
      return TVdbDataType::GetEnumType(nullable, false,
                                       std::span<const std::u16string>(s.EnumNames), level);
    case dtTime:
      return TVdbDataType::GetDateTimeType(dtTime, nullable, s.Precision, level);
    default:
      return TVdbDataType::GetDataType(s.ColumnType, nullable, level);
  }
}

int ReadColumn(const TVdbStoredColumn& s, TVdbColumnDefs& columns, TVdbErrorSink& errors) {
  // Tables are made with named items only: an item without a name could not be told from a
  // missing value, nor written as text and read back.
  if (s.ColumnType == dtEnum && std::ranges::any_of(s.EnumNames, &std::u16string::empty)) {
    return VdbReportError(errors, kCorrupt);
  }
  const TVdbDataType* type = nullptr;
  try {
    type = StoredType(s, columns.GetLevel());
  } catch (const EVdbEngine& error) {
    // An unknown collation (138) keeps its own code. Every other registry failure, engine or
    // general, becomes 134.
    if (error.Code() == 138) return VdbReportError(errors, error);
    return VdbReportError(errors, kCorrupt);
  } catch (const kx::Exception&) {
    return VdbReportError(errors, kCorrupt);
  }
  std::unique_ptr<TVdbColumnDef> column =
      CreateStringColumnDef(s.Name, type, s.Options, s.CollationName);
  // The stored size must equal the registry type's size. For example, a stored Size of 4 for a
  // type whose GetDataSize is 8 gives 134.
  if (column == nullptr || type->GetDataSize() != s.Size) return VdbReportError(errors, kCorrupt);
  column->LoadFromStored(s);
  // The gap keeps the stored byte layout, and VdbDescribeTable writes it back unchanged.
  column->SetGapBefore(s.SkippedBytesBefore);
  if (!s.Calculation.empty()) {
    // The flag chooses between the query and procedural dialects. Compiling is left to
    // PrepareExpressions.
    column->SetCalculation(std::make_unique<TVdbCalculation>(
        s.Calculation, s.CalculationInQueryDialect ? tesVelmoraSQL : tesVelmoraPL));
  }
  columns.Add(std::move(column));
  return 0;
}

// The display index specification of levels 2 to 4 from its vector.
int ReadDisplayVector(const TVdbTableDescription& d, TVdbExpressionFactory* factory,
                      TVdbTableDefinition& table, TVdbErrorSink& errors,
                      std::u16string& specification) {
  // An empty vector means none was stored, and the text specification is kept. Any other size than
  // kVdbIndexVectorSize is damage.
  if (d.RecordIdIndexVector.empty()) return 0;
  if (d.RecordIdIndexVector.size() != kVdbIndexVectorSize) return VdbReportError(errors, kCorrupt);
  TVdbSortDef display(u"sys_Id");
  try {
    display.SetVectorData(d.RecordIdIndexVector, factory, table.GetLevel(), &table.Columns());
  } catch (const EVdbEngine& error) {
    // An unresolved column (98) in a stored vector means a damaged file, so it becomes 134. Other
    // codes pass through.
    if (error.Code() == 98) return VdbReportError(errors, kCorrupt);
    return VdbReportError(errors, error);
  }
  for (const TVdbSortItem& item : display.Items()) {
    // Each item of a column-based display index must name an existing column number.
    if (!display.IsCalculated() && table.Columns().ByNo(item.ColumnNo) == nullptr) {
      return VdbReportError(errors, kCorrupt);
    }
  }
  // The vector's unique flag overrides the UniqueIdInfo set just before, and its rebuilt text
  // replaces the stored text.
  table.SetUniqueIds(display.IsUnique());
  specification = display.CalcSpecification(table.Columns(), false, false, 0, false);
  return 0;
}

int ReadRecordId(const TVdbTableDescription& d, TVdbExpressionFactory* factory,
                 TVdbTableDefinition& table, TVdbErrorSink& errors) {
  const int position = table.GetRecordIdColumn();
  if (position < 0) return 0;
  std::u16string specification = d.RecordIdIndexSpec;
  table.SetUniqueIds(d.UniqueIdInfo != 0);
  // At levels 2 to 4 the vector, when present, decides the specification and the unique flag.
  if (table.GetLevel() <= 4) {
    const int result = ReadDisplayVector(d, factory, table, errors, specification);
    if (result != 0) return result;
  }
  // The cast relies on the column read for a RecordId type being a TVdbRecordIdColumnDef.
  static_cast<TVdbRecordIdColumnDef&>(table.Columns().At(position))
      .SetIndexSpec(std::move(specification));
  return 0;
}

// Whether every name resolves to a column.
bool ColumnsExist(const TVdbColumnDefs& columns, const std::vector<std::u16string>& names) {
  // An empty list counts as missing, so a foreign key with no child columns is damaged.
  if (names.empty()) return false;
  for (const std::u16string& name : names) {
    if (columns.Find(name) < 0) return false;
  }
  return true;
}

int ReadConstraints(const TVdbTableDescription& d, TVdbExpressionFactory* factory,
                    TVdbTableDefinition& table, TVdbErrorSink& errors) {
  // The resolver has no factory, so key indexes resolve over plain columns only.
  const TVdbIndexResolver resolver(table.Columns());
  for (const TVdbStoredCandidateKey& stored : d.CandidateKeys) {
    auto key = std::make_unique<TVdbCandidateKeyDef>(stored.Name, stored.IsPrimary,
                                                     VdbSplitColumnNames(stored.ColumnNames));
    auto index = std::make_unique<TVdbSortDef>(stored.Name);
    // A key whose index does not resolve means a damaged description, not a bad request.
    TVdbLastError ignored;
    if (resolver.CalcIndexDefinition(key->GetKeySpec(), true, *index, ignored) != 0 ||
        resolver.CheckIndexDefinition(*index, ignored) != 0) {
      return VdbReportError(errors, kCorrupt);
    }
    key->SetIndexDef(std::move(index));
    table.KeyDefs().Add(std::move(key));
  }
  for (const TVdbStoredCheck& stored : d.Checks) {
    std::unique_ptr<TVdbCondition> condition;
    if (factory != nullptr) {
      try {
        condition = factory->CreateCondition(stored.Condition, tesVelmoraSQL, table.GetLevel(),
                                             table.Columns());
      } catch (const EVdbEngine& error) {
        return VdbReportError(errors, error);
      }
    }
    // With no factory, or a factory that answers null, the condition is kept as uncompiled source.
    if (condition == nullptr) {
      condition = std::make_unique<TVdbCondition>(stored.Condition, tesVelmoraSQL);
    }
    table.Checks().Add(std::make_unique<TVdbCheckDef>(stored.Name, std::move(condition)));
  }
  for (const TVdbStoredForeignKey& stored : d.ForeignKeys) {
    std::vector<std::u16string> columns = VdbSplitColumnNames(stored.ChildColumns);
    // Actions above traCascade are damage. The parent table and parent columns are not checked
    // here.
    if (stored.UpdateAction > traCascade || stored.DeleteAction > traCascade ||
        !ColumnsExist(table.Columns(), columns)) {
      return VdbReportError(errors, kCorrupt);
    }
    table.ForeignKeyDefs().Add(std::make_unique<TVdbForeignKeyDef>(
        stored.Name, std::move(columns), stored.ParentTable,
        VdbSplitColumnNames(stored.ParentColumns),
        static_cast<TVdbReferentialAction>(stored.UpdateAction),
        static_cast<TVdbReferentialAction>(stored.DeleteAction)));
  }
  return 0;
}

}  // namespace

int VdbDescribeTable(const TVdbTableDefinition& table, TVdbExpressionFactory* factory,
                     TVdbErrorSink& errors, TVdbTableDescription& description) {
  // The description is built in a local and moved out only at the end, so a failure leaves the
  // caller's description unchanged.
  TVdbTableDescription d;
  d.Capacity = table.GetCapacity();
  d.CollationName = table.GetCollationName();
  d.UserTypes = table.UserTypes();
  const TVdbColumnDefs& columns = table.Columns();
  for (int i = 0; i < columns.Count(); ++i) {
    TVdbStoredColumn stored;
    columns.At(i).SaveToStored(stored);
    stored.SkippedBytesBefore = columns.At(i).GetGapBefore();
    d.Columns.push_back(std::move(stored));
  }
  d.SkippedTrailingBytes = columns.GetTrailingGap();
  // A display index that cannot be stored stops the conversion before any constraint is written.
  const int result = DescribeDisplayIndex(table, factory, errors, d);
  if (result != 0) return result;
  for (int i = 0; i < table.KeyDefs().Count(); ++i) {
    const TVdbCandidateKeyDef& key = table.KeyDefs()[i];
    d.CandidateKeys.push_back({key.IsPrimary(), key.GetName(), key.GetColumnNamesStr()});
  }
  for (int i = 0; i < table.Checks().Count(); ++i) {
    const TVdbCheckDef& check = table.Checks()[i];
    d.Checks.push_back({check.GetName(), check.GetCondition().GetSource()});
  }
  for (int i = 0; i < table.ForeignKeyDefs().Count(); ++i) {
    const TVdbForeignKeyDef& key = table.ForeignKeyDefs()[i];
    d.ForeignKeys.push_back({key.GetName(), VdbJoinColumnNames(key.GetColumnNames()),
                             key.GetParentTableName(),
                             VdbJoinColumnNames(key.GetParentColumnNames()), key.GetUpdateAction(),
                             key.GetDeleteAction()});
  }
  description = std::move(d);
  return 0;
}

int VdbTableFromDescription(const TVdbTableDescription& description, int16_t level,
                            std::u16string fileName, TVdbExpressionFactory* factory,
                            TVdbErrorSink& errors, std::unique_ptr<TVdbTableDefinition>& table) {
  // The definition stays local and is given to table only after every step succeeds. Its
  // constructor turns a level outside 1..6 into 6.
  auto made = std::make_unique<TVdbTableDefinition>(
      std::move(fileName), level, description.Capacity, description.CollationName);
  made->UserTypes() = description.UserTypes;
  for (const TVdbStoredColumn& stored : description.Columns) {
    const int result = ReadColumn(stored, made->Columns(), errors);
    if (result != 0) return result;
  }
  made->Columns().SetTrailingGap(description.SkippedTrailingBytes);
  // The display index and compilation both need every column read first. Constraints come last
  // because keys and checks resolve against the finished columns. The first nonzero result skips
  // the later steps.
  int result = ReadRecordId(description, factory, *made, errors);
  if (result == 0 && factory != nullptr) result = made->PrepareExpressions(*factory, errors);
  if (result == 0) result = ReadConstraints(description, factory, *made, errors);
  if (result != 0) return result;
  table = std::move(made);
  return 0;
}

}  // namespace vdb
