/*
 * Small helpers for compiling a select. They walk the FROM tree and the syntax tree to gather leaf
 * tables, ON conditions and aggregate calls, and they map bound expressions and sort
 * specifications back to catalog columns. None of them keeps state between calls.
 */
#include "query/execution/query_command_parts.h"

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/relation/virtual_relation.h"
#include "query/binding/sql_condition.h"
#include "query/functions/sql_function.h"
#include "query/syntax/result_column_names.h"

namespace vdb {

namespace {

// Joined references never appear themselves, only their leaves, left subtree before right; e.g. (A
// JOIN B) JOIN C gives A, B, C.
void CollectTables(const TVdbSqlTableReference& reference,
                   std::vector<const TVdbSqlTableReference*>& tables) {
  if (!reference.IsJoinedTable()) {
    tables.push_back(&reference);
    return;
  }
  CollectTables(*reference.Left(), tables);
  CollectTables(*reference.Right(), tables);
}

}  // namespace

// The kinds are tried in this order; a null relation or any other kind gives an empty name.
std::u16string SlotName(TVdbCatalog& catalog, int rltnIdx) {
  TVdbRelation* relation = catalog.GetRelation(rltnIdx);
  if (const auto* alias = dynamic_cast<const TVdbVirtualRelation*>(relation)) return alias->Name();
  if (const auto* set = dynamic_cast<const TVdbResultSet*>(relation)) return set->Name();
  if (const auto* table = dynamic_cast<const TVdbBaseTable*>(relation)) return table->StdName();
  return {};
}

std::vector<const TVdbSqlTableReference*> FromTables(const TVdbSqlSelectExpression& select) {
  std::vector<const TVdbSqlTableReference*> tables;
  for (const auto& reference : select.TableReferences()) CollectTables(*reference, tables);
  return tables;
}

void CompileOnConditions(TVdbSqlTableReference& reference, TVdbAccessorSet& context,
                         TVdbSqlVariableList* parameters, const TVdbOuterReferenceResolver& outer,
                         std::vector<std::unique_ptr<TVdbSqlCondition>>& conditions) {
  if (!reference.IsJoinedTable()) return;
  CompileOnConditions(*reference.Left(), context, parameters, outer, conditions);
  CompileOnConditions(*reference.Right(), context, parameters, outer, conditions);
  // A join without ON pushes null, so the vector keeps one entry per join in post-order; e.g. (A
  // JOIN B ON x) CROSS JOIN C gives [x, null].
  if (reference.SearchCondition() == nullptr) {
    conditions.push_back(nullptr);
    return;
  }
  // Each condition is compiled over its own clone of the ON syntax tree and prepared
  // case-insensitively.
  auto condition =
      std::make_unique<TVdbSqlCondition>(reference.SearchCondition()->Clone(), context);
  condition->Prepare(tpoCaseInsensitive, parameters, outer);
  conditions.push_back(std::move(condition));
}

bool ContainsAggregate(const TVdbSyntaxNode& node) {
  bool found = false;
  // The whole tree is visited; once an aggregate call is seen, found stays true.
  node.VisitDepthFirst([&](const TVdbSyntaxNode& visited) {
    if (const auto* function = dynamic_cast<const TVdbFunction*>(&visited)) {
      found = found || function->IsAggregate();
    }
  });
  return found;
}

TVdbElementBase BaseColumnOf(const TVdbExpression& prepared, TVdbAccessorSet& context) {
  TVdbElementBase base;
  const TVdbSimpleFactor* column = SqlBaseColumnOf(prepared);
  // Anything that is not a bound column name, or whose slot has no accessor in context, gives the
  // default: a null Column and IsPlain false.
  if (column == nullptr || !column->IsColumnName()) return base;
  const TVdbAccessor* accessor = context.Get(column->RltnPos());
  if (accessor == nullptr) return base;
  base.Column = accessor->Relation().ColumnDefs().ByNo(column->FieldNo());
  base.RltnIdx = column->RltnPos();
  base.FieldNo = column->FieldNo();
  // Only an expression that is exactly one column is plain; an argument such as that of MAX(col)
  // still fills Column but leaves IsPlain false.
  base.IsPlain = prepared.SingleColumn() != nullptr;
  return base;
}

std::vector<TVdbResultSortItem> ResolveOrderBy(const TVdbSqlSortSpecificationList& list,
                                               const TVdbResultSet& set) {
  std::vector<TVdbResultSortItem> items;
  for (const TVdbSqlSortSpecification& specification : list) {
    // Each item gets the set column resolved by name or number and a descending flag that is the
    // inverse of Asc; resolution errors propagate.
    items.push_back({set.ResolveSortColumn(specification.ColumnNameOrIdx()), !specification.Asc()});
  }
  return items;
}

}  // namespace vdb
