// Executing a query: collecting the rows, grouping them with their aggregates, DISTINCT,
// and TOP over an answer table.
#include <algorithm>
#include <functional>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/cursor/accessor.h"
#include "engine/relation/base_table.h"
#include "engine/types/index_key.h"
#include "query/binding/sql_condition.h"
#include "query/execution/query_command.h"
#include "query/execution/query_command_parts.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

constexpr int kDuplicateKey = 30;

bool IsLargeType(const TVdbDataType& type) {
  const int16_t code = type.GetColumnType();
  return code == dtMemo || code == dtBlob || code == dtWideMemo || code == dtRelation;
}

[[noreturn]] void RaiseTableError(const TVdbRelation& table) {
  throw EVdbEngine(table.LastError(), table.LastErrorMessage());
}

// The group key of a row of the live set: its GROUP BY columns in a key layout.
class TGroupKey {
 public:
  explicit TGroupKey(const TVdbResultSet& set) : FSet(set) {
    std::vector<TVdbKeyPart> parts;
    for (const TVdbResultSortItem& item : set.SortOrder()) {
      TVdbKeyPart part;
      part.DataType = set.ColumnDefs().ByNo(item.FieldNo)->GetDataType();
      parts.push_back(part);
    }
    FLayout = std::make_unique<TVdbKeyLayout>(std::move(parts), false);
  }

  void Build(const uint8_t* row, std::vector<uint8_t>& key) const {
    std::vector<const uint8_t*> columns;
    for (const TVdbResultSortItem& item : FSet.SortOrder()) {
      columns.push_back(row + FSet.ColumnDefs().ByNo(item.FieldNo)->GetPosition());
    }
    key.assign(static_cast<size_t>(FLayout->MaxKeySize()), 0);
    FLayout->BuildKey(1, columns, key.data());
  }
  // Values the columns' collations hold equal are one group; all NULLs are one group.
  bool Same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
    bool partsEqual = false;
    FLayout->Compare(a.data(), b.data(), 0, &partsEqual);
    return partsEqual;
  }

 private:
  const TVdbResultSet& FSet;
  std::unique_ptr<TVdbKeyLayout> FLayout;
};

}  // namespace

int TVdbQuery::Execute() {
  // A new run of the statement: subqueries compute their answers anew.
  if (HasSubCommands()) {
    for (int i = 0; i < SubCommands().Count(); ++i) {
      if (auto* sub = dynamic_cast<TVdbQuery*>(&SubCommands().GetCommand(i))) {
        sub->FMustRecalc = true;
      }
    }
  }
  if (const int result = TVdbCommand::Execute(); result < 0) return result;
  ++FExecutionCount;
  FMustRecalc = false;
  return Run([&] {
    switch (FQueryType) {
      case tqtSimple:
        FLiveSet->Recalc();
        break;
      case tqtGrouping:
        FLiveSet->Recalc();
        if (FHasAggregate) {
          RunGrouping();
        } else {
          RunDistinct();
        }
        break;
      default:
        if (IsSetOperation()) {
          RunSetOperation();
        } else if (FLiveSet != nullptr) {
          FLiveSet->Recalc();
        }
        break;
    }
    if (FIsPredicate) CollectAnswerValues();
  });
}

// Writes the current group into the answer: every element's value (aggregates their
// accumulated value, the rest computed on the group's last row, where the context's
// accessors stand; memos and blobs as large values of the new record), unless the HAVING
// condition refuses the group.
void TVdbQuery::EmitGroup(TVdbBaseTable& answer, std::vector<uint8_t>& record) {
  if (FHaving != nullptr && FHaving->Evaluate() != tvTrue) return;
  if (answer.InitRecord(record.data(), true) < 0) RaiseTableError(answer);
  const TVdbColumnAccess columns = answer.ColumnAccess();
  std::vector<TVdbBlobData> blobs;
  for (size_t i = 0; i < FElements.size(); ++i) {
    const int fieldNo = static_cast<int>(i) + 1;
    const TVdbDataType& type = *columns.Column(fieldNo).GetDataType();
    if (type.GetColumnType() == dtRelation) continue;
    TVdbSqlCalculation& calculation = *FElements[i].Calculation;
    const TVdbDataType& valueType = *calculation.ValueType();
    TVdbDataValue value;
    calculation.Calculate(value);
    if (IsLargeType(type)) {
      if (!valueType.IsNull(value)) {
        TVdbBlobData blob;
        blob.ColumnNo = static_cast<int16_t>(fieldNo);
        if (type.GetColumnType() == dtBlob) {
          const std::span<const uint8_t> bytes = valueType.GetBytes(value);
          blob.Data.assign(bytes.begin(), bytes.end());
        } else {
          blob.Wide = valueType.GetWideString(value);
        }
        blobs.push_back(std::move(blob));
      }
    } else {
      TVdbDataValue target;
      type.SetReference(target, record.data() + columns.Column(fieldNo).GetPosition());
      TVdbDataType::Convert(value, target, valueType, type, true);
    }
    valueType.DoneValue(value);
  }
  if (answer.AppendRecord(record.data(), blobs) < 0) RaiseTableError(answer);
}

void TVdbQuery::RunGrouping() {
  TVdbBaseTable& answer = *FCatalog.GetBaseTable(FResultRltnIdx);
  if (answer.ClearDat() < 0) RaiseTableError(answer);
  const int32_t rows = FLiveSet->RecordCount();
  const bool grouped = !Select().GroupByExpressions().empty();
  const auto top = Select().TopCount();
  const bool topWhileGrouping = top.has_value() && Query().SortSpecificationList().empty();
  auto reset = [&] {
    for (TElement& element : FElements) element.Calculation->ResetAggregations();
    if (FHaving != nullptr) FHaving->ResetAggregations();
  };
  auto add = [&] {
    for (TElement& element : FElements) element.Calculation->CalcAggregations();
    if (FHaving != nullptr) FHaving->CalcAggregations();
  };
  auto full = [&] { return topWhileGrouping && answer.RecordCount() >= *top; };
  std::vector<uint8_t> row(static_cast<size_t>(FLiveSet->RecordSize()));
  std::vector<uint8_t> record(static_cast<size_t>(answer.RecordSize()));
  auto read = [&](int32_t n) {
    if (FLiveSet->ReadRecord(n, row.data()) < 0) RaiseTableError(*FLiveSet);
  };
  reset();
  if (rows == 0) {
    // Over no row there is one group without GROUP BY (COUNT 0), none with it.
    if (!grouped && !full()) EmitGroup(answer, record);
  } else {
    const TGroupKey groups(*FLiveSet);
    std::vector<uint8_t> kept;
    std::vector<uint8_t> key;
    for (int32_t n = 1; n <= rows; ++n) {
      read(n);
      groups.Build(row.data(), key);
      if (n > 1 && !groups.Same(key, kept)) {
        read(n - 1);
        EmitGroup(answer, record);
        if (full()) break;
        read(n);
        reset();
      }
      add();
      kept.swap(key);
    }
    if (!full()) {
      read(rows);
      EmitGroup(answer, record);
    }
  }
  TrimToTop(answer);
  if (answer.Flush() < 0) RaiseTableError(answer);
}

// Every row goes into the answer, whose unique index refuses a row equal to one already
// there (error 30, and the row is dropped).
void TVdbQuery::RunDistinct() {
  TVdbBaseTable& answer = *FCatalog.GetBaseTable(FResultRltnIdx);
  if (answer.ClearDat() < 0) RaiseTableError(answer);
  const auto top = Select().TopCount();
  const bool topWhileCopying = top.has_value() && Query().SortSpecificationList().empty();
  std::vector<uint8_t> row(static_cast<size_t>(FLiveSet->RecordSize()));
  std::vector<uint8_t> record(static_cast<size_t>(answer.RecordSize()));
  const int32_t rows = FLiveSet->RecordCount();
  // Without a column that can tell rows apart every row equals the first.
  const bool one = FLiveResultIndexNo == kNoIndex;
  for (int32_t n = 1; n <= rows; ++n) {
    if (topWhileCopying && answer.RecordCount() >= *top) break;
    if (one && answer.RecordCount() >= 1) break;
    if (FLiveSet->ReadRecord(n, row.data()) < 0) RaiseTableError(*FLiveSet);
    try {
      EmitGroup(answer, record);
    } catch (const EVdbEngine& error) {
      if (error.Code() != kDuplicateKey) throw;
    }
  }
  TrimToTop(answer);
  if (answer.Flush() < 0) RaiseTableError(answer);
}

// TOP n with ORDER BY: only the first n rows in the answer's order stay.
void TVdbQuery::TrimToTop(TVdbBaseTable& answer) {
  const auto top = Select().TopCount();
  if (!top.has_value() || Query().SortSpecificationList().empty() || answer.RecordCount() <= *top ||
      FLiveResultIndexNo == kNoIndex) {
    return;
  }
  TVdbAccessor walk(answer, u"Grouping");
  if (walk.SetAccess(tatIndex, FLiveResultIndexNo) < 0) RaiseTableError(walk.Relation());
  std::vector<int32_t> beyond;
  int32_t place = 0;
  for (int32_t recNo = walk.First(); recNo > 0; recNo = walk.Next()) {
    if (++place > *top) beyond.push_back(recNo);
  }
  // From the highest number down: a record moved into a freed number is one that stays.
  std::sort(beyond.begin(), beyond.end(), std::greater<>());
  std::vector<uint8_t> record(static_cast<size_t>(answer.RecordSize()));
  for (const int32_t recNo : beyond) {
    if (answer.ReadRecord(recNo, record.data()) < 0 ||
        answer.DeleteRecord(record.data(), recNo) < 0) {
      RaiseTableError(answer);
    }
  }
}

}  // namespace vdb
