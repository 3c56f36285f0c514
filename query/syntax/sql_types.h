#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vdb {

class TVdbDataType;

// The data type names of the query language (CAST and column definitions).
enum TVdbSqlType : uint8_t {
  sqlUnknown,
  sqlAutoInc,
  sqlBigInt,
  sqlBoolean,
  sqlByte,
  sqlChar,
  sqlVarChar,
  sqlWChar,
  sqlVarWChar,
  sqlDate,
  sqlDouble,
  sqlEnum,
  sqlGuid,
  sqlInteger,
  sqlLink,
  sqlRelation,
  sqlLongVarBinary,
  sqlLongVarChar,
  sqlLongVarWChar,
  sqlSmallInt,
  sqlTime,
  sqlTimeStamp,
};

// The type of a column (or a CAST target) as written: the type name and its parameters.
// StringParam holds a collation, a linked table, enumeration names joined by "," or an
// auto-increment index specification.
struct TVdbSqlColumnType {
  TVdbSqlType SqlType = sqlUnknown;
  int32_t Size = 0;
  int32_t Precision = 0;
  std::u16string StringParam;
  // The text as written, for rendering ("VARCHAR(20)").
  std::u16string Text;
};

// The SQL type of a type name (compared case-insensitively); sqlUnknown for no name.
TVdbSqlType SqlTypeByName(std::u16string_view name);
// The column type code of an SQL type.
int16_t SqlTypeColumnType(TVdbSqlType type);
// Whether the type name takes "(" size ")" (required).
bool SqlTypeNeedsSize(TVdbSqlType type);
// The data type values of the SQL type take (nullable, table level 6); raises EVdbEngine
// for parameters no type accepts (189, 138, "Enum overflow").
const TVdbDataType* SqlTypeDataType(const TVdbSqlColumnType& type, bool nullable);

}  // namespace vdb
