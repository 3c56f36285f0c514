// The query command: set-up (tables, context, "*", names, result relations) and what it
// reports to its statement. Planning is in query_planning.cpp, grouping in
// query_grouping.cpp.
#include "query/execution/query_command.h"

#include <algorithm>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/definitions/named_def.h"
#include "engine/relation/virtual_relation.h"
#include "platform/os/text.h"
#include "query/binding/sql_condition.h"
#include "query/execution/query_command_parts.h"
#include "query/execution/query_execution_plan.h"
#include "query/execution/result_columns.h"
#include "query/syntax/result_column_names.h"
#include "query/syntax/sql_subquery_comparison.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// How a SELECT binds its names (the options carried into its trees).
constexpr TVdbPrepareOptions kQueryPrepareOptions = tpoCaseInsensitive;

// Rethrows the catalog's last error as an exception built by its services; used where a catalog
// call answered a negative slot.
[[noreturn]] void RaiseCatalogError(TVdbCatalog& catalog) {
  throw catalog.Services().CreateLastErrorExc();
}

// Memo, blob, wide memo and relation columns count as large: they may not be GROUP BY items (error
// 162) or calculated result columns (error 117).
bool IsLargeType(const TVdbDataType& type) {
  const int16_t code = type.GetColumnType();
  return code == dtMemo || code == dtBlob || code == dtWideMemo || code == dtRelation;
}

}  // namespace

TVdbQuery::TVdbQuery(TVdbCatalog& catalog, std::unique_ptr<TVdbSqlCommand> sqlCommand)
    : TVdbDmlCommand(catalog, std::move(sqlCommand)) {}

// The command is unprepared on destruction, releasing what set-up built (see DoUnprepare).
TVdbQuery::~TVdbQuery() {
  Unprepare();
}

// FPrepared holds the prepared statement; for this command it is taken to be a TVdbSqlQuery, and
// the cast is not checked.
TVdbSqlQuery& TVdbQuery::Query() const {
  return static_cast<TVdbSqlQuery&>(*FPrepared);
}

// Dereferenced without a null check, so it is only called where the expression is a single SELECT,
// never for a TABLE name or a set operation.
TVdbSqlSelectExpression& TVdbQuery::Select() const {
  return *Query().TableExpression().SingleSelect();
}

bool TVdbQuery::IsTableQuery() const {
  const TVdbSqlTableExpression& expression = Query().TableExpression();
  // Anything combined at the expression or term level is not a plain table query.
  if (expression.TableExpression() != nullptr || expression.TableTerm().TableTerm() != nullptr) {
    return false;
  }
  // Only a simple primitive naming a table, with no nested table expression, qualifies.
  const auto* simple =
      dynamic_cast<const TVdbSqlTableSimplePrimitive*>(&expression.TableTerm().TablePrimitive());
  return simple != nullptr && simple->TableExpression() == nullptr;
}

// ---- split ----

void TVdbQuery::DoSplit() {
  const TVdbSqlTableExpression& expression = Query().TableExpression();
  // Set operations are split on their own; any other expression must be a single SELECT or a plain
  // TABLE name, and only a SELECT has subqueries to split.
  if (IsSetOperation()) {
    SplitSetOperation();
    return;
  }
  if (expression.SingleSelect() == nullptr && !IsTableQuery()) {
    VdbRaise(187, {u"Stand-alone table expression"});
  }
  if (expression.SingleSelect() != nullptr) SplitSubQueries();
}

// ---- set-up: tables and context ----

int TVdbQuery::OpenRelation(const std::u16string& tableName) {
  // A relation already open in the catalog under this name is reused as it is, without opening the
  // table again.
  int rltnIdx = FCatalog.FindRltnIdx(tableName);
  if (rltnIdx > 0) return rltnIdx;
  uint16_t rights = rrAll;
  // An exclusive catalog opens the table with exclusive access added to full rights.
  if (FCatalog.Exclusive()) rights |= kAccessExclusive;
  rltnIdx = FCatalog.TryOpenTable(tableName, {}, rights, true, false);
  // A negative slot from the open raises the catalog's last error.
  if (rltnIdx < 0) RaiseCatalogError(FCatalog);
  return rltnIdx;
}

// Every FROM table is read through an alias relation of its own; the reference's alias is
// replaced by the alias relation's name throughout the SELECT.
void TVdbQuery::OpenReference(TVdbSqlTableReference& reference) {
  // A joined reference opens its left side, then its right, so FFromSlots lists the leaf tables
  // left to right in FROM order.
  if (reference.IsJoinedTable()) {
    OpenReference(*reference.Left());
    OpenReference(*reference.Right());
    return;
  }
  const int base = OpenRelation(reference.TableName());
  TVdbRelation* relation = FCatalog.GetRelation(base);
  if (relation == nullptr) VdbRaise(88, {reference.TableName()});
  // The stem uses the table's stored name when the relation is a base table, otherwise the name
  // the query used; CalcTemporaryTableName then answers a name for it in the catalog.
  std::u16string stem = u"AliasFor" + reference.TableName();
  if (const TVdbBaseTable* table = FCatalog.GetBaseTable(base))
    stem = u"AliasFor" + table->StdName();
  std::u16string name = FCatalog.CalcTemporaryTableName(stem);
  const int alias =
      FCatalog.AddRelation(std::make_unique<TVdbVirtualRelation>(*relation, name), name, true);
  if (alias < 0) RaiseCatalogError(FCatalog);
  // The alias slot belongs to the command: FUsedRelations lists it for DoUnprepare to free, and
  // FFromSlots gives its place in the context.
  FUsedRelations.insert(alias);
  FFromSlots.push_back(alias);
  FAliases.emplace_back(reference.TableAlias(), name);
  reference.SetInternalName(name);
  // From here on, qualified names in the SELECT use the alias relation's name, so two references
  // to one table are told apart.
  Select().ReplaceAlias(reference.TableAlias(), name);
}

void TVdbQuery::OpenTables() {
  // FFromSlots is rebuilt from empty; a set operation has no FROM tables of its own and builds no
  // context here.
  FFromSlots.clear();
  if (IsSetOperation()) return;
  if (IsTableQuery()) {
    auto& primitive = static_cast<TVdbSqlTableSimplePrimitive&>(
        Query().TableExpression().TableTerm().TablePrimitive());
    // For TABLE name, a relation already open is used directly and an existing table is opened;
    // otherwise base stays 0 and error 88 follows. The table itself, not an alias, is the only
    // FROM slot.
    const int base =
        FCatalog.FindRltnIdx(primitive.TableName()) > 0
            ? FCatalog.FindRltnIdx(primitive.TableName())
            : (FCatalog.ExistsTable(primitive.TableName()) ? OpenRelation(primitive.TableName())
                                                           : 0);
    if (base <= 0) VdbRaise(88, {primitive.TableName()});
    primitive.SetInternalName(primitive.TableName());
    FFromSlots.push_back(base);
  } else {
    for (const auto& reference : Select().TableReferences()) OpenReference(*reference);
  }
  // The context gets one accessor per slot, added in FFromSlots order; the environment wraps that
  // context for binding names.
  FContext = std::make_unique<TVdbAccessorSet>(FCatalog);
  for (const int slot : FFromSlots) FContext->AddNew(slot, u"Statement_Context");
  FEnvironment = std::make_unique<TVdbAccessorContext>(*FContext);
  // A TABLE name query has no select list, so stars are expanded only for a SELECT, once the FROM
  // slots are known.
  if (!IsTableQuery()) ExpandStars();
}

// ---- set-up: "*" ----

void TVdbQuery::AddColumnsOf(int rltnIdx,
                             std::vector<std::unique_ptr<TVdbSqlSelectElement>>& elements,
                             std::vector<std::u16string>& labels) {
  // Each column becomes a column factor qualified by the slot's name (the alias relation's name)
  // with an empty label, so CompileElements names it after its base column.
  const TVdbRelation* relation = FCatalog.GetRelation(rltnIdx);
  const std::u16string qualifier = SlotName(FCatalog, rltnIdx);
  const TVdbColumnDefs& columns = relation->ColumnDefs();
  for (int i = 0; i < columns.Count(); ++i) {
    elements.push_back(std::make_unique<TVdbSqlSelectElement>(
        TVdbExpression::FromFactor(std::make_unique<TVdbSimpleFactor>(
            sftColumn, qualifier + u"." + columns.At(i).GetName()))));
    labels.emplace_back();
  }
}

// "t.*" stands for the columns of t, "*" for those of every FROM table, in FROM order.
void TVdbQuery::ExpandStars() {
  TVdbSqlSelectExpression& select = Select();
  std::vector<std::unique_ptr<TVdbSqlSelectElement>> elements;
  std::vector<std::u16string> labels;
  // The lookup below takes tables[t] to pair with FFromSlots[t].
  const std::vector<const TVdbSqlTableReference*> tables = FromTables(select);
  for (size_t i = 0; i < select.SelectElements().size(); ++i) {
    std::unique_ptr<TVdbSqlSelectElement>& element = select.SelectElements()[i];
    // Elements are moved out one by one and rebuilt together with their labels, so LabelList stays
    // parallel to SelectElements.
    if (!element->IsAllColumns()) {
      elements.push_back(std::move(element));
      labels.push_back(select.LabelList()[i]);
    } else if (element->TableName().empty()) {
      for (const int slot : FFromSlots) AddColumnsOf(slot, elements, labels);
    } else {
      int slot = 0;
      // A qualified star matches the first reference whose alias or internal name is the same
      // identifier; e.g. in FROM a x, b y, "y.*" picks FFromSlots[1]. With no match, error 50 is
      // raised.
      for (size_t t = 0; t < tables.size() && slot == 0; ++t) {
        if (VdbSameIdentifier(tables[t]->TableAlias(), element->TableName()) ||
            VdbSameIdentifier(tables[t]->InternalName(), element->TableName())) {
          slot = FFromSlots[t];
        }
      }
      if (slot == 0) VdbRaise(50, {element->TableName()});
      AddColumnsOf(slot, elements, labels);
    }
  }
  select.SelectElements() = std::move(elements);
  select.LabelList() = std::move(labels);
}

// ---- set-up: binding ----

void TVdbQuery::Bind() {
  // Conditions and elements must be compiled before CheckGrouping, which reads FElements and
  // FHasAggregate; TABLE name and set operations bind nothing here.
  if (IsTableQuery() || IsSetOperation()) return;
  CompileConditions();
  CompileElements();
  CheckGrouping();
}

void TVdbQuery::CompileConditions() {
  TVdbSqlSelectExpression& select = Select();
  if (select.SearchCondition() != nullptr) {
    // Each condition compiles a clone of the statement's tree against the context, so the parsed
    // SELECT keeps its own tree.
    FWhere = std::make_unique<TVdbSqlCondition>(select.SearchCondition()->Clone(), *FContext);
    FWhere->Prepare(kQueryPrepareOptions, FParameters, OuterResolver());
  }
  if (select.HavingCondition() != nullptr) {
    FHaving = std::make_unique<TVdbSqlCondition>(select.HavingCondition()->Clone(), *FContext);
    FHaving->Prepare(kQueryPrepareOptions, FParameters, OuterResolver());
  }
  // Cleared first so binding again doesn't duplicate them; every FROM reference, joined ones
  // included, adds its ON conditions.
  FOnConditions.clear();
  for (const auto& reference : select.TableReferences()) {
    CompileOnConditions(*reference, *FContext, FParameters, OuterResolver(), FOnConditions);
  }
}

void TVdbQuery::CompileElements() {
  // FElements is rebuilt from the select list; each result name comes from names.Add, which has
  // seen every earlier element's name.
  FElements.clear();
  TVdbSqlSelectExpression& select = Select();
  TVdbResultColumnNames names;
  FHasAggregate = false;
  for (size_t i = 0; i < select.SelectElements().size(); ++i) {
    const TVdbExpression& expression = *select.SelectElements()[i]->ScalarExpression();
    TElement element;
    element.Calculation = std::make_unique<TVdbSqlCalculation>(expression.Clone(), *FContext);
    element.Calculation->Prepare(kQueryPrepareOptions, FParameters, OuterResolver());
    element.Text = expression.SqlText();
    element.Aggregated = ContainsAggregate(*element.Calculation->Expression());
    FHasAggregate = FHasAggregate || element.Aggregated;
    // Base notes whether the element reads a base column; BuildLiveResultSet copies such a
    // column's definition instead of calculating it when the read is plain.
    element.Base = BaseColumnOf(*element.Calculation->Expression(), *FContext);
    const std::u16string& label = select.LabelList()[i];
    std::u16string name = label;
    // Without a label, an element reading a base column takes that column's name; otherwise it
    // takes a name derived from its expression.
    if (name.empty()) {
      name = element.Base.Column != nullptr ? element.Base.Column->GetName()
                                            : SqlElementName(expression);
    }
    element.Name = names.Add(name);
    FElements.push_back(std::move(element));
  }
  // An aggregate in HAVING alone also makes the query grouped, e.g. SELECT a FROM t GROUP BY a
  // HAVING COUNT(*) > 1.
  if (FHaving != nullptr && ContainsAggregate(*FHaving->SearchCondition())) FHasAggregate = true;
}

// An aggregate makes every element without one a GROUP BY item; GROUP BY items are
// elements without an aggregate. DISTINCT without an aggregate groups too.
void TVdbQuery::CheckGrouping() {
  TVdbSqlSelectExpression& select = Select();
  FGroupColumns.clear();
  std::vector<const TElement*> plain;
  for (const TElement& element : FElements) {
    if (!element.Aggregated) plain.push_back(&element);
  }
  std::vector<std::u16string> groupTexts;
  for (const auto& expression : select.GroupByExpressions()) {
    groupTexts.push_back(expression->SqlText());
  }
  // With an aggregate, every element without one must also be a GROUP BY item, compared by SQL
  // text with ASCII case ignored; e.g. SELECT a, COUNT(*) FROM t with no GROUP BY raises error 172
  // for "a".
  if (FHasAggregate) {
    for (const TElement* element : plain) {
      const bool listed = std::any_of(groupTexts.begin(), groupTexts.end(), [&](const auto& text) {
        return kx::SameTextAscii(text, element->Text);
      });
      if (!listed) VdbRaise(172, {element->Text});
    }
  }
  // Each GROUP BY item must match an element without an aggregate, and FGroupColumns takes its
  // 1-based position among those elements, which is its column in the grouped live set; e.g.
  // SELECT COUNT(*), b, a ... GROUP BY a gives position 2.
  for (size_t g = 0; g < groupTexts.size(); ++g) {
    int position = 0;
    for (size_t p = 0; p < plain.size() && position == 0; ++p) {
      if (kx::SameTextAscii(groupTexts[g], plain[p]->Text)) position = static_cast<int>(p) + 1;
    }
    if (position == 0) VdbRaise(172, {groupTexts[g]});
    const TVdbDataType* type = plain[static_cast<size_t>(position - 1)]->Calculation->ValueType();
    if (IsLargeType(*type)) VdbRaise(162, {groupTexts[g]});
    FGroupColumns.push_back(position);
  }
  // DISTINCT alone also makes the query grouped; HAVING on a simple query raises error 187.
  if (!groupTexts.empty() || FHasAggregate || select.Distinct()) {
    FQueryType = tqtGrouping;
  } else {
    FQueryType = tqtSimple;
    if (FHaving != nullptr) VdbRaise(187, {u"HAVING without GROUP BY, aggregate or DISTINCT"});
  }
}

// ---- set-up: results ----

void TVdbQuery::BuildResult() {
  // Set operations open their operands and build their own answer, and TABLE name builds its table
  // result; a SELECT always builds the live set, and a grouped one then builds the answer table
  // over it.
  if (IsSetOperation()) {
    OpenSetOperands();
    BuildSetResult();
    return;
  }
  if (IsTableQuery()) {
    BuildTableResult();
    return;
  }
  BuildLiveResultSet(FQueryType == tqtGrouping);
  if (FQueryType == tqtGrouping) BuildAnswerTable();
}

void TVdbQuery::RegisterResult(std::unique_ptr<TVdbRelation> relation, std::u16string name) {
  // The relation is registered as temporary, and its slot and pointer become the command's answer,
  // released by ReleaseResults.
  const int slot = FCatalog.AddRelation(std::move(relation), std::move(name), true);
  if (slot < 0) RaiseCatalogError(FCatalog);
  FResultRltnIdx = slot;
  FResultSet = FCatalog.GetRelation(slot);
}

// The live set of the query's rows: every element of a plain query, the elements without
// an aggregate of a grouped one (sorted by the GROUP BY items).
void TVdbQuery::BuildLiveResultSet(bool grouped) {
  // Result columns are nullable when several FROM tables are read or when rows are grouped.
  const bool nullable = FFromSlots.size() > 1 || grouped;
  TVdbColumnDefs columns(6);
  std::vector<TVdbColumnOrigin> origins;
  std::u16string name = FCatalog.CalcTemporaryTableName(u"SimpleResultSet");
  for (TElement& element : FElements) {
    if (grouped && element.Aggregated) continue;
    TVdbColumnOrigin origin;
    // A plain read of a base column is copied with its origin; anything else is calculated by a
    // fresh compile of the element's expression, owned by the result set's origin.
    if (element.Base.Column != nullptr && element.Base.IsPlain) {
      origin.Kind = qckData;
      columns.Add(VdbCopiedResultColumn(*element.Base.Column, element.Name, nullable,
                                        element.Base.RltnIdx, element.Base.FieldNo));
    } else {
      const TVdbDataType& type = *element.Calculation->ValueType();
      if (IsLargeType(type)) VdbRaise(117, {name, u"Calculated long column"});
      origin.Kind = qckCalculated;
      origin.Calculation = std::make_unique<TVdbSqlCalculation>(
          element.Calculation->Expression()->Clone(), *FContext);
      origin.Calculation->Prepare(kQueryPrepareOptions, FParameters, OuterResolver());
      columns.Add(VdbExpressionResultColumn(element.Name, type));
    }
    origins.push_back(std::move(origin));
  }
  auto set = std::make_unique<TVdbResultSet>(FCatalog, name);
  set->SetSchema(std::move(columns), std::move(origins));
  set->SetAccessors(*FContext);
  set->SetVariables(FParameters);
  TVdbResultSet& live = *set;
  // The set is moved into the catalog; live keeps referring to it while the slot stays registered.
  const int slot = FCatalog.AddRelation(std::move(set), name, true);
  if (slot < 0) RaiseCatalogError(FCatalog);
  FLiveSet = &live;
  FLiveRltnIdx = slot;
  // A grouped live set is sorted by the GROUP BY columns in GROUP BY order and returns before it
  // becomes the result slot, since BuildAnswerTable follows.
  if (grouped) {
    std::vector<TVdbResultSortItem> items;
    for (const int column : FGroupColumns) items.push_back({column, false});
    live.SetSortOrder(std::move(items));
    return;
  }
  // A plain query's live set is its answer: ORDER BY, TOP and the EXISTS limit apply to it, and it
  // becomes the result slot.
  live.SetSortOrder(ResolveOrderBy(Query().SortSpecificationList(), live));
  if (const auto top = Select().TopCount()) live.SetTopCount(*top);
  // Only whether a row exists is asked of an EXISTS subquery.
  if (FExistsOnly && live.TopCount() != 0) live.SetTopCount(1);
  FResultRltnIdx = slot;
  FResultSet = &live;
}

void TVdbQuery::DoUnprepare() {
  // Results are released before the context and the alias relations they read from.
  ReleaseResults();
  FOnConditions.clear();
  FHaving.reset();
  FWhere.reset();
  FElements.clear();
  FGroupColumns.clear();
  FEnvironment.reset();
  FContext.reset();
  // Alias relations are freed highest slot first.
  for (auto it = FUsedRelations.rbegin(); it != FUsedRelations.rend(); ++it) {
    FCatalog.FreeRelation(*it);
  }
  FUsedRelations.clear();
  FFromSlots.clear();
  FLeft = TOperand();
  FRight = TOperand();
  FLeftColumns.clear();
  FRightColumns.clear();
  FAliases.clear();
  FOuterReferences.clear();
  // The state is reset so that a later prepare starts over: the answer must be computed anew and
  // the query type is back to tqtDirect.
  FMustRecalc = true;
  FExecutionCount = 0;
  FAnswerValues.clear();
  FAnswerRows = 0;
  FAnswerType = nullptr;
  FQueryType = tqtDirect;
}

void TVdbQuery::ReleaseResults() {
  // The slots are read before the fields are cleared; the result is released on its own only when
  // it is neither the live set (a plain query's answer) nor one of the alias relations.
  const int live = FLiveRltnIdx;
  const int result = FResultRltnIdx;
  FLiveSet = nullptr;
  FResultSet = nullptr;
  FLiveRltnIdx = 0;
  FResultRltnIdx = 0;
  FLiveResultIndexNo = kNoIndex;
  if (result > 0 && result != live && !FUsedRelations.contains(result)) {
    // A temporary base table result is closed; any other result relation is freed.
    if (FCatalog.IsTemporary(result) && FCatalog.GetBaseTable(result) != nullptr) {
      FCatalog.CloseRelation(result);
    } else {
      FCatalog.FreeRelation(result);
    }
  }
  if (live > 0) FCatalog.FreeRelation(live);
  FCatalog.CloseUnneededTables(true, false);
}

// ---- what the statement asks ----

void TVdbQuery::GetTouchedRelations(TVdbTouchedRelations& touched) const {
  TVdbCommand::GetTouchedRelations(touched);
  // A correlated subquery reports only what the base command reports.
  if (IsCorrelatedSubQuery()) return;
  for (const int slot : FUsedRelations) touched.Read.push_back(slot);
  // Set-operation operands given by table name (no sub-command) count as read.
  for (const TOperand* operand : {&FLeft, &FRight}) {
    if (operand->Command == nullptr && operand->Slot > 0) touched.Read.push_back(operand->Slot);
  }
  // Only a result that is a temporary base table is listed as written.
  if (FResultRltnIdx > 0 && FCatalog.GetBaseTable(FResultRltnIdx) != nullptr &&
      FCatalog.IsTemporary(FResultRltnIdx)) {
    touched.Write.push_back(FResultRltnIdx);
  }
}

}  // namespace vdb
