/*
 * Names the select elements of a query's result and keeps those names unique within one result.
 * SqlBaseColumnOf finds the column an element copies. SqlElementName turns an element into a name,
 * either from that column or from its SQL text cut to kSqlResultNameLength.
 * TVdbResultColumnNames::Add appends a counter to any name already given, shortening the base so
 * the result stays within that length.
 */
#include "query/syntax/result_column_names.h"

#include <algorithm>

#include "engine/definitions/named_def.h"
#include "query/functions/sql_function.h"
#include "query/syntax/sql_tree_support.h"
#include "query/syntax/syntax_tree.h"

namespace vdb {

namespace {

bool IsPlainColumn(const TVdbExpression& expression) {
  return expression.SingleColumn() != nullptr;
}

}  // namespace

const TVdbSimpleFactor* SqlBaseColumnOf(const TVdbExpression& element) {
  if (const TVdbSimpleFactor* column = element.SingleColumn()) return column;
  const TVdbFactor* factor = element.SingleFactor();
  const auto* simple = dynamic_cast<const TVdbSimpleFactor*>(factor);
  // A sign in front of the call rejects it, so -MAX(d) is named by its SQL text and not by d.
  if (simple == nullptr || simple->Sign() != sfsNone || !simple->IsFunction()) return nullptr;
  const auto* function = dynamic_cast<const TSqlStdFunction*>(simple->Function());
  if (function == nullptr || function->Arguments().size() != 1) return nullptr;
  switch (function->Id()) {
    case sftMax:
    case sftMin:
    case sftFirst:
    case sftLast:
      break;
    default:
      return nullptr;
  }
  const TVdbExpression& argument = *function->Arguments().front();
  return IsPlainColumn(argument) ? argument.SingleColumn() : nullptr;
}

std::u16string SqlElementName(const TVdbExpression& element) {
  if (const TVdbSimpleFactor* column = SqlBaseColumnOf(element)) {
    // The column name is not cut to the length limit here; only Add shortens a name, and only when
    // it needs a counter.
    return std::u16string(column->BareName());
  }
  std::u16string text = element.SqlText();
  if (text.size() > kSqlResultNameLength) text.resize(kSqlResultNameLength);
  return text;
}

bool TVdbResultColumnNames::IsTaken(std::u16string_view name) const {
  return std::any_of(FNames.begin(), FNames.end(),
                     [&](const std::u16string& taken) { return VdbSameIdentifier(taken, name); });
}

std::u16string TVdbResultColumnNames::Add(std::u16string_view name) {
  std::u16string unique(name);
  // The suffix is always added to the name asked for, never to the previous try: with a and a_1
  // taken, a third a tries a_1, then gets a_2.
  for (long long counter = 1; IsTaken(unique); ++counter) {
    const std::u16string suffix = u"_" + SqlNumberText(counter);
    const size_t room =
        kSqlResultNameLength > suffix.size() ? kSqlResultNameLength - suffix.size() : 0;
    unique = std::u16string(name.substr(0, std::min(name.size(), room))) + suffix;
  }
  FNames.push_back(unique);
  return unique;
}

}  // namespace vdb
