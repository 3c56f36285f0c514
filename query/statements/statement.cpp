/*
 * Turns SQL text or a ready syntax tree into a list of commands, binds named parameters and runs
 * the list under table locks. SetText or SetSqlCommand fills FCommands through AddSqlCommand,
 * which picks a command class for each syntax kind. Prepare pushes the requested cursor type into
 * each query and runs the list's three setup phases. Execute locks the touched relations, copies
 * the current parameter values into the commands and runs them. Parameters live in FParameters
 * apart from the commands, so values can change between executions without preparing again, and
 * each entry point that replaces the commands unprepares first.
 */
#include "query/statements/statement.h"

#include <algorithm>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/types/string_type.h"
#include "platform/os/text.h"
#include "query/execution/definition_commands.h"
#include "query/execution/write_commands.h"
#include "query/parser/sql_parser.h"
#include "query/syntax/sql_literal.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Negative answers of the engine call layer; kUntyped is treated like 0, a parameter with no
// declared type.
constexpr int kSyntaxError = -59;
constexpr int kNotPrepared = -46;
constexpr int kLocked = -47;
constexpr int kCannotExecute = -60;
constexpr int kInvalidIdentifier = -43;
constexpr int kParameterExists = -71;
constexpr int kEngineFailure = -100;
constexpr int16_t kUntyped = 157;
// Longest declared sizes for string and wide string parameters; above them a parameter becomes a
// memo or a wide memo.
constexpr int32_t kStringLimit = 32764;
constexpr int32_t kWideStringLimit = 16382;

// The type a declared parameter takes.
const TVdbDataType* ParameterType(int16_t paramType, int32_t paramSpec) {
  constexpr int16_t kLevel = 6;
  switch (paramType) {
    case 0:
    case kUntyped:
      return nullptr;
    case dtString:
      // Example: dtString with paramSpec 40000 becomes a memo, 0 or a negative size becomes a
      // string of 255, and 40 stays 40.
      if (paramSpec > kStringLimit) return TVdbDataType::GetDataType(dtMemo, true, kLevel);
      return TVdbDataType::GetStringType(dtString, true, paramSpec < 1 ? 255 : paramSpec, {},
                                         kLevel);
    case dtWideString:
      if (paramSpec > kWideStringLimit) return TVdbDataType::GetDataType(dtWideMemo, true, kLevel);
      return TVdbDataType::GetStringType(dtWideString, true, paramSpec < 1 ? 255 : paramSpec, {},
                                         kLevel);
    case dtMemo:
    case dtWideMemo:
      // A text of no declared length: nothing later given is cut.
      return TVdbDataType::GetDataType(paramType, true, kLevel);
    // Fixed binary parameters are declared as blobs, so their values arrive as bytes through
    // SetParamBytes.
    case dtBlob:
    case dtFixedBinary:
      return TVdbDataType::GetDataType(dtBlob, true, kLevel);
    default:
      return TVdbDataType::GetDataType(paramType, true, kLevel);
  }
}

bool IsBinary(const TVdbDataType* type) {
  return type != nullptr &&
         (type->GetColumnType() == dtBlob || type->GetColumnType() == dtFixedBinary);
}

// A wide string type long enough for text (up to the longest there is).
const TVdbDataType* WideStringFor(std::u16string_view text) {
  // The length is clamped to 1..16382: an empty text still gets a one-character type, and a
  // 20000-character text gets 16382.
  const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), kWideStringLimit));
  return TVdbDataType::GetStringType(dtWideString, true, std::max(1, length), {}, 6);
}

// The type of an undeclared parameter's first value, from its text.
const TVdbDataType* TypeOfText(std::u16string_view text) {
  constexpr int16_t kLevel = 6;
  // The checks run in order: any ':' gives a time, then "true" or "false" in any ASCII case gives
  // a Boolean, then the type code SqlClassifyNumber derives. When that raises, the text falls back
  // to a wide string sized to it, so "abc" becomes a wide string of length 3.
  if (text.find(u':') != std::u16string_view::npos) {
    return TVdbDataType::GetDataType(dtTime, true, kLevel);
  }
  if (kx::SameTextAscii(text, u"true") || kx::SameTextAscii(text, u"false")) {
    return TVdbDataType::GetDataType(dtBoolean, true, kLevel);
  }
  try {
    return TVdbDataType::GetDataType(SqlClassifyNumber(std::u16string(text)), true, kLevel);
  } catch (const EVdbEngine&) {
    return WideStringFor(text);
  }
}

// A command the statement cannot run yet: its preparation fails with 187.
class TVdbRefusedCommand final : public TVdbCommand {
 public:
  using TVdbCommand::TVdbCommand;
  ~TVdbRefusedCommand() override { Unprepare(); }

 protected:
  // Raises 187 with the text's first word: for "GRANT ALL" the argument is "GRANT". A text with no
  // space yields the whole text, because find returns npos and substr then takes everything.
  void OpenTables() override {
    VdbRaise(187, {SqlCommand().SqlText().substr(0, SqlCommand().SqlText().find(u' '))});
  }
};

}  // namespace

TVdbStatement::TVdbStatement(TVdbCatalog& catalog) : FCatalog(catalog) {}

// Unprepare runs before Clear, so the commands are unprepared before they are removed; a null
// command leaves the list empty.
void TVdbStatement::SetSqlCommand(std::unique_ptr<TVdbSqlCommand> command) {
  Unprepare();
  FCommands.Clear();
  if (command) AddSqlCommand(std::move(command));
}

int TVdbStatement::AddParameter(std::u16string_view name, int16_t paramType, int32_t paramSpec) {
  // The duplicate check comes before typing, and FindOrAdd runs only after ParameterType succeeds.
  // A type that fails therefore adds no parameter and answers -100, with the engine error as the
  // session's last error.
  if (FParameters.Find(name) != nullptr) return kParameterExists;
  try {
    const TVdbDataType* type = ParameterType(paramType, paramSpec);
    FParameters.FindOrAdd(name).SetDataType(type);
  } catch (const EVdbEngine& error) {
    FCatalog.Services().SetLastError(error);
    return kEngineFailure;
  }
  return 0;
}

void TVdbStatement::ClearParams() {
  // Only values are cleared; each variable keeps its declared data type.
  for (int i = 0; i < FParameters.Count(); ++i) FParameters.At(i).Clear();
}

int TVdbStatement::SetParamValue(std::u16string_view name, std::u16string_view text, int32_t size) {
  TVdbSqlVariable* variable = FParameters.Find(name);
  if (variable == nullptr) {
    FCatalog.Services().SetLastError(50, {name});
    return kInvalidIdentifier;
  }
  // Binary parameters take the low byte of each of the first size characters. Any negative size,
  // -1 included, gives no bytes and so NULL through SetParamBytes. Example: text "AB" with size 1
  // stores the single byte of 'A'.
  if (IsBinary(variable->DataType())) {
    std::vector<uint8_t> bytes;
    for (const char16_t c : text.substr(0, size < 0 ? 0 : static_cast<size_t>(size))) {
      bytes.push_back(static_cast<uint8_t>(c));
    }
    return SetParamBytes(name, bytes);
  }
  const TVdbDataType* type = variable->DataType();
  // Size -1 stores NULL in the declared type, or in an unknown type when none is declared; the
  // value is set to NULL only when that type is nullable.
  if (size == -1) {
    const TVdbDataType* nullType =
        type != nullptr ? type : TVdbDataType::GetDataType(dtUnknown, true, 6);
    TVdbDataValue null;
    if (nullType != nullptr && nullType->GetNullable()) nullType->SetNull(null);
    if (nullType != nullptr) variable->SetValue(null, *nullType);
    return 0;
  }
  // A size from 0 up to the text's length cuts the text; a larger size, or a negative size other
  // than -1, keeps it whole. Example: "12345" with size 3 becomes "123".
  if (size >= 0 && static_cast<size_t>(size) < text.size())
    text = text.substr(0, static_cast<size_t>(size));
  // The type is derived after cutting, from the text that will actually be stored.
  if (type == nullptr) type = TypeOfText(text);
  // Every target type is reached the same way: the text becomes a wide-string source value sized
  // by WideStringFor, and Convert turns that into the declared or derived type.
  const TVdbDataType& wide = *WideStringFor(text);
  try {
    TVdbDataValue source;
    wide.SetWideString(source, text);
    TVdbDataValue value;
    TVdbDataType::Convert(source, value, wide, *type, true);
    variable->SetValue(value, *type);
    type->DoneValue(value);
  } catch (const EVdbEngine& error) {
    FCatalog.Services().SetLastError(error);
    return kEngineFailure;
  } catch (const kx::Exception&) {
    FCatalog.Services().SetLastError(44,
                                     {u"\"" + std::u16string(text) + u"\"->" + type->GetSqlName()});
    return kInvalidIdentifier;
  }
  return 0;
}

int TVdbStatement::SetParamBytes(std::u16string_view name, std::span<const uint8_t> bytes) {
  TVdbSqlVariable* variable = FParameters.Find(name);
  if (variable == nullptr) {
    FCatalog.Services().SetLastError(50, {name});
    return kInvalidIdentifier;
  }
  const TVdbDataType* type = variable->DataType();
  // An untyped parameter takes blob as its type when its bytes arrive.
  if (type == nullptr) type = TVdbDataType::GetDataType(dtBlob, true, 6);
  TVdbDataValue value;
  // Zero bytes store NULL rather than an empty value.
  if (bytes.empty()) {
    type->SetNull(value);
  } else {
    type->SetBytes(value, bytes);
  }
  variable->SetValue(value, *type);
  type->DoneValue(value);
  return 0;
}

// Stores the value in the given type as it is, without the text conversion of the other overload.
int TVdbStatement::SetParamValue(std::u16string_view name, const TVdbDataValue& value,
                                 const TVdbDataType& type) {
  TVdbSqlVariable* variable = FParameters.Find(name);
  if (variable == nullptr) {
    FCatalog.Services().SetLastError(50, {name});
    return kInvalidIdentifier;
  }
  try {
    variable->SetValue(value, type);
  } catch (const EVdbEngine& error) {
    FCatalog.Services().SetLastError(error);
    return kEngineFailure;
  }
  return 0;
}

TVdbStatement::~TVdbStatement() {
  Unprepare();
}

void TVdbStatement::AddSqlCommand(std::unique_ptr<TVdbSqlCommand> command) {
  // Each syntax kind maps to its command class. Any other kind gets a TVdbRefusedCommand, so the
  // text still parses and error 187 comes only when that command's OpenTables runs.
  switch (command->Kind()) {
    case sckQuery:
      FCommands.Add(std::make_unique<TVdbQuery>(FCatalog, std::move(command)));
      break;
    case sckInsert:
      FCommands.Add(std::make_unique<TVdbInsertCommand>(FCatalog, std::move(command)));
      break;
    case sckUpdate:
      FCommands.Add(std::make_unique<TVdbUpdateCommand>(FCatalog, std::move(command)));
      break;
    case sckDelete:
      FCommands.Add(std::make_unique<TVdbDeleteCommand>(FCatalog, std::move(command)));
      break;
    case sckCreateTable:
    case sckCreateIndex:
    case sckCreateFulltextIndex:
      FCommands.Add(std::make_unique<TVdbCreateCommand>(FCatalog, std::move(command)));
      break;
    case sckAlterTable:
      FCommands.Add(std::make_unique<TVdbAlterTableCommand>(FCatalog, std::move(command)));
      break;
    case sckDrop:
      FCommands.Add(std::make_unique<TVdbDropCommand>(FCatalog, std::move(command)));
      break;
    case sckUpdateIndex:
      FCommands.Add(std::make_unique<TVdbUpdateIndexCommand>(FCatalog, std::move(command)));
      break;
    default:
      FCommands.Add(std::make_unique<TVdbRefusedCommand>(FCatalog, std::move(command)));
  }
}

int TVdbStatement::SetText(std::u16string_view text) {
  // The error position is reset, so LastErrorRow and LastErrorCol describe only this text; they
  // stay 0 on success.
  Unprepare();
  FCommands.Clear();
  FLastErrorRow = 0;
  FLastErrorCol = 0;
  TSqlParser parser{std::u16string(text)};
  // FCompat above 0 switches the parser to its ODBC-compatible mode.
  parser.SetOdbcCompatible(FCompat > 0);
  try {
    for (auto command = parser.ParseFirstStatement(); command;
         command = parser.ParseNextStatement()) {
      // Each statement is optimized as soon as it is read, before the next one is parsed.
      command->Optimize();
      AddSqlCommand(std::move(command));
    }
  } catch (const ESqlParser& error) {
    // The commands read before the faulty one stay in the list.
    FLastErrorRow = error.Row();
    FLastErrorCol = error.Column();
    FCatalog.Services().SetLastError(error);
    return kSyntaxError;
  }
  return 0;
}

int TVdbStatement::Prepare() {
  Unprepare();
  // The cursor type reaches every query before the list splits and sets up its commands.
  for (int i = 0; i < FCommands.Count(); ++i) {
    if (auto* query = dynamic_cast<TVdbQuery*>(&FCommands.GetCommand(i))) {
      query->SetRequestedCursorType(FRequestedCursorType);
    }
  }
  // The phases run in order and stop at the first negative answer. Prepare returns that answer
  // after unpreparing the list, and FPrepared stays false, as the Unprepare above set it.
  int result = FCommands.SplitCommands();
  if (result >= 0) result = FCommands.SetupTables(&FParameters);
  if (result >= 0) result = FCommands.InitExecution();
  if (result < 0) {
    FCommands.Unprepare();
    return result;
  }
  FPrepared = true;
  return 0;
}

void TVdbStatement::Unprepare() {
  FCommands.Unprepare();
  FPrepared = false;
}

int TVdbStatement::Execute() {
  if (!FPrepared) return kNotPrepared;
  TVdbTouchedRelations touched;
  FCommands.GetTouchedRelations(touched);
  // Relations listed as managed are dropped from both lock lists, so they are never locked here.
  // Example: Read {2,5}, Write {5}, Managed {5} locks only relation 2, for reading.
  for (const int managed : touched.Managed) {
    std::erase(touched.Read, managed);
    std::erase(touched.Write, managed);
  }
  // Write locks come first. If the read locks then fail, the write locks already held are
  // released, so a -47 leaves nothing locked.
  if (FCatalog.AcquireWriteLocks(touched.Write) < 0) return kLocked;
  if (FCatalog.AcquireReadLocks(touched.Read) < 0) {
    FCatalog.ReleaseWriteLocks(touched.Write);
    return kLocked;
  }
  // Parameter values are copied into the commands at each Execute, so values set after Prepare
  // take effect.
  FCommands.UpdateParameterValues(FParameters);
  const int result = FCommands.Execute();
  // Locks are released whatever the commands answered. A negative answer becomes -60, and a
  // non-negative one, such as a row count, passes through.
  FCatalog.ReleaseReadLocks(touched.Read);
  FCatalog.ReleaseWriteLocks(touched.Write);
  return result < 0 ? kCannotExecute : result;
}

TVdbQuery* TVdbStatement::LastQuery() const {
  // Searches from the end, so the last query of the text gives the answer.
  for (int i = FCommands.Count() - 1; i >= 0; --i) {
    if (auto* query = dynamic_cast<TVdbQuery*>(&FCommands.GetCommand(i))) return query;
  }
  return nullptr;
}

int TVdbStatement::ResultRltnIdx() const {
  const TVdbQuery* query = LastQuery();
  return query != nullptr ? query->ResultRltnIdx() : 0;
}

uint8_t TVdbStatement::ResultIndexNo() const {
  const TVdbQuery* query = LastQuery();
  return query != nullptr ? query->LiveResultIndexNo() : TVdbQuery::kNoIndex;
}

}  // namespace vdb
