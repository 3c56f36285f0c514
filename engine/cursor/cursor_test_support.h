#pragma once

// Test helpers for cursors: a stand-in for the query layer whose conditions are predicates
// the test defines by name, evaluated over the condition's context.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/cursor/query_services.h"
#include "engine/definitions/table_creation.h"
#include "storage/errors/engine_error.h"

namespace vdb::testing {

// What a fake condition computes for the current records of its context.
using TFakePredicate = std::function<TVdbTruth(TVdbAccessorSet& context)>;
// The index (and its bounds) a fake condition names for a slot; -1: record-number order.
using TFakeBestIndex =
    std::function<int(int rltnIdx, std::vector<uint8_t>& lowerKey, std::vector<uint8_t>& upperKey)>;

class TFakeQueryServices;

// A condition whose source is the name of a predicate defined with the services; any other
// source does not compile (error 25).
class TFakeContextCondition : public TVdbContextCondition {
 public:
  TFakeContextCondition(std::u16string source, TVdbExpressionSyntax syntax,
                        TVdbAccessorSet& context, TFakeQueryServices& services)
      : TVdbContextCondition(std::move(source), syntax, context), FServices(services) {}

  void Prepare(TVdbPrepareOptions options) override;
  void Unprepare() override { FPrepared = false; }
  TVdbTruth Evaluate(TVdbRltnIdxSet* /*decidedBy*/) override;
  int FindBestIndexAndBounds(int rltnIdx, std::vector<uint8_t>& lowerKey,
                             std::vector<uint8_t>& upperKey) override;
  bool IsCompiled() const override { return FPrepared; }

 private:
  TFakeQueryServices& FServices;
  bool FPrepared = false;
};

// Walks an equate link by reading every detail record in record-number order and comparing
// the columns' text forms.
class TFakeLinkExecutor : public TVdbLinkExecutor {
 public:
  void CollectLinkedRecords(TVdbAccessorSet& context, const TVdbEquateLink& link,
                            int32_t masterRecNo, std::vector<int32_t>& recNos) override {
    ++Walks;
    TVdbAccessor& master = *context.Get(link.MasterRltnIdx);
    TVdbAccessor& detail = *context.Get(link.DetailRltnIdx);
    if (master.GotoRecord(masterRecNo) <= 0) return;
    std::vector<std::u16string> wanted;
    for (const int column : link.MasterColumns) {
      master.GetAsString(column, wanted.emplace_back());
    }
    detail.SetAccess(tatRecordNo);
    for (int32_t recNo = detail.First(); recNo > 0; recNo = detail.Next()) {
      bool equal = true;
      for (size_t i = 0; i < wanted.size(); ++i) {
        std::u16string text;
        detail.GetAsString(link.DetailColumns[i], text);
        equal = equal && text == wanted[i];
      }
      if (equal) recNos.push_back(recNo);
    }
  }
  int Walks = 0;
};

class TFakeQueryServices : public TVdbQueryServices {
 public:
  struct TDefinition {
    TFakePredicate Predicate;
    TFakeBestIndex BestIndex;
  };

  void Define(std::u16string source, TFakePredicate predicate, TFakeBestIndex bestIndex = {}) {
    Definitions[std::move(source)] = {std::move(predicate), std::move(bestIndex)};
  }

  std::unique_ptr<TVdbContextCondition> CreateCondition(std::u16string_view source,
                                                        TVdbExpressionSyntax syntax,
                                                        TVdbAccessorSet& context) override {
    if (syntax != tesVelmoraSQL) return nullptr;
    ++ConditionsMade;
    return std::make_unique<TFakeContextCondition>(std::u16string(source), syntax, context, *this);
  }
  std::unique_ptr<TVdbContextCalculation> CreateCalculation(std::u16string_view /*source*/,
                                                            TVdbExpressionSyntax /*syntax*/,
                                                            TVdbAccessorSet& /*context*/) override {
    return nullptr;
  }

  TVdbLinkExecutor* LinkExecutor() override { return Links; }

  std::map<std::u16string, TDefinition, std::less<>> Definitions;
  TVdbLinkExecutor* Links = nullptr;
  // The options of the last Prepare, and how many conditions were made and evaluated.
  TVdbPrepareOptions LastOptions = 0;
  int ConditionsMade = 0;
  int Evaluations = 0;
};

inline void TFakeContextCondition::Prepare(TVdbPrepareOptions options) {
  if (!GetSource().empty() && !FServices.Definitions.contains(GetSource())) {
    VdbRaise(25, {GetSource()});
  }
  FServices.LastOptions = options;
  FPrepared = true;
}

inline TVdbTruth TFakeContextCondition::Evaluate(TVdbRltnIdxSet* /*decidedBy*/) {
  if (GetSource().empty()) return tvTrue;
  if (!FPrepared) VdbRaise(7, {GetSource()});
  ++FServices.Evaluations;
  return FServices.Definitions.at(GetSource()).Predicate(Context());
}

inline int TFakeContextCondition::FindBestIndexAndBounds(int rltnIdx,
                                                         std::vector<uint8_t>& lowerKey,
                                                         std::vector<uint8_t>& upperKey) {
  const auto found = FServices.Definitions.find(GetSource());
  if (found == FServices.Definitions.end() || !found->second.BestIndex) return -1;
  return found->second.BestIndex(rltnIdx, lowerKey, upperKey);
}

// Eight recipes for walking tests: record numbers 1 to 8; "Lecsó" twice, 40 minutes three
// times.
struct TRecipe {
  const char16_t* name;
  const char16_t* kind;
  int32_t minutes;
};
inline constexpr TRecipe kRecipes[] = {
    {u"Gulyásleves", u"Leves", 90},   {u"Lecsó", u"Főétel", 40},
    {u"Rétes", u"Desszert", 60},      {u"Őszibarack befőtt", u"Desszert", 30},
    {u"Ázsiai leves", u"Leves", 40},  {u"Töltött káposzta", u"Főétel", 120},
    {u"Édes túrós", u"Desszert", 40}, {u"Lecsó", u"Főétel", 25},
};

// Defines a table and writes its files into the catalog's database: 0 or the error.
inline int CreateCatalogTable(TVdbCatalog& catalog, TVdbTableCreation creation) {
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> definition;
  const int defined = VdbDefineTable(creation, nullptr, errors, definition);
  return defined < 0 ? defined : catalog.CreateTable(*definition);
}

// The accessor of a context's first slot.
inline TVdbAccessor& FirstAccessor(TVdbAccessorSet& context) {
  return *context.Get(context.RltnIdxVector().front());
}

// TRUE or FALSE from a test on the first accessor's current record.
inline TFakePredicate RecordTest(std::function<bool(TVdbAccessor& accessor)> test) {
  return [test = std::move(test)](TVdbAccessorSet& context) {
    return test(FirstAccessor(context)) ? tvTrue : tvFalse;
  };
}

}  // namespace vdb::testing
