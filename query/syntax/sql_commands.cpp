/*
 * Implements the statement trees for queries, DELETE, INSERT and UPDATE. Each class renders itself
 * back to SQL text, compares itself with another command, deep-copies itself and passes its child
 * nodes to a traversal callback. Each comparison and copy starts with the shared base fields
 * through SameBase and CopyBaseTo, then handles the class's own children. Subqueries nested in
 * INSERT and UPDATE are attached through SetSourceQuery or AddItem, so each one points back at the
 * command that holds it. Clone goes through the same setters, so that link points at the copy.
 */
#include "query/syntax/sql_commands.h"

#include "query/syntax/sql_tree_support.h"

namespace vdb {

namespace {

// Renders each expression with its own SqlText and joins them with SqlJoinTexts. INSERT uses it
// for both the column list and the VALUES list.
std::u16string ExpressionsText(const std::vector<std::unique_ptr<TVdbExpression>>& list) {
  return SqlJoinTexts(list, [](const auto& e) { return e->SqlText(); });
}

}  // namespace

// ---- queries ----

TVdbSqlQuery::TVdbSqlQuery(std::unique_ptr<TVdbSqlTableExpression> expression)
    : FTableExpression(std::move(expression)) {}

TVdbSqlQuery::~TVdbSqlQuery() = default;

// Only the table expression is visited; the ORDER BY list is not passed to the callback.
void TVdbSqlQuery::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  fn(*FTableExpression);
}

std::u16string TVdbSqlQuery::SqlText() const {
  std::u16string text = FTableExpression->SqlText();
  // ORDER BY is added only when sort specifications exist, so a query without them renders as its
  // bare table expression.
  if (!FSortSpecificationList.empty()) {
    text += u" ORDER BY " + SqlSortListText(FSortSpecificationList);
  }
  return text;
}

bool TVdbSqlQuery::IsSyntacticallyEqual(const TVdbSqlCommand& other) const {
  if (!SameBase(other)) return false;
  // The downcast relies on SameBase having already matched the kinds of both commands.
  const auto& query = static_cast<const TVdbSqlQuery&>(other);
  return FSortSpecificationList == query.FSortSpecificationList &&
         FTableExpression->IsSyntacticallyEqual(*query.FTableExpression);
}

// Delegates to CloneQuery, so callers holding a TVdbSqlCommand get the same copy as callers that
// need the concrete query type.
std::unique_ptr<TVdbSqlCommand> TVdbSqlQuery::Clone() const {
  return CloneQuery();
}

// The copy starts without a parent command; the command that takes the copy sets one, as
// SetSourceQuery and AddItem do.
std::unique_ptr<TVdbSqlQuery> TVdbSqlQuery::CloneQuery() const {
  auto copy = std::make_unique<TVdbSqlQuery>(FTableExpression->Clone());
  CopyBaseTo(*copy);
  copy->FSortSpecificationList = FSortSpecificationList;
  return copy;
}

// ---- DELETE ----

TVdbSqlDeleteCommand::~TVdbSqlDeleteCommand() = default;

// A DELETE without WHERE has no condition, so there is nothing to normalize.
void TVdbSqlDeleteCommand::NormalizeConditions() {
  if (FSearchCondition) FSearchCondition->Normalize();
}

void TVdbSqlDeleteCommand::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  if (FSearchCondition) fn(*FSearchCondition);
}

std::u16string TVdbSqlDeleteCommand::SqlText() const {
  std::u16string text = u"DELETE FROM " + SqlBracketName(FTableName);
  if (FSearchCondition) text += u" WHERE " + FSearchCondition->SqlText();
  return text;
}

// The WHERE conditions are passed to SqlSameNode as raw pointers, so a missing condition on either
// side arrives as nullptr.
bool TVdbSqlDeleteCommand::IsSyntacticallyEqual(const TVdbSqlCommand& other) const {
  return SameBase(other) &&
         SqlSameNode(FSearchCondition.get(),
                     static_cast<const TVdbSqlDeleteCommand&>(other).FSearchCondition.get());
}

std::unique_ptr<TVdbSqlCommand> TVdbSqlDeleteCommand::Clone() const {
  auto copy = std::make_unique<TVdbSqlDeleteCommand>();
  CopyBaseTo(*copy);
  copy->FSearchCondition = SqlCloneNode(FSearchCondition);
  return copy;
}

// ---- INSERT ----

TVdbSqlInsertCommand::~TVdbSqlInsertCommand() = default;

// Passing nullptr clears the source query. A non-null query is told that this command is its
// parent.
void TVdbSqlInsertCommand::SetSourceQuery(std::unique_ptr<TVdbSqlQuery> query) {
  FSourceQuery = std::move(query);
  if (FSourceQuery) FSourceQuery->SetParentCommand(this);
}

// Children are visited in the order they render: columns, then VALUES expressions, then the source
// query.
void TVdbSqlInsertCommand::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  for (const auto& column : FColumns) fn(*column);
  for (const auto& value : FValues) fn(*value);
  if (FSourceQuery) fn(*FSourceQuery);
}

std::u16string TVdbSqlInsertCommand::SqlText() const {
  std::u16string text = u"INSERT INTO " + SqlBracketName(FTableName);
  if (!FColumns.empty()) text += u" (" + ExpressionsText(FColumns) + u")";
  // With a source query, the VALUES list is not rendered at all, even if it holds expressions. The
  // text is then INSERT INTO, the bracketed table, the optional column list and the query text.
  if (FSourceQuery) return text + u" " + FSourceQuery->SqlText();
  return text + u" VALUES (" + ExpressionsText(FValues) + u")";
}

bool TVdbSqlInsertCommand::IsSyntacticallyEqual(const TVdbSqlCommand& other) const {
  if (!SameBase(other)) return false;
  const auto& insert = static_cast<const TVdbSqlInsertCommand&>(other);
  // The explicit template argument makes SqlSameNode treat the two source queries as commands.
  return SqlSameNodes(FColumns, insert.FColumns) && SqlSameNodes(FValues, insert.FValues) &&
         SqlSameNode<TVdbSqlCommand>(FSourceQuery.get(), insert.FSourceQuery.get());
}

std::unique_ptr<TVdbSqlCommand> TVdbSqlInsertCommand::Clone() const {
  auto copy = std::make_unique<TVdbSqlInsertCommand>();
  CopyBaseTo(*copy);
  copy->FColumns = SqlCloneNodes(FColumns);
  copy->FValues = SqlCloneNodes(FValues);
  // Goes through SetSourceQuery rather than assigning directly, so the cloned query's parent is
  // the copy and not this command.
  if (FSourceQuery) copy->SetSourceQuery(FSourceQuery->CloneQuery());
  return copy;
}

// ---- UPDATE ----

TVdbSqlUpdateCommand::~TVdbSqlUpdateCommand() = default;

// Keeps the three SET lists parallel: each call appends one entry to each list, so index i of
// every list describes the same SET item. A null expression or subquery still takes its slot.
void TVdbSqlUpdateCommand::AddItem(std::unique_ptr<TVdbExpression> column,
                                   std::unique_ptr<TVdbExpression> expression,
                                   std::unique_ptr<TVdbSqlQuery> subQuery) {
  if (subQuery) subQuery->SetParentCommand(this);
  FColumns.push_back(std::move(column));
  FExpressions.push_back(std::move(expression));
  FSubQueries.push_back(std::move(subQuery));
}

void TVdbSqlUpdateCommand::NormalizeConditions() {
  if (FSearchCondition) FSearchCondition->Normalize();
}

void TVdbSqlUpdateCommand::ForEachChild(const std::function<void(TVdbSyntaxNode&)>& fn) {
  // Walks the parallel SET lists by index, skipping whichever of expression and subquery is null,
  // then visits the WHERE condition.
  for (size_t i = 0; i < FColumns.size(); ++i) {
    fn(*FColumns[i]);
    if (FExpressions[i]) fn(*FExpressions[i]);
    if (FSubQueries[i]) fn(*FSubQueries[i]);
  }
  if (FSearchCondition) fn(*FSearchCondition);
}

std::u16string TVdbSqlUpdateCommand::SqlText() const {
  std::u16string text = u"UPDATE " + SqlBracketName(FTableName) + u" SET ";
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (i > 0) text += u", ";
    text += FColumns[i]->SqlText() + u" = ";
    // An item renders its expression when one is set; otherwise it renders its subquery in
    // parentheses, as in a = (SELECT ...).
    text += FExpressions[i] ? FExpressions[i]->SqlText() : u"(" + FSubQueries[i]->SqlText() + u")";
  }
  if (FSearchCondition) text += u" WHERE " + FSearchCondition->SqlText();
  return text;
}

bool TVdbSqlUpdateCommand::IsSyntacticallyEqual(const TVdbSqlCommand& other) const {
  if (!SameBase(other)) return false;
  const auto& update = static_cast<const TVdbSqlUpdateCommand&>(other);
  // The subquery lists are compared here entry by entry. The length check comes first so that the
  // indexed loop stays inside both lists.
  if (FSubQueries.size() != update.FSubQueries.size()) return false;
  for (size_t i = 0; i < FSubQueries.size(); ++i) {
    if (!SqlSameNode<TVdbSqlCommand>(FSubQueries[i].get(), update.FSubQueries[i].get())) {
      return false;
    }
  }
  return SqlSameNodes(FColumns, update.FColumns) &&
         SqlSameNodes(FExpressions, update.FExpressions) &&
         SqlSameNode(FSearchCondition.get(), update.FSearchCondition.get());
}

std::unique_ptr<TVdbSqlCommand> TVdbSqlUpdateCommand::Clone() const {
  auto copy = std::make_unique<TVdbSqlUpdateCommand>();
  CopyBaseTo(*copy);
  for (size_t i = 0; i < FColumns.size(); ++i) {
    // Rebuilding through AddItem keeps the lists parallel and makes each cloned subquery point at
    // the copy as its parent.
    copy->AddItem(FColumns[i]->Clone(), SqlCloneNode(FExpressions[i]),
                  FSubQueries[i] ? FSubQueries[i]->CloneQuery() : nullptr);
  }
  copy->FSearchCondition = SqlCloneNode(FSearchCondition);
  return copy;
}

}  // namespace vdb
