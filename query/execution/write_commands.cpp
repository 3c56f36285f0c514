/*
 * Implements INSERT, UPDATE and DELETE on one stored table. TVdbWriteCommand opens the target,
 * locks whatever its sub-commands touch for writing, and runs the command's own work through Run,
 * wrapped by RunAtomically in a transaction of its own when the caller has none. Each derived
 * command adds its sub-commands in DoSplit (a source query, a WHERE row query, SET subqueries),
 * binds column numbers and calculations in Bind, and clears them in DoUnprepare before calling the
 * base's. Every record change goes through the one accessor FTarget: Append or Edit, then Post,
 * with Cancel on any exception.
 */
#include "query/execution/write_commands.h"

#include <algorithm>
#include <functional>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/definitions/column_defs.h"
#include "engine/definitions/named_def.h"
#include "engine/relation/base_table.h"
#include "query/binding/sql_condition.h"
#include "query/execution/query_command.h"
#include "query/execution/result_set.h"
#include "query/syntax/sql_commands.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Append, edit, delete and create index; the table must be writable.
constexpr uint16_t kWriteRights = 0x000F;
// Calculations of write commands are prepared with case-insensitive options.
constexpr TVdbPrepareOptions kWritePrepareOptions = tpoCaseInsensitive;

// Memo, wide memo and blob columns are set through their own accessor setters rather than
// SetValue.
bool IsLargeColumn(const TVdbColumnDef& column) {
  const int16_t code = column.GetDataType()->GetColumnType();
  return code == dtMemo || code == dtWideMemo || code == dtBlob;
}

// The value of a column in a record of its relation.
TVdbDataValue ValueIn(const TVdbColumnDef& column, std::vector<uint8_t>& record) {
  TVdbDataValue value;
  // The value is set up over the record's bytes at the column's position, through the column's own
  // type.
  column.GetDataType()->SetReference(value, record.data() + column.GetPosition());
  return value;
}

// Sets the session's isolation level for a transaction of the command's own and gives the
// caller's back when it ends.
class TIsolationForCommand {
 public:
  // Remembers the caller's level; only when none is set does it switch to read committed, and the
  // destructor puts the remembered level back, on exceptions too.
  explicit TIsolationForCommand(TVdbServices& services)
      : FServices(services), FLevel(services.IsolationLevel()) {
    if (FLevel == tilNone) FServices.SetIsolationLevel(tilReadCommited);
  }
  ~TIsolationForCommand() { FServices.SetIsolationLevel(FLevel); }
  TIsolationForCommand(const TIsolationForCommand&) = delete;
  TIsolationForCommand& operator=(const TIsolationForCommand&) = delete;

 private:
  TVdbServices& FServices;
  TVdbIsolationLevel FLevel;
};

}  // namespace

// ---- the common part ----

TVdbWriteCommand::~TVdbWriteCommand() = default;

void TVdbWriteCommand::OpenTables() {
  const std::u16string& name = FPrepared->TableName();
  // Opens with append, edit, delete and create-index rights; a failed open raises the services'
  // last error.
  FTargetRltnIdx = FCatalog.TryOpenTable(name, {}, kWriteRights, true, true);
  if (FTargetRltnIdx < 0) throw FCatalog.Services().CreateLastErrorExc();
  // Error 88 when the opened relation is not a stored table.
  if (FCatalog.GetBaseTable(FTargetRltnIdx) == nullptr) VdbRaise(88, {name});
  FContext = std::make_unique<TVdbAccessorSet>(FCatalog);
  // FTarget points into FContext, which owns the accessor.
  FTarget = &FContext->AddNew(FTargetRltnIdx, u"WriteCommand_Base");
}

void TVdbWriteCommand::DoUnprepare() {
  // With the index back at 0, GetTouchedRelations stops listing the target.
  FTarget = nullptr;
  FTargetRltnIdx = 0;
}

void TVdbWriteCommand::GetTouchedRelations(TVdbTouchedRelations& touched) const {
  TVdbTouchedRelations own;
  TVdbCommand::GetTouchedRelations(own);
  // Whatever the sub-commands read is locked for writing with the target.
  touched.Write.insert(touched.Write.end(), own.Read.begin(), own.Read.end());
  touched.Write.insert(touched.Write.end(), own.Write.begin(), own.Write.end());
  touched.Managed.insert(touched.Managed.end(), own.Managed.begin(), own.Managed.end());
  // The target is listed only once OpenTables has given it a positive index.
  if (FTargetRltnIdx > 0) touched.Write.push_back(FTargetRltnIdx);
}

bool TVdbWriteCommand::FindOuterColumn(std::u16string_view qualifier, std::u16string_view name,
                                       TVdbAccessor*& accessor, TVdbColumnRef& column) {
  // Only the target resolves outer columns, and only after OpenTables.
  if (FTarget == nullptr) return false;
  // An unqualified name, or one qualified by the target table's name, matches.
  if (!qualifier.empty() && !VdbSameIdentifier(qualifier, FPrepared->TableName())) return false;
  const TVdbColumnDefs& columns = FTarget->Relation().ColumnDefs();
  const int position = columns.Find(name);
  if (position < 0) return false;
  const TVdbColumnDef& def = columns.At(position);
  // Relation index, column number from 1, type and byte position in the record.
  column = {FTargetRltnIdx, position + 1, def.GetDataType(), def.GetPosition()};
  accessor = FTarget;
  return true;
}

int TVdbWriteCommand::Execute() {
  // The base Execute runs the sub-commands first, so their rows are fixed before any change; a
  // negative result skips the own work.
  if (const int result = TVdbCommand::Execute(); result < 0) return result;
  int32_t changed = 0;
  // Run turns a raised failure into a negative result; otherwise the number of changed records is
  // returned.
  const int result = Run([&] { changed = RunAtomically(); });
  return result < 0 ? result : changed;
}

int32_t TVdbWriteCommand::RunAtomically() {
  // Inside the caller's transaction no new one starts; the caller's rollback covers a failure.
  if (FCatalog.InTransaction()) return ExecuteOwn();
  // Declared before BeginTransaction, so the level is restored only after the transaction has
  // ended on either path.
  TIsolationForCommand isolation(FCatalog.Services());
  if (FCatalog.BeginTransaction() < 0) throw FCatalog.Services().CreateLastErrorExc();
  int32_t changed = 0;
  try {
    changed = ExecuteOwn();
  } catch (...) {
    // Rolls back, then rethrows the original failure so the caller sees it.
    FCatalog.EndTransaction(false);
    throw;
  }
  // A failed commit raises too, so it is never reported as success.
  if (FCatalog.EndTransaction(true) < 0) throw FCatalog.Services().CreateLastErrorExc();
  return changed;
}

TVdbQuery& TVdbWriteCommand::AddRowQuery(const TVdbSearchCondition& condition) {
  // One select element over the target, with the condition cloned so the statement keeps its own.
  auto select = std::make_unique<TVdbSqlSelectExpression>();
  select->SelectElements().push_back(std::make_unique<TVdbSqlSelectElement>());
  select->LabelList().emplace_back();
  select->TableReferences().push_back(
      std::make_unique<TVdbSqlTableReference>(FPrepared->TableName(), std::u16string()));
  select->SetSearchCondition(condition.Clone());
  auto query = std::make_unique<TVdbSqlQuery>(std::make_unique<TVdbSqlTableExpression>(
      std::make_unique<TVdbSqlTableTerm>(std::move(select))));
  auto command = std::make_unique<TVdbQuery>(FCatalog, std::move(query));
  command->SetParent(this);
  // A live result is needed by TargetRecordsOf, which reads each row's first entry as a target
  // record number.
  command->SetRequestedCursorType(tctLiveResult);
  TVdbQuery& rows = *command;
  SubCommands().Add(std::move(command));
  return rows;
}

std::vector<int32_t> TVdbWriteCommand::TargetRecordsOf(const TVdbQuery& rowQuery) {
  std::vector<int32_t> numbers;
  TVdbResultSet* rows = rowQuery.LiveResultSet();
  // Without a live result the record numbers cannot be read, so error 52 is raised.
  if (rows == nullptr) VdbRaise(52, {u"Error in statement recalculation"});
  const int32_t count = rows->RecordCount();
  numbers.reserve(static_cast<size_t>(count));
  // Rows are numbered from 1 to RecordCount.
  for (int32_t row = 1; row <= count; ++row) numbers.push_back(rows->Row(row)[0]);
  return numbers;
}

std::unique_ptr<TVdbSqlCalculation> TVdbWriteCommand::PrepareCalculation(
    const TVdbExpression& expression) {
  auto calculation = std::make_unique<TVdbSqlCalculation>(expression.Clone(), *FContext);
  // Prepared with the command's parameters so parameter references in the expression bind.
  calculation->Prepare(kWritePrepareOptions, FParameters);
  return calculation;
}

int TVdbWriteCommand::TargetColumnNo(const TVdbExpression& column) const {
  const TVdbSimpleFactor* factor = column.SingleColumn();
  // A single column reference gives its name; any other expression is looked up by its SQL text.
  const std::u16string name = factor != nullptr ? factor->ColumnNameOrLiteral() : column.SqlText();
  const int position = FTarget->Relation().ColumnDefs().Find(name);
  // Error 50 for a name the target lacks; the result is a number from 1.
  if (position < 0) VdbRaise(50, {name});
  return position + 1;
}

void TVdbWriteCommand::Assign(int columnNo, const TVdbDataValue& value, const TVdbDataType& type) {
  const TVdbColumnDef& column = *FTarget->Relation().ColumnDefs().ByNo(columnNo);
  // Ordinary columns go through SetValue, which receives the value's own type.
  if (!IsLargeColumn(column)) {
    Require(FTarget->SetValue(columnNo, value, type));
    return;
  }
  // A large value is handed over as text or bytes; NULL leaves it empty.
  if (type.IsNull(value)) return;
  // Memo and wide memo take the value as wide text; a blob takes its bytes.
  switch (column.GetDataType()->GetColumnType()) {
    case dtMemo:
      Require(FTarget->SetMemo(columnNo, type.GetWideString(value)));
      break;
    case dtWideMemo:
      Require(FTarget->SetWideMemo(columnNo, type.GetWideString(value)));
      break;
    default: {
      const std::span<const uint8_t> bytes = type.GetBytes(value);
      Require(
          FTarget->SetBlob(columnNo, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
      break;
    }
  }
}

int32_t TVdbWriteCommand::Require(int32_t result) const {
  // Accessor results below 0 are negated error codes: -14 raises EVdbEngine 14 with the accessor's
  // message.
  if (result < 0) throw EVdbEngine(-result, FTarget->LastErrorMessage());
  return result;
}

// ---- INSERT ----

TVdbInsertCommand::~TVdbInsertCommand() {
  // Unprepare here runs this class's DoUnprepare, which the base destructor could not reach.
  Unprepare();
}

void TVdbInsertCommand::DoSplit() {
  auto& insert = static_cast<TVdbSqlInsertCommand&>(*FPrepared);
  // The VALUES form has no source query.
  if (insert.SourceQuery() == nullptr) return;
  // The source query is moved out of the parsed statement into a key-set sub-command, which
  // SubCommands owns; FSource does not.
  auto command = std::make_unique<TVdbQuery>(FCatalog, insert.TakeSourceQuery());
  command->SetParent(this);
  command->SetRequestedCursorType(tctKeySet);
  FSource = command.get();
  SubCommands().Add(std::move(command));
}

// Without a column list the first columns of the target take the values, as many as
// there are values (or source columns); more than the target has is error 57.
void TVdbInsertCommand::Bind() {
  auto& insert = static_cast<const TVdbSqlInsertCommand&>(*FPrepared);
  // With no column list, 3 values in a 5-column target go to columns 1 to 3, 6 values raise 57,
  // and so do 0 values.
  const int given = FSource != nullptr ? FSource->ResultSet()->ColumnDefs().Count()
                                       : static_cast<int>(insert.Values().size());
  const int targetColumns = FTarget->Relation().ColumnDefs().Count();
  if (insert.Columns().empty()) {
    if (given == 0 || given > targetColumns) VdbRaise(57);
    for (int i = 1; i <= given; ++i) FColumnNos.push_back(i);
  } else {
    // With a column list its length must equal the number of values or source columns.
    if (static_cast<int>(insert.Columns().size()) != given) VdbRaise(57);
    for (const auto& column : insert.Columns()) FColumnNos.push_back(TargetColumnNo(*column));
  }
  // One prepared calculation per value, in the same order as FColumnNos.
  for (const auto& value : insert.Values()) FValues.push_back(PrepareCalculation(*value));
}

void TVdbInsertCommand::DoUnprepare() {
  FValues.clear();
  FColumnNos.clear();
  FSource = nullptr;
  // The base's part runs last, after this class's references are dropped.
  TVdbWriteCommand::DoUnprepare();
}

int32_t TVdbInsertCommand::ExecuteOwn() {
  return FSource != nullptr ? InsertRows() : InsertValues();
}

int32_t TVdbInsertCommand::InsertValues() {
  TVdbAccessor& target = Target();
  // Append starts a new record; any failure below cancels it, so no partial record is posted.
  Require(target.Append());
  try {
    for (size_t i = 0; i < FValues.size(); ++i) {
      TVdbSqlCalculation& calculation = *FValues[i];
      TVdbDataValue value;
      calculation.Calculate(value);
      const TVdbDataType& type = *calculation.ValueType();
      Assign(FColumnNos[i], value, type);
      // The value is released only after it has been assigned.
      type.DoneValue(value);
    }
    Require(target.Post());
  } catch (...) {
    target.Cancel();
    throw;
  }
  // The VALUES form always adds exactly one record.
  return 1;
}

// The source's rows were fixed when it ran, so a source reading the target itself sees
// none of the rows added here.
int32_t TVdbInsertCommand::InsertRows() {
  TVdbRelation& source = *FSource->ResultSet();
  const TVdbColumnDefs& columns = source.ColumnDefs();
  std::vector<uint8_t> record(static_cast<size_t>(source.RecordSize()));
  // Large values can be read only through the source's live result set, so live stays null
  // otherwise.
  TVdbResultSet* live = FSource->LiveResultSet() == &source ? FSource->LiveResultSet() : nullptr;
  TVdbAccessor& target = Target();
  const int32_t count = source.RecordCount();
  for (int32_t row = 1; row <= count; ++row) {
    if (const int result = source.ReadRecord(row, record.data()); result < 0) {
      throw EVdbEngine(-result, source.LastErrorMessage());
    }
    Require(target.Append());
    try {
      for (size_t i = 0; i < FColumnNos.size(); ++i) {
        // Source column i feeds target column FColumnNos[i].
        const TVdbColumnDef& column = columns.At(static_cast<int>(i));
        const TVdbDataType& type = *column.GetDataType();
        if (!IsLargeColumn(column)) {
          Assign(FColumnNos[i], ValueIn(column, record), type);
          continue;
        }
        std::u16string text;
        std::string bytes;
        const int columnNo = static_cast<int>(i) + 1;
        if (live == nullptr) continue;  // an answer table has no large columns
        if (type.GetColumnType() == dtBlob) {
          // A large value that fails to read is skipped, leaving the target column empty.
          if (live->ReadBlob(record.data(), columnNo, bytes) < 0) continue;
          Require(target.SetBlob(FColumnNos[i], bytes));
        } else if (type.GetColumnType() == dtMemo) {
          if (live->ReadMemo(record.data(), columnNo, text) < 0) continue;
          Require(target.SetMemo(FColumnNos[i], text));
        } else {
          if (live->ReadWideMemo(record.data(), columnNo, text) < 0) continue;
          Require(target.SetWideMemo(FColumnNos[i], text));
        }
      }
      Require(target.Post());
    } catch (...) {
      target.Cancel();
      throw;
    }
  }
  // Every source row gives one appended record, so the count is the source's.
  return count;
}

// ---- UPDATE ----

TVdbUpdateCommand::~TVdbUpdateCommand() {
  Unprepare();
}

// The WHERE condition becomes a live query of the target whose rows are the records to
// change, fixed before the first change; every SET subquery a sub-command.
void TVdbUpdateCommand::DoSplit() {
  auto& update = static_cast<TVdbSqlUpdateCommand&>(*FPrepared);
  if (update.SearchCondition() != nullptr) FRows = &AddRowQuery(*update.SearchCondition());
  // Sized to the SET items so Bind can index them; each subquery is cloned, so the statement keeps
  // its own.
  FItems.resize(static_cast<size_t>(update.ItemCount()));
  for (int i = 0; i < update.ItemCount(); ++i) {
    std::unique_ptr<TVdbSqlQuery>& subQuery = update.SubQueries()[static_cast<size_t>(i)];
    if (!subQuery) continue;
    auto command = std::make_unique<TVdbQuery>(FCatalog, subQuery->CloneQuery());
    command->SetParent(this);
    command->SetRequestedCursorType(tctLiveResult);
    FItems[static_cast<size_t>(i)].SubQuery = command.get();
    SubCommands().Add(std::move(command));
  }
}

void TVdbUpdateCommand::Bind() {
  auto& update = static_cast<const TVdbSqlUpdateCommand&>(*FPrepared);
  for (int i = 0; i < update.ItemCount(); ++i) {
    TItem& item = FItems[static_cast<size_t>(i)];
    // Every item gets its target column; an expression calculation is prepared only for items
    // without a subquery.
    item.ColumnNo = TargetColumnNo(*update.Columns()[static_cast<size_t>(i)]);
    if (item.SubQuery == nullptr) {
      item.Value = PrepareCalculation(*update.Expressions()[static_cast<size_t>(i)]);
    }
  }
}

void TVdbUpdateCommand::DoUnprepare() {
  FItems.clear();
  FRows = nullptr;
  TVdbWriteCommand::DoUnprepare();
}

int32_t TVdbUpdateCommand::ExecuteOwn() {
  TVdbAccessor& target = Target();
  // An empty table changes nothing, and the row query is not read.
  if (target.RecordCount() == 0) return 0;
  std::vector<int32_t> numbers;
  if (FRows != nullptr) {
    // The record numbers are fixed before the first change.
    numbers = TargetRecordsOf(*FRows);
  } else {
    // With no WHERE, every record is listed by walking First and Next until a number of 0 or
    // below.
    for (int32_t recNo = target.First(); recNo > 0; recNo = target.Next()) {
      numbers.push_back(recNo);
    }
  }
  for (const int32_t recNo : numbers) UpdateRecord(recNo);
  return static_cast<int32_t>(numbers.size());
}

// Every SET value is computed from the record as it was before the change.
void TVdbUpdateCommand::UpdateRecord(int32_t recNo) {
  TVdbAccessor& target = Target();
  Require(target.GotoRecord(recNo));
  // Edit opens the positioned record; Post below writes all SET values at once.
  Require(target.Edit());
  try {
    std::vector<uint8_t> row;
    for (TItem& item : FItems) {
      if (item.SubQuery != nullptr) {
        // The subquery's first result column gives both the value and its type.
        const TVdbColumnDef& first = item.SubQuery->ResultSet()->ColumnDefs().At(0);
        const TVdbDataType& type = *first.GetDataType();
        // A subquery with no row sets the column to NULL of that type.
        if (item.SubQuery->ReadFirstRow(row)) {
          Assign(item.ColumnNo, ValueIn(first, row), type);
        } else {
          TVdbDataValue null;
          type.SetNull(null);
          Assign(item.ColumnNo, null, type);
        }
        continue;
      }
      TVdbDataValue value;
      item.Value->Calculate(value);
      const TVdbDataType& type = *item.Value->ValueType();
      Assign(item.ColumnNo, value, type);
      type.DoneValue(value);
    }
    Require(target.Post());
  } catch (...) {
    target.Cancel();
    throw;
  }
}

// ---- DELETE ----

TVdbDeleteCommand::~TVdbDeleteCommand() {
  Unprepare();
}

void TVdbDeleteCommand::DoSplit() {
  auto& command = static_cast<TVdbSqlDeleteCommand&>(*FPrepared);
  // Without a WHERE, FRows stays null and ExecuteOwn clears the whole table.
  if (command.SearchCondition() != nullptr) FRows = &AddRowQuery(*command.SearchCondition());
}

void TVdbDeleteCommand::DoUnprepare() {
  FRows = nullptr;
  TVdbWriteCommand::DoUnprepare();
}

// The records go from the highest number down, so that none moves into a place still to
// be deleted.
int32_t TVdbDeleteCommand::ExecuteOwn() {
  TVdbRelation& target = Target().Relation();
  if (FRows == nullptr) {
    // ClearDat gives the number deleted, or a negated error code.
    const int32_t deleted = target.ClearDat();
    if (deleted < 0) throw EVdbEngine(-deleted, target.LastErrorMessage());
    return deleted;
  }
  std::vector<int32_t> numbers = TargetRecordsOf(*FRows);
  // Sorting first puts duplicates next to each other for unique: [3, 7, 3] becomes [7, 3, 3], then
  // [7, 3].
  std::sort(numbers.begin(), numbers.end(), std::greater<>());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<uint8_t> stored(static_cast<size_t>(target.RecordSize()));
  for (const int32_t recNo : numbers) {
    // The record is read first because DeleteRecord takes its bytes along with its number.
    int result = target.ReadRecord(recNo, stored.data());
    if (result >= 0) result = target.DeleteRecord(stored.data(), recNo);
    if (result < 0) throw EVdbEngine(-result, target.LastErrorMessage());
  }
  // The count is of distinct records deleted.
  return static_cast<int32_t>(numbers.size());
}

}  // namespace vdb
