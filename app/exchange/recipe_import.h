#pragma once

// Storing recipes read from files in the register's tables.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/exchange/recipe_jsonld.h"
#include "dataset/components/vdb_database.h"

namespace kx {

// What happens to a recipe whose name is already stored (under the NEV index's collation).
enum TNameClash : uint8_t {
  ncSkip,     // skipped and reported
  ncRename,   // stored under the first free name "Név (2)", "Név (3)" … within 40 characters
  ncReplace,  // the stored recipe and its ingredients replaced
};

struct TImportOptions {
  TNameClash Clash = ncSkip;
  // Values that do not fit their columns are cut (and the cuts reported) instead of
  // refusing the recipe.
  bool Fit = false;
  // Everything is checked and reported, nothing is stored.
  bool DryRun = false;
};

enum TImportOutcome : uint8_t {
  ioImported,    // stored under its own name
  ioRenamed,     // stored under a free name
  ioReplaced,    // stored in place of the recipe of its name
  ioSkipped,     // its name is taken, and it was left out as asked
  ioRefused,     // a value does not fit (and fitting was not asked for), or it has no name
  ioFailed,      // the database refused a write: nothing of it is stored
  ioNotReached,  // after a failure: not tried
};

// One line of the report: a recipe and what became of it.
struct TImportLine {
  TImportOutcome Outcome;
  std::u16string Text;  // "„Gulyásleves”: importálva"
  // Refused for values that do not fit, which fitting would have cut.
  bool FitWouldStore = false;
};

// What an import did, one line per recipe in the order they were read.
struct TImportReport {
  std::vector<TImportLine> Lines;
  bool DryRun = false;

  int Count(TImportOutcome outcome) const;
  // Stored (under any name), left out as asked, or not.
  int Stored() const;
  int Skipped() const { return Count(ioSkipped); }
  int NotStored() const;
  // How many recipes fitting would have let through.
  int Fittable() const;
  // Whether every recipe was stored or deliberately skipped.
  bool Complete() const { return NotStored() == 0; }
  // "Összesen 12 recept: 9 importálva, 2 kihagyva, 1 nem importálva."
  std::u16string Summary() const;
};

// Imports recipes into a recipe database through its database component (connected; in
// the program the data module's), with table components of its own, which open the
// tables shared: another program (the register itself) may have them open.
//
// For each recipe in turn: JALAPA, when the file gave none, is the first keyword already
// in Jalapa (as Jalapa spells it); the values are fitted to the columns (FitToColumns);
// a recipe without a name, or with a value that does not fit or could not be read, is
// refused unless Fit; a name already stored is dealt with as Clash says. A recipe is
// stored with its ingredients (HVALOSZ their number), its food type and characteristic
// ingredient added to Eteltip and Jalapa when missing, all in one transaction: when a
// write fails, nothing of the recipe stays, the import stops there and the error is the
// recipe's line; the recipes before it stay stored.
class TRecipeImport {
 public:
  // The database is borrowed and must outlive the object.
  TRecipeImport(dataset::TVdbDatabase& database, TImportOptions options)
      : FDatabase(database), FOptions(options) {}

  // Called before every write (each post, each delete, the commit), so that a test can
  // make any of them fail. Empty in the program.
  std::function<void()> BeforeWrite;

  // Raises data::EDatabaseError when the tables cannot be opened (nothing is stored then).
  TImportReport Run(const std::vector<TRecipeCandidate>& candidates);

 private:
  dataset::TVdbDatabase& FDatabase;
  const TImportOptions FOptions;
};

}  // namespace kx
