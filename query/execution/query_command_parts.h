#pragma once

#include <memory>
#include <string>
#include <vector>

#include "query/binding/expression_context.h"
#include "query/execution/query_command.h"
#include "query/syntax/sql_query_tree.h"

namespace vdb {

class TVdbAccessorSet;
class TVdbColumnDef;
class TVdbSqlCalculation;
class TVdbSqlCondition;

// Pieces the query command's files share.

// The column a select element copies, as bound: a plain column (IsPlain), or the
// argument of MAX, MIN, FIRST or LAST (typed like the column, nullable); Column is null
// for any other element.
struct TVdbElementBase {
  const TVdbColumnDef* Column = nullptr;
  int RltnIdx = 0;
  int FieldNo = 0;
  bool IsPlain = false;
};

// A select element compiled over the query's context.
struct TVdbQuery::TElement {
  std::unique_ptr<TVdbSqlCalculation> Calculation;
  std::u16string Text;  // its SQL text (GROUP BY items are matched by it)
  std::u16string Name;  // the result column's name
  bool Aggregated = false;
  TVdbElementBase Base;
};

// The name the catalog knows the relation of a slot by (an alias, a result set, a table).
std::u16string SlotName(TVdbCatalog& catalog, int rltnIdx);
// The tables of a FROM list in FROM order (joined references left before right).
std::vector<const TVdbSqlTableReference*> FromTables(const TVdbSqlSelectExpression& select);
// The ON conditions of the joins under reference, compiled over context, depth first.
void CompileOnConditions(TVdbSqlTableReference& reference, TVdbAccessorSet& context,
                         TVdbSqlVariableList* parameters, const TVdbOuterReferenceResolver& outer,
                         std::vector<std::unique_ptr<TVdbSqlCondition>>& conditions);
bool ContainsAggregate(const TVdbSyntaxNode& node);
TVdbElementBase BaseColumnOf(const TVdbExpression& prepared, TVdbAccessorSet& context);
// The ORDER BY items as sort items of a live set (resolved by its columns; raises 50).
std::vector<TVdbResultSortItem> ResolveOrderBy(const TVdbSqlSortSpecificationList& list,
                                               const TVdbResultSet& set);

}  // namespace vdb
