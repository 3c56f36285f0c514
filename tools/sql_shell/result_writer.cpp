/*
 * TResultWriter formats the rows of a result according to FSettings.Mode. Begin, Row and End frame
 * one result. The csv, tsv, json and line modes write each row as it arrives. Table mode buffers
 * the cells in FRows and lays them out in End, once every column's width is known. Abandon closes
 * a result that stopped early, and Changed reports changed-row counts in table mode only. Widths
 * are measured in terminal columns using ICU character properties.
 */
#include "tools/sql_shell/result_writer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>

namespace kx::sqlshell {

namespace {

constexpr int kTabWidth = 8;

std::string CountText(int64_t rows, const char* what) {
  // CountText(1, ")") gives "1 row)", and CountText(3, " changed") gives "3 rows changed".
  return std::to_string(rows) + (rows == 1 ? " row" : " rows") + what;
}

// ---- csv, tsv, json -------------------------------------------------------------------------

std::string CsvField(const std::string& text) {
  // A field is quoted only when it holds a comma, quote, CR or LF; a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string TsvField(const std::string& text) {
  // Tab, LF, CR and backslash become \t, \n, \r and \\, so no field holds the tab separator or a
  // line break.
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\b':
        quoted += "\\b";
        break;
      case '\f':
        quoted += "\\f";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

// A JSON number is digits with an optional sign, fraction and exponent; "nan" and "inf"
// are none.
bool IsJsonNumber(const std::string& text) {
  // Only the empty text and the three texts nan, inf and -inf are written as JSON strings; any
  // other number text is written bare.
  return !text.empty() && text != "nan" && text != "inf" && text != "-inf";
}

// ---- table ------------------------------------------------------------------------------

// The columns a code point takes on a terminal: none for combining marks and format
// characters, two for wide and full-width ones.
int CodePointWidth(UChar32 c) {
  // A combining accent takes 0 columns, a CJK ideograph 2, and most other characters 1.
  const int8_t category = u_charType(c);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) {
    return 0;
  }
  const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// A text's lines as a table cell shows them: a line break (CR LF, LF or CR) starts a new
// line, a tab moves to the next multiple of eight columns of the line, and other control
// characters show as "?". Each line with the columns it takes.
struct TCellLine {
  std::string Text;
  int Width = 0;
};

std::vector<TCellLine> CellLines(const std::string& text) {
  std::vector<TCellLine> lines(1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT advances i past the character and sets c negative for an ill-formed byte sequence.
    U8_NEXT(bytes, i, length, c);
    TCellLine& line = lines.back();
    if (c == '\r' || c == '\n') {
      // CR LF counts as one line break, not two.
      if (c == '\r' && i < length && bytes[i] == '\n') ++i;
      lines.emplace_back();
    } else if (c == '\t') {
      // A tab at width 3 adds 5 spaces, up to column 8; a tab at width 8 adds a full 8.
      const int spaces = kTabWidth - line.Width % kTabWidth;
      line.Text.append(static_cast<size_t>(spaces), ' ');
      line.Width += spaces;
    } else if (c < 0 || c < 0x20 || c == 0x7F) {
      // Ill-formed bytes show as the Unicode replacement character, and other control characters
      // as "?"; each takes one column.
      line.Text += c < 0 ? "\xEF\xBF\xBD" : "?";
      line.Width += 1;
    } else {
      line.Text.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
      line.Width += CodePointWidth(c);
    }
  }
  return lines;
}

std::string Rule(const std::vector<int>& widths) {
  std::string rule = "+";
  // Widths {3, 5} give "+-----+-------+": each column adds one blank on either side.
  for (const int width : widths) rule += std::string(static_cast<size_t>(width) + 2, '-') + "+";
  return rule + "\n";
}

// One row of cells, each cell over as many lines as it has.
void WriteTableRow(std::ostream& out, const std::vector<std::vector<TCellLine>>& cells,
                   const std::vector<int>& widths, const std::vector<bool>& rightAligned) {
  // A row is as tall as its tallest cell; shorter cells are padded with empty lines.
  size_t height = 1;
  for (const auto& cell : cells) height = std::max(height, cell.size());
  for (size_t line = 0; line < height; ++line) {
    out << "|";
    for (size_t i = 0; i < cells.size(); ++i) {
      const TCellLine empty;
      const TCellLine& text = line < cells[i].size() ? cells[i][line] : empty;
      // The padding fills the column to its width in terminal columns, on the left for
      // right-aligned cells.
      const std::string padding(static_cast<size_t>(widths[i] - text.Width), ' ');
      out << " " << (rightAligned[i] ? padding + text.Text : text.Text + padding) << " |";
    }
    out << "\n";
  }
}

}  // namespace

std::optional<TOutputMode> OutputModeByName(std::string_view name) {
  static constexpr std::pair<std::string_view, TOutputMode> kModes[] = {
      {"table", omTable}, {"csv", omCsv}, {"tsv", omTsv}, {"json", omJson}, {"line", omLine}};
  for (const auto& [modeName, mode] : kModes) {
    if (modeName == name) return mode;
  }
  return std::nullopt;
}

bool TResultWriter::HeaderShown() const {
  // With Header unset, the header line is shown only in table mode.
  return FSettings.Header.value_or(FSettings.Mode == omTable);
}

void TResultWriter::Begin(const std::vector<TResultColumn>& columns) {
  FColumns = columns;
  FRows.clear();
  FRowsWritten = 0;
  FOpen = true;
  // CSV and TSV write their header at once. Table mode writes its header in End, and json and line
  // repeat the names in every row.
  if ((FSettings.Mode == omCsv || FSettings.Mode == omTsv) && HeaderShown()) {
    std::vector<std::string> names;
    for (const TResultColumn& column : FColumns) names.push_back(column.Name);
    WriteDelimited(names);
  }
  if (FSettings.Mode == omJson) FOut << "[";
}

void TResultWriter::Row(const std::vector<TCell>& cells) {
  switch (FSettings.Mode) {
    case omTable:
      FRows.push_back(cells);
      break;
    case omCsv:
    case omTsv: {
      std::vector<std::string> fields;
      for (const TCell& cell : cells) {
        fields.push_back(cell.Kind == ckNull ? NullText() : cell.Text);
      }
      WriteDelimited(fields);
      break;
    }
    case omJson: {
      // Objects are separated by ",\n" and enclosed in the "[" written by Begin.
      FOut << (FRowsWritten > 0 ? ",\n{" : "{");
      for (size_t i = 0; i < cells.size(); ++i) {
        const TCell& cell = cells[i];
        FOut << (i > 0 ? "," : "") << JsonString(FColumns[i].Name) << ":";
        if (cell.Kind == ckNull) {
          // A NULL is written as the NullText string if one is set, and as null otherwise.
          FOut << (FSettings.NullText ? JsonString(*FSettings.NullText) : "null");
        } else if ((cell.Kind == ckNumber && IsJsonNumber(cell.Text)) || cell.Kind == ckBoolean) {
          FOut << cell.Text;
        } else {
          FOut << JsonString(cell.Text);
        }
      }
      FOut << "}";
      break;
    }
    case omLine:
      // FLineRowWritten is not reset by Begin, so a blank line also separates the rows of
      // consecutive results.
      if (FLineRowWritten) FOut << "\n";
      for (size_t i = 0; i < cells.size(); ++i) {
        FOut << FColumns[i].Name << " = " << (cells[i].Kind == ckNull ? NullText() : cells[i].Text)
             << "\n";
      }
      FLineRowWritten = true;
      break;
  }
  ++FRowsWritten;
}

void TResultWriter::End(int64_t rows) {
  FOpen = false;
  if (FSettings.Mode == omJson) FOut << "]\n";
  if (FSettings.Mode == omTable) {
    WriteTable();
    // The count comes from the caller, not from the number of buffered rows.
    FOut << "(" << CountText(rows, ")") << "\n";
  }
  FOut.flush();
}

void TResultWriter::Abandon() {
  // Closes an open JSON array. In table mode the buffered rows are dropped unwritten.
  if (FOpen && FSettings.Mode == omJson) FOut << "]\n";
  FOpen = false;
  FRows.clear();
  FOut.flush();
}

void TResultWriter::Changed(int64_t rows) {
  // Other modes write nothing for a change count.
  if (FSettings.Mode == omTable) FOut << CountText(rows, " changed") << "\n";
  FOut.flush();
}

void TResultWriter::WriteDelimited(const std::vector<std::string>& fields) {
  const bool csv = FSettings.Mode == omCsv;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) FOut << (csv ? "," : "\t");
    FOut << (csv ? CsvField(fields[i]) : TsvField(fields[i]));
  }
  // CSV rows end with CR LF, TSV rows with LF.
  FOut << (csv ? "\r\n" : "\n");
}

void TResultWriter::WriteTable() {
  const bool header = HeaderShown();
  std::vector<int> widths(FColumns.size(), 0);
  std::vector<bool> rightAligned;
  std::vector<std::vector<TCellLine>> names;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    rightAligned.push_back(FColumns[i].Numeric);
    names.push_back(CellLines(FColumns[i].Name));
    // Column names count toward the widths only when the header is shown.
    if (header) {
      for (const TCellLine& line : names.back()) widths[i] = std::max(widths[i], line.Width);
    }
  }
  std::vector<std::vector<std::vector<TCellLine>>> rows;
  rows.reserve(FRows.size());
  for (const std::vector<TCell>& cells : FRows) {
    std::vector<std::vector<TCellLine>>& row = rows.emplace_back();
    for (size_t i = 0; i < cells.size(); ++i) {
      row.push_back(CellLines(cells[i].Kind == ckNull ? NullText() : cells[i].Text));
      for (const TCellLine& line : row.back()) widths[i] = std::max(widths[i], line.Width);
    }
  }
  // The buffered cells are released once they have been turned into lines.
  FRows.clear();
  const std::string rule = Rule(widths);
  FOut << rule;
  if (header) {
    // Header names are always aligned to the left.
    WriteTableRow(FOut, names, widths, std::vector<bool>(FColumns.size(), false));
    FOut << rule;
  }
  for (const auto& row : rows) WriteTableRow(FOut, row, widths, rightAligned);
  // With a header and no rows, the rule under the names closes the table, so no third rule is
  // written; an empty table without a header gets a top and a bottom rule.
  if (!rows.empty() || !header) FOut << rule;
}

}  // namespace kx::sqlshell
