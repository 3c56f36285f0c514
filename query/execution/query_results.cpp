// The answer tables of grouped queries and the results of TABLE name.
#include <algorithm>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/definitions/named_def.h"
#include "engine/relation/table_index.h"
#include "engine/relation/virtual_relation.h"
#include "platform/os/format.h"
#include "query/binding/sql_condition.h"
#include "query/execution/query_command.h"
#include "query/execution/query_command_parts.h"
#include "query/execution/query_execution_plan.h"
#include "query/execution/result_columns.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

constexpr size_t kMaxIndexLevels = 256;

bool IsIndexable(const TVdbDataType& type) {
  const int16_t code = type.GetColumnType();
  return code != dtMemo && code != dtBlob && code != dtWideMemo && code != dtRelation &&
         code != dtLink;
}

std::u16string BracedItem(const std::u16string& name, bool descending) {
  return std::u16string(descending ? u"-" : u"") + u"${" + name + u"}";
}

std::u16string JoinItems(const std::vector<std::u16string>& items) {
  std::u16string spec;
  for (const std::u16string& item : items) {
    if (!spec.empty()) spec += u",";
    spec += item;
  }
  return spec;
}

// An ORDER BY item of an answer table: a column name (a prefix before "." must be the
// table's name) or a column number. Raises 50.
int AnswerColumn(const std::vector<TVdbColumnRequest>& columns, std::u16string_view item,
                 std::u16string_view tableName) {
  std::u16string_view name = item;
  if (const size_t dot = item.rfind(u'.'); dot != std::u16string_view::npos) {
    if (!tableName.empty() && !VdbSameIdentifier(item.substr(0, dot), tableName)) {
      VdbRaise(50, {item});
    }
    name = item.substr(dot + 1);
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    if (VdbSameIdentifier(columns[i].Name, name)) return static_cast<int>(i) + 1;
  }
  int32_t number = 0;
  if (!name.empty() && name.size() <= 4 &&
      std::all_of(name.begin(), name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    for (const char16_t c : name) number = number * 10 + (c - u'0');
  }
  if (number < 1 || static_cast<size_t>(number) > columns.size()) VdbRaise(50, {item});
  return number;
}

// The index of table whose parts are exactly these columns in these directions, or -1.
int FindIndexOn(const TVdbBaseTable& table, const std::vector<std::pair<int, bool>>& parts) {
  for (int i = 0; i < table.IndexCount(); ++i) {
    const std::vector<TVdbIndexPart>& have = table.Index(i).File().IndexDef().Parts;
    if (have.size() != parts.size()) continue;
    bool same = true;
    for (size_t p = 0; p < parts.size() && same; ++p) {
      same = have[p].ColumnNo == parts[p].first && have[p].Descending == parts[p].second;
    }
    if (same) return i;
  }
  return -1;
}

}  // namespace

// The answer of a grouped query: every element, plain columns and MAX, MIN, FIRST and LAST
// of one copied from their base column (nullable), the others typed by their expression.
// Its one index presents the answer in ORDER BY order (else by its first column); under
// DISTINCT without an aggregate the index is unique over the ORDER BY items and every
// other indexable column, so that a repeated row is refused.
void TVdbQuery::BuildAnswerTable() {
  std::vector<TVdbColumnRequest> columns;
  for (const TElement& element : FElements) {
    if (element.Base.Column != nullptr) {
      columns.push_back(VdbColumnRequestOf(*VdbCopiedResultColumn(
          *element.Base.Column, element.Name, true, element.Base.RltnIdx, element.Base.FieldNo)));
    } else {
      columns.push_back(VdbColumnRequestOf(
          *VdbExpressionResultColumn(element.Name, *element.Calculation->ValueType())));
    }
  }
  const bool distinctOnly = Select().Distinct() && !FHasAggregate;
  std::vector<int> ordered;
  std::vector<std::u16string> items;
  for (const TVdbSqlSortSpecification& sort : Query().SortSpecificationList()) {
    const int column = AnswerColumn(columns, sort.ColumnNameOrIdx(), {});
    if (distinctOnly &&
        !IsIndexable(*FElements[static_cast<size_t>(column - 1)].Calculation->ValueType())) {
      VdbRaise(162, {sort.ColumnNameOrIdx()});
    }
    ordered.push_back(column);
    items.push_back(BracedItem(columns[static_cast<size_t>(column - 1)].Name, !sort.Asc()));
  }
  if (distinctOnly) {
    for (size_t i = 0; i < FElements.size() && items.size() < kMaxIndexLevels; ++i) {
      const int column = static_cast<int>(i) + 1;
      if (std::find(ordered.begin(), ordered.end(), column) != ordered.end()) continue;
      if (!IsIndexable(*FElements[i].Calculation->ValueType())) continue;
      items.push_back(BracedItem(columns[i].Name, false));
    }
  } else if (items.empty()) {
    items.push_back(BracedItem(columns.front().Name, false));
  }
  std::vector<TVdbIndexRequest> indexes;
  if (!items.empty()) indexes.push_back({u"AnswerOrder", JoinItems(items), distinctOnly});
  const int slot = FCatalog.CreateAndOpenTempTable(u"GroupResultSet", columns, indexes);
  if (slot < 0) throw FCatalog.Services().CreateLastErrorExc();
  FResultRltnIdx = slot;
  FResultSet = FCatalog.GetRelation(slot);
  const TVdbBaseTable& table = *FCatalog.GetBaseTable(slot);
  const int index = table.FindIndex(u"AnswerOrder");
  FLiveResultIndexNo = index >= 0 ? static_cast<uint8_t>(index) : kNoIndex;
}

// TABLE name: for a static or key-set cursor a live set of all the table's columns, else
// an alias of the table, read in ORDER BY order through an index of that definition.
void TVdbQuery::BuildTableResult() {
  const int base = FFromSlots.front();
  TVdbRelation& relation = *FCatalog.GetRelation(base);
  const TVdbColumnDefs& baseColumns = relation.ColumnDefs();
  if (FRequestedCursorType == tctStatic || FRequestedCursorType == tctKeySet) {
    TVdbColumnDefs columns(6);
    std::vector<TVdbColumnOrigin> origins;
    for (int i = 0; i < baseColumns.Count(); ++i) {
      columns.Add(VdbCopiedResultColumn(baseColumns.At(i), baseColumns.At(i).GetName(), false, base,
                                        i + 1));
      origins.emplace_back();
    }
    std::u16string name = FCatalog.CalcTemporaryTableName(u"KeySetResult");
    auto set = std::make_unique<TVdbResultSet>(FCatalog, name);
    set->SetSchema(std::move(columns), std::move(origins));
    set->SetAccessors(*FContext);
    set->SetVariables(FParameters);
    set->SetSortOrder(ResolveOrderBy(Query().SortSpecificationList(), *set));
    auto plan = std::make_unique<TVdbQueryExecutionPlan>(FCatalog);
    plan->InitFromRelation(*FContext, base);
    set->SetQueryExecutionPlan(std::move(plan));
    FLiveSet = set.get();
    RegisterResult(std::move(set), name);
    FLiveRltnIdx = FResultRltnIdx;
    FQueryType = tqtDirect;
    return;
  }
  std::u16string name = FCatalog.CalcTemporaryTableName(u"TableResultSet");
  RegisterResult(std::make_unique<TVdbVirtualRelation>(relation, name), name);
  FQueryType = tqtDirect;
  if (Query().SortSpecificationList().empty()) return;
  TVdbBaseTable* table = FCatalog.GetBaseTable(base);
  if (table == nullptr) VdbRaise(6, {name});
  std::vector<TVdbColumnRequest> requests;
  for (int i = 0; i < baseColumns.Count(); ++i) {
    requests.push_back(VdbColumnRequestOf(baseColumns.At(i)));
  }
  std::vector<std::u16string> items;
  std::vector<std::pair<int, bool>> parts;
  for (const TVdbSqlSortSpecification& sort : Query().SortSpecificationList()) {
    const int column = AnswerColumn(requests, sort.ColumnNameOrIdx(), name);
    items.push_back(BracedItem(requests[static_cast<size_t>(column - 1)].Name, !sort.Asc()));
    parts.emplace_back(column, !sort.Asc());
  }
  const int index = FindIndexOn(*table, parts);
  if (index < 0) VdbRaise(6, {JoinItems(items)});
  FLiveResultIndexNo = static_cast<uint8_t>(index);
}

}  // namespace vdb
