/*
 * Implements the kulinex-newdb command. ReadArguments turns the argument list into a TArguments,
 * or reports the first wrong argument. RunNewDb then either prints the usage, or reads the
 * optional sample file and creates the database through CreateRecipeDatabase. Errors from reading
 * the samples or creating the database are caught and reported on err with exit code 1; wrong
 * arguments give 2.
 */
#include "tools/newdb/newdb_command.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "app/schema/recipe_database.h"
#include "app/schema/sample_recipes.h"

namespace kx {

namespace {

constexpr char kUsage[] =
    "Használat: kulinex-newdb KÖNYVTÁR [--sample | --sample-file FÁJL]\n"
    "  Új, üres receptadatbázist készít a KÖNYVTÁR-ban (ha nincs, létrehozza).\n"
    "  --sample            a program mellett lévő mintareceptekkel tölti fel\n"
    "  --sample-file FÁJL  a megadott fájl mintareceptjeivel tölti fel\n"
    "  Olyan könyvtárat, amelyben már van az adatbázishoz tartozó állomány, nem ír felül.\n";

// Dir and SampleFile stay empty until their arguments appear; Help may be set without a Dir.
struct TArguments {
  std::optional<std::filesystem::path> Dir;
  std::optional<std::filesystem::path> SampleFile;
  bool Help = false;
};

// The arguments, or an empty optional (with the reason in err) when they are wrong.
std::optional<TArguments> ReadArguments(std::span<const std::string> args, std::ostream& err) {
  TArguments result;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      result.Help = true;
    } else if (arg == "--sample") {
      // --sample fills in the file beside the executable only if no sample file was chosen yet. So
      // --sample-file wins whichever order the two come in.
      if (!result.SampleFile) result.SampleFile = SampleRecipesBesideExecutable();
    } else if (arg == "--sample-file") {
      // --sample-file as the last argument has no file to take.
      if (i + 1 == args.size()) {
        err << "kulinex-newdb: a --sample-file után meg kell adni a fájlt\n";
        return std::nullopt;
      }
      // The pre-increment consumes the file name, so the loop never reads it as the directory.
      result.SampleFile = args[++i];
    } else if (arg.starts_with("-") && arg.size() > 1) {
      err << "kulinex-newdb: ismeretlen kapcsoló: " << arg << "\n";
      return std::nullopt;
    } else if (result.Dir) {
      err << "kulinex-newdb: csak egy könyvtár adható meg\n";
      return std::nullopt;
    } else {
      result.Dir = arg;
    }
  }
  // Only --help lets the directory be left out; for example {"--sample"} alone fails here.
  if (!result.Dir && !result.Help) {
    err << "kulinex-newdb: meg kell adni a könyvtárat\n";
    return std::nullopt;
  }
  return result;
}

}  // namespace

int RunNewDb(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const std::optional<TArguments> arguments = ReadArguments(args, err);
  if (!arguments) {
    err << kUsage;
    return 2;
  }
  if (arguments->Help) {
    out << kUsage;
    return 0;
  }
  try {
    std::vector<TSampleRecipe> recipes;
    // The samples are read before the database is created, so a bad sample file fails with nothing
    // created.
    if (arguments->SampleFile) recipes = ReadSampleRecipes(*arguments->SampleFile);
    // A null pointer asks for an empty database; otherwise the recipes read above fill it.
    CreateRecipeDatabase(*arguments->Dir, arguments->SampleFile ? &recipes : nullptr);
    out << "Az adatbázis elkészült: " << arguments->Dir->string();
    if (arguments->SampleFile) out << " (" << recipes.size() << " minta recept)";
    out << "\n";
    return 0;
  } catch (const ESampleRecipes& e) {
    err << "kulinex-newdb: " << e.what() << "\n";
  } catch (const ERecipeDatabase& e) {
    err << "kulinex-newdb: " << e.what() << "\n";
  } catch (const std::exception& e) {
    err << "kulinex-newdb: váratlan hiba: " << e.what() << "\n";
  }
  return 1;
}

}  // namespace kx
