#pragma once

// Filling a record buffer of a table column by column through the columns' data types, as
// the benchmarks that write tables through the relation layer do.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/definitions/column_validation.h"
#include "engine/relation/base_table.h"

namespace kx::bench {

// A nullable wide-text column of the given length under the Hungarian collation.
inline vdb::TVdbColumnRequest HungarianText(std::u16string name, int32_t length) {
  vdb::TVdbColumnRequest request;
  request.Name = std::move(name);
  request.ColumnType = vdb::dtWideString;
  request.MaxLength = length;
  request.Options = vdb::coNullable;
  request.CollationName = u"Hungarian";
  return request;
}

inline void SetText(vdb::TVdbBaseTable& table, uint8_t* record, std::u16string_view column,
                    std::u16string_view text) {
  const vdb::TVdbColumnDef& def =
      table.Definition().Columns().At(table.Definition().Columns().Find(column));
  vdb::TVdbDataValue value;
  def.GetDataType()->SetReference(value, record + def.GetPosition());
  def.GetDataType()->SetWideString(value, text);
}

inline void SetNumber(vdb::TVdbBaseTable& table, uint8_t* record, std::u16string_view column,
                      int64_t n) {
  const vdb::TVdbColumnDef& def =
      table.Definition().Columns().At(table.Definition().Columns().Find(column));
  vdb::TVdbDataValue value;
  def.GetDataType()->SetReference(value, record + def.GetPosition());
  def.GetDataType()->SetInteger(value, n);
}

}  // namespace kx::bench
