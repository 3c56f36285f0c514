/*
 * Implements the query syntax tree's nodes: sort specifications, select elements, table references
 * and joins, simple table primitives, SELECT expressions and the INTERSECT, UNION and EXCEPT
 * chains built on them. Each node offers ForEachChild for walks, SqlText to write itself back as
 * SQL, IsSyntacticallyEqual for structural comparison and Clone for a deep copy, with child
 * pointers handled through SqlSameNode and SqlCloneNode. A table expression is a term optionally
 * joined by UNION or EXCEPT to another expression, and a term is a primitive optionally joined by
 * INTERSECT to another term, so chains nest to the right. SqlNormalizeConditions walks a tree and
 * has every condition owner normalize its conditions, recursing into subqueries.
 */
#include "query/syntax/sql_query_tree.h"

#include <algorithm>

#include "query/syntax/sql_subquery_comparison.h"
#include "query/syntax/sql_tree_support.h"

namespace vdb {

// Normalizes the conditions of every condition owner reachable from root, and of every subquery
// used in a subquery comparison, each subquery through its own recursive call.
void SqlNormalizeConditions(TVdbSyntaxNode& root) {
  // Collected first and normalized afterwards: normalizing replaces nodes the walk would
  // still visit. The owners themselves survive (they are held by the nodes around them).
  std::vector<TVdbSqlConditionOwner*> owners;
  std::vector<TVdbSqlQuery*> subqueries;
  TVdbSyntaxNodeLambdaVisitor collect([&](TVdbSyntaxNode& node) {
    if (auto* owner = dynamic_cast<TVdbSqlConditionOwner*>(&node)) owners.push_back(owner);
    if (auto* predicate = dynamic_cast<TVdbSqlSubQueryComparison*>(&node)) {
      subqueries.push_back(&predicate->SubQuery());
    }
  });
  root.TraverseDepthFirst(collect);
  for (TVdbSqlConditionOwner* owner : owners) owner->NormalizeConditions();
  // Subqueries are walked apart: a walk of a condition stops at them.
  for (TVdbSqlQuery* subquery : subqueries) SqlNormalizeConditions(*subquery);
}

// ---- sort specifications ----

std::u16string TVdbSqlSortSpecification::SqlText() const {
  // A column given by position is all digits and is written bare, while anything else, the empty
  // name included, is bracketed; for example "2" descending gives 2 DESC.
  const bool isNumber =
      !FColumnNameOrIdx.empty() && std::all_of(FColumnNameOrIdx.begin(), FColumnNameOrIdx.end(),
                                               [](char16_t c) { return c >= u'0' && c <= u'9'; });
  std::u16string text = isNumber ? FColumnNameOrIdx : SqlBracketName(FColumnNameOrIdx);
  if (!FAsc) text += u" DESC";
  return text;
}

std::u16string SqlSortListText(const TVdbSqlSortSpecificationList& list) {
  return SqlJoinTexts(list, [](const TVdbSqlSortSpecification& s) { return s.SqlText(); });
}

// ---- select elements ----

TVdbSqlSelectElement::~TVdbSqlSelectElement() = default;

// Only an expression element has a child; a * or table.* element has none.
void TVdbSqlSelectElement::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  if (FScalarExpression) fn(*FScalarExpression);
}

std::u16string TVdbSqlSelectElement::SqlText() const {
  if (FScalarExpression) return FScalarExpression->SqlText();
  // With no expression, an empty table name means a bare * and any other name gives its bracketed
  // form followed by .*.
  return FTableName.empty() ? u"*" : SqlBracketName(FTableName) + u".*";
}

bool TVdbSqlSelectElement::IsSyntacticallyEqual(const TVdbSqlSelectElement& other) const {
  // Either expression pointer may be null for star elements, and SqlSameNode is given both as they
  // are.
  return FTableName == other.FTableName &&
         SqlSameNode(FScalarExpression.get(), other.FScalarExpression.get());
}

std::unique_ptr<TVdbSqlSelectElement> TVdbSqlSelectElement::Clone() const {
  // Rebuilds the same form of element: a cloned expression, or the table name for a star element.
  if (FScalarExpression) return std::make_unique<TVdbSqlSelectElement>(FScalarExpression->Clone());
  return std::make_unique<TVdbSqlSelectElement>(FTableName);
}

// ---- table references ----

TVdbSqlTableReference::TVdbSqlTableReference(std::u16string tableName, std::u16string alias)
    : FTableAlias(alias.empty() ? tableName : std::move(alias)), FTableName(std::move(tableName)) {}

// Builds a join node that owns both sides and the condition; the condition may be null.
TVdbSqlTableReference::TVdbSqlTableReference(TVdbJoinType joinType,
                                             std::unique_ptr<TVdbSqlTableReference> left,
                                             std::unique_ptr<TVdbSqlTableReference> right,
                                             std::unique_ptr<TVdbSearchCondition> condition)
    : FIsJoinedTable(true),
      FJoinType(joinType),
      FSqlTableReferenceLeft(std::move(left)),
      FSqlTableReferenceRight(std::move(right)),
      FSearchCondition(std::move(condition)) {}

TVdbSqlTableReference::~TVdbSqlTableReference() = default;

// Visits left, then right, then the condition; a plain table reference has none of them.
void TVdbSqlTableReference::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  if (FSqlTableReferenceLeft) fn(*FSqlTableReferenceLeft);
  if (FSqlTableReferenceRight) fn(*FSqlTableReferenceRight);
  if (FSearchCondition) fn(*FSearchCondition);
}

namespace {

// Any join type other than the four named writes INNER JOIN.
std::u16string_view JoinWords(TVdbJoinType type) {
  switch (type) {
    case tjtCrossJoin:
      return u" CROSS JOIN ";
    case tjtLeftOuterJoin:
      return u" LEFT OUTER JOIN ";
    case tjtRightOuterJoin:
      return u" RIGHT OUTER JOIN ";
    case tjtFullOuterJoin:
      return u" FULL OUTER JOIN ";
    default:
      return u" INNER JOIN ";
  }
}

}  // namespace

// The constructor sets the alias to the table name when none is given, so a plain table writes its
// alias only when it differs, as in [t] [x], and otherwise just [t].
std::u16string TVdbSqlTableReference::SqlText() const {
  if (!FIsJoinedTable) {
    std::u16string text = SqlBracketName(FTableName);
    if (FTableAlias != FTableName) text += u" " + SqlBracketName(FTableAlias);
    return text;
  }
  std::u16string right = FSqlTableReferenceRight->SqlText();
  // Only the right side is parenthesized when it is itself a join, so a left-nested chain prints
  // flat while a right-nested one keeps its grouping.
  if (FSqlTableReferenceRight->IsJoinedTable()) right = u"(" + right + u")";
  std::u16string text =
      FSqlTableReferenceLeft->SqlText() + std::u16string(JoinWords(FJoinType)) + right;
  // A null condition writes no ON clause.
  if (FSearchCondition) text += u" ON " + FSearchCondition->SqlText();
  return text;
}

// FInternalName is not compared, so references that differ only in it count as equal, although
// Clone copies it.
bool TVdbSqlTableReference::IsSyntacticallyEqual(const TVdbSqlTableReference& other) const {
  return FIsJoinedTable == other.FIsJoinedTable && FTableAlias == other.FTableAlias &&
         FTableName == other.FTableName && FJoinType == other.FJoinType &&
         SqlSameNode(FSqlTableReferenceLeft.get(), other.FSqlTableReferenceLeft.get()) &&
         SqlSameNode(FSqlTableReferenceRight.get(), other.FSqlTableReferenceRight.get()) &&
         SqlSameNode(FSearchCondition.get(), other.FSearchCondition.get());
}

std::unique_ptr<TVdbSqlTableReference> TVdbSqlTableReference::Clone() const {
  // Copies every field, FInternalName included, and deep-copies both sides and the condition.
  std::unique_ptr<TVdbSqlTableReference> copy(new TVdbSqlTableReference());
  copy->FIsJoinedTable = FIsJoinedTable;
  copy->FTableAlias = FTableAlias;
  copy->FInternalName = FInternalName;
  copy->FTableName = FTableName;
  copy->FJoinType = FJoinType;
  copy->FSqlTableReferenceLeft = SqlCloneNode(FSqlTableReferenceLeft);
  copy->FSqlTableReferenceRight = SqlCloneNode(FSqlTableReferenceRight);
  copy->FSearchCondition = SqlCloneNode(FSearchCondition);
  return copy;
}

// ---- simple primitives ----

TVdbSqlTableSimplePrimitive::TVdbSqlTableSimplePrimitive(
    std::unique_ptr<TVdbSqlTableExpression> expression)
    : FTableExpression(std::move(expression)) {}

TVdbSqlTableSimplePrimitive::~TVdbSqlTableSimplePrimitive() = default;

// Moves the expression out; afterwards the primitive holds none and SqlText writes it as TABLE
// name.
std::unique_ptr<TVdbSqlTableExpression> TVdbSqlTableSimplePrimitive::TakeTableExpression() {
  return std::move(FTableExpression);
}

void TVdbSqlTableSimplePrimitive::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  if (FTableExpression) fn(*FTableExpression);
}

// A held expression is written as a parenthesized subquery; otherwise TABLE name, with the alias
// only when it is not empty and differs from the name.
std::u16string TVdbSqlTableSimplePrimitive::SqlText() const {
  if (FTableExpression) return u"(" + FTableExpression->SqlText() + u")";
  std::u16string text = u"TABLE " + SqlBracketName(FTableName);
  if (!FAliasName.empty() && FAliasName != FTableName) text += u" " + SqlBracketName(FAliasName);
  return text;
}

bool TVdbSqlTableSimplePrimitive::IsSyntacticallyEqual(const TVdbSqlTablePrimitive& other) const {
  // Only another simple primitive can be equal; any other primitive kind gives false.
  const auto* simple = dynamic_cast<const TVdbSqlTableSimplePrimitive*>(&other);
  return simple != nullptr && FTableName == simple->FTableName &&
         FAliasName == simple->FAliasName &&
         SqlSameNode(FTableExpression.get(), simple->FTableExpression.get());
}

std::unique_ptr<TVdbSqlTablePrimitive> TVdbSqlTableSimplePrimitive::Clone() const {
  auto copy = std::make_unique<TVdbSqlTableSimplePrimitive>(FTableName, FAliasName);
  copy->FTableExpression = SqlCloneNode(FTableExpression);
  copy->FInternalName = FInternalName;
  return copy;
}

// ---- select expressions ----

TVdbSqlSelectExpression::TVdbSqlSelectExpression() = default;
TVdbSqlSelectExpression::~TVdbSqlSelectExpression() = default;

// Normalizes only this SELECT's WHERE and HAVING conditions; conditions held elsewhere are reached
// by SqlNormalizeConditions through their own owners.
void TVdbSqlSelectExpression::NormalizeConditions() {
  if (FSearchCondition) FSearchCondition->Normalize();
  if (FHavingCondition) FHavingCondition->Normalize();
}

void TVdbSqlSelectExpression::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  for (const auto& element : FSelectElements) fn(*element);
  for (const auto& reference : FTableReferences) fn(*reference);
  if (FSearchCondition) fn(*FSearchCondition);
  for (const auto& expression : FGroupByExpressions) fn(*expression);
  // The raster begin, end and step are visited only when present, between the GROUP BY expressions
  // and HAVING.
  for (auto* raster : {&FGroupByRasterBegin, &FGroupByRasterEnd, &FGroupByRasterStep}) {
    if (*raster) fn(**raster);
  }
  if (FHavingCondition) fn(*FHavingCondition);
}

std::u16string TVdbSqlSelectExpression::SqlText() const {
  std::u16string text = u"SELECT ";
  // TOP is written before DISTINCT.
  if (FTopCount) text += u"TOP " + SqlNumberText(*FTopCount) + u" ";
  if (FDistinct) text += u"DISTINCT ";
  for (size_t i = 0; i < FSelectElements.size(); ++i) {
    if (i > 0) text += u", ";
    text += FSelectElements[i]->SqlText();
    // A label is written only when the label list reaches this element and the label is not empty,
    // so FLabelList may be shorter than the element list.
    if (i < FLabelList.size() && !FLabelList[i].empty()) {
      text += u" AS " + SqlBracketName(FLabelList[i]);
    }
  }
  text += u" FROM " + SqlJoinTexts(FTableReferences, [](const auto& r) { return r->SqlText(); });
  if (FSearchCondition) text += u" WHERE " + FSearchCondition->SqlText();
  if (!FGroupByExpressions.empty()) {
    text += u" GROUP BY " +
            SqlJoinTexts(FGroupByExpressions, [](const auto& e) { return e->SqlText(); });
  }
  if (FHavingCondition) text += u" HAVING " + FHavingCondition->SqlText();
  return text;
}

bool TVdbSqlSelectExpression::IsSyntacticallyEqual(const TVdbSqlTablePrimitive& other) const {
  // Only another SELECT expression can be equal; labels, DISTINCT, TOP and every child list and
  // node must match.
  const auto* select = dynamic_cast<const TVdbSqlSelectExpression*>(&other);
  return select != nullptr && FLabelList == select->FLabelList && FDistinct == select->FDistinct &&
         FTopCount == select->FTopCount && SqlSameNodes(FSelectElements, select->FSelectElements) &&
         SqlSameNodes(FTableReferences, select->FTableReferences) &&
         SqlSameNode(FSearchCondition.get(), select->FSearchCondition.get()) &&
         SqlSameNodes(FGroupByExpressions, select->FGroupByExpressions) &&
         SqlSameNode(FGroupByRasterBegin.get(), select->FGroupByRasterBegin.get()) &&
         SqlSameNode(FGroupByRasterEnd.get(), select->FGroupByRasterEnd.get()) &&
         SqlSameNode(FGroupByRasterStep.get(), select->FGroupByRasterStep.get()) &&
         SqlSameNode(FHavingCondition.get(), select->FHavingCondition.get());
}

// Returns CloneSelect's copy typed as a primitive.
std::unique_ptr<TVdbSqlTablePrimitive> TVdbSqlSelectExpression::Clone() const {
  return CloneSelect();
}

std::unique_ptr<TVdbSqlSelectExpression> TVdbSqlSelectExpression::CloneSelect() const {
  auto copy = std::make_unique<TVdbSqlSelectExpression>();
  copy->FInternalName = FInternalName;
  copy->FSelectElements = SqlCloneNodes(FSelectElements);
  copy->FLabelList = FLabelList;
  copy->FTableReferences = SqlCloneNodes(FTableReferences);
  copy->FSearchCondition = SqlCloneNode(FSearchCondition);
  copy->FGroupByExpressions = SqlCloneNodes(FGroupByExpressions);
  copy->FGroupByRasterBegin = SqlCloneNode(FGroupByRasterBegin);
  copy->FGroupByRasterEnd = SqlCloneNode(FGroupByRasterEnd);
  copy->FGroupByRasterStep = SqlCloneNode(FGroupByRasterStep);
  copy->FHavingCondition = SqlCloneNode(FHavingCondition);
  copy->FDistinct = FDistinct;
  copy->FTopCount = FTopCount;
  return copy;
}

// ---- set operations ----

std::u16string TVdbSqlCorresponding::SqlText() const {
  // Nothing is written when CORRESPONDING was not given; without fields just CORRESPONDING,
  // otherwise CORRESPONDING BY with the bracketed field list.
  if (!Corresponding) return {};
  std::u16string text = u" CORRESPONDING";
  if (!Fields.empty()) {
    text += u" BY (" +
            SqlJoinTexts(Fields, [](const std::u16string& f) { return SqlBracketName(f); }) + u")";
  }
  return text;
}

TVdbSqlTableTerm::TVdbSqlTableTerm(std::unique_ptr<TVdbSqlTablePrimitive> primitive)
    : FTablePrimitive(std::move(primitive)) {}

TVdbSqlTableTerm::~TVdbSqlTableTerm() = default;

// right may be null, and Clone passes null when the term has no INTERSECT.
void TVdbSqlTableTerm::SetIntersect(std::unique_ptr<TVdbSqlTableTerm> right, bool all,
                                    TVdbSqlCorresponding corresponding) {
  FTableTerm = std::move(right);
  FAll = all;
  FCorrespondingFields = std::move(corresponding);
}

void TVdbSqlTableTerm::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  // The primitive is dereferenced without a check, so every term must hold one.
  fn(*FTablePrimitive);
  if (FTableTerm) fn(*FTableTerm);
}

std::u16string TVdbSqlTableTerm::SqlText() const {
  std::u16string text = FTablePrimitive->SqlText();
  if (FTableTerm) {
    // For example, a INTERSECT ALL CORRESPONDING b, with the right term written by its own SqlText
    // and so possibly continuing the chain.
    text += std::u16string(u" INTERSECT") + (FAll ? u" ALL" : u"") +
            FCorrespondingFields.SqlText() + u" " + FTableTerm->SqlText();
  }
  return text;
}

bool TVdbSqlTableTerm::IsSyntacticallyEqual(const TVdbSqlTableTerm& other) const {
  return FAll == other.FAll && FCorrespondingFields == other.FCorrespondingFields &&
         FTablePrimitive->IsSyntacticallyEqual(*other.FTablePrimitive) &&
         SqlSameNode(FTableTerm.get(), other.FTableTerm.get());
}

std::unique_ptr<TVdbSqlTableTerm> TVdbSqlTableTerm::Clone() const {
  auto copy = std::make_unique<TVdbSqlTableTerm>(FTablePrimitive->Clone());
  // Reuses SetIntersect, passing a null right term when there is none.
  copy->SetIntersect(SqlCloneNode(FTableTerm), FAll, FCorrespondingFields);
  return copy;
}

TVdbSqlTableExpression::TVdbSqlTableExpression(std::unique_ptr<TVdbSqlTableTerm> term)
    : FTableTerm(std::move(term)) {}

TVdbSqlTableExpression::~TVdbSqlTableExpression() = default;

// right may be null, and Clone passes null when there is no UNION or EXCEPT; isUnion chooses UNION
// over EXCEPT.
void TVdbSqlTableExpression::SetSetOperation(bool isUnion,
                                             std::unique_ptr<TVdbSqlTableExpression> right,
                                             bool all, TVdbSqlCorresponding corresponding) {
  FIsUnion = isUnion;
  FTableExpression = std::move(right);
  FAll = all;
  FCorrespondingFields = std::move(corresponding);
}

// Gives the SELECT only when there is no UNION or EXCEPT and the term has no INTERSECT; it is also
// null when that single primitive is not a SELECT, such as a simple primitive.
TVdbSqlSelectExpression* TVdbSqlTableExpression::SingleSelect() const {
  if (FTableExpression || FTableTerm->TableTerm()) return nullptr;
  return dynamic_cast<TVdbSqlSelectExpression*>(&FTableTerm->TablePrimitive());
}

void TVdbSqlTableExpression::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  fn(*FTableTerm);
  if (FTableExpression) fn(*FTableExpression);
}

std::u16string TVdbSqlTableExpression::SqlText() const {
  std::u16string text = FTableTerm->SqlText();
  if (FTableExpression) {
    // For example, x UNION ALL y, or x EXCEPT y when isUnion is false.
    text += std::u16string(FIsUnion ? u" UNION" : u" EXCEPT") + (FAll ? u" ALL" : u"") +
            FCorrespondingFields.SqlText() + u" " + FTableExpression->SqlText();
  }
  return text;
}

bool TVdbSqlTableExpression::IsSyntacticallyEqual(const TVdbSqlTableExpression& other) const {
  // Compares flags and corresponding fields first, then the term and the optional right
  // expression.
  return FIsUnion == other.FIsUnion && FAll == other.FAll &&
         FCorrespondingFields == other.FCorrespondingFields &&
         FTableTerm->IsSyntacticallyEqual(*other.FTableTerm) &&
         SqlSameNode(FTableExpression.get(), other.FTableExpression.get());
}

std::unique_ptr<TVdbSqlTableExpression> TVdbSqlTableExpression::Clone() const {
  auto copy = std::make_unique<TVdbSqlTableExpression>(FTableTerm->Clone());
  copy->SetSetOperation(FIsUnion, SqlCloneNode(FTableExpression), FAll, FCorrespondingFields);
  return copy;
}

}  // namespace vdb
