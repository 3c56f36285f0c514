#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/os/format.h"
#include "storage/errors/engine_error.h"

namespace vdb {

// The unit name every parser error carries.
inline constexpr char16_t kSqlUnitName[] = u"SQL command";

// Where in a text something was found: row = 1 + the line feeds before it; column = 1 +
// the characters between the preceding line feed and it; the line is the text after that
// line feed up to the next carriage return or line feed. pos counts from 1.
struct TSqlTextPlace {
  int Row = 1;
  int Column = 1;
  std::u16string Line;
};
TSqlTextPlace SqlTextPlace(std::u16string_view text, int pos);

// An error found while reading condition, expression or statement text: the engine code,
// its formatted message, the unit name "SQL command", and the row, column and line of the
// text where it was found.
class ESqlParser : public EVdbEngine {
 public:
  ESqlParser(int code, std::u16string message, TSqlTextPlace place);

  const std::u16string& UnitName() const { return FUnitName; }
  const std::u16string& Line() const { return FPlace.Line; }
  int Row() const { return FPlace.Row; }
  int Column() const { return FPlace.Column; }
  const TSqlTextPlace& Place() const { return FPlace; }

 private:
  std::u16string FUnitName = kSqlUnitName;
  TSqlTextPlace FPlace;
};

// Error 56: a token other than the one expected; keeps the text of the token found.
class EVdbSqlUnexpectedToken : public ESqlParser {
 public:
  EVdbSqlUnexpectedToken(std::u16string_view expected, std::u16string found, TSqlTextPlace place);

  const std::u16string& FoundText() const { return FFound; }

 private:
  std::u16string FFound;
};

// Raises ESqlParser with code and its message filled with args, placed at pos of text.
[[noreturn]] void SqlRaise(std::u16string_view text, int pos, int code,
                           std::initializer_list<kx::FormatArg> args = {});

}  // namespace vdb
