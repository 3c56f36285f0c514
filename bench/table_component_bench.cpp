// Walking the recipes of a recipe database through the table component (TVdbTable: the call
// layer, the cursor, the record buffers and the fields) against the same walk through the
// relation layer (the NEV index read key by key, each record decoded through its columns'
// types). Both read every column of every recipe and its description from the memo file.
// N recipes come from the benchmark argument (100,000 for real runs).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "app/schema/recipe_schema.h"
#include "bench/bench_dir.h"
#include "bench/bench_records.h"
#include "dataset/components/vdb_database.h"
#include "dataset/components/vdb_table.h"
#include "engine/catalog/local_session.h"
#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table.h"
#include "platform/os/format.h"
#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace {

using namespace vdb;

// Every recipe stores this text as its LEIRAS memo. Both walks count its length once per recipe,
// so each pass reads the memo file N times.
const std::u16string kDescription =
    u"A hagymát apróra vágjuk, zsíron üvegesre pirítjuk, majd a kockára vágott húst "
    u"hozzáadva fehéredésig sütjük.\r\nMegszórjuk pirospaprikával, felöntjük vízzel, és "
    u"lassú tűzön puhára pároljuk.\r\n";

using kx::bench::SetNumber;
using kx::bench::SetText;

// A recipe database of n recipes (with descriptions, no ingredients), made once per size.
class RecipeDatabase {
 public:
  // Keeps one database per size in a function-local static map, so each size is built at most once
  // per process and shared by both walks. Both benchmarks call this before their timing loop, so
  // the build is never timed.
  static const RecipeDatabase& Of(int64_t n) {
    static std::map<int64_t, std::unique_ptr<RecipeDatabase>> made;
    std::unique_ptr<RecipeDatabase>& database = made[n];
    if (!database) database.reset(new RecipeDatabase(n));
    return *database;
  }
  // The database lives in the "adatok" subdirectory of the benchmark directory; the constructor
  // creates it and both walks open it there.
  std::u16string Dir16() const { return FDir.Dir16() + u"/adatok"; }

 private:
  // Creates the database through a session on the process-wide page manager and defines every
  // table of the recipe schema. It then appends n recipes to Recept and closes the database again.
  explicit RecipeDatabase(int64_t n)
      : FDir(("kulinex-bench-table-component-" + std::to_string(n)).c_str()) {
    TVdbLocalSession session(TVdbPageManager::Instance());
    if (session.CreateDatabase(Dir16()) != 0 || session.OpenDb(Dir16(), {}) != 0) std::abort();
    for (TVdbTableCreation& creation : kx::RecipeTableCreations()) {
      TVdbLastError errors;
      std::unique_ptr<TVdbTableDefinition> definition;
      if (VdbDefineTable(creation, nullptr, errors, definition) != 0 ||
          session.Catalog().CreateTable(*definition) != 0) {
        std::abort();
      }
    }
    const int slot = session.Catalog().OpenTable(u"Recept", {}, rrAll);
    TVdbBaseTable& recipes = *session.Catalog().GetBaseTable(slot);
    // The memo column number is Find's position plus one. The relation walk passes the same value
    // to ReadMemo.
    const int leiras = recipes.Definition().Columns().Find(u"LEIRAS") + 1;
    std::vector<uint8_t> record(static_cast<size_t>(recipes.RecordSize()));
    for (int64_t i = 0; i < n; ++i) {
      recipes.InitRecord(record.data(), false);
      SetText(recipes, record.data(), u"NEV", kx::Format(u"Rakott krumpli ő%07d", {i}));
      SetText(recipes, record.data(), u"ETELTIP", u"Főétel");
      SetText(recipes, record.data(), u"JALAPA", u"Burgonya");
      // The integer columns vary with i, so the records are not all the same: i = 123 gives ELKIDO
      // 45 + 23 = 68 and ELKNF 1 + 3 = 4.
      SetNumber(recipes, record.data(), u"ELKIDO", 45 + i % 100);
      SetNumber(recipes, record.data(), u"ELKNF", 1 + i % 5);
      SetNumber(recipes, record.data(), u"ENERG", 450);
      SetNumber(recipes, record.data(), u"HVALOSZ", 8);
      // The description goes to AppendRecord beside the record, as blob data for the LEIRAS
      // column.
      TVdbBlobData description;
      description.ColumnNo = static_cast<int16_t>(leiras);
      description.Wide = kDescription;
      if (recipes.AppendRecord(record.data(), {description}) < 0) std::abort();
    }
    // The database is closed before either walk opens it through a connection of its own.
    session.CloseDb();
  }

  // The directory belongs to the cached database, which lives in a static map until the process
  // ends.
  kx::bench::BenchDir FDir;
};

// Both walks read these eight columns, including the LEIRAS memo, so they do the same work per
// recipe.
constexpr const char16_t* kColumns[] = {u"NEV",   u"ETELTIP", u"JALAPA",  u"ELKIDO",
                                        u"ELKNF", u"ENERG",   u"HVALOSZ", u"LEIRAS"};

// The table finds its connection by the name "VdbDatabase1" and is set to the NEV index before
// Open, so it walks in name order. Fields are looked up once, outside the loop. table is declared
// after connection, so it is destroyed first.
void BM_WalkRecipesThroughTableComponent(benchmark::State& state) {
  const RecipeDatabase& database = RecipeDatabase::Of(state.range(0));
  kx::dataset::TVdbDatabase connection;
  connection.SetName(u"VdbDatabase1");
  connection.SetLocation(database.Dir16());
  kx::dataset::TVdbTable table;
  table.SetName(u"tbl_Recept");
  table.SetDatabaseName(u"VdbDatabase1");
  table.SetTableName(u"Recept");
  table.SetIndexName(u"NEV");
  table.Open();
  std::vector<kx::data::TField*> fields;
  for (const char16_t* column : kColumns) fields.push_back(&table.FieldByName(column));
  for (auto _ : state) {
    int64_t read = 0;
    size_t characters = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      // AsString on LEIRAS reads the memo text, so this line covers the memo read that the
      // relation walk does with ReadMemo.
      for (kx::data::TField* field : fields) characters += field->AsString().size();
      ++read;
    }
    if (read != state.range(0)) std::abort();
    // Keeps the character sum from being optimised away.
    benchmark::DoNotOptimize(characters);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Opens the database in a session of its own and walks the NEV index by hand. Each pass is
// bracketed by BeginRead(true) and EndRead. Every column is decoded through its data type, and the
// description is read with ReadMemo. The session is closed after the loop.
void BM_WalkRecipesThroughRelation(benchmark::State& state) {
  const RecipeDatabase& database = RecipeDatabase::Of(state.range(0));
  TVdbLocalSession session(TVdbPageManager::Instance());
  if (session.OpenDb(database.Dir16(), {}) != 0) std::abort();
  TVdbBaseTable& recipes =
      *session.Catalog().GetBaseTable(session.Catalog().OpenTable(u"Recept", {}, rrAll));
  const TVdbColumnDefs& columns = recipes.Definition().Columns();
  std::vector<const TVdbColumnDef*> defs;
  for (const char16_t* column : kColumns) defs.push_back(&columns.At(columns.Find(column)));
  const int leiras = columns.Find(u"LEIRAS") + 1;
  const int nev = recipes.FindIndex(u"NEV");
  std::vector<uint8_t> key(static_cast<size_t>(recipes.Index(nev).File().IndSize()));
  std::vector<uint8_t> record(static_cast<size_t>(recipes.RecordSize()));
  for (auto _ : state) {
    if (recipes.BeginRead(true) != 0) std::abort();
    int64_t read = 0;
    size_t characters = 0;
    int32_t keySize = 0;
    for (int32_t recNo = recipes.FindFirstIndexInfo(nev, key, keySize); recNo > 0;
         recNo = recipes.FindNextIndexInfo(nev, key, keySize)) {
      if (recipes.ReadRecord(recNo, record.data()) != 0) std::abort();
      for (const TVdbColumnDef* def : defs) {
        // The memo column is skipped here because its text is read separately through ReadMemo
        // below.
        if (def->GetColumnType() == dtMemo) continue;
        TVdbDataValue value;
        def->GetDataType()->SetReference(value, record.data() + def->GetPosition());
        // Null values add no characters.
        if (!def->GetDataType()->IsNull(value)) {
          characters += def->GetDataType()->ConvertToString(value).size();
        }
      }
      std::u16string description;
      if (recipes.ReadMemo(record.data(), leiras, description) != 0) std::abort();
      characters += description.size();
      ++read;
    }
    recipes.EndRead();
    if (read != state.range(0)) std::abort();
    benchmark::DoNotOptimize(characters);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  session.CloseDb();
}

// Runs only at 200 and 100,000 recipes, so each size's database is built once and both walks read
// the same one.
BENCHMARK(BM_WalkRecipesThroughTableComponent)
    ->Arg(200)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkRecipesThroughRelation)->Arg(200)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
