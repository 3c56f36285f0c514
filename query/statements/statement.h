#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "query/binding/expression_context.h"
#include "query/execution/command.h"
#include "query/execution/query_command.h"

namespace vdb {

class TVdbCatalog;

// A statement of a session: SQL text parsed into one command per statement of the text,
// the statement's parameters, and the answer of its last query.
//
// States: empty; parsed (SetText); prepared (Prepare), in which Execute runs any number of
// times; Unprepare returns to parsed, SetText replaces the commands. Results are 0 (or a
// count) and the negative codes of the engine call layer: -59 for a text that does not
// parse (its row and column kept), -46 for Execute before Prepare, -47 when the tables
// cannot be locked, -60 when a command fails; a failed Prepare answers the failing
// phase's negated engine code. The session's last error holds the cause. Nothing raises.
// One thread at a time (the session's); the catalog must outlive the statement.
class TVdbStatement {
 public:
  explicit TVdbStatement(TVdbCatalog& catalog);
  ~TVdbStatement();
  TVdbStatement(const TVdbStatement&) = delete;
  TVdbStatement& operator=(const TVdbStatement&) = delete;

  TVdbCatalog& Catalog() const { return FCatalog; }
  // Parses the whole text. After an error no command of the text remains, so nothing of a
  // broken text can be prepared or run.
  int SetText(std::u16string_view text);
  // Above 0 the parser is compatible: "?" parameters, no ":name" parameters.
  void SetCompat(int16_t compat) { FCompat = compat; }
  void SetRequestedCursorType(TVdbCursorType type) { FRequestedCursorType = type; }
  TVdbCursorType RequestedCursorType() const { return FRequestedCursorType; }
  TVdbSqlVariableList& Parameters() { return FParameters; }
  // Replaces the commands by one ready syntax tree.
  void SetSqlCommand(std::unique_ptr<TVdbSqlCommand> command);

  // ---- Parameters ----

  // Declares a parameter: paramType is a column type code (0 or 157: typed by its first
  // value), paramSpec the size of a text. -71 when the name is declared already.
  int AddParameter(std::u16string_view name, int16_t paramType, int32_t paramSpec);
  // Forgets every parameter's value (the declarations stay).
  void ClearParams();
  // A value given as text: size -1 is NULL; an undeclared type is taken from the text (a
  // time for a text with ":", a Boolean for "true" or "false", else a number or a date,
  // else a wide string). -43 with error 50 for an unknown name, -43 with 44 for a text the
  // type cannot take, -100 with the engine's message for another conversion failure.
  int SetParamValue(std::u16string_view name, std::u16string_view text, int32_t size);
  // The bytes of a blob or fixed binary parameter; no bytes is NULL.
  int SetParamBytes(std::u16string_view name, std::span<const uint8_t> bytes);
  // A typed value.
  int SetParamValue(std::u16string_view name, const TVdbDataValue& value, const TVdbDataType& type);

  int Prepare();
  bool IsPrepared() const { return FPrepared; }
  void Unprepare();
  int Execute();

  int CommandCount() const { return FCommands.Count(); }
  TVdbCommand& Command(int i) const { return FCommands.GetCommand(i); }
  // The slot of the last query's answer and the index it is presented through (0 and 255
  // when the text holds no query).
  int ResultRltnIdx() const;
  uint8_t ResultIndexNo() const;
  int32_t LastErrorRow() const { return FLastErrorRow; }
  int32_t LastErrorCol() const { return FLastErrorCol; }

 private:
  TVdbQuery* LastQuery() const;
  void AddSqlCommand(std::unique_ptr<TVdbSqlCommand> command);

  TVdbCatalog& FCatalog;
  TVdbCursorType FRequestedCursorType = tctUnspecified;
  int16_t FCompat = 0;
  TVdbSqlVariableList FParameters;
  TVdbCommandList FCommands;
  int32_t FLastErrorRow = 0;
  int32_t FLastErrorCol = 0;
  bool FPrepared = false;
};

}  // namespace vdb
