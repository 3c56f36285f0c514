#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "query/syntax/sql_query_tree.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

// Syntax trees of whole statements: one command per statement of a text. A command owns
// its sub-trees; Clone gives an equal, independent copy, SqlText renders it (names in
// brackets, as expressions render them), and the traversal of TVdbSyntaxNode walks every
// condition, expression and subquery inside it.
//
// These trees hold the statement as written. What preparing and running a command needs
// (contexts, result relations, values) lives in the command objects that run them.

// A column of an enclosing query that a subquery reads: the variable standing for it in
// the subquery, the slot of the enclosing query's table and the column's number.
struct TSqlOuterReference {
  std::u16string Name;
  int RltnIdx = 0;
  int FieldNo = 0;
  bool operator==(const TSqlOuterReference&) const = default;
};

enum TVdbSqlCommandKind : uint8_t {
  sckQuery,
  sckDelete,
  sckInsert,
  sckUpdate,
  sckCreateTable,
  sckAlterTable,
  sckCreateIndex,
  sckCreateFulltextIndex,
  sckUpdateIndex,
  sckDrop,
};

class TVdbSqlCommand : public TVdbSyntaxNode {
 public:
  virtual TVdbSqlCommandKind Kind() const = 0;
  // The table the command works on (empty for a query).
  const std::u16string& TableName() const { return FTableName; }
  void SetTableName(std::u16string name) { FTableName = std::move(name); }
  std::vector<TSqlOuterReference>& OuterReferences() { return FOuterReferences; }
  const std::vector<TSqlOuterReference>& OuterReferences() const { return FOuterReferences; }

  // Simplifies the tree once, after parsing: every search condition in it (subqueries
  // included) is normalized.
  void Optimize() { SqlNormalizeConditions(*this); }
  virtual bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const = 0;
  virtual std::unique_ptr<TVdbSqlCommand> Clone() const = 0;

 protected:
  TVdbSqlCommand() = default;
  // Equality of what every command has: the kind, table name and outer references.
  bool SameBase(const TVdbSqlCommand& other) const {
    return Kind() == other.Kind() && FTableName == other.FTableName &&
           FOuterReferences == other.FOuterReferences;
  }
  void CopyBaseTo(TVdbSqlCommand& copy) const {
    copy.FTableName = FTableName;
    copy.FOuterReferences = FOuterReferences;
  }

  std::u16string FTableName;
  std::vector<TSqlOuterReference> FOuterReferences;
};

// A query: a table expression (SELECT, set operations, TABLE name) and its ORDER BY. As a
// subquery it knows the command it is nested in.
class TVdbSqlQuery final : public TVdbSqlCommand {
 public:
  explicit TVdbSqlQuery(std::unique_ptr<TVdbSqlTableExpression> expression);
  ~TVdbSqlQuery() override;

  TVdbSqlCommandKind Kind() const override { return sckQuery; }
  TVdbSqlTableExpression& TableExpression() const { return *FTableExpression; }
  TVdbSqlSortSpecificationList& SortSpecificationList() { return FSortSpecificationList; }
  const TVdbSqlSortSpecificationList& SortSpecificationList() const {
    return FSortSpecificationList;
  }
  // The command a subquery is nested in (borrowed), or nullptr. Set by the command that
  // holds the subquery (a copy starts without one).
  TVdbSqlCommand* ParentCommand() const { return FParentCommand; }
  void SetParentCommand(TVdbSqlCommand* parent) { FParentCommand = parent; }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const override;
  std::unique_ptr<TVdbSqlCommand> Clone() const override;
  std::unique_ptr<TVdbSqlQuery> CloneQuery() const;

 private:
  TVdbSqlCommand* FParentCommand = nullptr;
  std::unique_ptr<TVdbSqlTableExpression> FTableExpression;
  TVdbSqlSortSpecificationList FSortSpecificationList;
};

// DELETE FROM t [WHERE c].
class TVdbSqlDeleteCommand final : public TVdbSqlCommand, public TVdbSqlConditionOwner {
 public:
  TVdbSqlDeleteCommand() = default;
  ~TVdbSqlDeleteCommand() override;

  TVdbSqlCommandKind Kind() const override { return sckDelete; }
  TVdbSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  void SetSearchCondition(std::unique_ptr<TVdbSearchCondition> c) {
    FSearchCondition = std::move(c);
  }
  std::unique_ptr<TVdbSearchCondition> TakeSearchCondition() { return std::move(FSearchCondition); }

  void NormalizeConditions() override;
  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const override;
  std::unique_ptr<TVdbSqlCommand> Clone() const override;

 private:
  std::unique_ptr<TVdbSearchCondition> FSearchCondition;
};

// INSERT INTO t [(columns)] VALUES (values), or INSERT INTO t [(columns)] query. Each column
// is an expression holding one column name.
class TVdbSqlInsertCommand final : public TVdbSqlCommand {
 public:
  TVdbSqlInsertCommand() = default;
  ~TVdbSqlInsertCommand() override;

  TVdbSqlCommandKind Kind() const override { return sckInsert; }
  std::vector<std::unique_ptr<TVdbExpression>>& Columns() { return FColumns; }
  const std::vector<std::unique_ptr<TVdbExpression>>& Columns() const { return FColumns; }
  std::vector<std::unique_ptr<TVdbExpression>>& Values() { return FValues; }
  const std::vector<std::unique_ptr<TVdbExpression>>& Values() const { return FValues; }
  TVdbSqlQuery* SourceQuery() const { return FSourceQuery.get(); }
  void SetSourceQuery(std::unique_ptr<TVdbSqlQuery> query);
  std::unique_ptr<TVdbSqlQuery> TakeSourceQuery() { return std::move(FSourceQuery); }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const override;
  std::unique_ptr<TVdbSqlCommand> Clone() const override;

 private:
  std::vector<std::unique_ptr<TVdbExpression>> FColumns;
  std::vector<std::unique_ptr<TVdbExpression>> FValues;
  std::unique_ptr<TVdbSqlQuery> FSourceQuery;
};

// UPDATE t SET column = expression or (query), ... [WHERE c]. The SET items are parallel
// lists: for each column either its expression or its subquery is set.
class TVdbSqlUpdateCommand final : public TVdbSqlCommand, public TVdbSqlConditionOwner {
 public:
  TVdbSqlUpdateCommand() = default;
  ~TVdbSqlUpdateCommand() override;

  TVdbSqlCommandKind Kind() const override { return sckUpdate; }
  void AddItem(std::unique_ptr<TVdbExpression> column, std::unique_ptr<TVdbExpression> expression,
               std::unique_ptr<TVdbSqlQuery> subQuery);
  int ItemCount() const { return static_cast<int>(FColumns.size()); }
  std::vector<std::unique_ptr<TVdbExpression>>& Columns() { return FColumns; }
  const std::vector<std::unique_ptr<TVdbExpression>>& Columns() const { return FColumns; }
  std::vector<std::unique_ptr<TVdbExpression>>& Expressions() { return FExpressions; }
  const std::vector<std::unique_ptr<TVdbExpression>>& Expressions() const { return FExpressions; }
  std::vector<std::unique_ptr<TVdbSqlQuery>>& SubQueries() { return FSubQueries; }
  const std::vector<std::unique_ptr<TVdbSqlQuery>>& SubQueries() const { return FSubQueries; }
  TVdbSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  void SetSearchCondition(std::unique_ptr<TVdbSearchCondition> c) {
    FSearchCondition = std::move(c);
  }

  void NormalizeConditions() override;
  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlCommand& other) const override;
  std::unique_ptr<TVdbSqlCommand> Clone() const override;

 private:
  std::vector<std::unique_ptr<TVdbExpression>> FColumns;
  std::vector<std::unique_ptr<TVdbExpression>> FExpressions;
  std::vector<std::unique_ptr<TVdbSqlQuery>> FSubQueries;
  std::unique_ptr<TVdbSearchCondition> FSearchCondition;
};

}  // namespace vdb
