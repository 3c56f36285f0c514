/*
 * Makes the column definitions of a query's result and the requests for the tables that hold an
 * answer. Every column made here is put at kResultLevel, whether it is copied from a base column,
 * where SetBase records the slot and field it came from, or built for an expression's type.
 * VdbColumnRequestOf goes the other way, turning a column back into the request a table column is
 * created from.
 */
#include "query/execution/result_columns.h"

#include "engine/types/date_time_type.h"
#include "engine/types/float_type.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

constexpr int16_t kResultLevel = 6;

}  // namespace

std::unique_ptr<TVdbColumnDef> VdbCopiedResultColumn(const TVdbColumnDef& base, std::u16string name,
                                                     bool nullable, int rltnIdx, int fieldNo) {
  std::unique_ptr<TVdbColumnDef> column;
  // A nullable copy of an auto-increment column is a new nullable integer column rather than a
  // clone; every other base keeps its clone's type.
  if (base.GetColumnType() == dtAutoInc && nullable) {
    column = CreateColumnDef(std::move(name),
                             TVdbDataType::GetDataType(dtInteger, true, kResultLevel), coNullable);
  } else {
    column = base.Clone();
    column->SetName(std::move(name));
    column->SetCalculation(nullptr);
    column->SetOptions(0);
    column->SetTableLevel(kResultLevel);
    if (nullable) column->SetNullable(true, kResultLevel);
  }
  // rltnIdx and fieldNo are narrowed to int16_t, so they must fit that range.
  column->SetBase(static_cast<int16_t>(rltnIdx), static_cast<int16_t>(fieldNo));
  return column;
}

std::unique_ptr<TVdbColumnDef> VdbExpressionResultColumn(std::u16string name,
                                                         const TVdbDataType& type) {
  // When the type has no variant at kResultLevel, the type itself is used.
  const TVdbDataType* leveled = type.GetLevelType(kResultLevel);
  auto column = CreateColumnDef(std::move(name), leveled != nullptr ? leveled : &type,
                                type.GetNullable() ? uint32_t{coNullable} : 0u);
  if (column == nullptr) VdbRaise(144, {type.GetSqlName()});
  return column;
}

TVdbColumnRequest VdbColumnRequestOf(const TVdbColumnDef& column) {
  TVdbColumnRequest request;
  const TVdbDataType& type = *column.GetDataType();
  request.Name = column.GetName();
  request.ColumnType = type.GetColumnType();
  request.Options = column.GetNullable() ? uint32_t{coNullable} : 0u;
  // Only the first matching column class adds its extra settings; any other class yields just the
  // name, type and nullability.
  if (const auto* text = dynamic_cast<const TVdbTextColumnDef*>(&column)) {
    request.MaxLength = text->GetMaxLength();
    request.CollationName = text->GetCollationName();
  } else if (const auto* number = dynamic_cast<const TVdbNumberColumnDef*>(&column)) {
    request.Scale = number->GetScale();
  } else if (const auto* time = dynamic_cast<const TVdbTimeColumnDef*>(&column)) {
    request.Precision = time->GetPrecision();
  } else if (const auto* enumeration = dynamic_cast<const TVdbEnumColumnDef*>(&column)) {
    request.EnumNames = enumeration->GetItemNames();
  } else if (const auto* id = dynamic_cast<const TVdbRecordIdColumnDef*>(&column)) {
    request.IndexSpec = id->GetIndexSpec();
    request.StartValue = id->GetStartValue();
  } else if (const auto* link = dynamic_cast<const TVdbAdlColumnDef*>(&column)) {
    request.LinkedTable = link->GetLinkedTable();
  }
  return request;
}

}  // namespace vdb
