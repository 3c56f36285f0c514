/*
 * Maps the query language's type names to SQL type codes, SQL type codes to column type codes, and
 * a written column type with its parameters to a data type object. Name lookup scans a fixed table
 * case-insensitively, and DECIMAL, DOUBLE, FLOAT and REAL all fold to sqlDouble. SqlTypeDataType
 * takes its code from SqlTypeColumnType, then picks the factory by SQL type, passing table level 6
 * to each one.
 */
#include "query/syntax/sql_types.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/types/data_type.h"
#include "engine/types/date_time_type.h"
#include "engine/types/enum_type.h"
#include "engine/types/float_type.h"
#include "engine/types/string_type.h"
#include "platform/os/text.h"

namespace vdb {

namespace {

struct TTypeName {
  std::u16string_view Name;
  TVdbSqlType Type;
};

constexpr TTypeName kTypeNames[] = {
    {u"AUTOINC", sqlAutoInc},
    {u"BIGINT", sqlBigInt},
    {u"BOOLEAN", sqlBoolean},
    {u"BYTE", sqlByte},
    {u"CHAR", sqlChar},
    {u"VARCHAR", sqlVarChar},
    {u"WCHAR", sqlWChar},
    {u"VARWCHAR", sqlVarWChar},
    {u"DATE", sqlDate},
    {u"DECIMAL", sqlDouble},
    {u"DOUBLE", sqlDouble},
    {u"FLOAT", sqlDouble},
    {u"REAL", sqlDouble},
    {u"ENUM", sqlEnum},
    {u"GUID", sqlGuid},
    {u"INTEGER", sqlInteger},
    {u"LINK", sqlLink},
    {u"RELATION", sqlRelation},
    {u"LONGVARBINARY", sqlLongVarBinary},
    {u"LONGVARCHAR", sqlLongVarChar},
    {u"LONGVARWCHAR", sqlLongVarWChar},
    {u"SMALLINT", sqlSmallInt},
    {u"TIME", sqlTime},
    {u"TIMESTAMP", sqlTimeStamp},
};
// Compilation fails if a name is added to or dropped from the table without updating this count.
static_assert(std::size(kTypeNames) == 24);

constexpr int16_t kLevel = 6;

}  // namespace

// The first entry whose name matches ignoring ASCII case wins, e.g. "varchar" gives sqlVarChar; a
// name in no entry gives sqlUnknown.
TVdbSqlType SqlTypeByName(std::u16string_view name) {
  for (const TTypeName& entry : kTypeNames) {
    if (kx::SameTextAscii(entry.Name, name)) return entry.Type;
  }
  return sqlUnknown;
}

int16_t SqlTypeColumnType(TVdbSqlType type) {
  switch (type) {
    case sqlAutoInc:
      return dtAutoInc;
    case sqlBigInt:
      return dtLargeInt;
    case sqlBoolean:
      return dtBoolean;
    case sqlByte:
      return dtByte;
    case sqlChar:
    case sqlVarChar:
      return dtString;
    case sqlWChar:
    case sqlVarWChar:
      return dtWideString;
    case sqlDate:
      return dtDate;
    case sqlDouble:
      return dtFloat;
    case sqlEnum:
      return dtEnum;
    case sqlGuid:
      return dtGuid;
    case sqlInteger:
      return dtInteger;
    case sqlLink:
      return dtLink;
    case sqlRelation:
      return dtRelation;
    case sqlLongVarBinary:
      return dtBlob;
    case sqlLongVarChar:
      return dtMemo;
    case sqlLongVarWChar:
      return dtWideMemo;
    case sqlSmallInt:
      return dtSmallInt;
    case sqlTime:
      return dtTime;
    case sqlTimeStamp:
      return dtDateTime;
    // sqlUnknown, and any value outside the enumeration, falls through to dtUnknown.
    case sqlUnknown:
      break;
  }
  return dtUnknown;
}

bool SqlTypeNeedsSize(TVdbSqlType type) {
  return type == sqlChar || type == sqlVarChar || type == sqlWChar || type == sqlVarWChar;
}

const TVdbDataType* SqlTypeDataType(const TVdbSqlColumnType& type, bool nullable) {
  const int16_t code = SqlTypeColumnType(type.SqlType);
  switch (type.SqlType) {
    case sqlChar:
    case sqlVarChar:
    case sqlWChar:
    case sqlVarWChar:
      // Only the string types pass the written Size and StringParam on to the factory.
      return TVdbDataType::GetStringType(code, nullable, type.Size, type.StringParam, kLevel);
    case sqlDouble:
      // Every type of the DOUBLE family gets the same float type, with the fixed parameter 2,
      // whatever size or precision was written.
      return TVdbDataType::GetFloatType(dtFloat, nullable, 2, kLevel);
    case sqlTime:
      // A TIME written without a precision (0) gets precision 3; any other precision is passed
      // through.
      return TVdbDataType::GetDateTimeType(dtTime, nullable,
                                           type.Precision == 0 ? 3 : type.Precision, kLevel);
    case sqlEnum: {
      std::vector<std::u16string> names;
      std::u16string_view rest = type.StringParam;
      // Splits StringParam at each comma: "a,b,c" gives a, b, c; "a,,b" gives a, an empty name, b;
      // a trailing comma adds no empty name, because the loop stops once rest is empty; an empty
      // StringParam gives no names.
      while (!rest.empty()) {
        // find returns npos once no comma is left, and min caps that at the size, so the last name
        // takes the rest of the view.
        const size_t comma = std::min(rest.find(u','), rest.size());
        names.emplace_back(rest.substr(0, comma));
        // After the last name, comma equals the size, and min keeps the removal within the view.
        rest.remove_prefix(std::min(comma + 1, rest.size()));
      }
      return TVdbDataType::GetEnumType(nullable, false, names, kLevel);
    }
    case sqlAutoInc:
      // AUTOINC values get the plain integer data type, not one built from dtAutoInc.
      return TVdbDataType::GetDataType(dtInteger, nullable, kLevel);
    default:
      // The remaining types use only their column type code; sqlUnknown arrives here with
      // dtUnknown.
      return TVdbDataType::GetDataType(code, nullable, kLevel);
  }
}

}  // namespace vdb
