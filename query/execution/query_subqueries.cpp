// Subqueries: the predicates EXISTS, IN and the comparisons with ANY, SOME and ALL over
// the answer of a query nested in a condition, and the columns of enclosing queries such
// a query reads (outer references).
#include <algorithm>
#include <cstring>

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/definitions/named_def.h"
#include "query/execution/query_command.h"
#include "query/execution/query_command_parts.h"
#include "query/execution/set_operation.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// The predicates of a condition (a walk stops at a predicate's subquery, so those nested
// deeper are left to the subqueries).
std::vector<TVdbSqlSubQueryComparison*> DirectSubQueries(TVdbSyntaxNode* root) {
  std::vector<TVdbSqlSubQueryComparison*> found;
  if (root == nullptr) return found;
  TVdbSyntaxNodeLambdaVisitor visit([&](TVdbSyntaxNode& node) {
    if (auto* predicate = dynamic_cast<TVdbSqlSubQueryComparison*>(&node)) {
      found.push_back(predicate);
    }
  });
  root->TraverseDepthFirst(visit);
  return found;
}

TVdbTruth Truth(bool value) {
  return value ? tvTrue : tvFalse;
}

}  // namespace

// Every predicate of the WHERE and HAVING conditions runs its subquery as a sub-command,
// which answers it. x = (query) is x IN (query); an IN subquery loses its ORDER BY, and
// refuses TOP with one.
void TVdbQuery::SplitSubQueries() {
  TVdbSqlSelectExpression& select = Select();
  std::vector<TVdbSqlSubQueryComparison*> predicates = DirectSubQueries(select.SearchCondition());
  for (TVdbSqlSubQueryComparison* predicate : DirectSubQueries(select.HavingCondition())) {
    predicates.push_back(predicate);
  }
  for (TVdbSqlSubQueryComparison* predicate : predicates) {
    if (predicate->Quantifier() == sqqNone && predicate->Operator() == tcoEqual) {
      predicate->MakeIn();
    }
    TVdbSqlQuery& subquery = predicate->SubQuery();
    if (predicate->Operator() == tcoIn && !subquery.SortSpecificationList().empty()) {
      const TVdbSqlSelectExpression* inner = subquery.TableExpression().SingleSelect();
      if (inner != nullptr && inner->TopCount().has_value()) VdbRaise(187, {u"TOP in sub-query"});
      subquery.SortSpecificationList().clear();
    }
    auto command = std::make_unique<TVdbQuery>(FCatalog, subquery.CloneQuery());
    command->SetParent(this);
    command->SetRequestedCursorType(tctLiveResult);
    command->FExistsOnly = predicate->Operator() == tcoExists;
    command->FIsPredicate = true;
    predicate->SetRunner(command.get());
    SubCommands().Add(std::move(command));
  }
}

// ---- outer references ----

TVdbOuterReferenceResolver TVdbQuery::OuterResolver() {
  if (FParent == nullptr) return {};
  return [this](std::u16string_view qualifier, std::u16string_view name) {
    return ResolveOuterReference(qualifier, name);
  };
}

bool TVdbQuery::FindOuterColumn(std::u16string_view qualifier, std::u16string_view name,
                                TVdbAccessor*& accessor, TVdbColumnRef& column) {
  if (FEnvironment == nullptr || FContext == nullptr) return false;
  std::u16string internal(qualifier);
  for (const auto& [alias, relation] : FAliases) {
    if (VdbSameIdentifier(alias, qualifier)) internal = relation;
  }
  if (!FEnvironment->FindColumn(internal, name, column)) return false;
  accessor = FContext->Get(column.RltnIdx);
  return accessor != nullptr;
}

// A name the subquery's own tables do not have is looked for in the enclosing queries,
// nearest first; each query between this one and the one that has the column depends on
// it too.
TVdbSqlVariable* TVdbQuery::ResolveOuterReference(std::u16string_view qualifier,
                                                  std::u16string_view name) {
  std::vector<TVdbQuery*> between;
  for (TVdbCommand* outer = FParent; outer != nullptr; outer = outer->Parent()) {
    TVdbAccessor* accessor = nullptr;
    TVdbColumnRef column;
    if (outer->FindOuterColumn(qualifier, name, accessor, column)) {
      const std::u16string variableName =
          qualifier.empty() ? std::u16string(name)
                            : std::u16string(qualifier) + u"." + std::u16string(name);
      for (TVdbQuery* query : between) query->AddOuterReference(*accessor, column, variableName);
      return &AddOuterReference(*accessor, column, variableName);
    }
    if (auto* query = dynamic_cast<TVdbQuery*>(outer)) between.push_back(query);
  }
  return nullptr;
}

TVdbSqlVariable& TVdbQuery::AddOuterReference(TVdbAccessor& accessor, const TVdbColumnRef& column,
                                              std::u16string name) {
  for (TOuterReference& reference : FOuterReferences) {
    if (reference.Accessor == &accessor && reference.Column.FieldNo == column.FieldNo) {
      return *reference.Variable;
    }
  }
  TOuterReference reference;
  reference.Variable = std::make_unique<TVdbSqlVariable>(std::move(name));
  // Nullable: an enclosing row on no record (an outer join's NULL side) reads as NULL.
  const TVdbDataType* nullable = column.DataType->GetNullableType(true);
  reference.Variable->SetDataType(nullable != nullptr ? nullable : column.DataType);
  reference.Accessor = &accessor;
  reference.Column = column;
  reference.RltnIdx = column.RltnIdx;
  FOuterReferences.push_back(std::move(reference));
  return *FOuterReferences.back().Variable;
}

// Values are compared byte for byte: a text that the collation holds equal but is written
// otherwise counts as changed, and a NULL never equals what was kept.
bool TVdbQuery::OuterValuesChanged(TVdbRltnIdxSet* tables) {
  bool changed = false;
  for (TOuterReference& reference : FOuterReferences) {
    if (tables != nullptr) tables->insert(reference.RltnIdx);
    const uint8_t* record = reference.Accessor->CurrentRecord();
    const TVdbDataType& type = *reference.Column.DataType;
    const size_t size = static_cast<size_t>(type.GetDataSize());
    TVdbDataValue value;
    bool isNull = true;
    if (record != nullptr) {
      type.SetReference(value, const_cast<uint8_t*>(record) + reference.Column.Position);
      isNull = type.IsNull(value);
    }
    const bool same =
        !isNull && reference.HasKept && reference.Kept.size() == size &&
        std::memcmp(reference.Kept.data(), record + reference.Column.Position, size) == 0;
    if (same) continue;
    changed = true;
    if (isNull) {
      reference.HasKept = false;
      const TVdbDataType& variableType = *reference.Variable->DataType();
      TVdbDataValue null;
      if (variableType.GetNullable()) variableType.SetNull(null);
      reference.Variable->SetValue(null, variableType);
      continue;
    }
    reference.Kept.assign(record + reference.Column.Position,
                          record + reference.Column.Position + size);
    reference.HasKept = true;
    reference.Variable->SetValue(value, type);
  }
  return changed;
}

// ---- answering the predicate ----

void TVdbQuery::CollectAnswerValues() {
  FAnswerValues.clear();
  FAnswerHasNull = false;
  FAnswerRows = 0;
  FAnswerType = nullptr;
  TVdbRelation* answer = FResultSet;
  if (answer == nullptr) return;
  FAnswerRows = answer->RecordCount();
  if (FExistsOnly || answer->ColumnDefs().Count() == 0) return;
  const TVdbColumnDef& first = answer->ColumnDefs().At(0);
  FAnswerType = first.GetDataType();
  const auto size = static_cast<size_t>(FAnswerType->GetDataSize());
  VdbForEachRecord(*answer, [&](int32_t, const uint8_t* record) {
    TVdbDataValue value;
    FAnswerType->SetReference(value, const_cast<uint8_t*>(record) + first.GetPosition());
    if (FAnswerType->IsNull(value)) {
      FAnswerHasNull = true;
      return;
    }
    FAnswerValues.emplace_back(record + first.GetPosition(), record + first.GetPosition() + size);
  });
  const TVdbDataType& type = *FAnswerType;
  std::sort(FAnswerValues.begin(), FAnswerValues.end(), [&](const auto& a, const auto& b) {
    TVdbDataValue va;
    TVdbDataValue vb;
    type.SetReference(va, const_cast<uint8_t*>(a.data()));
    type.SetReference(vb, const_cast<uint8_t*>(b.data()));
    return TVdbDataType::Compare(va, vb, type, type) == vcrLess;
  });
}

TVdbTruth TVdbQuery::EvaluatePredicate(const TVdbSqlSubQueryComparison& predicate,
                                       const TVdbDataValue* outer, const TVdbDataType* outerType,
                                       TVdbRltnIdxSet* tables) {
  if (OuterValuesChanged(tables) || FMustRecalc) {
    if (Execute() < 0) VdbRaise(52, {u"Error in statement recalculation"});
  }
  if (predicate.Operator() == tcoExists) return Truth(FAnswerRows > 0);
  if (outer == nullptr || outerType == nullptr || FAnswerType == nullptr) {
    VdbRaise(52, {u"Error in statement recalculation"});
  }
  const bool all = predicate.Quantifier() == sqqAll;
  if (FAnswerRows == 0) return Truth(all);
  if (outerType->IsNull(*outer)) return tvUnknown;
  return Quantified(predicate, *outer, *outerType);
}

bool TVdbQuery::ReadFirstRow(std::vector<uint8_t>& record) {
  // The outer values are taken over first: they are what the next run reads.
  const bool changed = OuterValuesChanged(nullptr);
  if (changed || FMustRecalc || FExecutionCount == 0) {
    if (Execute() < 0) VdbRaise(52, {u"Error in statement recalculation"});
  }
  TVdbRelation& answer = *FResultSet;
  if (answer.RecordCount() == 0) return false;
  record.assign(static_cast<size_t>(answer.RecordSize()), 0);
  if (answer.ReadRecord(1, record.data()) < 0) VdbRaise(52, {u"Error in statement recalculation"});
  return true;
}

// x op ANY S: TRUE when some value of S makes x op s TRUE; x op ALL S: FALSE when some value
// makes it FALSE. Otherwise a NULL in S leaves the answer UNKNOWN. The comparisons follow
// the sorted values: the smallest and the largest decide the orderings, a search "=" and
// "<>". A comparison without quantifier other than "=" compares with the one value of S.
TVdbTruth TVdbQuery::Quantified(const TVdbSqlSubQueryComparison& predicate,
                                const TVdbDataValue& outer, const TVdbDataType& outerType) const {
  const TVdbDataType& type = *FAnswerType;
  auto compare = [&](const std::vector<uint8_t>& bytes) {
    TVdbDataValue value;
    type.SetReference(value, const_cast<uint8_t*>(bytes.data()));
    return TVdbDataType::Compare(outer, value, outerType, type);
  };
  const bool contains =
      std::binary_search(FAnswerValues.begin(), FAnswerValues.end(), std::vector<uint8_t>(),
                         [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
                           // The empty vector stands for the outer value.
                           if (a.empty()) return compare(b) == vcrLess;
                           return compare(a) == vcrGreater;
                         });
  const TVdbComparisonOperator op = predicate.Operator();
  if (predicate.Quantifier() == sqqNone && op != tcoIn) {
    if (FAnswerRows > 1) VdbRaise(187, {u"sub-query of more than one row in a comparison"});
  }
  const bool all = predicate.Quantifier() == sqqAll;
  bool decided = false;
  if (FAnswerValues.empty()) {
    decided = all;
  } else {
    const TVdbCompareResult lowest = compare(FAnswerValues.front());
    const TVdbCompareResult highest = compare(FAnswerValues.back());
    const bool allEqual = lowest == vcrEqual && highest == vcrEqual;
    switch (op) {
      case tcoIn:
      case tcoEqual:
        decided = all ? allEqual : contains;
        break;
      case tcoUnequal:
        decided = all ? !contains : !allEqual;
        break;
      case tcoLess:
        decided = all ? lowest == vcrLess : highest == vcrLess;
        break;
      case tcoLessOrEqual:
        decided = all ? lowest != vcrGreater : highest != vcrGreater;
        break;
      case tcoGreater:
        decided = all ? highest == vcrGreater : lowest == vcrGreater;
        break;
      case tcoGreaterOrEqual:
        decided = all ? highest != vcrLess : lowest != vcrLess;
        break;
      default:
        VdbRaise(187, {SqlComparisonOperatorWord(op)});
    }
  }
  if (all) {
    if (!decided) return tvFalse;
    return FAnswerHasNull ? tvUnknown : tvTrue;
  }
  if (decided) return tvTrue;
  return FAnswerHasNull ? tvUnknown : tvFalse;
}

}  // namespace vdb
