#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "query/execution/command.h"
#include "query/execution/result_set.h"
#include "query/syntax/sql_subquery_comparison.h"

namespace vdb {

class TVdbAccessorContext;
class TVdbBaseTable;
class TVdbQueryExecutionPlan;
class TVdbRelation;
class TVdbSqlCalculation;
class TVdbSqlCondition;
class TVdbSqlSelectExpression;
class TVdbSqlTableReference;

// What kind of answer a query command builds.
enum TVdbQueryType : uint8_t {
  tqtDirect,  // EXCEPT, TABLE name
  tqtUnion,
  tqtIntersect,
  tqtSimple,    // a SELECT without grouping or DISTINCT: a live result set
  tqtGrouping,  // GROUP BY, an aggregate or DISTINCT: an answer table
};

// The cursor a statement's caller asks for.
enum TVdbCursorType : uint8_t {
  tctUnspecified,
  tctStatic,
  tctFirehouse,
  tctKeySet,
  tctLiveResult,
};

// The command that runs a query (SELECT, TABLE name).
//
// Set-up opens the tables of the FROM list, each through an alias relation of its own
// ("AliasFor" and the table's name) so that one table may be read twice, builds the
// context (one accessor per FROM table, in FROM order), expands "*", binds names and
// builds the result relation: a live result set (TVdbResultSet, "SimpleResultSet") for a
// plain SELECT; for GROUP BY, aggregates or DISTINCT an intermediate live set of the rows
// and a temporary answer table ("GroupResultSet"); for TABLE name a live set
// ("KeySetResult") or an alias of the table ("TableResultSet"). Initialisation builds the
// plan that finds the rows: FROM items ordered by how well their indexes serve the ON and
// WHERE conditions, each scanned through its best index range, bounds of later tables
// computed from the current records of earlier ones. Execute computes the answer anew.
//
// The result relations are registered in the catalog as temporary relations and released
// when the command is unprepared.
class TVdbQuery final : public TVdbDmlCommand, public TVdbSubQueryRunner {
 public:
  static constexpr uint8_t kNoIndex = 255;

  TVdbQuery(TVdbCatalog& catalog, std::unique_ptr<TVdbSqlCommand> sqlCommand);
  ~TVdbQuery() override;

  TVdbQueryType QueryType() const { return FQueryType; }
  TVdbCursorType RequestedCursorType() const { return FRequestedCursorType; }
  void SetRequestedCursorType(TVdbCursorType type) { FRequestedCursorType = type; }
  // The relation that holds the answer (after set-up), its catalog slot, and the index it
  // is presented through (kNoIndex: record order).
  TVdbRelation* ResultSet() const { return FResultSet; }
  int ResultRltnIdx() const { return FResultRltnIdx; }
  uint8_t LiveResultIndexNo() const { return FLiveResultIndexNo; }
  // The live set of a plain query, or of the rows before grouping (nullptr otherwise).
  TVdbResultSet* LiveResultSet() const { return FLiveSet; }

  int Execute() override;
  void GetTouchedRelations(TVdbTouchedRelations& touched) const override;

  // ---- As the subquery of a predicate ----

  // A subquery that reads columns of an enclosing query.
  bool IsCorrelatedSubQuery() const override { return !FOuterReferences.empty(); }
  bool FindOuterColumn(std::u16string_view qualifier, std::u16string_view name,
                       TVdbAccessor*& accessor, TVdbColumnRef& column) override;
  // Runs the subquery again when an outer value changed since its last run, and answers
  // the predicate: EXISTS by whether the answer has a row; IN, ANY, SOME and ALL by the
  // answer's first column, three-valued (a NULL outer value or a NULL in the answer gives
  // UNKNOWN where the others do not decide). A failure to run raises "Error in statement
  // recalculation" (error 52).
  TVdbTruth EvaluatePredicate(const TVdbSqlSubQueryComparison& predicate,
                              const TVdbDataValue* outer, const TVdbDataType* outerType,
                              TVdbRltnIdxSet* tables) override;
  // As the subquery of an UPDATE's SET item: runs again when it never ran or an outer value
  // changed since its last run, and reads the answer's first row into record (the answer's
  // record layout); false when the answer has no row.
  bool ReadFirstRow(std::vector<uint8_t>& record);
  // How often the command has computed its answer since it was prepared.
  int32_t ExecutionCount() const { return FExecutionCount; }

 protected:
  void DoSplit() override;
  void OpenTables() override;
  void Bind() override;
  void BuildResult() override;
  void DoInitExecution() override;
  void DoUnprepare() override;

 private:
  struct TElement;

  TVdbSqlQuery& Query() const;
  TVdbSqlSelectExpression& Select() const;
  bool IsTableQuery() const;
  // Set-up.
  int OpenRelation(const std::u16string& tableName);
  void OpenReference(TVdbSqlTableReference& reference);
  void ExpandStars();
  void AddColumnsOf(int rltnIdx, std::vector<std::unique_ptr<TVdbSqlSelectElement>>& elements,
                    std::vector<std::u16string>& labels);
  void CompileConditions();
  void CompileElements();
  void CheckGrouping();
  std::vector<TVdbResultSortItem> SortItemsFor(const TVdbResultSet& set) const;
  void BuildLiveResultSet(bool grouped);
  void BuildAnswerTable();
  void BuildTableResult();
  // Initialisation.
  void BuildPlan(TVdbResultSet& set);
  void SetIndexRanges(TVdbQueryExecutionPlan& plan, const std::set<int>& linked);
  // Subqueries.
  void SplitSubQueries();
  TVdbOuterReferenceResolver OuterResolver();
  TVdbSqlVariable* ResolveOuterReference(std::u16string_view qualifier, std::u16string_view name);
  // Takes note of an enclosing query's column this command depends on (through itself or a
  // subquery nested in it); answers its variable.
  TVdbSqlVariable& AddOuterReference(TVdbAccessor& accessor, const TVdbColumnRef& column,
                                     std::u16string name);
  // Whether an outer value differs from the one the answer was computed with (taken over).
  bool OuterValuesChanged(TVdbRltnIdxSet* tables);
  void CollectAnswerValues();
  TVdbTruth Quantified(const TVdbSqlSubQueryComparison& predicate, const TVdbDataValue& outer,
                       const TVdbDataType& outerType) const;
  // Set operations.
  bool IsSetOperation() const;
  void SplitSetOperation();
  void OpenSetOperands();
  void BuildSetResult();
  void RunSetOperation();
  void CopyOperand(TVdbRelation& operand, TVdbBaseTable& answer, bool left, bool distinct);
  void CompareOperands(TVdbBaseTable& answer);
  // Execution.
  void RunGrouping();
  void RunDistinct();
  void EmitGroup(TVdbBaseTable& answer, std::vector<uint8_t>& record);
  void TrimToTop(TVdbBaseTable& answer);
  void RegisterResult(std::unique_ptr<TVdbRelation> relation, std::u16string name);
  void ReleaseResults();

  TVdbQueryType FQueryType = tqtDirect;
  TVdbCursorType FRequestedCursorType = tctLiveResult;
  // The context's environment for binding names.
  std::unique_ptr<TVdbAccessorContext> FEnvironment;
  // FROM references in FROM order, with the slots of their alias relations.
  std::vector<int> FFromSlots;
  // The compiled pieces of the SELECT.
  std::vector<TElement> FElements;
  std::unique_ptr<TVdbSqlCondition> FWhere;
  std::unique_ptr<TVdbSqlCondition> FHaving;
  std::vector<std::unique_ptr<TVdbSqlCondition>> FOnConditions;
  bool FHasAggregate = false;
  // GROUP BY expression n groups by result column FGroupColumns[n] of the live set.
  std::vector<int> FGroupColumns;
  // Results: the live set (a plain query's answer, or the rows before grouping), the answer
  // relation, and the slots they hold.
  TVdbResultSet* FLiveSet = nullptr;
  int FLiveRltnIdx = 0;
  TVdbRelation* FResultSet = nullptr;
  int FResultRltnIdx = 0;
  uint8_t FLiveResultIndexNo = kNoIndex;
  // A set operation: its operands (a table by name, or the answer of a sub-command), the
  // operation, ALL, and the operand columns each result column takes.
  struct TOperand {
    std::u16string TableName;
    TVdbQuery* Command = nullptr;
    int Slot = 0;
  };
  TOperand FLeft;
  TOperand FRight;
  bool FSetAll = false;
  TVdbSqlCorresponding FCorresponding;
  std::vector<int> FLeftColumns;
  std::vector<int> FRightColumns;
  // The answer table of a set operation has a unique index over its indexable columns.
  bool FUniqueAnswer = false;
  // The aliases of the FROM tables and the names of their alias relations.
  std::vector<std::pair<std::u16string, std::u16string>> FAliases;
  // As a subquery: the enclosing queries' columns it reads, with their variables and the
  // values the answer was computed with; the answer's first column, sorted.
  struct TOuterReference {
    std::unique_ptr<TVdbSqlVariable> Variable;
    TVdbAccessor* Accessor = nullptr;
    TVdbColumnRef Column;
    int RltnIdx = 0;
    std::vector<uint8_t> Kept;
    bool HasKept = false;
  };
  std::vector<TOuterReference> FOuterReferences;
  bool FMustRecalc = true;
  bool FExistsOnly = false;
  // The command answers a predicate of its parent's condition.
  bool FIsPredicate = false;
  int32_t FExecutionCount = 0;
  int32_t FAnswerRows = 0;
  bool FAnswerHasNull = false;
  const TVdbDataType* FAnswerType = nullptr;
  std::vector<std::vector<uint8_t>> FAnswerValues;
};

}  // namespace vdb
