/*
 * Imports recipe candidates into the database in two steps per recipe. Plan decides, without
 * writing, the outcome, the fitted recipe and the text for the report line. Store then writes the
 * recipe in a transaction of its own. TImportRun holds the four tables, the options and the names
 * taken so far, so a later candidate can clash with an earlier one even in a dry run. A database
 * error rolls back the current recipe and stops the run, and every later candidate is reported as
 * not reached. TImportReport counts the lines by outcome for the summary.
 */
#include "app/exchange/recipe_import.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "app/exchange/own_table.h"
#include "app/exchange/recipe_fit.h"
#include "app/schema/recipe_schema.h"
#include "engine/types/collation.h"
#include "platform/os/format.h"
#include "platform/os/text.h"

namespace kx {

namespace {

using data::TFieldValue;
using dataset::TVdbTable;

// The highest number that FreeName tries in a " (n)" suffix before giving up.
constexpr int kLastFreeNumber = 9999;

std::u16string Joined(const std::vector<std::u16string>& parts) {
  std::u16string text;
  for (const std::u16string& part : parts) text += (text.empty() ? u"" : u"; ") + part;
  return text;
}

bool IsBlank(std::u16string_view text) {
  // Empty text, and text of only spaces, tabs and non-breaking spaces, counts as blank.
  return text.find_first_not_of(u" \t\u00A0") == std::u16string_view::npos;
}

std::u16string MessageOf(const std::exception& error) {
  // The program's own Exception type gives its UTF-16 message; any other exception gives what()
  // through FromUtf8.
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  return FromUtf8(error.what());
}

// How a line names a recipe: its name as the file gave it, or where it was read.
std::u16string RecipeLabel(const TRecipeCandidate& candidate) {
  if (IsBlank(candidate.Recipe.Name)) return candidate.Source;
  return Quoted(candidate.Recipe.Name);
}

// What is decided about one recipe before anything is written.
struct TPlan {
  // Plans made by Refused fill in only Outcome and Reason.
  TImportOutcome Outcome = ioImported;
  TSampleRecipe Recipe;                        // fitted, under the name it is stored by
  std::optional<std::u16string> ReplacedName;  // the stored recipe it takes the place of
  std::vector<std::u16string> Notes;           // shortenings and cuts, for the line
  std::u16string Reason;                       // why it is refused or skipped
  bool FitWouldStore = false;                  // refused for values that fitting would cut
};

// One import: the tables, and the names stored (or, in a dry run, that would be) so far.
class TImportRun {
 public:
  // The database, the options and the callback are held by reference, so the run must not outlive
  // them; TRecipeImport::Run keeps it local.
  TImportRun(dataset::TVdbDatabase& database, const TImportOptions& options,
             const std::function<void()>& beforeWrite)
      : FDatabase(database),
        FOptions(options),
        FBeforeWrite(beforeWrite),
        FCollation(vdb::TVdbCollation::Get(kRecipeCollation)),
        FRecipes(database, schema::kRecept, schema::kNEV),
        FIngredients(database, schema::kRecept_hv, schema::kNEV),
        FFoodTypes(database, schema::kEteltip, schema::kETELTIP),
        FMainIngredients(database, schema::kJalapa, schema::kJALAPA) {}

  TImportReport Run(const std::vector<TRecipeCandidate>& candidates) {
    TImportReport report;
    report.DryRun = FOptions.DryRun;
    bool stopped = false;
    for (const TRecipeCandidate& candidate : candidates) {
      const std::u16string label = RecipeLabel(candidate);
      // Once a recipe has failed to be written, each later candidate gets a not-reached line
      // without being planned.
      if (stopped) {
        report.Lines.push_back({ioNotReached,
                                label + u": nem importálva, az importálás egy hiba miatt leállt",
                                false});
        continue;
      }
      TPlan plan = Plan(candidate);
      // In a dry run nothing is written, yet the line reports the outcome as if it had been.
      if (plan.Outcome != ioRefused && plan.Outcome != ioSkipped && !FOptions.DryRun) {
        try {
          Store(plan);
        } catch (const std::exception& error) {
          report.Lines.push_back(
              {ioFailed,
               label + u": nem importálva, adatbázis-hiba: " + MessageOf(error) + RollBack(),
               false});
          // The failed recipe is not recorded as taken, and no later candidate is planned.
          stopped = true;
          continue;
        }
      }
      if (plan.Outcome != ioRefused && plan.Outcome != ioSkipped) {
        // The name is recorded even in a dry run, so a later candidate with the same name clashes
        // with it.
        FTaken.push_back(plan.Recipe.Name);
      }
      report.Lines.push_back({plan.Outcome, label + u": " + LineText(plan), plan.FitWouldStore});
    }
    return report;
  }

 private:
  std::u16string LineText(const TPlan& plan) const {
    const bool dry = FOptions.DryRun;
    std::u16string text;
    switch (plan.Outcome) {
      case ioImported:
        text = dry ? u"importálható" : u"importálva";
        break;
      case ioRenamed:
        text = (dry ? u"importálható " : u"importálva ") + Quoted(plan.Recipe.Name) + u" néven";
        break;
      case ioReplaced:
        text = dry ? u"a tárolt receptet lecserélné" : u"a tárolt receptet lecserélte";
        break;
      case ioSkipped:
      case ioRefused:
        return plan.Reason;
      // No plan ever carries a failed or not-reached outcome, so the text stays empty for them.
      default:
        break;
    }
    if (!plan.Notes.empty()) text += u"; " + Joined(plan.Notes);
    return text;
  }

  TPlan Plan(const TRecipeCandidate& candidate) {
    TSampleRecipe recipe = candidate.Recipe;
    // The main ingredient is looked up from the keywords only when MainIngredientGiven is false
    // and the value is empty.
    if (!candidate.MainIngredientGiven && recipe.MainIngredient.empty()) {
      recipe.MainIngredient = KeywordInLookup(candidate.Keywords);
    }
    TFittedRecipe fitted = FitToColumns(std::move(recipe));
    TPlan plan;
    plan.Recipe = std::move(fitted.Recipe);
    plan.Notes = fitted.Shortened;
    // Faults found while reading the file come first, then those found by fitting, and both refuse
    // the recipe alike.
    std::vector<TRecipeFault> faults = candidate.Faults;
    faults.insert(faults.end(), fitted.Faults.begin(), fitted.Faults.end());

    // A blank name is refused before any other fault is considered, so the reason names only the
    // missing name.
    if (IsBlank(plan.Recipe.Name)) {
      return Refused(u"nem importálva: nincs neve (name)");
    }
    if (!faults.empty()) {
      std::vector<std::u16string> problems;
      std::vector<std::u16string> cuts;
      for (const TRecipeFault& fault : faults) {
        problems.push_back(fault.Problem);
        cuts.push_back(fault.Fitted);
      }
      // Without the fit option, any fault refuses the recipe, and FitWouldStore marks it as one
      // that fitting would store. With the option, what each cut did joins the notes.
      if (!FOptions.Fit) {
        TPlan refused = Refused(u"nem importálva: " + Joined(problems));
        refused.FitWouldStore = true;
        return refused;
      }
      plan.Notes.insert(plan.Notes.end(), cuts.begin(), cuts.end());
    }

    const std::optional<std::u16string> stored = TakenName(plan.Recipe.Name);
    if (!stored) return plan;
    switch (FOptions.Clash) {
      case ncSkip:
        return Refused(u"kihagyva, már van ilyen nevű recept", ioSkipped);
      case ncRename:
        // For example, when the name Leves is taken, FreeName tries Leves (2), then Leves (3), and
        // so on.
        if (const std::optional<std::u16string> free = FreeName(plan.Recipe.Name)) {
          plan.Recipe.Name = *free;
          plan.Outcome = ioRenamed;
          return plan;
        }
        return Refused(u"nem importálva: nincs szabad név a számozott változatai között");
      case ncReplace:
        // The stored spelling of the clashing name is kept, so that DeleteStored removes the old
        // recipe by that spelling.
        plan.ReplacedName = stored;
        plan.Outcome = ioReplaced;
        return plan;
    }
    return plan;
  }

  static TPlan Refused(std::u16string reason, TImportOutcome outcome = ioRefused) {
    TPlan plan;
    plan.Outcome = outcome;
    plan.Reason = std::move(reason);
    return plan;
  }

  // The first keyword that Jalapa holds, as Jalapa spells it; empty when none.
  std::u16string KeywordInLookup(const std::vector<std::u16string>& keywords) {
    TVdbTable& lookup = FMainIngredients.Table;
    for (const std::u16string& keyword : keywords) {
      // A keyword longer than the column is not looked up.
      if (keyword.size() > static_cast<size_t>(kFoodTypeWidth)) continue;
      if (lookup.FindKey({TFieldValue{keyword}}))
        return lookup.FieldByName(schema::kJALAPA).AsString();
    }
    return {};
  }

  // The stored name that name clashes with: a recipe of the database, or one this import
  // stored (or in a dry run would have).
  std::optional<std::u16string> TakenName(const std::u16string& name) {
    TVdbTable& recipes = FRecipes.Table;
    if (recipes.FindKey({TFieldValue{name}})) return recipes.FieldByName(schema::kNEV).AsString();
    const auto taken = std::find_if(FTaken.begin(), FTaken.end(), [&](const std::u16string& other) {
      // Names taken by this import are compared with the recipe collation, not unit by unit.
      return FCollation.Compare(other, name) == 0;
    });
    if (taken != FTaken.end()) return *taken;
    return std::nullopt;
  }

  std::optional<std::u16string> FreeName(const std::u16string& name) {
    for (int number = 2; number <= kLastFreeNumber; ++number) {
      const std::u16string suffix = Format(u" (%d)", {number});
      // The base is cut so that base and suffix fit kRecipeNameLimit together. A 40-unit name with
      // " (2)" keeps its first 36 units, or fewer if CutText drops trailing spaces.
      const std::u16string candidate =
          CutText(name, static_cast<size_t>(kRecipeNameLimit) - suffix.size()) + suffix;
      if (!TakenName(candidate)) return candidate;
    }
    return std::nullopt;
  }

  void Write() {
    // When set, FBeforeWrite is called before each insert, each delete and the commit. An
    // exception it raises aborts Store just as a database error does.
    if (FBeforeWrite) FBeforeWrite();
  }

  void Store(const TPlan& plan) {
    // The old recipe is deleted inside the same transaction, so a later failure rolls the deletion
    // back too.
    FDatabase.StartTransaction();
    if (plan.ReplacedName) DeleteStored(*plan.ReplacedName);
    const TSampleRecipe& recipe = plan.Recipe;
    TVdbTable& recipes = FRecipes.Table;
    Write();
    recipes.Insert();
    recipes.FieldByName(schema::kNEV).SetAsString(recipe.Name);
    recipes.FieldByName(schema::kETELTIP).SetAsString(recipe.FoodType);
    recipes.FieldByName(schema::kJALAPA).SetAsString(recipe.MainIngredient);
    // An absent integer leaves its field unset on the new record.
    SetInteger(recipes.FieldByName(schema::kELKIDO), recipe.PreparationTime);
    SetInteger(recipes.FieldByName(schema::kELKNF), recipe.Difficulty);
    SetInteger(recipes.FieldByName(schema::kENERG), recipe.Energy);
    recipes.FieldByName(schema::kHVALOSZ)
        .SetAsInteger(static_cast<int32_t>(recipe.Ingredients.size()));
    recipes.FieldByName(schema::kLEIRAS).SetAsString(recipe.Description);
    recipes.Post();

    TVdbTable& ingredients = FIngredients.Table;
    for (const TSampleIngredient& ingredient : recipe.Ingredients) {
      Write();
      ingredients.Insert();
      ingredients.FieldByName(schema::kNEV).SetAsString(recipe.Name);
      ingredients.FieldByName(schema::kHV_NEV).SetAsString(ingredient.Name);
      if (ingredient.Quantity)
        ingredients.FieldByName(schema::kHV_MENNY).SetAsFloat(*ingredient.Quantity);
      ingredients.FieldByName(schema::kHV_MENNYE).SetAsString(ingredient.Unit);
      ingredients.FieldByName(schema::kHV_MEGJ).SetAsString(ingredient.Remark);
      ingredients.Post();
    }
    // Food type and main ingredient are added to their lookup tables only when they are not blank
    // and not yet present.
    EnsureLookup(FFoodTypes.Table, schema::kETELTIP, recipe.FoodType);
    EnsureLookup(FMainIngredients.Table, schema::kJALAPA, recipe.MainIngredient);
    Write();
    FDatabase.Commit();
  }

  static void SetInteger(data::TField& field, const std::optional<int>& value) {
    if (value) field.SetAsInteger(*value);
  }

  // The stored recipe of that name and its ingredients go.
  void DeleteStored(const std::u16string& name) {
    TVdbTable& ingredients = FIngredients.Table;
    ingredients.SetRange({TFieldValue{name}}, {TFieldValue{name}});
    // The loop calls Next only when a record in the range does not match the name exactly; a
    // matching record is deleted without it.
    for (ingredients.First(); !ingredients.Eof();) {
      if (ingredients.FieldByName(schema::kNEV).AsString() != name) {
        ingredients.Next();
        continue;
      }
      Write();
      ingredients.Delete();
    }
    ingredients.CancelRange();
    TVdbTable& recipes = FRecipes.Table;
    if (recipes.FindKey({TFieldValue{name}})) {
      Write();
      recipes.Delete();
    }
  }

  void EnsureLookup(TVdbTable& table, const char16_t* column, const std::u16string& value) {
    if (IsBlank(value) || table.FindKey({TFieldValue{value}})) return;
    Write();
    table.Insert();
    table.FieldByName(column).SetAsString(value);
    table.Post();
  }

  // Undoes the transaction of a failed recipe; what the undo itself says, for the line.
  std::u16string RollBack() {
    // Pending edits are cancelled first. Each table is refreshed after the rollback, and that
    // refresh is covered by the same catch.
    for (TOwnTable* table : {&FRecipes, &FIngredients, &FFoodTypes, &FMainIngredients}) {
      table->CancelPending();
    }
    std::u16string failure;
    try {
      if (FDatabase.InTransaction()) FDatabase.Rollback();
      for (TOwnTable* table : {&FRecipes, &FIngredients, &FFoodTypes, &FMainIngredients}) {
        table->Table.Refresh();
      }
    } catch (const std::exception& error) {
      // A failed undo does not stop the run's report: its message is returned to follow the
      // database error on the line.
      failure = u"; a visszavonás sem sikerült: " + MessageOf(error);
    }
    return failure;
  }

  dataset::TVdbDatabase& FDatabase;
  const TImportOptions& FOptions;
  const std::function<void()>& FBeforeWrite;
  const vdb::TVdbCollation& FCollation;
  TOwnTable FRecipes;
  TOwnTable FIngredients;
  TOwnTable FFoodTypes;
  TOwnTable FMainIngredients;
  std::vector<std::u16string> FTaken;
};

}  // namespace

int TImportReport::Count(TImportOutcome outcome) const {
  return static_cast<int>(
      std::count_if(Lines.begin(), Lines.end(),
                    [outcome](const TImportLine& line) { return line.Outcome == outcome; }));
}

int TImportReport::Stored() const {
  // Skipped lines are counted apart, in neither Stored nor NotStored.
  return Count(ioImported) + Count(ioRenamed) + Count(ioReplaced);
}

int TImportReport::NotStored() const {
  return Count(ioRefused) + Count(ioFailed) + Count(ioNotReached);
}

int TImportReport::Fittable() const {
  // Counts the lines refused only for values that fitting would store.
  return static_cast<int>(std::count_if(
      Lines.begin(), Lines.end(), [](const TImportLine& line) { return line.FitWouldStore; }));
}

std::u16string TImportReport::Summary() const {
  std::u16string text =
      Format(u"Összesen %d recept: %d %s, %d kihagyva, %d %s.",
             {Lines.size(), Stored(), DryRun ? u"importálható" : u"importálva", Skipped(),
              NotStored(), DryRun ? u"nem importálható" : u"nem importálva"});
  if (Count(ioFailed) > 0) text += u" Az importálás adatbázis-hiba miatt leállt.";
  if (DryRun) text += u" Próba volt: az adatbázis nem változott.";
  return text;
}

TImportReport TRecipeImport::Run(const std::vector<TRecipeCandidate>& candidates) {
  TImportRun run(FDatabase, FOptions, BeforeWrite);
  return run.Run(candidates);
}

}  // namespace kx
