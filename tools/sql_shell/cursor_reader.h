#pragma once

#include <cstdint>
#include <vector>

#include "engine/definitions/field_spec.h"
#include "tools/sql_shell/cell_value.h"
#include "tools/sql_shell/result_writer.h"

namespace vdb {
class TVdbDataType;
class TVdbCollation;
}  // namespace vdb

namespace kx::sqlshell {

// Whether a column type holds whole numbers (the integer types, record ids and links; not
// Booleans).
bool IsWholeNumberType(int16_t code);

// Reads the rows of a cursor (a table handle of the call layer) as cells: the record image
// of each row, the memo and blob contents of its record, every value in the shell's text
// form (TCell).
class TCursorReader {
 public:
  // Reads the cursor's column descriptions: 0, or the negative status of the call that
  // failed.
  int Open(int32_t tableHdl);

  const std::vector<TResultColumn>& Columns() const { return FColumns; }
  const std::vector<vdb::TVdbFieldSpec>& Specs() const { return FSpecs; }
  // The column's type code (Char not reported as String, as in the field specification).
  int16_t ColumnType(size_t column) const;

  // Hands every row from the first to the sink, framed by Begin and End: 0, or the
  // negative status of the call that failed (End is not called then).
  int ReadAll(TResultSink& sink);

 private:
  TCell ReadCell(size_t column, int32_t recNo);

  int32_t FTableHdl = 0;
  std::vector<vdb::TVdbFieldSpec> FSpecs;
  std::vector<const vdb::TVdbDataType*> FTypes;
  // The collation of each memo column's code page (nullptr for other columns).
  std::vector<const vdb::TVdbCollation*> FCollations;
  std::vector<TResultColumn> FColumns;
  std::vector<uint8_t> FRecord;
  std::vector<uint8_t> FContent;
  int FStatus = 0;  // a failure while reading a row's blobs
};

}  // namespace kx::sqlshell
