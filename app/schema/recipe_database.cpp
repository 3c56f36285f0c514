/*
 * Creates a new recipe database in a directory, optionally filled with sample recipes. CreateIn
 * first refuses a bad name, a non-directory and any existing database file. It then notes the
 * directory's contents in TCreationUndo and opens a TCreationSession. There it creates the
 * database if the directory is missing, opens it exclusively, creates each table of
 * RecipeTableCreations and appends the recipes with TTableWriter, then fills the two lookup
 * tables. The session ends before undo.Commit(), so any failure unwinds through both: the session
 * leaves the session list and the undo removes what was added.
 */
#include "app/schema/recipe_database.h"

#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "app/schema/recipe_schema.h"
#include "engine/catalog/local_session.h"
#include "engine/catalog/session.h"
#include "engine/types/collation.h"
#include "platform/os/text.h"
#include "storage/pages/page_manager.h"

namespace kx {

namespace {

using vdb::TVdbLocalSession;
using vdb::TVdbRelation;

// What a directory held before the database was made in it, so that a failure can take
// away exactly what was added. Only the first directory made (with what lies below it)
// goes, when the directory did not exist.
class TCreationUndo {
 public:
  // Walks up from dir while the path is missing. For /a/b/c with only /a present, missing ends as
  // /a/b, the first directory creation will make.
  explicit TCreationUndo(const std::filesystem::path& dir) : FDir(dir) {
    std::filesystem::path missing;
    for (std::filesystem::path p = dir; !p.empty() && !std::filesystem::exists(p);
         p = p.parent_path()) {
      missing = p;
      // A root is its own parent, so the walk stops at a missing root.
      if (p == p.parent_path()) break;
    }
    FFirstMade = missing;
    // When something was missing, a failure removes that whole branch, so no listing is needed.
    if (!FFirstMade.empty()) return;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
      FBefore.insert(it->path().filename());
    }
    // An unreadable directory is refused here, before anything has been created.
    if (error) throw ERecipeDatabase("Nem olvasható a könyvtár: " + dir.string());
  }

  void Commit() { FCommitted = true; }

  // Errors are ignored because the destructor runs while a failure unwinds and must not throw.
  ~TCreationUndo() {
    if (FCommitted) return;
    std::error_code ignored;
    if (!FFirstMade.empty()) {
      std::filesystem::remove_all(FFirstMade, ignored);
      return;
    }
    // Without a made directory, only entries whose names were not there before are removed.
    for (const auto& entry : std::filesystem::directory_iterator(FDir, ignored)) {
      if (!FBefore.contains(entry.path().filename())) {
        std::filesystem::remove(entry.path(), ignored);
      }
    }
  }

 private:
  const std::filesystem::path FDir;
  std::filesystem::path FFirstMade;
  std::set<std::filesystem::path> FBefore;
  bool FCommitted = false;
};

// A session of the process's session list for the time of one creation.
class TCreationSession {
 public:
  TCreationSession() {
    auto session = std::make_unique<TVdbLocalSession>(vdb::TVdbPageManager::Instance());
    FSession = session.get();
    // The session list takes ownership; FSession keeps a raw pointer for use until the handle is
    // deleted.
    FHandle = vdb::TSessionList::Instance().AddSession(std::move(session));
    // A negative handle means the list has no free place.
    if (FHandle < 0) throw ERecipeDatabase("Nincs szabad adatbázis-munkamenet.");
    FSession->Initialize(static_cast<int16_t>(FHandle));
  }
  // The destructor runs only after the constructor succeeded, so FHandle is then a valid handle.
  ~TCreationSession() { vdb::TSessionList::Instance().DeleteSession(FHandle); }
  // Copying is deleted, so each handle is deleted exactly once.
  TCreationSession(const TCreationSession&) = delete;
  TCreationSession& operator=(const TCreationSession&) = delete;

  TVdbLocalSession& operator*() const { return *FSession; }
  TVdbLocalSession* operator->() const { return FSession; }

  // Raises ERecipeDatabase with `what` and the engine's message when result is an error.
  int Check(int result, const std::string& what) const {
    // Negative results are errors; a non-negative one is returned, so a caller can use it, as
    // TTableWriter uses the table slot.
    if (result < 0) {
      throw ERecipeDatabase(what + ": " + ToUtf8(FSession->Services().LastErrorMsg()));
    }
    return result;
  }

 private:
  TVdbLocalSession* FSession = nullptr;  // owned by the session list
  int FHandle = -1;
};

std::string TableText(std::u16string_view table) {
  return "a(z) " + ToUtf8(table) + " tábla";
}

// Appends records to one table of the open database.
class TTableWriter {
 public:
  TTableWriter(TCreationSession& session, std::u16string_view table) : FName(table) {
    vdb::TVdbCatalog& catalog = session->Catalog();
    const int slot = session.Check(catalog.OpenTable(table, {}, vdb::rrAll),
                                   "Nem nyitható meg " + TableText(table));
    FRelation = catalog.GetRelation(slot);
    // One buffer of the relation's record size is reused for every record.
    FRecord.resize(static_cast<size_t>(FRelation->RecordSize()));
  }

  void Begin() { FRelation->InitRecord(FRecord.data(), false); }
  void SetText(std::u16string_view column, std::u16string_view value) {
    Access().SetWideString(FRecord.data(), ColumnNo(column), value);
  }
  void SetInt(std::u16string_view column, std::optional<int> value) {
    // An empty optional is stored as 0 with the null flag set; SetDouble works the same way.
    Access().SetInt32(FRecord.data(), ColumnNo(column), value.value_or(0), !value.has_value());
  }
  void SetDouble(std::u16string_view column, std::optional<double> value) {
    Access().SetDouble(FRecord.data(), ColumnNo(column), value.value_or(0), !value.has_value());
  }
  void SetMemo(std::u16string_view column, std::u16string_view text) {
    // An empty text adds no blob, and blobs wait in FBlobs until the next Append.
    if (!text.empty())
      FBlobs.push_back({static_cast<int16_t>(ColumnNo(column)), {}, std::u16string(text)});
  }
  void Append() {
    if (FRelation->AppendRecord(FRecord.data(), FBlobs) < 0) {
      throw ERecipeDatabase("Nem írható " + TableText(FName) + ": " +
                            ToUtf8(FRelation->LastErrorMessage()));
    }
    // The blobs are cleared only after a successful append; a failure throws first.
    FBlobs.clear();
  }

 private:
  vdb::TVdbColumnAccess Access() const { return FRelation->ColumnAccess(); }
  int ColumnNo(std::u16string_view column) const {
    // Find's index plus one gives the column number that the column access takes.
    return FRelation->ColumnDefs().Find(column) + 1;
  }

  const std::u16string FName;
  TVdbRelation* FRelation = nullptr;  // belongs to the session's catalog
  std::vector<uint8_t> FRecord;
  std::vector<vdb::TVdbBlobData> FBlobs;
};

// Each distinct value (under the recipe collation) once, in the order of first use.
void AppendLookup(TCreationSession& session, std::u16string_view table, std::u16string_view column,
                  const std::vector<std::u16string>& values) {
  // Values are compared under the recipe collation, not byte for byte. For {"Sajt", "", "Sajt",
  // "Túró"} the table gets "Sajt" and "Túró": the empty value is skipped and the repeat is found
  // among those written.
  const vdb::TVdbCollation& collation = vdb::TVdbCollation::Get(kRecipeCollation);
  std::vector<std::u16string> written;
  TTableWriter writer(session, table);
  for (const std::u16string& value : values) {
    if (value.empty()) continue;
    bool known = false;
    for (const std::u16string& w : written) known = known || collation.Compare(w, value) == 0;
    if (known) continue;
    writer.Begin();
    writer.SetText(column, value);
    writer.Append();
    written.push_back(value);
  }
}

// Each ingredient line carries its recipe's name, and HVALOSZ holds the recipe's number of
// ingredient lines.
void AppendRecipes(TCreationSession& session, const std::vector<TSampleRecipe>& recipes) {
  TTableWriter recept(session, schema::kRecept);
  TTableWriter ingredients(session, schema::kRecept_hv);
  std::vector<std::u16string> foodTypes;
  std::vector<std::u16string> mainIngredients;
  for (const TSampleRecipe& recipe : recipes) {
    recept.Begin();
    recept.SetText(schema::kNEV, recipe.Name);
    recept.SetText(schema::kETELTIP, recipe.FoodType);
    recept.SetText(schema::kJALAPA, recipe.MainIngredient);
    recept.SetInt(schema::kELKIDO, recipe.PreparationTime);
    recept.SetInt(schema::kELKNF, recipe.Difficulty);
    recept.SetInt(schema::kENERG, recipe.Energy);
    recept.SetInt(schema::kHVALOSZ, static_cast<int>(recipe.Ingredients.size()));
    recept.SetMemo(schema::kLEIRAS, recipe.Description);
    recept.Append();
    for (const TSampleIngredient& ingredient : recipe.Ingredients) {
      ingredients.Begin();
      ingredients.SetText(schema::kNEV, recipe.Name);
      ingredients.SetText(schema::kHV_NEV, ingredient.Name);
      ingredients.SetDouble(schema::kHV_MENNY, ingredient.Quantity);
      ingredients.SetText(schema::kHV_MENNYE, ingredient.Unit);
      ingredients.SetText(schema::kHV_MEGJ, ingredient.Remark);
      ingredients.Append();
    }
    foodTypes.push_back(recipe.FoodType);
    mainIngredients.push_back(recipe.MainIngredient);
  }
  // The lookup tables are filled after all recipes, from the values in recipe order, so each food
  // type and main ingredient is written once.
  AppendLookup(session, schema::kEteltip, schema::kETELTIP, foodTypes);
  AppendLookup(session, schema::kJalapa, schema::kJALAPA, mainIngredients);
}

void CreateTables(TCreationSession& session) {
  for (vdb::TVdbTableCreation& creation : RecipeTableCreations()) {
    const std::string what = "Nem hozható létre " + TableText(creation.StorageName);
    std::unique_ptr<vdb::TVdbTableDefinition> definition;
    vdb::TVdbLastError errors;
    // The definition is checked and built before the catalog creates the table; a rejected
    // definition reports the engine's collected errors.
    if (vdb::VdbDefineTable(creation, nullptr, errors, definition) < 0) {
      throw ERecipeDatabase(what + ": " + ToUtf8(errors.Message()));
    }
    session.Check(session->Catalog().CreateTable(*definition), what);
  }
}

void CreateIn(const std::filesystem::path& dir, const std::vector<TSampleRecipe>* recipes) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(dir, error).lexically_normal();
  // An empty name is refused even though absolute() succeeds on it.
  if (error || dir.empty()) throw ERecipeDatabase("Hibás könyvtárnév: " + dir.string());
  if (std::filesystem::exists(absolute) && !std::filesystem::is_directory(absolute)) {
    throw ERecipeDatabase("Nem könyvtár: " + absolute.string());
  }
  if (const std::vector<std::string> existing = ExistingRecipeDatabaseFiles(absolute);
      !existing.empty()) {
    std::string list;
    // The names are joined as "a, b, c".
    for (const std::string& name : existing) list += (list.empty() ? "" : ", ") + name;
    throw ERecipeDatabase("A(z) " + absolute.string() +
                          " könyvtárban már van adatbázis-állomány, nem írom felül: " + list);
  }
  const std::u16string location = FromUtf8(absolute.string());
  // The undo is made before the session. The directory is listed before the engine touches it, and
  // the undo's destructor runs only after the inner block has ended the session.
  TCreationUndo undo(absolute);
  {
    TCreationSession session;
    // The engine makes the directory only when it was missing; an existing one is used as it is.
    if (!std::filesystem::exists(absolute)) {
      session.Check(session->CreateDatabase(location), "Nem hozható létre a könyvtár");
    }
    vdb::TVdbOpenDbOptions options;
    // The database is opened exclusively for the time of the creation.
    options.Exclusive = true;
    session.Check(session->OpenDb(location, options), "Nem nyitható meg az adatbázis");
    CreateTables(session);
    // With no recipes, the tables are created empty.
    if (recipes != nullptr) AppendRecipes(session, *recipes);
    session->CloseDb();
  }
  // Reached only when every step succeeded; from here the undo leaves everything in place.
  undo.Commit();
}

}  // namespace

std::vector<std::string> ExistingRecipeDatabaseFiles(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // The names are returned in the order of kRecipeDatabaseFiles; an entry whose existence cannot
  // be checked counts as absent.
  for (std::u16string_view name : kRecipeDatabaseFiles) {
    std::error_code ignored;
    const std::string utf8 = ToUtf8(name);
    if (std::filesystem::exists(dir / utf8, ignored)) names.push_back(utf8);
  }
  return names;
}

void CreateRecipeDatabase(const std::filesystem::path& dir,
                          const std::vector<TSampleRecipe>* recipes) {
  // What the file system or the engine raise (a value a column cannot take) reaches the
  // caller as the one kind of failure, after the undo has run.
  try {
    CreateIn(dir, recipes);
  } catch (const ERecipeDatabase&) {
    // ERecipeDatabase passes unchanged; only other exceptions get the general prefix.
    throw;
  } catch (const std::exception& e) {
    throw ERecipeDatabase(std::string("Nem hozható létre az adatbázis: ") + e.what());
  }
}

void CreateRecipeDatabase(const std::filesystem::path& dir, bool withSample) {
  if (!withSample) return CreateRecipeDatabase(dir, nullptr);
  std::vector<TSampleRecipe> recipes;
  try {
    // The sample file is read before CreateIn runs, so a failed read leaves the directory
    // untouched.
    recipes = ReadSampleRecipes(SampleRecipesBesideExecutable());
  } catch (const ESampleRecipes& e) {
    throw ERecipeDatabase(e.what());
  }
  CreateRecipeDatabase(dir, &recipes);
}

}  // namespace kx
