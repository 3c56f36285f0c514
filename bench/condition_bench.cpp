// A filter over the recipe table: the condition JALAPA='Hús' evaluated on every record of
// a full scan, against a scan of only the key range of the JALAPA index that the
// condition's index choice gives. N recipes (10,000 and 100,000 for real runs), one in 40
// with the characteristic ingredient "Hús".
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "bench/bench_records.h"
#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/format.h"
#include "platform/os/text.h"
#include "query/binding/sql_condition.h"
#include "query/binding/sql_query_services.h"
#include "storage/pages/page_manager.h"

namespace {

using namespace vdb;
using kx::bench::HungarianText;

constexpr int kIngredients = 40;

std::u16string Ingredient(int64_t i) {
  return i % kIngredients == 0 ? std::u16string(u"Hús")
                               : kx::Format(u"Hozzávaló %d", {i % kIngredients});
}

// A database with the recipe table of n recipes, opened in a session with an accessor on it.
class Recipes {
 public:
  explicit Recipes(int64_t n) : FSession(FManager) {
    FPath = std::filesystem::temp_directory_path() / "kulinex-bench-condition";
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
    FSession.Initialize(1);
    TVdbSqlQueryServices::Install(FSession.Services());
    if (FSession.OpenDb(kx::FromUtf8(FPath.string()), {}) != 0) std::abort();
    TVdbTableCreation creation;
    creation.StorageName = u"Recept";
    creation.CollationName = u"Hungarian";
    creation.Columns = {HungarianText(u"NEV", 50), HungarianText(u"ETELTIP", 20),
                        HungarianText(u"JALAPA", 20)};
    creation.Indexes = {{u"NEV", u"NEV"}, {u"JALAPA", u"JALAPA"}};
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    if (VdbDefineTable(creation, nullptr, errors, definition) != 0) std::abort();
    TVdbCatalog& catalog = FSession.Catalog();
    if (catalog.CreateTable(*definition) != 0) std::abort();
    slot = catalog.OpenTable(u"Recept", {}, rrAll);
    if (slot <= 0) std::abort();
    table = catalog.GetBaseTable(slot);
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()));
    const TVdbColumnAccess columns = table->ColumnAccess();
    for (int64_t i = 0; i < n; ++i) {
      table->InitRecord(record.data(), false);
      columns.SetWideString(record.data(), 1, kx::Format(u"Recept %07d", {i}));
      columns.SetWideString(record.data(), 2, i % 3 == 0 ? u"Leves" : u"Főétel");
      columns.SetWideString(record.data(), 3, Ingredient(i));
      if (table->AppendRecord(record.data(), {}) <= 0) std::abort();
    }
    context = std::make_unique<TVdbAccessorSet>(catalog);
    accessor = &context->AddNew(slot, u"Bench");
  }
  ~Recipes() {
    context.reset();
    FSession.CloseDb();
    std::filesystem::remove_all(FPath);
  }

 private:
  std::filesystem::path FPath;
  TVdbPageManager FManager;
  TVdbLocalSession FSession;

 public:
  int slot = 0;
  TVdbBaseTable* table = nullptr;
  std::unique_ptr<TVdbAccessorSet> context;
  TVdbAccessor* accessor = nullptr;
};

Recipes& Shared(int64_t n) {
  static std::map<int64_t, std::unique_ptr<Recipes>> made;
  std::unique_ptr<Recipes>& recipes = made[n];
  if (!recipes) {
    recipes = std::make_unique<Recipes>(n);
    // Opening the first database made the engine's process-wide keeper of file systems,
    // which is destroyed at exit before this older map would be: the databases are closed
    // by a handler registered after it, which runs before it goes.
    [[maybe_unused]] static const int closeAtExit = std::atexit([] { made.clear(); });
  }
  return *recipes;
}

// Walks the accessor's order and counts the records the condition accepts.
int64_t CountMatches(TVdbAccessor& accessor, TVdbSqlCondition& condition) {
  int64_t found = 0;
  for (int32_t r = accessor.First(); r > 0; r = accessor.Next()) {
    if (condition.Evaluate() == tvTrue) ++found;
  }
  return found;
}

void BM_FilterFullScan(benchmark::State& state) {
  Recipes& recipes = Shared(state.range(0));
  TVdbSqlCondition condition(u"JALAPA='Hús'", *recipes.context);
  condition.Prepare(tpoLocalFormats | tpoUseJokers);
  recipes.accessor->SetAccess(tatRecordNo);
  for (auto _ : state) {
    if (CountMatches(*recipes.accessor, condition) * kIngredients < state.range(0)) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel("records of the table");
}

void BM_FilterThroughIndex(benchmark::State& state) {
  Recipes& recipes = Shared(state.range(0));
  TVdbSqlCondition condition(u"JALAPA='Hús'", *recipes.context);
  condition.Prepare(tpoLocalFormats | tpoUseJokers);
  for (auto _ : state) {
    std::vector<uint8_t> lower;
    std::vector<uint8_t> upper;
    const int indexNo = condition.FindBestIndexAndBounds(recipes.slot, lower, upper);
    if (indexNo < 0 || recipes.accessor->SetAccess(tatIndex, indexNo) != 0 ||
        recipes.accessor->SetRange(lower, upper) != 0) {
      std::abort();
    }
    if (CountMatches(*recipes.accessor, condition) * kIngredients < state.range(0)) std::abort();
  }
  recipes.accessor->ClearRange();
  recipes.accessor->SetAccess(tatRecordNo);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel("records of the table");
}

BENCHMARK(BM_FilterFullScan)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterThroughIndex)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
