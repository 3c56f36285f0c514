// The query component: its text and parameters, preparing, running and reading the answer.
#include "dataset/components/vdb_query.h"

#include <algorithm>
#include <variant>

#include "dataset/calls/engine_calls.h"
#include "dataset/calls/status.h"
#include "dataset/components/vdb_database.h"
#include "dataset/components/velmora_errors.h"
#include "engine/types/data_value.h"
#include "platform/data/data_source.h"

namespace kx::dataset {
namespace {

using data::TFieldType;

constexpr std::u16string_view kLineBreak = u"\r\n";
// Parameter type codes of the statement besides the column types: typed by the first value.
constexpr int16_t kUntypedParam = 0;
// The longest wide string a parameter can be declared with; longer ones are wide memos.
constexpr int32_t kWideStringLimit = 16382;
// Time parameters carry milliseconds.
constexpr int kTimePrecision = 4;

std::u16string JoinLines(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += kLineBreak;
    text += lines[i];
  }
  return text;
}

// The lines of a text broken at CR LF, LF or CR; a break at the end starts no line.
std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + (text.substr(end, 2) == kLineBreak ? 2 : 1);
  }
  return lines;
}

// Row `row` (from 1) of a text whose rows end with line feeds, without its line break.
std::u16string_view RowOf(std::u16string_view text, int32_t row) {
  size_t start = 0;
  for (int32_t i = 1; i < row; ++i) {
    const size_t feed = text.find(u'\n', start);
    if (feed == std::u16string_view::npos) return {};
    start = feed + 1;
  }
  std::u16string_view line = text.substr(start, text.find(u'\n', start) - start);
  if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
  return line;
}

bool IsBlank(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
  });
}

// The kind of a value, for a parameter whose type is not set.
TFieldType KindOfValue(const data::TFieldValue& value) {
  struct {
    TFieldType operator()(std::monostate) const { return data::ftUnknown; }
    TFieldType operator()(bool) const { return data::ftBoolean; }
    TFieldType operator()(int64_t) const { return data::ftLargeint; }
    TFieldType operator()(double) const { return data::ftFloat; }
    TFieldType operator()(data::TDateTime) const { return data::ftDateTime; }
    TFieldType operator()(const std::u16string&) const { return data::ftWideString; }
    TFieldType operator()(const data::TBytes&) const { return data::ftBlob; }
  } kind;
  return std::visit(kind, value);
}

TFieldType KindOf(const data::TParam& param) {
  return param.DataType != data::ftUnknown ? param.DataType : KindOfValue(param.Value);
}

bool IsTextKind(TFieldType kind) {
  switch (kind) {
    case data::ftString:
    case data::ftFixedChar:
    case data::ftWideString:
    case data::ftFixedWideChar:
    case data::ftMemo:
    case data::ftFmtMemo:
    case data::ftWideMemo:
    case data::ftGuid:
      return true;
    default:
      return false;
  }
}

bool IsBinaryKind(TFieldType kind) {
  return VdbColumnTypeOf(kind) == vdb::dtBlob;
}

// The engine type and size a parameter is declared with. Text goes as UTF-16, so that no
// letter is lost to a code page; a text without a declared size (or one too long for a
// string) is declared without a length, so that no value given later is cut.
std::pair<int16_t, int32_t> DeclaredType(const data::TParam& param) {
  const TFieldType kind = KindOf(param);
  switch (kind) {
    case data::ftUnknown:
      return {kUntypedParam, 0};
    case data::ftString:
    case data::ftFixedChar:
    case data::ftWideString:
    case data::ftFixedWideChar:
      if (param.Size >= 1 && param.Size <= kWideStringLimit) return {vdb::dtWideString, param.Size};
      return {vdb::dtWideMemo, 0};
    case data::ftMemo:
    case data::ftFmtMemo:
    case data::ftWideMemo:
      return {vdb::dtWideMemo, 0};
    case data::ftAutoInc:
      return {vdb::dtInteger, 0};
    default: {
      const vdb::TVdbColumnType type = VdbColumnTypeOf(kind);
      return {type == vdb::dtUnknown ? kUntypedParam : static_cast<int16_t>(type), 0};
    }
  }
}

// The column type whose literal a date-time value is written as: a date without a time
// of day as a date, a time of day alone as a time.
int16_t MomentColumnType(TFieldType kind, const data::TFieldValue& value) {
  if (kind == data::ftDate) return vdb::dtDate;
  if (kind == data::ftTime) return vdb::dtTime;
  if (const auto* moment = std::get_if<data::TDateTime>(&value)) {
    if (moment->Value == static_cast<double>(static_cast<int64_t>(moment->Value))) {
      return vdb::dtDate;
    }
    if (moment->Value > 0 && moment->Value < 1) return vdb::dtTime;
  }
  return vdb::dtDateTime;
}

}  // namespace

// ---- The parameter source ---------------------------------------------------------------

void TVdbQueryDataLink::ActiveChanged() {
  if (FQuery.Active()) FQuery.RefreshParams();
}

void TVdbQueryDataLink::CheckBrowseMode() {
  if (FQuery.Active()) FQuery.CheckBrowseMode();
}

void TVdbQueryDataLink::RecordChanged(data::TField* field) {
  if (field == nullptr && FQuery.Active()) FQuery.RefreshParams();
}

// ---- The component ---------------------------------------------------------------------------

TVdbQuery::TVdbQuery() = default;

TVdbQuery::~TVdbQuery() {
  Close();
  ReleaseStatement();
  ReleaseDatabase();
}

void TVdbQuery::SetSQL(std::vector<std::u16string> lines) {
  if (JoinLines(lines) == JoinLines(FSQL)) return;
  Close();
  UnPrepare();
  FSQL = std::move(lines);
  QueryChanged();
}

void TVdbQuery::SetSQLW(std::u16string text) {
  if (text == FSQLW) return;
  Close();
  UnPrepare();
  FSQLW = std::move(text);
  FSQLWChanging = true;
  FSQL = SplitLines(FSQLW);
  QueryChanged();
  FSQLWChanging = false;
}

void TVdbQuery::QueryChanged() {
  const std::u16string joined = JoinLines(FSQL);
  if (FParamCheck) {
    data::TParams found;
    FText = found.ParseSQL(joined, true);
    found.AssignValues(FParams);
    FParams = std::move(found);
  } else {
    FText = joined;
  }
  DataEvent(data::deDataSetChange, 0);
  if (!FSQLWChanging) FSQLW = joined;
}

void TVdbQuery::CheckText() const {
  if (IsBlank(FSQLW)) data::DatabaseError(msg::kEmptySqlStatement, this);
}

void TVdbQuery::SetDataSource(data::TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source))
    data::DatabaseError(data::msg::kCircularDataLink, this);
  FDataLink.SetDataSource(source);
}

void TVdbQuery::SetRequestLive(bool value) {
  CheckInactive();
  if (value == FRequestLive) return;
  UnPrepare();
  FRequestLive = value;
}

void TVdbQuery::SetRequestStable(bool value) {
  CheckInactive();
  if (value == FRequestStable) return;
  UnPrepare();
  FRequestStable = value;
}

void TVdbQuery::SetUniDirectional(bool value) {
  CheckInactive();
  FUniDirectional = value;
}

void TVdbQuery::SetDatabaseName(std::u16string name) {
  CheckInactive();
  UnPrepare();
  TVdbDataSet::SetDatabaseName(std::move(name));
}

int TVdbQuery::CursorKind() const {
  if (!FRequestLive) return 0;
  return FRequestStable ? 1 : 2;
}

// ---- Preparing -------------------------------------------------------------------------------

void TVdbQuery::Prepare() {
  CheckInactive();
  CheckText();
  ReleaseStatement();
  TVdbDatabase& database = OpenDatabase();
  // Registered, a prepared query is unprepared when the database disconnects.
  database.RegisterClient(this);
  try {
    PrepareStatement();
  } catch (...) {
    ReleaseDatabase();
    throw;
  }
}

void TVdbQuery::UnPrepare() {
  CheckInactive();
  ReleaseStatement();
  ReleaseDatabase();
}

void TVdbQuery::CloseForDatabase() {
  Close();
  ReleaseStatement();
  ReleaseDatabase();
}

void TVdbQuery::PrepareStatement() {
  const int32_t handle = vdb::VdbSessCreateStatement(SessionHdl());
  if (handle <= 0) RaiseStatus(msg::kPreparingSql, handle);
  FStmtHandle = handle;
  try {
    int result = vdb::VdbStmtSetSqlText(FStmtHandle, FSQLW);
    if (result == vdb::vsSqlSyntaxError) RaiseSyntaxError();
    Check(msg::kPreparingSql, result);
    TakeSourceValues();
    DeclareParams();
    result = vdb::VdbStmtPrepare(FStmtHandle, CursorKind());
    if (result == vdb::vsSqlSyntaxError) RaiseSyntaxError();
    Check(msg::kPreparingSql, result);
  } catch (...) {
    ReleaseStatement();
    throw;
  }
  FPrepared = true;
}

void TVdbQuery::ReleaseStatement() {
  if (FStmtHandle > 0) {
    if (FPrepared) vdb::VdbStmtUnprepare(FStmtHandle);
    vdb::VdbStmtDelete(FStmtHandle);
  }
  FStmtHandle = 0;
  FPrepared = false;
}

void TVdbQuery::RaiseSyntaxError() const {
  int32_t row = 0;
  int32_t column = 0;
  vdb::VdbStmtGetErrorPos(FStmtHandle, row, column);
  int reason = 0;
  std::u16string engineMessage;
  if (vdb::VdbSessGetLastError(SessionHdl(), reason, engineMessage) < 0) reason = 0;
  const std::u16string place = Format(vdb::VdbStatusMessage(vdb::vsSqlSyntaxError), {row, column});
  const std::u16string_view line =
      RowOf(FSQLW, row).substr(0, static_cast<size_t>(std::max(column, 0)));
  throw EVelmoraSQLError(Format(msg::kSqlErrorMessage, {place, line, engineMessage}),
                         static_cast<int16_t>(vdb::vsSqlSyntaxError), static_cast<int16_t>(reason),
                         row, column);
}

void TVdbQuery::DeclareParams() {
  for (int i = 0; i < FParams.Count(); ++i) {
    const data::TParam& param = FParams[i];
    const auto [type, size] = DeclaredType(param);
    Check(msg::kPreparingSql, vdb::VdbStmtAddParam(FStmtHandle, param.Name, type, size));
  }
}

// ---- Parameter values ----------------------------------------------------------------------

void TVdbQuery::TakeSourceValues() {
  const data::TDataSet* source = FDataLink.DataSet();
  if (source == nullptr || !source->Active()) return;
  for (int i = 0; i < FParams.Count(); ++i) {
    data::TParam& param = FParams[i];
    if (const data::TField* field = source->FindField(param.Name)) {
      param.DataType = field->DataType();
      param.Value = field->Value();
    }
  }
}

void TVdbQuery::BindParams() {
  for (int i = 0; i < FParams.Count(); ++i) BindParam(FParams[i]);
}

void TVdbQuery::BindParam(const data::TParam& param) {
  const TFieldType kind = KindOf(param);
  int result = 0;
  std::u16string text;
  if (param.IsNull()) {
    result = vdb::VdbStmtSetParam(FStmtHandle, param.Name, u"", -1);
  } else if (IsBinaryKind(kind)) {
    const auto* bytes = std::get_if<data::TBytes>(&param.Value);
    if (bytes == nullptr) data::DatabaseError(msg::kUnknownParamType, this);
    result = vdb::VdbStmtSetParam(FStmtHandle, param.Name, std::span<const uint8_t>(*bytes));
  } else {
    if (const auto* value = std::get_if<std::u16string>(&param.Value);
        value != nullptr && IsTextKind(kind)) {
      text = *value;
    } else {
      // Other kinds in the engine's notation; a value given to a text parameter as it is
      // written for its own kind.
      const TFieldType valueKind = IsTextKind(kind) ? KindOfValue(param.Value) : kind;
      const int16_t columnType =
          valueKind == data::ftDate || valueKind == data::ftTime || valueKind == data::ftDateTime
              ? MomentColumnType(valueKind, param.Value)
              : static_cast<int16_t>(VdbColumnTypeOf(valueKind));
      if (!ConditionLiteral(param.Value, columnType, kTimePrecision, text)) {
        data::DatabaseError(msg::kUnknownParamType, this);
      }
    }
    result = vdb::VdbStmtSetParam(FStmtHandle, param.Name, text, static_cast<int32_t>(text.size()));
  }
  if (result < 0) RaiseStatus(Format(msg::kSettingParam, {param.Name, text}), result);
}

// ---- Opening, running, closing -------------------------------------------------------------

bool TVdbQuery::HasResultSet() const {
  // The statement names the relation of its answer once prepared: a cursor on it can be
  // made before the statement runs (and one that cannot be made yet still means rows).
  const int32_t probe = vdb::VdbStmtCreateResultTableHdl(FStmtHandle);
  if (probe > 0) vdb::VdbTableDelete(probe);
  return probe != 0;
}

int32_t TVdbQuery::OpenCursorHandle() {
  CheckText();
  if (!FPrepared) PrepareStatement();
  // Refused before it runs: a data change is not done by a call that fails.
  if (!HasResultSet()) throw ENoResultSet(FSQLW);
  TakeSourceValues();
  BindParams();
  const int executed = vdb::VdbStmtExecute(FStmtHandle);
  FRowsAffected = executed < 0 ? -1 : executed;
  if (executed < 0) RaiseStatus(msg::kOpeningQuery, executed);
  const int32_t handle = vdb::VdbStmtCreateResultTableHdl(FStmtHandle);
  if (handle < 0) RaiseStatus(msg::kOpeningQuery, handle);
  if (handle == 0) throw ENoResultSet(FSQLW);
  return handle;
}

void TVdbQuery::AfterCursorOpened() {
  if (!FRequestLive) SetCanModify(false);
}

void TVdbQuery::AfterCursorClosed() {
  // The answer's cursor is gone: the statement, which owns the answer, may go now.
  ReleaseStatement();
}

void TVdbQuery::ExecSQL() {
  CheckInactive();
  CheckText();
  OpenDatabase();
  const bool preparedHere = !FPrepared;
  auto releaseOwnStatement = [&] {
    if (!preparedHere) return;
    ReleaseStatement();
    ReleaseDatabase();
  };
  try {
    if (preparedHere) PrepareStatement();
    TakeSourceValues();
    BindParams();
    const int executed = vdb::VdbStmtExecute(FStmtHandle);
    FRowsAffected = executed < 0 ? -1 : executed;
    if (executed < 0) RaiseStatus(msg::kExecutingSql, executed);
  } catch (...) {
    releaseOwnStatement();
    throw;
  }
  releaseOwnStatement();
}

void TVdbQuery::RefreshParams() {
  const data::TDataSet* source = FDataLink.DataSet();
  if (source == nullptr || !source->Active() || source->State() == data::dsSetKey) return;
  data::TControlsDisabled quiet(*this);
  Close();
  Open();
}

}  // namespace kx::dataset
