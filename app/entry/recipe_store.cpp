/*
 * Carries out the recipe register's writes on the data module's tables. It stores new recipes with
 * their ingredients copied from a scratch table, renames and edits recipes, adds and removes a
 * recipe's ingredients, and deletes recipes. Writes that span tables run through InTransaction. It
 * runs the work, calls the Write hook once more, then commits. On any exception it cancels pending
 * inserts, rolls back, refreshes the tables and rethrows. The Write hook calls BeforeWrite, when
 * set, before each record write. New food types and main ingredients are added to their lookup
 * tables on the way. Name checks and ingredient counts use separate cursors, so the window-bound
 * tables keep their position.
 */
#include "app/entry/recipe_store.h"

#include "app/schema/recipe_schema.h"
#include "platform/data/data_errors.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"

namespace kx {

using data::TFieldValue;
using dataset::TVdbTable;
using widgets::ToQString;
using widgets::ToU16;

namespace {

// A cursor of its own on a table of the register, for looking records up and changing them
// without moving the windows' tables. A pending change is dropped when it goes.
class TOwnCursor {
 public:
  // A separate table on the same database and index. Its ranges and moves leave the window-bound
  // tables where they are.
  TOwnCursor(dataset::TVdbDatabase& database, const char16_t* tableName,
             const char16_t* indexName) {
    Table.SetDatabaseName(database.DatabaseName());
    Table.SetTableName(tableName);
    Table.SetIndexName(indexName);
    Table.Open();
  }
  // A destructor is noexcept, so an exception escaping it would terminate the program. Swallowing
  // here also keeps the operation's own error as the one the caller sees.
  ~TOwnCursor() {
    try {
      if (Table.State() == data::dsEdit || Table.State() == data::dsInsert) Table.Cancel();
      Table.Close();
    } catch (const std::exception&) {
      // Closing a cursor of a lookup frees memory only; the operation's own error counts.
    }
  }
  TOwnCursor(const TOwnCursor&) = delete;
  TOwnCursor& operator=(const TOwnCursor&) = delete;

  TVdbTable Table;
};

TFieldValue Text(const QString& text) {
  return TFieldValue{ToU16(text)};
}

// An input that is blank after trimming clears the field instead of storing 0.
void SetDigits(data::TField& field, const QString& text) {
  if (const std::optional<int> value = DigitsValue(text)) {
    field.SetAsInteger(*value);
  } else {
    field.Clear();
  }
}

bool Editing(const TVdbTable& table) {
  return table.State() == data::dsEdit || table.State() == data::dsInsert;
}

}  // namespace

void TRecipeStore::Write() {
  if (BeforeWrite) BeforeWrite();
}

// Callers list every table the work writes to, so that Undo can cancel and refresh exactly those.
void TRecipeStore::InTransaction(std::initializer_list<TVdbTable*> written,
                                 const std::function<void()>& work) {
  dataset::TVdbDatabase& database = FData.VdbDatabase1;
  database.StartTransaction();
  try {
    work();
    // The hook after the work counts as the commit's write. A failure there still rolls back
    // everything the work wrote.
    Write();
  } catch (...) {
    Undo(written);
    throw;
  }
  database.Commit();
}

void TRecipeStore::Undo(std::initializer_list<TVdbTable*> written) {
  // New records that could not be posted are dropped; the current recipe's pending edit
  // stays for the user to finish or drop. What was written is undone, and the tables read
  // their records again.
  for (TVdbTable* table : written) {
    // Only inserts are cancelled. An edit begun on tbl_Recept, for example by CheckedRename, stays
    // pending.
    if (table->State() == data::dsInsert) table->Cancel();
  }
  // Rollback runs inside RunReportingErrors, so a failing rollback is reported without replacing
  // the exception being rethrown.
  widgets::RunReportingErrors([this] { FData.VdbDatabase1.Rollback(); });
  for (TVdbTable* table : written) {
    // Closed tables and tables still editing are not refreshed, which keeps the user's pending
    // change in place.
    if (table->Active() && !Editing(*table)) table->Refresh();
  }
}

bool TRecipeStore::EnsureLookup(TVdbTable& table, const char16_t* column, const QString& text,
                                const QString& errorCaption) {
  // A blank value adds no lookup row and reports no change.
  if (TrimSpaces(text).isEmpty()) return false;
  bool found = false;
  try {
    // The index is switched to the searched column. A search error is reported and then treated as
    // "not found", so the value is still inserted.
    table.SetIndexName(column);
    found = table.FindKey({Text(text)});
  } catch (const data::EDatabaseError&) {
    widgets::MessageBoxes().Show(errorCaption, entry_msg::kError);
  }
  if (found) return false;
  Write();
  table.Insert();
  table.FieldByName(column).SetAsString(ToU16(text));
  table.Post();
  // True tells the caller that this lookup list gained a row.
  return true;
}

TLookupChanges TRecipeStore::EnsureLookups(const QString& foodType, const QString& mainIngredient) {
  TLookupChanges changes;
  changes.foodTypes =
      EnsureLookup(FData.tbl_T_Eteltip, schema::kETELTIP, foodType, entry_msg::kFoodTypeSearch);
  changes.mainIngredients = EnsureLookup(FData.tbl_T_Jalapa, schema::kJALAPA, mainIngredient,
                                         entry_msg::kMainIngredientSearch);
  return changes;
}

// ---- Entry ----

bool TRecipeStore::RecipeNameTaken(const QString& name) {
  TVdbTable& recipes = FData.tbl_Recept;
  try {
    // Switches the bound recipe table to the name index. A search error is reported and the name
    // is then treated as free.
    recipes.SetIndexName(schema::kNEV);
    return recipes.FindKey({Text(name)});
  } catch (const data::EDatabaseError&) {
    widgets::MessageBoxes().Show(entry_msg::kRecipeSearch, entry_msg::kError);
    return false;
  }
}

TLookupChanges TRecipeStore::StoreNewRecipe(const TRecipeInput& input) {
  TVdbTable& recipes = FData.tbl_Recept;
  TVdbTable& ingredients = FData.tbl_Recept_hv;
  TVdbTable& scratch = FData.tbl_Recept_hv_tmp;
  TLookupChanges changes;
  InTransaction({&recipes, &ingredients, &FData.tbl_T_Eteltip, &FData.tbl_T_Jalapa}, [&] {
    Write();
    recipes.Insert();
    recipes.FieldByName(schema::kNEV).SetAsString(ToU16(input.name));
    recipes.FieldByName(schema::kETELTIP).SetAsString(ToU16(input.foodType));
    recipes.FieldByName(schema::kJALAPA).SetAsString(ToU16(input.mainIngredient));
    SetDigits(recipes.FieldByName(schema::kELKIDO), input.time);
    SetDigits(recipes.FieldByName(schema::kELKNF), input.difficulty);
    SetDigits(recipes.FieldByName(schema::kENERG), input.energy);
    // HVALOSZ takes the scratch table's row count. The recipe row is posted before its
    // ingredients.
    recipes.FieldByName(schema::kHVALOSZ).SetAsInteger(scratch.RecordCount());
    recipes.FieldByName(schema::kLEIRAS).SetAsString(ToU16(input.description));
    recipes.Post();

    if (!scratch.IsEmpty()) {
      // Each scratch row is copied under the new recipe's name. The scratch table itself is left
      // as it is.
      for (scratch.First(); !scratch.Eof(); scratch.Next()) {
        Write();
        ingredients.Insert();
        ingredients.FieldByName(schema::kNEV).SetAsString(ToU16(input.name));
        for (const char16_t* column :
             {schema::kHV_NEV, schema::kHV_MENNY, schema::kHV_MENNYE, schema::kHV_MEGJ}) {
          ingredients.FieldByName(column).SetValue(scratch.FieldByName(column).Value());
        }
        ingredients.Post();
      }
    }
    // Runs inside the transaction, so a failing lookup insert also undoes the recipe and its
    // ingredients.
    changes = EnsureLookups(input.foodType, input.mainIngredient);
  });
  return changes;
}

namespace {

void FillIngredient(TVdbTable& table, const TIngredientInput& input) {
  table.FieldByName(schema::kHV_NEV).SetAsString(ToU16(input.name));
  if (const std::optional<double> quantity = QuantityValue(input.quantity)) {
    table.FieldByName(schema::kHV_MENNY).SetAsFloat(*quantity);
  }
  table.FieldByName(schema::kHV_MENNYE).SetAsString(ToU16(input.unit));
  table.FieldByName(schema::kHV_MEGJ).SetAsString(ToU16(input.remark));
}

}  // namespace

void TRecipeStore::AddScratchIngredient(const TIngredientInput& input) {
  TVdbTable& scratch = FData.tbl_Recept_hv_tmp;
  // Insert happens before the try. Any failure while filling or posting cancels it, so the scratch
  // table never stays in insert state.
  scratch.Insert();
  try {
    FillIngredient(scratch, input);
    scratch.Post();
  } catch (...) {
    scratch.Cancel();
    throw;
  }
}

bool TRecipeStore::RemoveScratchIngredient() {
  TVdbTable& scratch = FData.tbl_Recept_hv_tmp;
  // With no rows there is nothing to remove, and false is returned.
  if (scratch.RecordCount() < 1) return false;
  scratch.Delete();
  return true;
}

void TRecipeStore::EmptyScratchList() {
  TVdbTable& scratch = FData.tbl_Recept_hv_tmp;
  // The table is closed around EmptyTable and reopened empty.
  scratch.Close();
  scratch.EmptyTable();
  scratch.Open();
}

// ---- Modification ----

std::optional<QString> TRecipeStore::CheckedRename(const QString& storedName) {
  TVdbTable& recipes = FData.tbl_Recept;
  // An edit is begun if none is pending, and UpdateRecord runs before NEV is read, so the name
  // read is the one being edited.
  if (!Editing(recipes)) recipes.Edit();
  recipes.UpdateRecord();
  const QString name = ToQString(recipes.FieldByName(schema::kNEV).AsString());
  // An unchanged name means no rename and no duplicate search.
  if (name == storedName) return std::nullopt;
  if (TrimSpaces(name).isEmpty()) throw ERecipeRefused(entry_msg::kNameMissing);
  TOwnCursor others(FData.VdbDatabase1, schema::kRecept, schema::kNEV);
  // The index may take two spellings for one name; the recipe itself does not count.
  if (others.Table.FindKey({Text(name)}) &&
      ToQString(others.Table.FieldByName(schema::kNEV).AsString()) != storedName) {
    throw ERecipeRefused(entry_msg::kNameTaken);
  }
  return name;
}

int TRecipeStore::CountIngredients(const QString& recipeName) {
  TOwnCursor ingredients(FData.VdbDatabase1, schema::kRecept_hv, schema::kNEV);
  // Counts only the rows whose NEV equals the recipe's name.
  ingredients.Table.SetRange({Text(recipeName)}, {Text(recipeName)});
  return ingredients.Table.RecordCount();
}

void TRecipeStore::MoveIngredients(const QString& from, const QString& to) {
  TOwnCursor ingredients(FData.VdbDatabase1, schema::kRecept_hv, schema::kNEV);
  TVdbTable& table = ingredients.Table;
  table.SetRange({Text(from)}, {Text(from)});
  // Each record leaves the range once it carries the new name.
  for (int left = table.RecordCount(); left > 0 && !table.IsEmpty(); --left) {
    table.First();
    table.Edit();
    table.FieldByName(schema::kNEV).SetAsString(ToU16(to));
    Write();
    table.Post();
  }
}

TLookupChanges TRecipeStore::FinishRecipe(const TRecipeTexts& texts,
                                          const std::optional<QString>& rename, bool recount) {
  TVdbTable& recipes = FData.tbl_Recept;
  if (!Editing(recipes)) recipes.Edit();
  if (recount) {
    // Counted under the stored name because MoveIngredients runs only afterwards. The count
    // includes the ingredient just added or deleted in the same transaction.
    recipes.FieldByName(schema::kHVALOSZ).SetAsInteger(CountIngredients(texts.storedName));
  }
  recipes.FieldByName(schema::kETELTIP).SetAsString(ToU16(texts.foodType));
  recipes.FieldByName(schema::kJALAPA).SetAsString(ToU16(texts.mainIngredient));
  const TLookupChanges changes = EnsureLookups(texts.foodType, texts.mainIngredient);
  // Ingredients move to the new name before the recipe row is posted, all within the caller's
  // transaction.
  if (rename) MoveIngredients(texts.storedName, *rename);
  Write();
  recipes.Post();
  return changes;
}

TLookupChanges TRecipeStore::AddRecipeIngredient(const TIngredientInput& input,
                                                 const TRecipeTexts& texts) {
  TVdbTable& ingredients = FData.tbl_Recept_hv;
  TLookupChanges changes;
  // Runs before the transaction. A refused name throws with nothing written yet.
  const std::optional<QString> rename = CheckedRename(texts.storedName);
  InTransaction({&FData.tbl_Recept, &ingredients, &FData.tbl_T_Eteltip, &FData.tbl_T_Jalapa}, [&] {
    Write();
    ingredients.Insert();
    ingredients.FieldByName(schema::kNEV).SetAsString(ToU16(texts.storedName));
    FillIngredient(ingredients, input);
    ingredients.Post();
    changes = FinishRecipe(texts, rename, true);
  });
  // Re-read after the commit so the bound grid shows the new row.
  ingredients.Refresh();
  return changes;
}

bool TRecipeStore::RemoveRecipeIngredient(const TRecipeTexts& texts, TLookupChanges& changes) {
  TVdbTable& ingredients = FData.tbl_Recept_hv;
  // Returns false with nothing changed when the recipe has no ingredients. Otherwise the current
  // ingredient row is deleted.
  if (ingredients.RecordCount() < 1) return false;
  const std::optional<QString> rename = CheckedRename(texts.storedName);
  InTransaction({&FData.tbl_Recept, &ingredients, &FData.tbl_T_Eteltip, &FData.tbl_T_Jalapa}, [&] {
    Write();
    ingredients.Delete();
    changes = FinishRecipe(texts, rename, true);
  });
  ingredients.Refresh();
  return true;
}

TLookupChanges TRecipeStore::PostRecipe(const TRecipeTexts& texts) {
  TLookupChanges changes;
  const std::optional<QString> rename = CheckedRename(texts.storedName);
  InTransaction(
      {&FData.tbl_Recept, &FData.tbl_Recept_hv, &FData.tbl_T_Eteltip, &FData.tbl_T_Jalapa},
      [&] { changes = FinishRecipe(texts, rename, false); });
  FData.tbl_Recept_hv.Refresh();
  return changes;
}

// ---- Deletion ----

void TRecipeStore::DeleteRecipe() {
  TVdbTable& recipes = FData.tbl_Recept;
  TVdbTable& ingredients = FData.tbl_Recept_hv;
  // Nothing to delete: the dataset's own error, before a transaction is begun.
  if (recipes.IsEmpty()) recipes.Delete();
  // The name is kept so the recipe can be found again after a failed deletion.
  const std::u16string name = recipes.FieldByName(schema::kNEV).AsString();
  try {
    InTransaction({&recipes, &ingredients}, [&] {
      if (ingredients.RecordCount() >= 1) {
        ingredients.First();
        // Deletes from the first row until the table is empty. Two ingredients give two writes
        // here, then one for the recipe and one before the commit.
        while (!ingredients.IsEmpty()) {
          Write();
          ingredients.Delete();
        }
      }
      Write();
      recipes.Delete();
    });
  } catch (...) {
    // The recipe is back: it is the current one again, as the user saw it.
    widgets::RunReportingErrors([&] { recipes.FindKey({TFieldValue{name}}); });
    throw;
  }
}

}  // namespace kx
