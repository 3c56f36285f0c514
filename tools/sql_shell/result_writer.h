#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sql_shell/cell_value.h"

namespace kx::sqlshell {

enum TOutputMode : uint8_t { omTable, omCsv, omTsv, omJson, omLine };

// The mode of a name ("table", "csv", "tsv", "json", "line"), or none.
std::optional<TOutputMode> OutputModeByName(std::string_view name);

// How results are written (the README's "Output formats" section is the contract).
struct TOutputSettings {
  TOutputMode Mode = omTable;
  // Header line: std::nullopt is the mode's own habit (table: yes; csv and tsv: no).
  std::optional<bool> Header;
  // The text of NULL; std::nullopt: empty, and null in json.
  std::optional<std::string> NullText;
};

// Receives the rows of one result.
class TResultSink {
 public:
  virtual ~TResultSink() = default;
  virtual void Begin(const std::vector<TResultColumn>& columns) = 0;
  virtual void Row(const std::vector<TCell>& cells) = 0;
  virtual void End(int64_t rows) = 0;
};

// Writes results and change counts in the output mode of its settings. A table-mode result
// is kept until its end (the widths depend on every row); the other modes write each row
// as it comes.
class TResultWriter final : public TResultSink {
 public:
  TResultWriter(const TOutputSettings& settings, std::ostream& out)
      : FSettings(settings), FOut(out) {}

  void Begin(const std::vector<TResultColumn>& columns) override;
  void Row(const std::vector<TCell>& cells) override;
  void End(int64_t rows) override;
  // After INSERT, UPDATE or DELETE: "N rows changed" in table mode, nothing otherwise.
  void Changed(int64_t rows);
  // A result that failed after it began: what was written stays well-formed (a json array
  // is closed; a table not yet written is dropped).
  void Abandon();

 private:
  bool HeaderShown() const;
  std::string NullText() const { return FSettings.NullText.value_or(std::string()); }
  void WriteDelimited(const std::vector<std::string>& fields);
  void WriteTable();

  const TOutputSettings& FSettings;
  std::ostream& FOut;
  std::vector<TResultColumn> FColumns;
  std::vector<std::vector<TCell>> FRows;  // table mode: the rows of the result so far
  int64_t FRowsWritten = 0;
  bool FOpen = false;            // a result began and has not ended
  bool FLineRowWritten = false;  // line mode: a row was written before (a blank line follows)
};

}  // namespace kx::sqlshell
