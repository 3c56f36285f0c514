/*
 * Reads a whole CSV file, matches its header fields to the columns of the named table and inserts
 * each later record through one prepared INSERT with one parameter per header field, all inside a
 * single transaction. ImportCsv refuses to start while a session transaction is open, then hands
 * over to TImport::Run, which reads, parses, describes the table, maps the header and stores, in
 * that order. The transaction is ended with whether Store succeeded. FColumns, filled by
 * MapHeader, is read by Store and Bind, so the header must be mapped first. Every failure is
 * written into the caller's TShellError, which TImport holds by reference.
 */
#include "tools/sql_shell/table_import.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/types/data_value.h"
#include "platform/os/text.h"
#include "tools/sql_shell/csv_reader.h"
#include "tools/sql_shell/cursor_reader.h"
#include "tools/sql_shell/sql_literals.h"

namespace kx::sqlshell {

namespace {

using namespace vdb;

// The parameter type a column's values are given as: texts of any length, the widest
// integers, and the column's own type for the others; blobs as bytes.
int16_t ParameterType(int16_t code) {
  // Whole-number codes return before the switch, so none of them reaches it.
  if (IsWholeNumberType(code)) return dtLargeInt;
  switch (code) {
    case dtFloat:
    case dtBoolean:
    case dtDate:
    case dtTime:
    case dtDateTime:
      return code;
    case dtBlob:
    case dtFixedBinary:
      return dtBlob;
    default:
      return dtWideMemo;
  }
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return SameTextAscii(a, b);
}

// The column of a header name: the same name, else the same name in other letter case.
int FindColumn(const TTableDescription& table, std::u16string_view name) {
  // The exact pass covers every column before the letter-case pass starts, so an exact match wins
  // over an earlier column that differs only in case: with columns "id" and "ID", the header "ID"
  // gives 1, not 0.
  for (const bool exact : {true, false}) {
    for (size_t i = 0; i < table.Columns.size(); ++i) {
      const std::u16string& column = table.Columns[i].Name;
      if (exact ? column == name : SameName(column, name)) return static_cast<int>(i);
    }
  }
  return -1;
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& text) {
  // Binary mode passes the bytes to the CSV reader unchanged. The result is false when the file
  // cannot be opened or the stream reports a bad read.
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return !in.bad();
}

class TImport {
 public:
  TImport(TShellDatabase& database, const std::filesystem::path& file,
          const std::optional<std::string>& nullText, TShellError& error)
      : FDatabase(database),
        FFile(file.string()),
        FNullText(nullText.value_or("")),
        FError(error) {}

  bool Run(std::u16string_view tableName, int64_t& rows) {
    std::string text;
    if (!ReadWholeFile(FFile, text)) return Fail("cannot read " + FFile);
    std::vector<TCsvRecord> records;
    std::string reason;
    if (!ReadCsv(text, records, reason)) return Fail(FFile + " " + reason);
    if (records.empty()) return Fail(FFile + ": no header line");
    TTableDescription table;
    // On failure, Describe, BeginTransaction and the statement calls leave their own message in
    // FError.
    if (!FDatabase.Describe(tableName, table, FError)) return false;
    if (!MapHeader(table, records.front())) return false;
    if (!FDatabase.BeginTransaction(FError)) return false;
    const bool stored = Store(table, records);
    TShellError ending;
    // An error from ending the transaction replaces FError only when the store had succeeded.
    // After a failed store, the store's error is kept and the ending error is dropped.
    if (!FDatabase.EndTransaction(stored, ending) && stored) {
      FError = ending;
      return false;
    }
    // The header is not counted, so 4 records give 3 rows. After a failed store, rows is 0. When
    // ending the transaction fails, rows is left untouched.
    rows = stored ? static_cast<int64_t>(records.size()) - 1 : 0;
    return stored;
  }

 private:
  bool Fail(std::string message) {
    FError = TShellError{std::move(message)};
    return false;
  }
  std::string At(int line) const { return FFile + " line " + std::to_string(line) + ": "; }

  bool MapHeader(const TTableDescription& table, const TCsvRecord& header) {
    for (const std::string& name : header.Fields) {
      const int column = FindColumn(table, FromUtf8(name));
      if (column < 0) {
        return Fail(At(header.Line) + ToUtf8(table.Name) + " has no column " + name);
      }
      FColumns.push_back(column);
    }
    return true;
  }

  bool Store(const TTableDescription& table, const std::vector<TCsvRecord>& records) {
    TShellStatement statement(FDatabase);
    std::string names;
    std::string values;
    // Both lists follow header order: the header "id,name" gives the names of id and name as
    // SqlName writes them, and the values ":p1, :p2".
    for (size_t i = 0; i < FColumns.size(); ++i) {
      names += (i > 0 ? ", " : "") + SqlName(table.Columns[static_cast<size_t>(FColumns[i])].Name);
      values += (i > 0 ? ", :p" : ":p") + std::to_string(i + 1);
    }
    const std::u16string text =
        FromUtf8("INSERT INTO " + SqlName(table.Name) + " (" + names + ") VALUES (" + values + ")");
    if (!statement.SetText(text, FError)) return false;
    for (size_t i = 0; i < FColumns.size(); ++i) {
      const int16_t type = ParameterType(table.ColumnTypes[static_cast<size_t>(FColumns[i])]);
      // Each parameter is declared with its column's ParameterType and length 0 before Prepare.
      if (!statement.Declare(Parameter(i), type, 0, FError)) return false;
    }
    if (!statement.Prepare(FError)) return false;
    // Counting starts at 1 to skip the header. The first record with a wrong field count or a
    // failed bind or execute stops the import, and the whole transaction is ended as failed.
    for (size_t r = 1; r < records.size(); ++r) {
      const TCsvRecord& record = records[r];
      if (record.Fields.size() != FColumns.size()) {
        const size_t fields = record.Fields.size();
        return Fail(At(record.Line) + std::to_string(fields) +
                    (fields == 1 ? " field" : " fields") + " where the header has " +
                    std::to_string(FColumns.size()));
      }
      for (size_t i = 0; i < FColumns.size(); ++i) {
        const TVdbFieldSpec& column = table.Columns[static_cast<size_t>(FColumns[i])];
        const int16_t code = table.ColumnTypes[static_cast<size_t>(FColumns[i])];
        if (!Bind(statement, i, code, record.Fields[i])) {
          // Bind errors, including the hex error from Fail, get the file, line and column name put
          // in front.
          FError.Message = At(record.Line) + ToUtf8(column.Name) + ": " + FError.Message;
          return false;
        }
      }
      int64_t changed = 0;
      if (!statement.Execute(changed, FError)) {
        FError.Message = At(record.Line) + FError.Message;
        return false;
      }
    }
    return true;
  }

  // Parameter(0) is "p1", matching ":p1" in the statement text.
  static std::u16string Parameter(size_t i) { return u"p" + FromUtf8(std::to_string(i + 1)); }

  bool Bind(TShellStatement& statement, size_t i, int16_t code, const std::string& field) {
    // The NULL text is tested first, for every type. With the default empty NULL text, an empty
    // field is NULL even in a text column.
    if (field == FNullText) return statement.Bind(Parameter(i), std::nullopt, FError);
    // Blob and fixed-binary columns take hex digits turned into bytes. All other columns are bound
    // as UTF-16 text.
    if (ParameterType(code) == dtBlob) {
      std::vector<uint8_t> bytes;
      if (!ParseHex(field, bytes)) return Fail("not a blob of hex digits: " + field);
      return statement.Bind(Parameter(i), bytes, FError);
    }
    std::string text = field;
    // A time stamp as the shell writes it: the engine reads a blank between date and time.
    if (code == dtDateTime) std::replace(text.begin(), text.end(), 'T', ' ');
    return statement.Bind(Parameter(i), FromUtf8(text), FError);
  }

  TShellDatabase& FDatabase;
  const std::string FFile;
  const std::string FNullText;
  TShellError& FError;
  std::vector<int> FColumns;  // the table's column of each header field
};

}  // namespace

bool ImportCsv(TShellDatabase& database, const std::filesystem::path& file,
               std::u16string_view table, const std::optional<std::string>& nullText, int64_t& rows,
               TShellError& error) {
  // The check comes before the file is read, so a refused import touches nothing.
  if (database.InTransaction()) {
    error = TShellError{
        ".import runs in a transaction of its own: end the running one first (.commit or "
        ".rollback)"};
    return false;
  }
  return TImport(database, file, nullText, error).Run(table, rows);
}

}  // namespace kx::sqlshell
