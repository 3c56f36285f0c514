#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dataset/calls/engine_calls.h"
#include "engine/definitions/field_spec.h"
#include "tools/sql_shell/result_writer.h"

namespace kx::sqlshell {

// What the call layer tells of a stored table.
struct TTableDescription {
  std::u16string Name;
  vdb::TVdbTableInfo Info;
  std::vector<vdb::TVdbFieldSpec> Columns;
  std::vector<int16_t> ColumnTypes;  // Char not reported as String
  std::vector<vdb::TVdbIndexDesc> Indexes;
};

// The statements that make the table again, each ending with ";" and a line break:
// CREATE TABLE with its options (level, collation), the columns (type, NOT NULL, DEFAULT or
// SET), its primary and unique keys, then CREATE [UNIQUE] INDEX for each of its own
// indexes. The indexes the engine keeps by itself (record ids, links, foreign keys) are
// left out, as the engine makes them again.
std::string CreateTableStatement(const TTableDescription& table);
std::vector<std::string> CreateIndexStatements(const TTableDescription& table);

// Whether a column's value is computed by the engine (a calculated column), so that an
// INSERT does not give it.
bool IsCalculatedColumn(const vdb::TVdbFieldSpec& column);

// Writes the rows of a table as INSERT statements, one a line, naming the columns they
// fill (every column but the calculated ones).
class TInsertWriter final : public TResultSink {
 public:
  TInsertWriter(const TTableDescription& table, std::ostream& out);

  void Begin(const std::vector<TResultColumn>& columns) override;
  void Row(const std::vector<TCell>& cells) override;
  void End(int64_t rows) override;

 private:
  const TTableDescription& FTable;
  std::ostream& FOut;
  std::string FPrefix;        // INSERT INTO name (columns) VALUES (
  std::vector<bool> FStored;  // the columns the statements give
};

}  // namespace kx::sqlshell
