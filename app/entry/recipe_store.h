#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>

#include "app/data_module/data_module2.h"
#include "app/entry/recipe_input.h"

namespace kx {

// A change of a recipe refused for a reason the user is told in a "Figyelem:" box (a new
// name that is empty or taken). Raised before anything is written.
class ERecipeRefused : public std::runtime_error {
 public:
  explicit ERecipeRefused(const QString& message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// Which lookup lists a change added a value to, so that the drop-downs are filled again.
struct TLookupChanges {
  bool foodTypes = false;
  bool mainIngredients = false;
};

// The current recipe as the modification window changes it: the name it is stored under
// and the two texts of the window that are not bound to the record.
struct TRecipeTexts {
  QString storedName;
  QString foodType;
  QString mainIngredient;
};

// The data operations of the recipe entry, modification and deletion windows, over the
// data module's tables (which must be open). Every operation that writes more than one
// record is one transaction of the database: when any of its writes fails, what it wrote
// is undone, the tables show their records again as they were, a pending edit of the
// current recipe stays as the user left it, and the error is raised again (the window
// shows it in the default error box). Lookup errors are shown ("Hiba történt !!!" with the
// table's caption) and count as not found.
class TRecipeStore {
 public:
  // The data module is borrowed and must outlive the store.
  explicit TRecipeStore(TDataModule2& data) : FData(data) {}

  // Called before every write of an operation (each post, each delete, the commit), so
  // that a test can make any of them fail by raising. Empty in the program.
  std::function<void()> BeforeWrite;

  // ---- Entry ----

  // Whether a recipe of that name (as typed) is stored; looked up by the NEV index. A
  // database error of the lookup is shown and counts as not found.
  bool RecipeNameTaken(const QString& name);
  // Stores a new recipe whose inputs passed the checks: the recipe (with the number of
  // scratch ingredients), the scratch ingredients under its name, and its food type and
  // characteristic ingredient in their lookup lists when missing. The new recipe is then
  // the current one. Does not empty the scratch list.
  TLookupChanges StoreNewRecipe(const TRecipeInput& input);
  // Adds an ingredient that passed the checks to the scratch list.
  void AddScratchIngredient(const TIngredientInput& input);
  // Removes the scratch list's current ingredient; false when the list is empty.
  bool RemoveScratchIngredient();
  // Empties the scratch list: closes it, empties it and opens it again.
  void EmptyScratchList();

  // ---- Modification of the current recipe ----
  //
  // Each ends with the recipe posted: the two texts copied into ETELTIP and JALAPA and
  // added to their lookup lists when missing. A changed name is carried over: refused with
  // ERecipeRefused when it is empty after trimming or another recipe has it, otherwise the
  // recipe's ingredients are moved to the new name in the same transaction.

  // Adds an ingredient that passed the checks to the recipe and sets HVALOSZ.
  TLookupChanges AddRecipeIngredient(const TIngredientInput& input, const TRecipeTexts& texts);
  // Removes the recipe's current ingredient and sets HVALOSZ; false (nothing done) when the
  // recipe has none.
  bool RemoveRecipeIngredient(const TRecipeTexts& texts, TLookupChanges& changes);
  // Posts the recipe being edited ("Módosít").
  TLookupChanges PostRecipe(const TRecipeTexts& texts);

  // ---- Deletion ----

  // Deletes the current recipe and every one of its ingredients. Raises the dataset's
  // error when there is no recipe.
  void DeleteRecipe();

 private:
  void Write();
  // Runs work as one transaction over the tables it writes (see the class comment).
  void InTransaction(std::initializer_list<dataset::TVdbTable*> written,
                     const std::function<void()>& work);
  void Undo(std::initializer_list<dataset::TVdbTable*> written);
  // Adds text to a lookup list when it is not empty after trimming and not there yet.
  bool EnsureLookup(dataset::TVdbTable& table, const char16_t* column, const QString& text,
                    const QString& errorCaption);
  TLookupChanges EnsureLookups(const QString& foodType, const QString& mainIngredient);
  // The recipe's new name when it differs from the stored one; raises ERecipeRefused when
  // it may not be taken. Puts the recipe into edit state.
  std::optional<QString> CheckedRename(const QString& storedName);
  // Sets the record's texts, HVALOSZ when recount, carries a rename over and posts.
  TLookupChanges FinishRecipe(const TRecipeTexts& texts, const std::optional<QString>& rename,
                              bool recount);
  int CountIngredients(const QString& recipeName);
  void MoveIngredients(const QString& from, const QString& to);

  TDataModule2& FData;
};

}  // namespace kx
