/*
 * Turns a table description from the call layer into SQL text that makes the table again, and
 * writes its rows as INSERT statements. CreateTableStatement builds one definition per column
 * through ColumnType and ColumnDefinition, then adds primary and unique keys picked out by index
 * name. CreateIndexStatements writes the user indexes, rebuilding their sort specifications from
 * column numbers. TInsertWriter is a result sink: Begin must run before Row, since it fixes the
 * column list and the stored flags that Row uses to skip calculated columns.
 */
#include "tools/sql_shell/schema_script.h"

#include "engine/definitions/column_def.h"
#include "engine/types/data_value.h"
#include "platform/os/text.h"
#include "storage/fs/table_file_names.h"
#include "tools/sql_shell/sql_literals.h"

namespace kx::sqlshell {

namespace {

using namespace vdb;

constexpr char16_t kPrimaryKeyIndex[] = u"sys_Primary";
constexpr char16_t kUniqueKeyPrefix[] = u"sys_Unique";

std::string Collate(const std::u16string& collation) {
  return collation.empty() ? std::string() : " COLLATE " + SqlName(collation);
}

// "a,b,c" as ENUM('a', 'b', 'c').
std::string EnumItems(const std::u16string& joined) {
  std::string items;
  size_t start = 0;
  // Splits on every comma, and the <= test keeps a trailing empty item: "a,b" gives 'a', 'b', and
  // "a,b," gives 'a', 'b', ''.
  while (start <= joined.size()) {
    size_t end = joined.find(u',', start);
    if (end == std::u16string::npos) end = joined.size();
    if (!items.empty()) items += ", ";
    items += SqlString(ToUtf8(joined.substr(start, end - start)));
    start = end + 1;
  }
  return items;
}

// SelectOrLink is read according to the type: the collation for text types, the comma-joined items
// for ENUM, the optional text of AUTOINC, and the target table for LINK and RELATION. Param is the
// length or precision, so VARCHAR with Param 40 becomes "VARCHAR(40)". Codes not listed fall to
// LONGVARBINARY.
std::string ColumnType(const TVdbFieldSpec& column, int16_t code) {
  const std::string param = std::to_string(column.Param);
  switch (code) {
    case dtChar:
      return "CHAR(1)" + Collate(column.SelectOrLink);
    case dtString:
      return "VARCHAR(" + param + ")" + Collate(column.SelectOrLink);
    case dtWideString:
      return "VARWCHAR(" + param + ")" + Collate(column.SelectOrLink);
    case dtSmallInt:
      return "SMALLINT";
    case dtFloat:
      return "DOUBLE(" + param + ")";
    case dtByte:
      return "BYTE";
    case dtBoolean:
      return "BOOLEAN";
    case dtDate:
      return "DATE";
    case dtMemo:
      return "LONGVARCHAR";
    case dtEnum:
      return "ENUM(" + EnumItems(column.SelectOrLink) + ")";
    case dtAutoInc:
      return column.SelectOrLink.empty()
                 ? "AUTOINC"
                 : "AUTOINC(" + SqlString(ToUtf8(column.SelectOrLink)) + ")";
    case dtLink:
      return "LINK(" + SqlName(column.SelectOrLink) + ")";
    case dtRelation:
      return "RELATION(" + SqlName(column.SelectOrLink) + ")";
    case dtTime:
      return "TIME(" + param + ")";
    case dtInteger:
      return "INTEGER";
    case dtDateTime:
      return "TIMESTAMP";
    case dtWideMemo:
      return "LONGVARWCHAR";
    case dtLargeInt:
      return "BIGINT";
    case dtGuid:
      return "GUID";
    default:  // blob; fixed binary has no name of its own in the dialect
      return "LONGVARBINARY";
  }
}

std::string ColumnDefinition(const TVdbFieldSpec& column, int16_t code) {
  std::string text = SqlName(column.Name) + " " + ColumnType(column, code);
  // AUTOINC never gets NOT NULL, even when the column is not marked nullable.
  if ((column.Options & coNullable) == 0 && code != dtAutoInc) text += " NOT NULL";
  if (!column.RangeOrFormula.empty()) {
    // An expression in the query dialect carries "@" in front.
    std::u16string_view expression = column.RangeOrFormula;
    // A calculated column with the formula "@Price*2" is written " SET Price*2", while the same
    // text on a plain column becomes its DEFAULT. The empty check above keeps front() valid.
    if (expression.front() == u'@') expression.remove_prefix(1);
    text += IsCalculatedColumn(column) ? " SET " : " DEFAULT ";
    text += ToUtf8(expression);
  }
  return text;
}

std::string ColumnList(const TTableDescription& table, const TVdbIndexDesc& index) {
  std::string list;
  // Column numbers are 1-based indexes into table.Columns, and a number outside 1..count adds no
  // name.
  for (const int no : index.ColumnNos) {
    if (!list.empty()) list += ", ";
    if (no >= 1 && static_cast<size_t>(no) <= table.Columns.size()) {
      list += SqlName(table.Columns[static_cast<size_t>(no - 1)].Name);
    }
  }
  return list;
}

// The items of a readable index specification ("ETELTIP, -NEV") as sort specifications:
// the columns by their numbers, a "-" in front of an item making it descending. An
// expression index is given as its specification text.
std::string SortSpecifications(const TTableDescription& table, const TVdbIndexDesc& index) {
  std::vector<std::u16string> items;
  // Only a leading "-" of each trimmed item is used. The name itself comes from the column number
  // at the same position.
  for (size_t start = 0; start <= index.Specification.size();) {
    size_t end = index.Specification.find(u',', start);
    if (end == std::u16string::npos) end = index.Specification.size();
    std::u16string item = index.Specification.substr(start, end - start);
    while (!item.empty() && item.front() == u' ') item.erase(0, 1);
    items.push_back(std::move(item));
    start = end + 1;
  }
  // An index with no column numbers, or with a count that differs from the items, is an expression
  // index, so its specification is given as one string literal. Otherwise "ETELTIP, -NEV" with
  // numbers {3, 5} gives the name of column 3, then the name of column 5 with DESC.
  if (index.ColumnNos.empty() || items.size() != index.ColumnNos.size()) {
    return SqlString(ToUtf8(index.Specification));
  }
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    const int no = index.ColumnNos[i];
    // A single number out of range returns the whole specification as a literal instead of a
    // partial list.
    if (no < 1 || static_cast<size_t>(no) > table.Columns.size()) {
      return SqlString(ToUtf8(index.Specification));
    }
    if (!list.empty()) list += ", ";
    list += SqlName(table.Columns[static_cast<size_t>(no - 1)].Name);
    if (!items[i].empty() && items[i].front() == u'-') list += " DESC";
  }
  return list;
}

bool IsPrimaryKey(const TVdbIndexDesc& index) {
  return index.Name == kPrimaryKeyIndex;
}

bool IsUniqueKey(const TVdbIndexDesc& index) {
  return index.Name.starts_with(kUniqueKeyPrefix);
}

}  // namespace

bool IsCalculatedColumn(const TVdbFieldSpec& column) {
  return !column.RangeOrFormula.empty() && (column.Options & coCalculated) != 0;
}

std::string CreateTableStatement(const TTableDescription& table) {
  std::string text = "CREATE TABLE " + SqlName(table.Name);
  if (table.Info.Level != kCurrentTableLevel) text += " LEVEL " + std::to_string(table.Info.Level);
  text += Collate(table.Info.Collation);
  text += " (\n";
  std::vector<std::string> elements;
  for (size_t i = 0; i < table.Columns.size(); ++i) {
    elements.push_back(ColumnDefinition(table.Columns[i], table.ColumnTypes[i]));
  }
  for (const TVdbIndexDesc& index : table.Indexes) {
    // Only indexes named as primary or unique keys become elements after the columns.
    if (IsPrimaryKey(index)) elements.push_back("PRIMARY KEY (" + ColumnList(table, index) + ")");
    if (IsUniqueKey(index)) elements.push_back("UNIQUE (" + ColumnList(table, index) + ")");
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    // Elements are joined with ",\n" and the last one ends with "\n", so the closing ");" stands
    // on its own line.
    text += "  " + elements[i] + (i + 1 < elements.size() ? ",\n" : "\n");
  }
  return text + ");\n";
}

std::vector<std::string> CreateIndexStatements(const TTableDescription& table) {
  std::vector<std::string> statements;
  for (const TVdbIndexDesc& index : table.Indexes) {
    // Only indexes that GetIndexKind classes as tikUser at this table's level are written here.
    if (GetIndexKind(index.Name, table.Info.Level) != tikUser) continue;
    statements.push_back(std::string("CREATE ") + (index.Unique ? "UNIQUE " : "") + "INDEX " +
                         SqlName(index.Name) + " ON " + SqlName(table.Name) + " (" +
                         SortSpecifications(table, index) + ");\n");
  }
  return statements;
}

TInsertWriter::TInsertWriter(const TTableDescription& table, std::ostream& out)
    : FTable(table), FOut(out) {}

// The result columns are ignored: names and stored flags come from the table description, so
// FStored lines up with FTable.Columns by position.
void TInsertWriter::Begin(const std::vector<TResultColumn>&) {
  std::string names;
  FStored.clear();
  for (const TVdbFieldSpec& column : FTable.Columns) {
    FStored.push_back(!IsCalculatedColumn(column));
    if (!FStored.back()) continue;
    if (!names.empty()) names += ", ";
    names += SqlName(column.Name);
  }
  FPrefix = "INSERT INTO " + SqlName(FTable.Name) + " (" + names + ") VALUES (";
}

void TInsertWriter::Row(const std::vector<TCell>& cells) {
  std::string values;
  // Cells are matched to table columns by position. Cells beyond the table's columns are dropped
  // and calculated ones are skipped, so the values line up with the names in FPrefix.
  for (size_t i = 0; i < cells.size() && i < FStored.size(); ++i) {
    if (!FStored[i]) continue;
    if (!values.empty()) values += ", ";
    values += SqlLiteral(cells[i]);
  }
  FOut << FPrefix << values << ");\n";
}

void TInsertWriter::End(int64_t) {}

}  // namespace kx::sqlshell
