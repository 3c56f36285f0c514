/*
 * Converts parsed SQL definitions, or the column definitions of an existing table, into the
 * request structures that VdbDefineTable compiles. A SQL column becomes a request with its mapped
 * type, nullability and the parameters that belong to its type. An attached expression becomes a
 * default or a calculated column. A CREATE TABLE becomes a full table creation with its columns, a
 * default capacity, the auto-increment UNIQUE flag and cloned keys and checks.
 */
#include "query/execution/definition_requests.h"

#include <utility>

#include "query/execution/result_columns.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

namespace {

// Used whenever the statement gives no positive capacity.
constexpr int32_t kDefaultCapacity = 1000000;

}  // namespace

TVdbColumnRequest VdbSqlColumnRequest(const TVdbSqlColumnDefinition& column) {
  TVdbColumnRequest request;
  request.Name = column.ColumnName();
  request.ColumnType = SqlTypeColumnType(column.SqlType());
  // An auto-increment column is never nullable, because its may-be-null flag stands for UNIQUE
  // (see VdbSqlTableCreation).
  if (column.MayBeNull() && column.SqlType() != sqlAutoInc) request.Options |= coNullable;
  switch (column.SqlType()) {
    case sqlChar:
    case sqlVarChar:
    case sqlWChar:
    case sqlVarWChar:
      request.MaxLength = column.Size();
      request.CollationName = column.StringParam();
      break;
    case sqlDouble:
      // A double's precision is stored as the request's Scale.
      request.Scale = static_cast<int16_t>(column.Precision());
      break;
    case sqlTime:
      request.Precision = static_cast<int16_t>(column.Precision());
      break;
    case sqlEnum:
      request.EnumNames = VdbSplitColumnNames(column.StringParam());
      break;
    case sqlAutoInc:
      request.IndexSpec = column.StringParam();
      // A start value is set only for sizes above 0, otherwise the request keeps its default.
      if (column.Size() > 0) request.StartValue = column.Size();
      break;
    case sqlLink:
    case sqlRelation:
      request.LinkedTable = column.StringParam();
      break;
    default:
      break;
  }
  // Expressions from SQL are always VelmoraSQL. One marked as a default stays a default value; any
  // other makes the column calculated.
  if (const TVdbExpression* expression = column.Expression()) {
    request.Expression = expression->SqlText();
    request.Syntax = tesVelmoraSQL;
    if (!column.ExpressionIsDefault()) request.Options |= coCalculated;
  }
  return request;
}

TVdbColumnRequest VdbTableColumnRequest(const TVdbColumnDef& column) {
  TVdbColumnRequest request = VdbColumnRequestOf(column);
  // Only these three option bits are added to what VdbColumnRequestOf gives. The calculation's
  // stored source and syntax are kept as they are, so an expression written in another syntax is
  // not converted.
  request.Options |= column.GetOptions() & (coCalculated | coOnAppendOnly | coNoLinkIndex);
  if (const TVdbCalculation* calculation = column.GetCalculation()) {
    request.Expression = calculation->GetSource();
    request.Syntax = calculation->GetSyntax();
  }
  return request;
}

std::unique_ptr<TVdbCheckDef> VdbSqlCheckDef(const TVdbSqlCheckConstraint& check) {
  // The check keeps its SQL name and the condition's SQL text, compiled as VelmoraSQL.
  return std::make_unique<TVdbCheckDef>(
      check.Name(),
      std::make_unique<TVdbCondition>(check.SearchCondition().SqlText(), tesVelmoraSQL));
}

TVdbTableCreation VdbSqlTableCreation(const TVdbSqlCreateTableCommand& command) {
  TVdbTableCreation creation;
  creation.StorageName = command.TableName();
  creation.Level = command.Level();
  creation.CollationName = command.Language();
  creation.Capacity = command.Capacity() > 0 ? command.Capacity() : kDefaultCapacity;
  for (const auto& column : command.ColumnDefinitions()) {
    creation.Columns.push_back(VdbSqlColumnRequest(*column));
    // For an auto-increment column the may-be-null flag holds UNIQUE.
    if (column->SqlType() == sqlAutoInc && column->MayBeNull()) creation.UniqueIds = true;
  }
  const TVdbSqlConstraints& constraints = command.Constraints();
  // Keys are cloned because the parsed command keeps its own, and it may be prepared again later.
  for (const auto& key : constraints.FCandidateKeys) creation.CandidateKeys.push_back(key->Clone());
  for (const auto& key : constraints.FForeignKeys) creation.ForeignKeys.push_back(key->Clone());
  for (const auto& check : constraints.FCheckConstraints) {
    creation.Checks.push_back(VdbSqlCheckDef(*check));
  }
  return creation;
}

}  // namespace vdb
