#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "query/syntax/join_type.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

// Syntax trees of queries: a table expression is a chain of set operations over table
// terms, a table term a chain of intersections over table primitives, and a table
// primitive a SELECT, a TABLE name or a parenthesised table expression.
//
// The parser builds set-operation chains left-associated: a UNION b EXCEPT c is
// (a UNION b) EXCEPT c, the left operand then being a parenthesised table expression.
// Every node owns its children; Clone gives an equal, independent copy.

class TVdbSqlTableExpression;
class TVdbSqlQuery;

// A node that holds search conditions of its own (WHERE, HAVING, CHECK): Optimize of a
// command normalizes them once, node by node, nested subqueries included.
class TVdbSqlConditionOwner {
 public:
  virtual void NormalizeConditions() = 0;

 protected:
  ~TVdbSqlConditionOwner() = default;
};

// Normalizes the conditions of every condition owner in the tree under root.
void SqlNormalizeConditions(TVdbSyntaxNode& root);

// An ORDER BY item, or a level of CREATE INDEX: a column name ("c" or "t.c"), or a 1-based
// result column number, as written.
class TVdbSqlSortSpecification final {
 public:
  TVdbSqlSortSpecification(std::u16string columnNameOrIdx, bool asc)
      : FColumnNameOrIdx(std::move(columnNameOrIdx)), FAsc(asc) {}

  const std::u16string& ColumnNameOrIdx() const { return FColumnNameOrIdx; }
  bool Asc() const { return FAsc; }
  bool operator==(const TVdbSqlSortSpecification&) const = default;
  // "[name]" or the number, then " DESC" when descending.
  std::u16string SqlText() const;

 private:
  std::u16string FColumnNameOrIdx;
  bool FAsc;
};

using TVdbSqlSortSpecificationList = std::vector<TVdbSqlSortSpecification>;
// ", "-joined SQL texts of the items.
std::u16string SqlSortListText(const TVdbSqlSortSpecificationList& list);

// An element of a select list: all columns of one table ("t.*": TableName set), an
// expression (ScalarExpression set), or neither for a bare "*".
class TVdbSqlSelectElement final : public TVdbSyntaxNode {
 public:
  // "*"
  TVdbSqlSelectElement() = default;
  // "t.*"
  explicit TVdbSqlSelectElement(std::u16string tableName) : FTableName(std::move(tableName)) {}
  explicit TVdbSqlSelectElement(std::unique_ptr<TVdbExpression> expression)
      : FScalarExpression(std::move(expression)) {}
  ~TVdbSqlSelectElement() override;

  bool IsAllColumns() const { return !FScalarExpression; }
  const std::u16string& TableName() const { return FTableName; }
  TVdbExpression* ScalarExpression() const { return FScalarExpression.get(); }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlSelectElement& other) const;
  std::unique_ptr<TVdbSqlSelectElement> Clone() const;

 private:
  std::u16string FTableName;
  std::unique_ptr<TVdbExpression> FScalarExpression;
};

// An item of a FROM list: a table with its alias, or a join of two references (with its ON
// condition, none for CROSS JOIN). Joins chain to the left: a JOIN b ON c1 JOIN c ON c2 is
// (a JOIN b ON c1) JOIN c ON c2.
class TVdbSqlTableReference final : public TVdbSyntaxNode {
 public:
  // A table; the alias defaults to the table's name.
  TVdbSqlTableReference(std::u16string tableName, std::u16string alias);
  // A join; condition is null for CROSS JOIN.
  TVdbSqlTableReference(TVdbJoinType joinType, std::unique_ptr<TVdbSqlTableReference> left,
                        std::unique_ptr<TVdbSqlTableReference> right,
                        std::unique_ptr<TVdbSearchCondition> condition);
  ~TVdbSqlTableReference() override;

  bool IsJoinedTable() const { return FIsJoinedTable; }
  const std::u16string& TableAlias() const { return FTableAlias; }
  const std::u16string& TableName() const { return FTableName; }
  void SetTableName(std::u16string name) { FTableName = std::move(name); }
  // The name the query's context knows the table by (set when the query is set up).
  const std::u16string& InternalName() const { return FInternalName; }
  void SetInternalName(std::u16string name) { FInternalName = std::move(name); }
  TVdbJoinType JoinType() const { return FJoinType; }
  TVdbSqlTableReference* Left() const { return FSqlTableReferenceLeft.get(); }
  TVdbSqlTableReference* Right() const { return FSqlTableReferenceRight.get(); }
  TVdbSearchCondition* SearchCondition() const { return FSearchCondition.get(); }

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlTableReference& other) const;
  std::unique_ptr<TVdbSqlTableReference> Clone() const;

 private:
  TVdbSqlTableReference() = default;

  bool FIsJoinedTable = false;
  std::u16string FTableAlias;
  std::u16string FInternalName;
  std::u16string FTableName;
  TVdbJoinType FJoinType = tjtNone;
  std::unique_ptr<TVdbSqlTableReference> FSqlTableReferenceLeft;
  std::unique_ptr<TVdbSqlTableReference> FSqlTableReferenceRight;
  std::unique_ptr<TVdbSearchCondition> FSearchCondition;
};

// The operand of an intersection: a SELECT (TVdbSqlSelectExpression) or a simple primitive
// (TVdbSqlTableSimplePrimitive).
class TVdbSqlTablePrimitive : public TVdbSyntaxNode {
 public:
  // The name the primitive's result is known by once the query is set up.
  const std::u16string& InternalName() const { return FInternalName; }
  void SetInternalName(std::u16string name) { FInternalName = std::move(name); }

  virtual bool IsSyntacticallyEqual(const TVdbSqlTablePrimitive& other) const = 0;
  virtual std::unique_ptr<TVdbSqlTablePrimitive> Clone() const = 0;

 protected:
  std::u16string FInternalName;
};

// TABLE name (TableName set), or a parenthesised table expression (TableExpression set).
class TVdbSqlTableSimplePrimitive final : public TVdbSqlTablePrimitive {
 public:
  TVdbSqlTableSimplePrimitive(std::u16string tableName, std::u16string alias)
      : FTableName(std::move(tableName)), FAliasName(std::move(alias)) {}
  explicit TVdbSqlTableSimplePrimitive(std::unique_ptr<TVdbSqlTableExpression> expression);
  ~TVdbSqlTableSimplePrimitive() override;

  const std::u16string& TableName() const { return FTableName; }
  void SetTableName(std::u16string name) { FTableName = std::move(name); }
  const std::u16string& AliasName() const { return FAliasName; }
  TVdbSqlTableExpression* TableExpression() const { return FTableExpression.get(); }
  // Gives the parenthesised expression away (the primitive then names a table).
  std::unique_ptr<TVdbSqlTableExpression> TakeTableExpression();

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlTablePrimitive& other) const override;
  std::unique_ptr<TVdbSqlTablePrimitive> Clone() const override;

 private:
  std::u16string FTableName;
  std::u16string FAliasName;
  std::unique_ptr<TVdbSqlTableExpression> FTableExpression;
};

// SELECT [TOP n] [DISTINCT] list FROM references [WHERE c] [GROUP BY e, ...] [HAVING c].
class TVdbSqlSelectExpression final : public TVdbSqlTablePrimitive, public TVdbSqlConditionOwner {
 public:
  TVdbSqlSelectExpression();
  ~TVdbSqlSelectExpression() override;

  // The select list; an empty label means none.
  std::vector<std::unique_ptr<TVdbSqlSelectElement>>& SelectElements() { return FSelectElements; }
  const std::vector<std::unique_ptr<TVdbSqlSelectElement>>& SelectElements() const {
    return FSelectElements;
  }
  std::vector<std::u16string>& LabelList() { return FLabelList; }
  const std::vector<std::u16string>& LabelList() const { return FLabelList; }
  std::vector<std::unique_ptr<TVdbSqlTableReference>>& TableReferences() {
    return FTableReferences;
  }
  const std::vector<std::unique_ptr<TVdbSqlTableReference>>& TableReferences() const {
    return FTableReferences;
  }
  TVdbSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  void SetSearchCondition(std::unique_ptr<TVdbSearchCondition> c) {
    FSearchCondition = std::move(c);
  }
  std::unique_ptr<TVdbSearchCondition> TakeSearchCondition() { return std::move(FSearchCondition); }
  std::vector<std::unique_ptr<TVdbExpression>>& GroupByExpressions() { return FGroupByExpressions; }
  const std::vector<std::unique_ptr<TVdbExpression>>& GroupByExpressions() const {
    return FGroupByExpressions;
  }
  TVdbSearchCondition* HavingCondition() const { return FHavingCondition.get(); }
  void SetHavingCondition(std::unique_ptr<TVdbSearchCondition> c) {
    FHavingCondition = std::move(c);
  }
  bool Distinct() const { return FDistinct; }
  void SetDistinct(bool value) { FDistinct = value; }
  // TOP n; none without TOP. TOP 0 asks for no row.
  std::optional<int32_t> TopCount() const { return FTopCount; }
  void SetTopCount(std::optional<int32_t> count) { FTopCount = count; }

  void NormalizeConditions() override;

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlTablePrimitive& other) const override;
  std::unique_ptr<TVdbSqlTablePrimitive> Clone() const override;
  std::unique_ptr<TVdbSqlSelectExpression> CloneSelect() const;

 private:
  std::vector<std::unique_ptr<TVdbSqlSelectElement>> FSelectElements;
  std::vector<std::u16string> FLabelList;
  std::vector<std::unique_ptr<TVdbSqlTableReference>> FTableReferences;
  std::unique_ptr<TVdbSearchCondition> FSearchCondition;
  std::vector<std::unique_ptr<TVdbExpression>> FGroupByExpressions;
  // A raster of GROUP BY (begin, end, step): kept and copied, filled by no syntax.
  std::unique_ptr<TVdbExpression> FGroupByRasterBegin;
  std::unique_ptr<TVdbExpression> FGroupByRasterEnd;
  std::unique_ptr<TVdbExpression> FGroupByRasterStep;
  std::unique_ptr<TVdbSearchCondition> FHavingCondition;
  bool FDistinct = false;
  std::optional<int32_t> FTopCount;
};

// What a set operation matches columns by: position (no CORRESPONDING), name (CORRESPONDING
// without a list: the left operand's columns) or the listed names (CORRESPONDING BY).
struct TVdbSqlCorresponding {
  bool Corresponding = false;
  std::vector<std::u16string> Fields;  // CORRESPONDING BY (...)
  bool operator==(const TVdbSqlCorresponding&) const = default;
  // "" or " CORRESPONDING" [" BY (a, b)"].
  std::u16string SqlText() const;
};

// A table primitive, or its intersection with a further term: TablePrimitive INTERSECT
// [ALL] [CORRESPONDING ...] TableTerm.
class TVdbSqlTableTerm final : public TVdbSyntaxNode {
 public:
  explicit TVdbSqlTableTerm(std::unique_ptr<TVdbSqlTablePrimitive> primitive);
  ~TVdbSqlTableTerm() override;

  TVdbSqlTablePrimitive& TablePrimitive() const { return *FTablePrimitive; }
  void SetTablePrimitive(std::unique_ptr<TVdbSqlTablePrimitive> p) {
    FTablePrimitive = std::move(p);
  }
  TVdbSqlTableTerm* TableTerm() const { return FTableTerm.get(); }
  bool All() const { return FAll; }
  const TVdbSqlCorresponding& CorrespondingFields() const { return FCorrespondingFields; }
  void SetIntersect(std::unique_ptr<TVdbSqlTableTerm> right, bool all,
                    TVdbSqlCorresponding corresponding);

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlTableTerm& other) const;
  std::unique_ptr<TVdbSqlTableTerm> Clone() const;

 private:
  std::unique_ptr<TVdbSqlTablePrimitive> FTablePrimitive;
  std::unique_ptr<TVdbSqlTableTerm> FTableTerm;
  bool FAll = false;
  TVdbSqlCorresponding FCorrespondingFields;
};

// A table term, or its union or difference with a further expression: TableTerm (UNION or
// EXCEPT) [ALL] [CORRESPONDING ...] TableExpression.
class TVdbSqlTableExpression final : public TVdbSyntaxNode {
 public:
  explicit TVdbSqlTableExpression(std::unique_ptr<TVdbSqlTableTerm> term);
  ~TVdbSqlTableExpression() override;

  TVdbSqlTableTerm& TableTerm() const { return *FTableTerm; }
  TVdbSqlTableExpression* TableExpression() const { return FTableExpression.get(); }
  bool IsUnion() const { return FIsUnion; }
  bool All() const { return FAll; }
  const TVdbSqlCorresponding& CorrespondingFields() const { return FCorrespondingFields; }
  void SetSetOperation(bool isUnion, std::unique_ptr<TVdbSqlTableExpression> right, bool all,
                       TVdbSqlCorresponding corresponding);
  // The single SELECT this expression is, or nullptr for a set operation, TABLE name or a
  // parenthesised expression.
  TVdbSqlSelectExpression* SingleSelect() const;

  void ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) override;
  std::u16string SqlText() const override;
  bool IsSyntacticallyEqual(const TVdbSqlTableExpression& other) const;
  std::unique_ptr<TVdbSqlTableExpression> Clone() const;

 private:
  std::unique_ptr<TVdbSqlTableTerm> FTableTerm;
  std::unique_ptr<TVdbSqlTableExpression> FTableExpression;
  bool FIsUnion = false;
  bool FAll = false;
  TVdbSqlCorresponding FCorrespondingFields;
};

}  // namespace vdb
