// Recipes through the relation layer: insert N recipes with 8 ingredients each into tables
// with every index present, then read the recipes back in name order and by random exact
// name. N comes from the benchmark argument (10,000 and 100,000 for real runs).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <vector>

#include "bench/bench_dir.h"
#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table.h"
#include "platform/os/format.h"
#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace {

using namespace vdb;

// Each recipe gets this many ingredient rows, so one inserted recipe counts as 1 + 8 = 9 appended
// records in BM_InsertRecipes' item count.
constexpr int kIngredientsPerRecipe = 8;

using kx::bench::BenchDir;

// Builds a nullable wide-string column request of the given maximum length under the Hungarian
// collation, the collation the table definitions also name.
TVdbColumnRequest Text(std::u16string name, int32_t length) {
  TVdbColumnRequest request;
  request.Name = std::move(name);
  request.ColumnType = dtWideString;
  request.MaxLength = length;
  request.Options = coNullable;
  request.CollationName = u"Hungarian";
  return request;
}

// Builds a nullable integer column request with no length and no collation.
TVdbColumnRequest Number(std::u16string name) {
  TVdbColumnRequest request;
  request.Name = std::move(name);
  request.ColumnType = dtInteger;
  request.Options = coNullable;
  return request;
}

// Turns column and index requests into a table definition through VdbDefineTable. Any nonzero
// result aborts the process, so no benchmark runs on a table that failed to define. The details
// gathered in errors are dropped.
std::unique_ptr<TVdbTableDefinition> Define(std::u16string name,
                                            std::vector<TVdbColumnRequest> columns,
                                            std::vector<TVdbIndexRequest> indexes) {
  TVdbTableCreation creation;
  creation.StorageName = std::move(name);
  creation.CollationName = u"Hungarian";
  creation.Columns = std::move(columns);
  creation.Indexes = std::move(indexes);
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> table;
  if (VdbDefineTable(creation, nullptr, errors, table) != 0) std::abort();
  return table;
}

// Sets a column of a record buffer through its data type.
void SetText(TVdbBaseTable& table, uint8_t* record, std::u16string_view column,
             std::u16string_view text) {
  // Finds the column by name on every call, so this lookup is part of the timed insert work.
  const TVdbColumnDef& def =
      table.Definition().Columns().At(table.Definition().Columns().Find(column));
  TVdbDataValue value;
  // Points the value at the column's bytes inside the record buffer. The setter on the next line
  // writes through that reference, which is how the record gets its text.
  def.GetDataType()->SetReference(value, record + def.GetPosition());
  def.GetDataType()->SetWideString(value, text);
}

// Works like SetText, but writes an integer through the column's data type.
void SetNumber(TVdbBaseTable& table, uint8_t* record, std::u16string_view column, int64_t n) {
  const TVdbColumnDef& def =
      table.Definition().Columns().At(table.Definition().Columns().Find(column));
  TVdbDataValue value;
  def.GetDataType()->SetReference(value, record + def.GetPosition());
  def.GetDataType()->SetInteger(value, n);
}

// Names differ only in the seven-digit, zero-padded counter, so every i gives a distinct name and,
// below ten million, all names have the same length: i = 42 gives "Rakott krumpli ő0000042".
std::u16string RecipeName(int64_t i) {
  return kx::Format(u"Rakott krumpli ő%07d", {i});
}

// Two fresh tables in a benchmark directory: Recept with the recipes and Recept_hv with their
// ingredients. Both are created, then reopened and kept open for appends and reads.
class Register {
 public:
  // FFileSystem can be built from FDir's directory because FDir is declared before it. Client 1,
  // the client every table here uses, is registered before any table is created or opened.
  Register() : FFileSystem(FDir.Dir16()) {
    FManager.RegisterClient(1, 40960);
    // The third field of an index request marks it unique, as it does in the test tables. Recept's
    // NEV index is unique, while Recept_hv's NEV is not, because eight ingredient rows share one
    // recipe name.
    Create(u"Recept",
           {Text(u"NEV", 50), Text(u"ETELTIP", 20), Text(u"JALAPA", 20), Number(u"ELKIDO"),
            Number(u"ENERG")},
           {{u"NEV", u"NEV", true}, {u"JALAPA", u"JALAPA", false}});
    Create(u"Recept_hv", {Text(u"NEV", 50), Text(u"HV_NEV", 40), Number(u"HV_MENNY")},
           {{u"NEV", u"NEV", false}, {u"HV_NEV", u"HV_NEV", false}});
    // Each table gets its own cryptor member, and these stay alive as long as the open tables.
    recipes = Open(u"Recept", FRecipeCryptor);
    ingredients = Open(u"Recept_hv", FIngredientCryptor);
  }

  // For each of count recipes, appends one recipe record and then eight ingredient rows. The
  // ingredient rows share the recipe's NEV, with HV_NEV set to "hozzávaló 0" to "hozzávaló 7" and
  // HV_MENNY set to 1 to 8. Names restart at 0 on every call, so a second call on the same
  // Register repeats names already in the unique NEV index.
  void Insert(int64_t count) {
    std::vector<uint8_t> recipe(recipes->RecordSize());
    std::vector<uint8_t> ingredient(ingredients->RecordSize());
    for (int64_t i = 0; i < count; ++i) {
      const std::u16string name = RecipeName(i);
      // Both buffers are reused, so each record is reinitialised first and no value carries over
      // from the record before. ELKIDO is never set, so it keeps its initial state.
      recipes->InitRecord(recipe.data(), false);
      SetText(*recipes, recipe.data(), u"NEV", name);
      SetText(*recipes, recipe.data(), u"ETELTIP", u"Főétel");
      SetText(*recipes, recipe.data(), u"JALAPA", u"Burgonya");
      SetNumber(*recipes, recipe.data(), u"ENERG", 450);
      // A negative append result aborts. The empty list means the record has no blob data.
      if (recipes->AppendRecord(recipe.data(), {}) < 0) std::abort();
      for (int k = 0; k < kIngredientsPerRecipe; ++k) {
        ingredients->InitRecord(ingredient.data(), false);
        SetText(*ingredients, ingredient.data(), u"NEV", name);
        SetText(*ingredients, ingredient.data(), u"HV_NEV", kx::Format(u"hozzávaló %d", {k}));
        SetNumber(*ingredients, ingredient.data(), u"HV_MENNY", k + 1);
        if (ingredients->AppendRecord(ingredient.data(), {}) < 0) std::abort();
      }
    }
  }

 private:
  // Creates the table file through a temporary base table and a throwaway cryptor; the table
  // object is gone again when Create returns.
  void Create(std::u16string name, std::vector<TVdbColumnRequest> columns,
              std::vector<TVdbIndexRequest> indexes) {
    TVdbBaseTable table(FManager, FFileSystem, 1, name + u".vdbt");
    TkvCryptor cryptor;
    if (table.Create(*Define(name, std::move(columns), std::move(indexes)), cryptor) != 0) {
      std::abort();
    }
  }

  // Any failure to open aborts. The table is owned by the caller, a Register member.
  std::unique_ptr<TVdbBaseTable> Open(const std::u16string& name, TkvCryptor& cryptor) {
    auto table = std::make_unique<TVdbBaseTable>(FManager, FFileSystem, 1, name + u".vdbt");
    if (table->Open(false, false, cryptor) != 0) std::abort();
    // Shared, as the program opens its tables, with the deferred release its catalog turns
    // on: a lock stays held while operations follow each other closely.
    table->Locks().SetUnlockActive(true);
    return table;
  }

  // Members are destroyed in reverse order, so the tables declared last close before the cryptors,
  // page manager and file system they use, and FDir goes last.
  BenchDir FDir{"kulinex-bench-relation"};
  TkvOSFileSystem FFileSystem;
  TVdbPageManager FManager;
  TkvCryptor FRecipeCryptor;
  TkvCryptor FIngredientCryptor;

 public:
  // Declared after the page manager and the cryptors they use, so they close first.
  std::unique_ptr<TVdbBaseTable> recipes;
  std::unique_ptr<TVdbBaseTable> ingredients;
};

// Register construction, which creates and opens the tables, is paused out of the timing. Its
// destruction at the end of each iteration runs while timing is on, so closing the tables is timed
// along with the inserts. With argument 200, each iteration counts 200 × 9 = 1800 items.
void BM_InsertRecipes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Register reg;
    state.ResumeTiming();
    reg.Insert(state.range(0));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * (1 + kIngredientsPerRecipe));
  state.SetLabel("records: recipes and ingredients");
}

// Fills one Register before the timing loop. Each iteration then walks the NEV index from its
// first key to its last and reads every record. It aborts unless exactly N records come back,
// which holds because the unique index has one entry per recipe.
void BM_ReadRecipesInNameOrder(benchmark::State& state) {
  Register reg;
  reg.Insert(state.range(0));
  TVdbBaseTable& recipes = *reg.recipes;
  const int nev = recipes.FindIndex(u"NEV");
  std::vector<uint8_t> key(recipes.Index(nev).File().IndSize());
  std::vector<uint8_t> record(recipes.RecordSize());
  for (auto _ : state) {
    int64_t read = 0;
    int32_t keySize = 0;
    // The walk stops at the first record number that is not positive.
    for (int32_t recNo = recipes.FindFirstIndexInfo(nev, key, keySize); recNo > 0;
         recNo = recipes.FindNextIndexInfo(nev, key, keySize)) {
      if (recipes.ReadRecord(recNo, record.data()) != 0) std::abort();
      ++read;
    }
    if (read != state.range(0)) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each iteration looks up one exact recipe name, drawn from 0 to N-1 so every drawn name was
// inserted. The fixed seed gives the same sequence of names on every run. A record number that is
// not positive, or a failed read, aborts.
void BM_FindRecipeByName(benchmark::State& state) {
  Register reg;
  reg.Insert(state.range(0));
  TVdbBaseTable& recipes = *reg.recipes;
  const int nev = recipes.FindIndex(u"NEV");
  std::vector<uint8_t> record(recipes.RecordSize());
  std::vector<uint8_t> key(recipes.Index(nev).File().IndSize());
  std::mt19937 random(42);
  std::uniform_int_distribution<int64_t> pick(0, state.range(0) - 1);
  for (auto _ : state) {
    // Only NEV is set in a freshly initialised record, and CalcIndexInfo builds the NEV key from
    // that record. Formatting the name and building the key are both timed.
    recipes.InitRecord(record.data(), false);
    SetText(recipes, record.data(), u"NEV", RecipeName(pick(random)));
    int32_t keySize = recipes.CalcIndexInfo(nev, 0, record.data(), key);
    const int32_t recNo = recipes.FindSortInfo(nev, key, keySize);
    if (recNo <= 0 || recipes.ReadRecord(recNo, record.data()) != 0) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}

// The 200 argument is a small size that is quick to run; the two larger sizes match the real runs
// the header names.
BENCHMARK(BM_InsertRecipes)
    ->Arg(200)
    ->Arg(10000)
    ->Arg(100000)

    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecipesInNameOrder)
    ->Arg(200)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindRecipeByName)->Arg(200)->Arg(10000)->Arg(100000);

}  // namespace
