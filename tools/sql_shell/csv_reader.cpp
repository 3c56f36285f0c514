/*
 * Splits CSV text into records of fields in one forward pass. A running line counter, which also
 * counts line breaks inside quoted fields, gives each record its starting line and each error its
 * line. The outer loop makes one record per line; the inner loop makes one field per comma. Empty
 * text gives no records.
 */
#include "tools/sql_shell/csv_reader.h"

namespace kx::sqlshell {

bool ReadCsv(std::string_view text, std::vector<TCsvRecord>& records, std::string& error) {
  records.clear();
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    // A record is created only while text remains, so a final line break adds no empty record; an
    // empty line in the middle gives one record with a single empty field.
    TCsvRecord& record = records.emplace_back();
    record.Line = line;
    for (;;) {  // one field
      std::string& field = record.Fields.emplace_back();
      if (i < text.size() && text[i] == '"') {
        const int opened = line;
        for (++i;; ++i) {
          if (i == text.size()) {
            // The error names the line where the quote opened, not the line where the text ran
            // out.
            error = "line " + std::to_string(opened) + ": a quoted field is not closed";
            return false;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field += text[i];
        }
        // Only a comma, a line break or the end may follow a closing quote; "ab"c fails here.
        if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          error = "line " + std::to_string(line) + ": text after a closing quote";
          return false;
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          field += text[i++];
        }
      }
      // A trailing comma still opens a field: "a," gives the fields "a" and "".
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    ++line;
  }
  return true;
}

}  // namespace kx::sqlshell
