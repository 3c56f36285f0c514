// The query command of UNION, EXCEPT and INTERSECT: two operands, each a table named by
// TABLE or the answer of a sub-command, and the answer table "SetOpResult".
#include <algorithm>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/definitions/named_def.h"
#include "engine/relation/base_table.h"
#include "query/execution/query_command.h"
#include "query/execution/query_command_parts.h"
#include "query/execution/set_operation.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

constexpr int kDuplicateKey = 30;
constexpr size_t kMaxIndexLevels = 256;

[[noreturn]] void RaiseTableError(const TVdbRelation& table) {
  throw EVdbEngine(table.LastError(), table.LastErrorMessage());
}

// The table an operand names with TABLE name, or "" when it is anything else.
std::u16string NamedTable(const TVdbSqlTableExpression& operand) {
  if (operand.TableExpression() != nullptr || operand.TableTerm().TableTerm() != nullptr) {
    return {};
  }
  const auto* simple =
      dynamic_cast<const TVdbSqlTableSimplePrimitive*>(&operand.TableTerm().TablePrimitive());
  if (simple == nullptr || simple->TableExpression() != nullptr) return {};
  return simple->TableName();
}

bool IsIndexable(int16_t code) {
  return code != dtMemo && code != dtBlob && code != dtWideMemo && code != dtRelation &&
         code != dtLink;
}

}  // namespace

bool TVdbQuery::IsSetOperation() const {
  const TVdbSqlTableExpression& expression = Query().TableExpression();
  return expression.TableExpression() != nullptr || expression.TableTerm().TableTerm() != nullptr;
}

// UNION and EXCEPT work on a table term and the rest of the expression, INTERSECT on a
// primitive and the rest of the term; an operand other than TABLE name becomes a query of
// its own.
void TVdbQuery::SplitSetOperation() {
  const TVdbSqlTableExpression& expression = Query().TableExpression();
  std::unique_ptr<TVdbSqlTableExpression> left;
  std::unique_ptr<TVdbSqlTableExpression> right;
  if (expression.TableExpression() != nullptr) {
    FQueryType = expression.IsUnion() ? tqtUnion : tqtDirect;
    FSetAll = expression.All();
    FCorresponding = expression.CorrespondingFields();
    left = std::make_unique<TVdbSqlTableExpression>(expression.TableTerm().Clone());
    right = expression.TableExpression()->Clone();
  } else {
    const TVdbSqlTableTerm& term = expression.TableTerm();
    FQueryType = tqtIntersect;
    FSetAll = term.All();
    FCorresponding = term.CorrespondingFields();
    left = std::make_unique<TVdbSqlTableExpression>(
        std::make_unique<TVdbSqlTableTerm>(term.TablePrimitive().Clone()));
    right = std::make_unique<TVdbSqlTableExpression>(term.TableTerm()->Clone());
  }
  auto operand = [&](std::unique_ptr<TVdbSqlTableExpression> tree, TOperand& into) {
    into = TOperand();
    // (expression) as an operand is the expression.
    while (tree->TableExpression() == nullptr && tree->TableTerm().TableTerm() == nullptr) {
      auto* simple =
          dynamic_cast<TVdbSqlTableSimplePrimitive*>(&tree->TableTerm().TablePrimitive());
      if (simple == nullptr || simple->TableExpression() == nullptr) break;
      std::unique_ptr<TVdbSqlTableExpression> inner = simple->TakeTableExpression();
      tree = std::move(inner);
    }
    into.TableName = NamedTable(*tree);
    if (!into.TableName.empty()) return;
    auto command =
        std::make_unique<TVdbQuery>(FCatalog, std::make_unique<TVdbSqlQuery>(std::move(tree)));
    command->SetParent(this);
    command->SetRequestedCursorType(tctLiveResult);
    into.Command = command.get();
    SubCommands().Add(std::move(command));
  };
  operand(std::move(left), FLeft);
  operand(std::move(right), FRight);
}

void TVdbQuery::OpenSetOperands() {
  for (TOperand* operand : {&FLeft, &FRight}) {
    if (operand->Command != nullptr) {
      operand->Slot = operand->Command->ResultRltnIdx();
    } else {
      if (!FCatalog.ExistsTable(operand->TableName) &&
          FCatalog.FindRltnIdx(operand->TableName) == 0) {
        VdbRaise(88, {operand->TableName});
      }
      operand->Slot = OpenRelation(operand->TableName);
    }
    if (FCatalog.GetRelation(operand->Slot) == nullptr) VdbRaise(88, {operand->TableName});
  }
}

// Columns correspond by position, by the names of CORRESPONDING BY, or (CORRESPONDING
// alone) by the left operand's names; each pair gives a result column.
void TVdbQuery::BuildSetResult() {
  const TVdbColumnDefs& left = FCatalog.GetRelation(FLeft.Slot)->ColumnDefs();
  const TVdbColumnDefs& right = FCatalog.GetRelation(FRight.Slot)->ColumnDefs();
  FLeftColumns.clear();
  FRightColumns.clear();
  if (!FCorresponding.Corresponding) {
    if (left.Count() != right.Count()) VdbRaise(57);
    for (int i = 1; i <= left.Count(); ++i) {
      FLeftColumns.push_back(i);
      FRightColumns.push_back(i);
    }
  } else if (!FCorresponding.Fields.empty()) {
    for (const std::u16string& name : FCorresponding.Fields) {
      const int l = left.Find(name);
      const int r = right.Find(name);
      if (l < 0 || r < 0) VdbRaise(50, {name});
      FLeftColumns.push_back(l + 1);
      FRightColumns.push_back(r + 1);
    }
  } else {
    for (int i = 0; i < left.Count(); ++i) {
      const int r = right.Find(left.At(i).GetName());
      if (r < 0) VdbRaise(50, {left.At(i).GetName()});
      FLeftColumns.push_back(i + 1);
      FRightColumns.push_back(r + 1);
    }
  }
  std::vector<TVdbColumnRequest> columns;
  for (size_t i = 0; i < FLeftColumns.size(); ++i) {
    columns.push_back(
        VdbSetResultColumn(*left.ByNo(FLeftColumns[i]), *right.ByNo(FRightColumns[i])));
  }
  // The answer's index: the ORDER BY items; for UNION without ALL, unique, followed by
  // every other column that can tell rows apart.
  std::vector<std::u16string> items;
  std::vector<int> ordered;
  for (const TVdbSqlSortSpecification& sort : Query().SortSpecificationList()) {
    std::u16string_view item = sort.ColumnNameOrIdx();
    int column = 0;
    for (size_t i = 0; i < columns.size() && column == 0; ++i) {
      if (VdbSameIdentifier(columns[i].Name, item)) column = static_cast<int>(i) + 1;
    }
    if (column == 0 && item.size() <= 4 && !item.empty() &&
        std::all_of(item.begin(), item.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
      for (const char16_t c : item) column = column * 10 + (c - u'0');
      if (static_cast<size_t>(column) > columns.size()) column = 0;
    }
    if (column == 0) VdbRaise(50, {item});
    ordered.push_back(column);
    items.push_back(std::u16string(sort.Asc() ? u"" : u"-") + u"${" +
                    columns[static_cast<size_t>(column - 1)].Name + u"}");
  }
  FUniqueAnswer = FQueryType == tqtUnion && !FSetAll;
  if (FUniqueAnswer) {
    for (size_t i = 0; i < columns.size() && items.size() < kMaxIndexLevels; ++i) {
      if (!IsIndexable(columns[i].ColumnType)) continue;
      if (std::find(ordered.begin(), ordered.end(), static_cast<int>(i) + 1) != ordered.end()) {
        continue;
      }
      items.push_back(u"${" + columns[i].Name + u"}");
    }
  }
  std::vector<TVdbIndexRequest> indexes;
  if (!items.empty()) {
    std::u16string spec;
    for (const std::u16string& item : items) spec += (spec.empty() ? u"" : u",") + item;
    indexes.push_back({u"AnswerOrder", spec, FUniqueAnswer});
  }
  const int slot = FCatalog.CreateAndOpenTempTable(u"SetOpResult", columns, indexes);
  if (slot < 0) throw FCatalog.Services().CreateLastErrorExc();
  FResultRltnIdx = slot;
  FResultSet = FCatalog.GetRelation(slot);
  const int index = FCatalog.GetBaseTable(slot)->FindIndex(u"AnswerOrder");
  FLiveResultIndexNo = !ordered.empty() && index >= 0 ? static_cast<uint8_t>(index) : kNoIndex;
  if (FUniqueAnswer && index < 0) FUniqueAnswer = false;
}

void TVdbQuery::RunSetOperation() {
  TVdbBaseTable& answer = *FCatalog.GetBaseTable(FResultRltnIdx);
  if (answer.ClearDat() < 0) RaiseTableError(answer);
  TVdbRelation& left = *FCatalog.GetRelation(FLeft.Slot);
  TVdbRelation& right = *FCatalog.GetRelation(FRight.Slot);
  if (FQueryType == tqtUnion) {
    CopyOperand(left, answer, true, !FSetAll);
    CopyOperand(right, answer, false, !FSetAll);
  } else {
    CompareOperands(answer);
  }
  if (answer.Flush() < 0) RaiseTableError(answer);
}

// Every row of an operand into the answer; without ALL a row equal to one already there
// is refused by the answer's unique index and left out (all rows are equal when no column
// can tell them apart).
void TVdbQuery::CopyOperand(TVdbRelation& operand, TVdbBaseTable& answer, bool left,
                            bool distinct) {
  TVdbSetRowCopier copier(operand, answer, left ? FLeftColumns : FRightColumns);
  std::vector<uint8_t> record;
  std::vector<TVdbBlobData> blobs;
  VdbForEachRecord(operand, [&](int32_t, const uint8_t* row) {
    if (distinct && !FUniqueAnswer && answer.RecordCount() >= 1) return;
    copier.Build(row, record, blobs);
    if (answer.AppendRecord(record.data(), blobs) < 0) {
      if (distinct && answer.LastError() == kDuplicateKey) return;
      RaiseTableError(answer);
    }
  });
}

// EXCEPT and INTERSECT: the left rows in key order; a row is considered when ALL is given
// or its key differs from the row before, and taken when the right operand holds a row
// of equal key (INTERSECT) or none (EXCEPT).
void TVdbQuery::CompareOperands(TVdbBaseTable& answer) {
  TVdbRelation& left = *FCatalog.GetRelation(FLeft.Slot);
  TVdbRelation& right = *FCatalog.GetRelation(FRight.Slot);
  const TVdbSetRowKeys keys(answer.ColumnDefs());
  std::vector<uint8_t> record;
  std::vector<TVdbBlobData> blobs;
  std::vector<std::vector<uint8_t>> rightKeys;
  TVdbSetRowCopier fromRight(right, answer, FRightColumns);
  VdbForEachRecord(right, [&](int32_t, const uint8_t* row) {
    fromRight.Build(row, record, blobs);
    rightKeys.push_back(keys.Key(record.data(), 0));
  });
  std::sort(rightKeys.begin(), rightKeys.end(),
            [&](const auto& a, const auto& b) { return keys.Less(a, b); });
  struct TLeftRow {
    std::vector<uint8_t> Key;
    int32_t RecNo;
  };
  std::vector<TLeftRow> leftRows;
  TVdbSetRowCopier fromLeft(left, answer, FLeftColumns);
  int32_t place = 0;
  VdbForEachRecord(left, [&](int32_t recNo, const uint8_t* row) {
    fromLeft.Build(row, record, blobs);
    leftRows.push_back({keys.Key(record.data(), ++place), recNo});
  });
  std::sort(leftRows.begin(), leftRows.end(),
            [&](const TLeftRow& a, const TLeftRow& b) { return keys.Less(a.Key, b.Key); });
  std::vector<uint8_t> stored(static_cast<size_t>(left.RecordSize()));
  for (size_t i = 0; i < leftRows.size(); ++i) {
    if (!FSetAll && i > 0 && keys.Same(leftRows[i].Key, leftRows[i - 1].Key)) continue;
    const auto found =
        std::lower_bound(rightKeys.begin(), rightKeys.end(), leftRows[i].Key,
                         [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
                           return keys.Less(a, b) && !keys.Same(a, b);
                         });
    const bool inRight = found != rightKeys.end() && keys.Same(*found, leftRows[i].Key);
    if (inRight != (FQueryType == tqtIntersect)) continue;
    if (left.ReadRecord(leftRows[i].RecNo, stored.data()) < 0) RaiseTableError(left);
    fromLeft.Build(stored.data(), record, blobs);
    if (answer.AppendRecord(record.data(), blobs) < 0) RaiseTableError(answer);
  }
}

}  // namespace vdb
