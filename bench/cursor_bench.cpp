// The recipe register's master and detail through cursors: move the recipe cursor to a
// recipe by its name (exact key search in NEV), link the ingredient cursor to it and read
// its 8 ingredients. N recipes come from the benchmark argument (10,000 and 100,000 for
// real runs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_dir.h"
#include "bench/bench_records.h"
#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/cursor.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/format.h"
#include "platform/os/text.h"
#include "query/execution/link_executor.h"
#include "storage/pages/page_manager.h"

namespace {

using namespace vdb;
using kx::bench::HungarianText;

// Insert gives every recipe exactly this many ingredient rows, and BM_MasterDetailRead aborts
// unless each link yields exactly this many.
constexpr int kIngredientsPerRecipe = 8;
// The link passed to SetLink: ingredient rows whose NEV equals the NEV of the master's current
// recipe.
constexpr std::u16string_view kLink = u"$Recept_hv[$NEV]=$Recept[$NEV]";

using kx::bench::BenchDir;

// Only links: what the detail cursor asks the query layer for.
class LinkServices final : public TVdbQueryServices {
 public:
  // Returns no condition object. Of the three services, only LinkExecutor hands out a real object.
  std::unique_ptr<TVdbContextCondition> CreateCondition(std::u16string_view, TVdbExpressionSyntax,
                                                        TVdbAccessorSet&) override {
    return nullptr;
  }
  std::unique_ptr<TVdbContextCalculation> CreateCalculation(std::u16string_view,
                                                            TVdbExpressionSyntax,
                                                            TVdbAccessorSet&) override {
    return nullptr;
  }
  // Returns the address of the member FLinks, so the pointer is valid only while this object
  // lives. Register declares FServices before FSession, so the session is destroyed first.
  TVdbLinkExecutor* LinkExecutor() override { return &FLinks; }

 private:
  TVdbPlanLinkExecutor FLinks;
};

// Pads the number to seven digits. For example, i = 42 gives "Rakott krumpli ő0000042". Every i
// below 10,000,000 gives a distinct name of the same length, which the unique NEV index on Recept
// accepts.
std::u16string RecipeName(int64_t i) {
  return kx::Format(u"Rakott krumpli ő%07d", {i});
}

// Any failed setup or read step ends the process at once instead of reporting through the
// benchmark library.
void Require(bool ok) {
  if (!ok) std::abort();
}

// The register in a directory database, opened through a session as the program opens it.
class Register {
 public:
  // The session must be initialised and given the query services before OpenDb. Both tables must
  // exist before OpenTable, and both slots must be open before Insert uses them.
  explicit Register(int64_t recipes) : FSession(FManager) {
    FSession.Initialize(1);
    FSession.Services().SetQueryServices(&FServices);
    Require(FSession.OpenDb(FDir.Dir16(), {}) == 0);
    // Only Recept's NEV index has true in its third field. Recept_hv holds eight rows per name,
    // which its own NEV index, marked false, has to accept.
    Create(u"Recept",
           {HungarianText(u"NEV", 50), HungarianText(u"ETELTIP", 20), HungarianText(u"JALAPA", 20)},
           {{u"NEV", u"NEV", true}, {u"JALAPA", u"JALAPA", false}});
    Create(
        u"Recept_hv",
        {HungarianText(u"NEV", 50), HungarianText(u"HV_NEV", 40), HungarianText(u"HV_MENNYE", 10)},
        {{u"NEV", u"NEV", false}, {u"HV_NEV", u"HV_NEV", false}});
    TVdbCatalog& catalog = FSession.Catalog();
    recipeSlot = catalog.OpenTable(u"Recept", {}, rrAll);
    ingredientSlot = catalog.OpenTable(u"Recept_hv", {}, rrAll);
    // OpenTable gives a positive slot on success, and any other value aborts.
    Require(recipeSlot > 0 && ingredientSlot > 0);
    Insert(recipes);
  }

  TVdbLocalSession& Session() { return FSession; }
  int recipeSlot = 0;
  int ingredientSlot = 0;

 private:
  // Builds a definition from the request with VdbDefineTable, then creates the table from that
  // definition in the catalog. Either step returning nonzero aborts.
  void Create(std::u16string name, std::vector<TVdbColumnRequest> columns,
              std::vector<TVdbIndexRequest> indexes) {
    TVdbTableCreation creation;
    creation.StorageName = std::move(name);
    creation.CollationName = u"Hungarian";
    creation.Columns = std::move(columns);
    creation.Indexes = std::move(indexes);
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> table;
    Require(VdbDefineTable(creation, nullptr, errors, table) == 0);
    Require(FSession.Catalog().CreateTable(*table) == 0);
  }

  // Reuses one record buffer per table. InitRecord clears it before each record, so only columns 1
  // and 2 are set. Column numbers count from 1 in the order given to Create. AppendRecord must
  // return a positive value.
  void Insert(int64_t count) {
    TVdbBaseTable& recipes = *FSession.Catalog().GetBaseTable(recipeSlot);
    TVdbBaseTable& ingredients = *FSession.Catalog().GetBaseTable(ingredientSlot);
    std::vector<uint8_t> recipe(static_cast<size_t>(recipes.RecordSize()));
    std::vector<uint8_t> ingredient(static_cast<size_t>(ingredients.RecordSize()));
    for (int64_t i = 0; i < count; ++i) {
      const std::u16string name = RecipeName(i);
      recipes.InitRecord(recipe.data(), false);
      recipes.ColumnAccess().SetWideString(recipe.data(), 1, name);
      recipes.ColumnAccess().SetWideString(recipe.data(), 2, u"Főétel");
      Require(recipes.AppendRecord(recipe.data(), {}) > 0);
      for (int k = 0; k < kIngredientsPerRecipe; ++k) {
        ingredients.InitRecord(ingredient.data(), false);
        // The ingredient's NEV copies the recipe's name, which is what kLink matches on.
        ingredients.ColumnAccess().SetWideString(ingredient.data(), 1, name);
        ingredients.ColumnAccess().SetWideString(ingredient.data(), 2,
                                                 kx::Format(u"hozzávaló %d", {k}));
        Require(ingredients.AppendRecord(ingredient.data(), {}) > 0);
      }
    }
  }

  // Declaration order is construction order. FDir is built first, and FManager and FServices exist
  // before FSession is constructed from FManager and given FServices' address. Destruction runs
  // the other way, so FSession goes first.
  BenchDir FDir{"kulinex-bench-cursor"};
  TVdbPageManager FManager;
  LinkServices FServices;
  TVdbLocalSession FSession;
};

// All setup, including inserting N recipes and their ingredients, happens before the timed loop.
// Each iteration does one key lookup, one link and one full read of the linked rows.
void BM_MasterDetailRead(benchmark::State& state) {
  Register reg(state.range(0));
  TVdbCursor master(reg.Session());
  TVdbCursor detail(reg.Session());
  Require(master.Open(reg.recipeSlot) > 0 && detail.Open(reg.ingredientSlot) > 0);
  Require(master.SetIndex(u"NEV") == 0 && detail.SetIndex(u"NEV") == 0);
  // The search key is built as a whole master record with only NEV filled in, so the buffer has
  // the master's record size.
  std::vector<uint8_t> key(static_cast<size_t>(master.RecordSize()));
  std::vector<uint8_t> record(static_cast<size_t>(detail.RecordSize()));
  // A fixed seed gives the same sequence of picked recipes on every run.
  std::mt19937 random(42);
  std::uniform_int_distribution<int64_t> pick(0, state.range(0) - 1);
  for (auto _ : state) {
    master.Table().InitRecord(key.data(), false);
    master.Table().ColumnAccess().SetWideString(key.data(), 1, RecipeName(pick(random)));
    bool exact = true;
    // exact is set before the call. A non-positive recNo means the name was not found, which
    // aborts.
    const int32_t recNo = master.LocateKey(u"NEV", key.data(), 0, exact);
    // Binds the detail cursor to master record recNo through kLink and keeps the detail cursor's
    // current sorting.
    Require(recNo > 0 && detail.SetLink(master.TableHdl(), recNo, kLink, detail.Sorting()) == 0);
    int read = 0;
    // First and Next return positive record numbers until the linked rows run out.
    for (int32_t r = detail.First(); r > 0; r = detail.Next()) {
      Require(detail.GetRecord(record) == 0);
      ++read;
    }
    Require(read == kIngredientsPerRecipe);
  }
  // One item is one recipe moved to, with its ingredients read.
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("recipes moved to, each with 8 ingredients read");
}

// The 200-recipe run is a quick check, and the larger two are the measured sizes.
BENCHMARK(BM_MasterDetailRead)->Arg(200)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
