// The recipe register in SQLite, as a developer of a recipe program would keep it: one
// database file in WAL mode, prepared statements, text read as UTF-16.
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/recipe_workload.h"

namespace bench {
namespace {

// Holds several statements, which sqlite3_exec runs in turn. Create runs it once, on a new file.
constexpr const char* kSchema =
    "CREATE TABLE Recept(NEV TEXT, ETELTIP TEXT, JALAPA TEXT, ELKIDO INTEGER, ELKNF INTEGER,"
    " ENERG INTEGER, HVALOSZ INTEGER, LEIRAS TEXT);"
    "CREATE UNIQUE INDEX Recept_NEV ON Recept(NEV);"
    "CREATE INDEX Recept_JALAPA ON Recept(JALAPA);"
    "CREATE TABLE Recept_hv(NEV TEXT, HV_NEV TEXT, HV_MENNY REAL, HV_MENNYE TEXT, HV_MEGJ TEXT);"
    "CREATE INDEX Recept_hv_NEV ON Recept_hv(NEV);"
    "CREATE INDEX Recept_hv_HV_NEV ON Recept_hv(HV_NEV);";
// Shared by the insert and both selects, so ReadRecipe's column indices 0 to 7 follow this order.
constexpr const char* kRecipeColumns =
    "NEV, ETELTIP, JALAPA, ELKIDO, ELKNF, ENERG, HVALOSZ, LEIRAS";

// Owns one prepared statement and finalizes it when destroyed. Copying is deleted so no statement
// is finalized twice.
class TStatement {
 public:
  TStatement() = default;
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  ~TStatement() { sqlite3_finalize(FStatement); }
  // Finalizes any earlier statement first, so preparing again after reopening leaves no statement
  // behind. A failed prepare calls Fail.
  void Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_finalize(FStatement);
    FStatement = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &FStatement, nullptr) !=
        SQLITE_OK) {
      Fail("prepare: " + std::string(sqlite3_errmsg(db)));
    }
  }
  void Finalize() {
    sqlite3_finalize(FStatement);
    FStatement = nullptr;
  }
  // The raw statement handle, null before Prepare and after Finalize.
  sqlite3_stmt* operator*() const { return FStatement; }

 private:
  sqlite3_stmt* FStatement = nullptr;
};

class TSqliteStore final : public TRecipeStore {
 public:
  ~TSqliteStore() override { Close(); }

  void Create(const std::string& dir) override {
    std::filesystem::create_directories(dir);
    Close();
    if (sqlite3_open(FileName(dir).c_str(), &FDb) != SQLITE_OK) Fail("sqlite3_open");
    Exec(kSchema);
    Open(dir, false);
  }

  void Open(const std::string& dir, bool sync) override {
    Close();
    if (sqlite3_open(FileName(dir).c_str(), &FDb) != SQLITE_OK) Fail("sqlite3_open");
    Exec("PRAGMA journal_mode=WAL");
    // FULL when sync is asked for, NORMAL otherwise.
    Exec(sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    FInsertRecipe.Prepare(
        FDb, "INSERT INTO Recept(" + std::string(kRecipeColumns) + ") VALUES(?,?,?,?,?,?,?,?)");
    FInsertIngredient.Prepare(
        FDb, "INSERT INTO Recept_hv(NEV, HV_NEV, HV_MENNY, HV_MENNYE, HV_MEGJ) VALUES(?,?,?,?,?)");
    FFindRecipe.Prepare(FDb, "SELECT " + std::string(kRecipeColumns) + " FROM Recept WHERE NEV=?");
    FScan.Prepare(FDb, "SELECT " + std::string(kRecipeColumns) + " FROM Recept ORDER BY NEV");
    FIngredients.Prepare(FDb,
                         "SELECT HV_NEV, HV_MENNY, HV_MENNYE, HV_MEGJ FROM Recept_hv WHERE NEV=?");
    // BEGIN and COMMIT are prepared once and run through Step like any other statement.
    FBegin.Prepare(FDb, "BEGIN");
    FCommit.Prepare(FDb, "COMMIT");
  }

  // Statements are finalized before sqlite3_close, which does not close a connection while
  // prepared statements remain.
  void Close() override {
    for (TStatement* s : {&FInsertRecipe, &FInsertIngredient, &FFindRecipe, &FScan, &FIngredients,
                          &FBegin, &FCommit}) {
      s->Finalize();
    }
    if (FDb != nullptr) sqlite3_close(FDb);
    FDb = nullptr;
  }

  void BeginBulk() override {
    Step(FBegin);
    FInBulk = true;
  }
  void EndBulk() override {
    FInBulk = false;
    Step(FCommit);
  }

  // Outside a bulk, the recipe and all its ingredients share one transaction. Parameters 1 to 8
  // follow kRecipeColumns. Step resets a statement but keeps its bindings, and every ingredient
  // row rebinds all five values.
  void InsertRecipe(const TRecipe& recipe) override {
    if (!FInBulk) Step(FBegin);
    sqlite3_stmt* s = *FInsertRecipe;
    BindText(s, 1, recipe.Name);
    BindText(s, 2, recipe.FoodType);
    BindText(s, 3, recipe.MainIngredient);
    sqlite3_bind_int(s, 4, recipe.Time);
    sqlite3_bind_int(s, 5, recipe.Difficulty);
    sqlite3_bind_int(s, 6, recipe.Energy);
    sqlite3_bind_int(s, 7, static_cast<int>(recipe.Ingredients.size()));
    BindText(s, 8, recipe.Description);
    Step(FInsertRecipe);
    sqlite3_stmt* d = *FInsertIngredient;
    for (const TIngredient& ingredient : recipe.Ingredients) {
      BindText(d, 1, recipe.Name);
      BindText(d, 2, ingredient.Name);
      sqlite3_bind_double(d, 3, ingredient.Quantity);
      BindText(d, 4, ingredient.Unit);
      BindText(d, 5, ingredient.Remark);
      Step(FInsertIngredient);
    }
    if (!FInBulk) Step(FCommit);
  }

  // Binds the name, steps once and reads the row before resetting, since column values are only
  // valid until the reset. The unique NEV index allows at most one row.
  bool FindRecipe(std::u16string_view name, TRecipeRow& row) override {
    sqlite3_stmt* s = *FFindRecipe;
    BindText(s, 1, name);
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    if (found) ReadRecipe(s, row);
    sqlite3_reset(s);
    return found;
  }

  // Overwrites row for each recipe in NEV order, so it ends holding the last one.
  int64_t ScanByName(TRecipeRow& row) override {
    sqlite3_stmt* s = *FScan;
    int64_t count = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      ReadRecipe(s, row);
      ++count;
    }
    sqlite3_reset(s);
    return count;
  }

  // rows grows only when needed, reuses its existing elements and is cut to the number of rows
  // stepped.
  int ReadIngredients(std::u16string_view name, std::vector<TIngredient>& rows) override {
    sqlite3_stmt* s = *FIngredients;
    BindText(s, 1, name);
    size_t count = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      if (rows.size() <= count) rows.resize(count + 1);
      TIngredient& ingredient = rows[count++];
      ColumnText(s, 0, ingredient.Name);
      ingredient.Quantity = sqlite3_column_double(s, 1);
      ColumnText(s, 2, ingredient.Unit);
      ColumnText(s, 3, ingredient.Remark);
    }
    sqlite3_reset(s);
    rows.resize(count);
    return static_cast<int>(count);
  }

  // Shares FScan with ScanByName. It reads only the first row in NEV order, then resets the
  // statement.
  bool ReadFirstRecipe(TRecipeRow& row) override {
    sqlite3_stmt* s = *FScan;
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    if (found) ReadRecipe(s, row);
    sqlite3_reset(s);
    return found;
  }

 private:
  static std::string FileName(const std::string& dir) { return dir + "/recipes.db"; }

  // The error text is copied before sqlite3_free releases it. A null message becomes "?".
  void Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      Fail(std::string("exec: ") + text);
    }
  }
  // SQLITE_DONE and SQLITE_ROW both count as success. The reset lets the same statement run again
  // on the next call.
  void Step(const TStatement& statement) {
    const int result = sqlite3_step(*statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW) Fail(sqlite3_errmsg(FDb));
    sqlite3_reset(*statement);
  }
  // The length is given in bytes, two per UTF-16 unit. With SQLITE_STATIC, SQLite keeps only the
  // pointer, so the text must stay alive until the statement has been stepped.
  static void BindText(sqlite3_stmt* s, int i, std::u16string_view text) {
    sqlite3_bind_text16(s, i, text.data(), static_cast<int>(text.size() * 2), SQLITE_STATIC);
  }
  // The text is fetched before its byte count, and the count divided by 2 gives the UTF-16 units.
  // A NULL column gives a null pointer and an empty string.
  static void ColumnText(sqlite3_stmt* s, int i, std::u16string& text) {
    const auto* data = static_cast<const char16_t*>(sqlite3_column_text16(s, i));
    const int bytes = sqlite3_column_bytes16(s, i);
    if (data == nullptr) {
      text.clear();
    } else {
      text.assign(data, static_cast<size_t>(bytes) / 2);
    }
  }
  // Column indices follow kRecipeColumns, the order both selects use.
  static void ReadRecipe(sqlite3_stmt* s, TRecipeRow& row) {
    ColumnText(s, 0, row.Name);
    ColumnText(s, 1, row.FoodType);
    ColumnText(s, 2, row.MainIngredient);
    row.Time = sqlite3_column_int(s, 3);
    row.Difficulty = sqlite3_column_int(s, 4);
    row.Energy = sqlite3_column_int(s, 5);
    row.IngredientCount = sqlite3_column_int(s, 6);
    ColumnText(s, 7, row.Description);
  }

  sqlite3* FDb = nullptr;
  bool FInBulk = false;
  TStatement FInsertRecipe;
  TStatement FInsertIngredient;
  TStatement FFindRecipe;
  TStatement FScan;
  TStatement FIngredients;
  TStatement FBegin;
  TStatement FCommit;
};

}  // namespace

std::unique_ptr<TRecipeStore> NewSqliteStore() {
  return std::make_unique<TSqliteStore>();
}

}  // namespace bench
