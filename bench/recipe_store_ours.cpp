// The recipe register on our engine, reached as the program reaches it: a session with its
// catalog opens the tables, and accessors walk, search and edit them.
#include <memory>
#include <string>
#include <vector>

#include "bench/recipe_workload.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/accessor.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/text.h"
#include "storage/pages/page_manager.h"

namespace bench {
namespace {

using namespace vdb;

// Column numbers (from 1) as the tables below define them.
enum TRecipeColumn {
  // Each following enumerator is one more, so ELKIDO is 4 and LEIRAS is 8, matching Recept's
  // column order in RecipeTables.
  rcNev = 1,
  rcEteltip,
  rcJalapa,
  rcElkido,
  rcElknf,
  rcEnerg,
  rcHvalosz,
  rcLeiras
};
// icHvMenny is 3, the float quantity column. The others are the text columns of Recept_hv in
// order.
enum TIngredientColumn { icNev = 1, icHvNev, icHvMenny, icHvMennye, icHvMegj };

// Used both for each table and for each text and memo column.
constexpr std::u16string_view kCollation = u"Hungarian";

// Every column built here is nullable. Text and Memo add a width or a collation on top.
TVdbColumnRequest Column(std::u16string name, int16_t type) {
  TVdbColumnRequest column;
  column.Name = std::move(name);
  column.ColumnType = type;
  column.Options = coNullable;
  return column;
}

TVdbColumnRequest Text(std::u16string name, int32_t width) {
  TVdbColumnRequest column = Column(std::move(name), dtWideString);
  column.MaxLength = width;
  column.CollationName = kCollation;
  return column;
}

TVdbColumnRequest Memo(std::u16string name) {
  TVdbColumnRequest column = Column(std::move(name), dtMemo);
  column.CollationName = kCollation;
  return column;
}

// Bundles a table's name, columns and index requests under the shared collation.
TVdbTableCreation Table(std::u16string name, std::vector<TVdbColumnRequest> columns,
                        std::vector<TVdbIndexRequest> indexes) {
  TVdbTableCreation creation;
  creation.StorageName = std::move(name);
  creation.CollationName = kCollation;
  creation.Columns = std::move(columns);
  creation.Indexes = std::move(indexes);
  return creation;
}

// The recipe program's Recept and Recept_hv tables.
std::vector<TVdbTableCreation> RecipeTables() {
  std::vector<TVdbTableCreation> tables;
  // NEV gets the only index with true in its third field. Recept_hv, which holds several rows per
  // recipe name, has both its indexes marked false.
  tables.push_back(
      Table(u"Recept",
            {Text(u"NEV", 40), Text(u"ETELTIP", 20), Text(u"JALAPA", 20),
             Column(u"ELKIDO", dtInteger), Column(u"ELKNF", dtInteger), Column(u"ENERG", dtInteger),
             Column(u"HVALOSZ", dtInteger), Memo(u"LEIRAS")},
            {{u"NEV", u"NEV", true}, {u"JALAPA", u"JALAPA", false}}));
  // The quantity is a float column with Scale 2.
  TVdbColumnRequest quantity = Column(u"HV_MENNY", dtFloat);
  quantity.Scale = 2;
  tables.push_back(Table(u"Recept_hv",
                         {Text(u"NEV", 40), Text(u"HV_NEV", 25), quantity, Text(u"HV_MENNYE", 15),
                          Text(u"HV_MEGJ", 100)},
                         {{u"NEV", u"NEV", false}, {u"HV_NEV", u"HV_NEV", false}}));
  return tables;
}

class TOurStore final : public TRecipeStore {
 public:
  // Close copes with a store that was never opened, since it checks FSession before closing it.
  ~TOurStore() override { Close(); }

  // Creates the database and its tables in one session, closes that session, then reopens through
  // Open with sync off. The store therefore ends in the same state as after a plain Open.
  void Create(const std::string& dir) override {
    FSession = NewSession();
    Check(FSession->CreateDatabase(kx::FromUtf8(dir)), "CreateDatabase");
    Check(FSession->OpenDb(kx::FromUtf8(dir), {}), "OpenDb");
    for (TVdbTableCreation& creation : RecipeTables()) {
      TVdbLastError errors;
      std::unique_ptr<TVdbTableDefinition> definition;
      // A negative result from VdbDefineTable fails with the collected error message.
      if (VdbDefineTable(creation, nullptr, errors, definition) < 0) {
        Fail("defining a table: " + kx::ToUtf8(errors.Message()));
      }
      Check(FSession->Catalog().CreateTable(*definition), "CreateTable");
    }
    FSession->CloseDb();
    FSession.reset();
    Open(dir, false);
  }

  // Close runs first so opening again drops any earlier session. Each accessor is set to index
  // access on its NEV index, so First and Next walk in name order. The key and record buffers are
  // sized from the opened tables.
  void Open(const std::string& dir, bool sync) override {
    Close();
    FSession = NewSession();
    TVdbOpenDbOptions options;
    options.DeepFlush = sync;
    Check(FSession->OpenDb(kx::FromUtf8(dir), options), "OpenDb");
    FRecipes = OpenTable(u"Recept");
    FIngredients = OpenTable(u"Recept_hv");
    FRecipeNev = FRecipes->FindIndex(u"NEV");
    FIngredientNev = FIngredients->FindIndex(u"NEV");
    FRecipeCursor = std::make_unique<TVdbAccessor>(*FRecipes);
    FIngredientCursor = std::make_unique<TVdbAccessor>(*FIngredients);
    CheckCursor(FRecipeCursor->SetAccess(tatIndex, FRecipeNev), *FRecipeCursor);
    CheckCursor(FIngredientCursor->SetAccess(tatIndex, FIngredientNev), *FIngredientCursor);
    FKeyRecord.assign(static_cast<size_t>(FRecipes->RecordSize()), 0);
    // FKey is sized to the NEV index's IndSize, the room CalcIndexInfo writes a search key into.
    FKey.assign(static_cast<size_t>(FRecipes->Index(FRecipeNev).File().IndSize()), 0);
    FDetailRecord.assign(static_cast<size_t>(FIngredients->RecordSize()), 0);
  }

  // Accessors are destroyed before the table pointers are dropped and the session closes, because
  // they were built on tables the session's catalog owns.
  void Close() override {
    FRecipeCursor.reset();
    FIngredientCursor.reset();
    FRecipes = FIngredients = nullptr;
    if (FSession) FSession->CloseDb();
    FSession.reset();
  }

  // A bulk is a batch on both tables: their changes share commits.
  void BeginBulk() override {
    BeginBatch();
    FInBulk = true;
  }
  // The flag is cleared first, so later inserts open their own batches again.
  void EndBulk() override {
    FInBulk = false;
    EndBatch();
  }

  // Outside a bulk the recipe and its ingredients are one batch: one commit per table.
  void InsertRecipe(const TRecipe& recipe) override {
    // Both tables' batches are open around one recipe and all its ingredients.
    if (!FInBulk) BeginBatch();
    AppendRecipe(recipe);
    if (!FInBulk) EndBatch();
  }

  // Each row goes through Append, filling the accessor's work record, then Post. HVALOSZ stores
  // the number of ingredients. Each ingredient row carries the recipe's name in NEV, which is how
  // ReadIngredients finds it again.
  void AppendRecipe(const TRecipe& recipe) {
    TVdbAccessor& recipes = *FRecipeCursor;
    const TVdbColumnAccess access = FRecipes->ColumnAccess();
    CheckCursor(recipes.Append(), recipes);
    uint8_t* record = recipes.WorkRecord();
    access.SetWideString(record, rcNev, recipe.Name);
    access.SetWideString(record, rcEteltip, recipe.FoodType);
    access.SetWideString(record, rcJalapa, recipe.MainIngredient);
    access.SetInt32(record, rcElkido, recipe.Time);
    access.SetInt32(record, rcElknf, recipe.Difficulty);
    access.SetInt32(record, rcEnerg, recipe.Energy);
    access.SetInt32(record, rcHvalosz, static_cast<int32_t>(recipe.Ingredients.size()));
    // The memo is set through the accessor, not through the column access the other fields use.
    CheckCursor(recipes.SetMemo(rcLeiras, recipe.Description), recipes);
    CheckCursor(recipes.Post(), recipes);

    TVdbAccessor& ingredients = *FIngredientCursor;
    const TVdbColumnAccess detail = FIngredients->ColumnAccess();
    for (const TIngredient& ingredient : recipe.Ingredients) {
      CheckCursor(ingredients.Append(), ingredients);
      uint8_t* row = ingredients.WorkRecord();
      detail.SetWideString(row, icNev, recipe.Name);
      detail.SetWideString(row, icHvNev, ingredient.Name);
      detail.SetDouble(row, icHvMenny, ingredient.Quantity);
      detail.SetWideString(row, icHvMennye, ingredient.Unit);
      detail.SetWideString(row, icHvMegj, ingredient.Remark);
      CheckCursor(ingredients.Post(), ingredients);
    }
  }

  // Builds a record with only NEV set, and CalcIndexInfo turns it into NEV index key bytes in FKey
  // and returns their length. LocateRecord2 gives a negative value on error, 0 when no record
  // matches and a positive value when the cursor is on the recipe.
  bool FindRecipe(std::u16string_view name, TRecipeRow& row) override {
    TVdbAccessor& recipes = *FRecipeCursor;
    FRecipes->InitRecord(FKeyRecord.data(), false);
    FRecipes->ColumnAccess().SetWideString(FKeyRecord.data(), rcNev, name);
    const int32_t size = FRecipes->CalcIndexInfo(FRecipeNev, 0, FKeyRecord.data(), FKey);
    bool exact = true;
    const int32_t found = recipes.LocateRecord2(
        FRecipeNev, std::span<const uint8_t>(FKey.data(), static_cast<size_t>(size)), exact, 1);
    if (found < 0) CheckCursor(found, recipes);
    if (found == 0) return false;
    ReadRecipe(row);
    return true;
  }

  // Walks every recipe in NEV order, overwriting row each time, and returns the count. row ends
  // holding the last recipe read.
  int64_t ScanByName(TRecipeRow& row) override {
    TVdbAccessor& recipes = *FRecipeCursor;
    int64_t count = 0;
    for (int32_t recNo = recipes.First(); recNo > 0; recNo = recipes.Next()) {
      ReadRecipe(row);
      ++count;
    }
    return count;
  }

  // Builds lower and upper range keys from a record holding only the name, and SetRange limits the
  // cursor to that name's rows. rows grows only when needed, reuses its existing elements, then is
  // cut to the count. For example, 10 held and 8 found leaves 8.
  int ReadIngredients(std::u16string_view name, std::vector<TIngredient>& rows) override {
    TVdbAccessor& ingredients = *FIngredientCursor;
    FIngredients->InitRecord(FDetailRecord.data(), false);
    FIngredients->ColumnAccess().SetWideString(FDetailRecord.data(), icNev, name);
    CheckCursor(ingredients.MakeRangeKey(FIngredientNev, FDetailRecord.data(), 1, false, FLower),
                ingredients);
    CheckCursor(ingredients.MakeRangeKey(FIngredientNev, FDetailRecord.data(), 1, true, FUpper),
                ingredients);
    CheckCursor(ingredients.SetRange(FLower, FUpper), ingredients);
    const TVdbColumnAccess access = FIngredients->ColumnAccess();
    size_t count = 0;
    for (int32_t recNo = ingredients.First(); recNo > 0; recNo = ingredients.Next()) {
      const uint8_t* record = ingredients.CurrentRecord();
      if (record == nullptr) Fail("reading an ingredient");
      if (rows.size() <= count) rows.resize(count + 1);
      TIngredient& ingredient = rows[count++];
      access.GetWideString(record, icHvNev, ingredient.Name);
      access.GetDouble(record, icHvMenny, ingredient.Quantity);
      access.GetWideString(record, icHvMennye, ingredient.Unit);
      access.GetWideString(record, icHvMegj, ingredient.Remark);
    }
    rows.resize(count);
    return static_cast<int>(count);
  }

  // A non-positive result from First covers both an empty table and an error, and both return
  // false.
  bool ReadFirstRecipe(TRecipeRow& row) override {
    if (FRecipeCursor->First() <= 0) return false;
    ReadRecipe(row);
    return true;
  }

 private:
  // Every session uses the shared page manager instance.
  static std::unique_ptr<TVdbLocalSession> NewSession() {
    auto session = std::make_unique<TVdbLocalSession>(TVdbPageManager::Instance());
    session->Initialize(1);
    return session;
  }

  // Only a negative result is a failure. The message comes from the session, so FSession must be
  // set.
  void Check(int result, const char* what) {
    if (result < 0)
      Fail(std::string(what) + ": " + kx::ToUtf8(FSession->Services().LastErrorMsg()));
  }
  static void CheckCursor(int result, const TVdbAccessor& cursor) {
    if (result < 0) Fail("accessor: " + kx::ToUtf8(cursor.LastErrorMessage()));
  }

  // Opens the recipe batch before the ingredient batch. EndBatch closes them in the reverse order.
  void BeginBatch() {
    for (TVdbBaseTable* table : {FRecipes, FIngredients}) {
      if (table->BeginBatch() < 0) Fail("BeginBatch: " + kx::ToUtf8(table->LastErrorMessage()));
    }
  }
  void EndBatch() {
    for (TVdbBaseTable* table : {FIngredients, FRecipes}) {
      if (table->EndBatch() < 0) Fail("EndBatch: " + kx::ToUtf8(table->LastErrorMessage()));
    }
  }

  // A negative slot fails through Check before GetBaseTable is asked for it.
  TVdbBaseTable* OpenTable(std::u16string_view name) {
    const int slot = FSession->Catalog().OpenTable(name, {}, rrAll);
    Check(slot, "OpenTable");
    return FSession->Catalog().GetBaseTable(slot);
  }

  // Reads the recipe cursor's current record. The description memo is read through the accessor,
  // and a negative result fails.
  void ReadRecipe(TRecipeRow& row) {
    TVdbAccessor& recipes = *FRecipeCursor;
    const uint8_t* record = recipes.CurrentRecord();
    if (record == nullptr) Fail("reading a recipe");
    const TVdbColumnAccess access = FRecipes->ColumnAccess();
    access.GetWideString(record, rcNev, row.Name);
    access.GetWideString(record, rcEteltip, row.FoodType);
    access.GetWideString(record, rcJalapa, row.MainIngredient);
    access.GetInt32(record, rcElkido, row.Time);
    access.GetInt32(record, rcElknf, row.Difficulty);
    access.GetInt32(record, rcEnerg, row.Energy);
    access.GetInt32(record, rcHvalosz, row.IngredientCount);
    CheckCursor(recipes.GetMemo(rcLeiras, row.Description), recipes);
  }

  std::unique_ptr<TVdbLocalSession> FSession;
  // Valid only between Open and Close.
  TVdbBaseTable* FRecipes = nullptr;      // belongs to the session's catalog
  TVdbBaseTable* FIngredients = nullptr;  // belongs to the session's catalog
  bool FInBulk = false;
  // NEV index numbers from FindIndex, -1 until Open.
  int FRecipeNev = -1;
  int FIngredientNev = -1;
  std::unique_ptr<TVdbAccessor> FRecipeCursor;
  std::unique_ptr<TVdbAccessor> FIngredientCursor;
  // Scratch buffers kept between calls, so lookups do not allocate each time. FLower and FUpper
  // are left for MakeRangeKey to fill.
  std::vector<uint8_t> FKeyRecord;
  std::vector<uint8_t> FKey;
  std::vector<uint8_t> FDetailRecord;
  std::vector<uint8_t> FLower;
  std::vector<uint8_t> FUpper;
};

}  // namespace

std::unique_ptr<TRecipeStore> NewOurStore() {
  return std::make_unique<TOurStore>();
}

}  // namespace bench
