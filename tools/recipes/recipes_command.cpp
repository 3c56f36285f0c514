/*
 * Implements kulinex-recipes. RunRecipes answers --help, has ReadArguments check the command line,
 * confirms the directory exists, and then runs Export or Import. Each of these opens the database
 * through TCommandDatabase for its own duration. Export reads the stored recipes and writes them
 * as JSON-LD to a file or to out. Import reads every input file into candidates before opening the
 * database, then hands them to TRecipeImport and prints its report. A kx::Exception from either is
 * reported with exit code 1; wrong arguments answer 2 with the usage.
 */
#include "tools/recipes/recipes_command.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "app/exchange/exchange_errors.h"
#include "app/exchange/recipe_file.h"
#include "app/exchange/recipe_import.h"
#include "app/exchange/recipe_jsonld.h"
#include "app/exchange/stored_recipes.h"
#include "dataset/components/vdb_database.h"
#include "platform/os/exceptions.h"
#include "platform/os/text.h"

namespace kx {

namespace {

constexpr char kUsage[] =
    "Használat:\n"
    "  kulinex-recipes export KÖNYVTÁR [--name NÉV]... [KIMENET.json]\n"
    "    A KÖNYVTÁR receptadatbázisának receptjeit (vagy a megnevezetteket) schema.org\n"
    "    JSON-LD formában a KIMENET.json állományba, vagy ha az nincs megadva, a szabványos\n"
    "    kimenetre írja.\n"
    "  kulinex-recipes import KÖNYVTÁR ÁLLOMÁNY... [--rename | --replace] [--fit] [--dry-run]\n"
    "    Az ÁLLOMÁNY-ok (JSON-LD, JSON tömb, @graph, mentett weblap) receptjeit a KÖNYVTÁR\n"
    "    receptadatbázisába tölti, és receptenként egy sorban jelenti, mi történt.\n"
    "    --rename   a már tárolt nevű recept „Név (2)”, „Név (3)” … néven kerül tárolásra\n"
    "    --replace  a már tárolt nevű recept a tárolt receptet hozzávalóival együtt cseréli\n"
    "               (egyik nélkül sem: az ilyen recept kimarad)\n"
    "    --fit      ami nem fér el, levágva kerül tárolásra (különben a recept kimarad)\n"
    "    --dry-run  csak próba: mindent ellenőriz és jelent, de semmit sem tárol\n"
    "  Kilépési kód: 0 minden recept exportálva, importálva vagy szándékosan kihagyva;\n"
    "  1 valamelyik recept nem került tárolásra, vagy egy állomány, az adatbázis hibás;\n"
    "  2 hibás parancssor.\n";

constexpr char kProgram[] = "kulinex-recipes: ";

struct TArguments {
  std::string Command;
  std::filesystem::path Dir;
  std::vector<std::filesystem::path> Files;  // import: the files; export: the output
  std::vector<std::u16string> Names;
  // Fit and DryRun are set as their options are met; Clash is chosen only after the loop.
  TImportOptions Options;
};

// The arguments, or nothing (with the reason in err) when they are wrong.
std::optional<TArguments> ReadArguments(std::span<const std::string> args, std::ostream& err) {
  // The command must come first. For example {"--fit", "import", ...} fails here as an unknown
  // command.
  if (args.empty() || (args[0] != "export" && args[0] != "import")) {
    err << kProgram
        << (args.empty() ? "meg kell adni a parancsot (export vagy import)"
                         : "ismeretlen parancs: " + args[0])
        << "\n";
    return std::nullopt;
  }
  TArguments result;
  result.Command = args[0];
  const bool isImport = result.Command == "import";
  bool rename = false;
  bool replace = false;
  std::vector<std::filesystem::path> plain;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Each option is recognised only for its own command. With the other command it falls through
    // to the unknown-option branch, as --name does with import.
    if (!isImport && arg == "--name") {
      if (i + 1 == args.size()) {
        err << kProgram << "a --name után meg kell adni a recept nevét\n";
        return std::nullopt;
      }
      // Names are kept as UTF-16 for the lookup; each repeated --name adds one more, in order.
      result.Names.push_back(FromUtf8(args[++i]));
    } else if (isImport && arg == "--rename") {
      rename = true;
    } else if (isImport && arg == "--replace") {
      replace = true;
    } else if (isImport && arg == "--fit") {
      result.Options.Fit = true;
    } else if (isImport && arg == "--dry-run") {
      result.Options.DryRun = true;
    } else if (arg.size() > 1 && arg.starts_with("-")) {
      err << kProgram << "ismeretlen kapcsoló: " << arg << "\n";
      return std::nullopt;
    } else {
      // Plain arguments are collected in order: the first is the directory and the rest are files.
      // Options may therefore stand anywhere among them.
      plain.emplace_back(arg);
    }
  }
  // Checked after the loop, so the order of the two options makes no difference.
  if (rename && replace) {
    err << kProgram << "a --rename és a --replace közül csak az egyik adható meg\n";
    return std::nullopt;
  }
  // With neither option, a recipe whose name clashes is skipped.
  result.Options.Clash = rename ? ncRename : replace ? ncReplace : ncSkip;
  if (plain.empty()) {
    err << kProgram << "meg kell adni az adatbázis könyvtárát\n";
    return std::nullopt;
  }
  result.Dir = plain.front();
  // For export this holds at most one output path, checked below; an empty list means standard
  // output.
  result.Files.assign(plain.begin() + 1, plain.end());
  if (isImport && result.Files.empty()) {
    err << kProgram << "meg kell adni legalább egy importálandó állományt\n";
    return std::nullopt;
  }
  if (!isImport && result.Files.size() > 1) {
    err << kProgram << "csak egy kimeneti állomány adható meg\n";
    return std::nullopt;
  }
  return result;
}

// The database of dir, opened for the time of a command.
class TCommandDatabase {
 public:
  // Open runs inside the constructor, so a failure to open throws before any command work. The
  // database name is derived automatically from the directory.
  TCommandDatabase(const std::filesystem::path& dir, bool readOnly) {
    Database.SetAutoDatabaseName(true);
    Database.SetLocation(FromUtf8(dir.string()));
    Database.SetReadOnly(readOnly);
    Database.Open();
  }
  dataset::TVdbDatabase Database;
};

int Export(const TArguments& arguments, std::ostream& out, std::ostream& err) {
  // Opened read-only, since export only reads.
  TCommandDatabase database(arguments.Dir, true);
  const TStoredRecipes stored = ReadStoredRecipes(database.Database, arguments.Names);
  // Every missing name is reported before returning, and nothing is written, not even to out.
  if (!stored.Missing.empty()) {
    for (const std::u16string& name : stored.Missing) {
      err << kProgram << "nincs ilyen nevű recept: " << ToUtf8(name) << "\n";
    }
    return 1;
  }
  const std::string json = RecipesJsonLd(stored.Recipes);
  if (arguments.Files.empty()) {
    out << json;
    // The count goes to err here, so out holds only the JSON document and can be piped.
    err << stored.Recipes.size() << " recept exportálva.\n";
    return 0;
  }
  // When the document goes to a file, the count line goes to out instead.
  WriteWholeFile(arguments.Files.front(), json);
  out << stored.Recipes.size() << " recept exportálva: " << arguments.Files.front().string()
      << "\n";
  return 0;
}

int Import(const TArguments& arguments, std::ostream& out, std::ostream& err) {
  std::vector<TRecipeCandidate> candidates;
  bool unreadable = false;
  for (const std::filesystem::path& file : arguments.Files) {
    try {
      // The candidates of each file are appended in file order, and the import sees them as one
      // list.
      for (TRecipeCandidate& candidate : ReadRecipeFile(file)) {
        candidates.push_back(std::move(candidate));
      }
    } catch (const EExchangeInput& error) {
      err << kProgram << ToUtf8(error.Message()) << "\n";
      unreadable = true;
    }
  }
  // One unreadable file stops the whole import before the database is even opened.
  if (unreadable) {
    err << kProgram << "egy állomány sem került importálásra\n";
    return 1;
  }
  // Opened writable only now, after every file has been read.
  TCommandDatabase database(arguments.Dir, false);
  const TImportReport report = TRecipeImport(database.Database, arguments.Options).Run(candidates);
  for (const TImportLine& line : report.Lines) out << ToUtf8(line.Text) << "\n";
  out << ToUtf8(report.Summary()) << "\n";
  if (report.Fittable() > 0) {
    out << "A --fit kapcsolóval a túl hosszú adatok levágva kerülnek tárolásra.\n";
  }
  // An incomplete report, meaning some recipe was refused, answers 1 even though the others were
  // stored.
  return report.Complete() ? 0 : 1;
}

}  // namespace

int RunRecipes(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // --help is recognised only as the sole argument, and before any other check.
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    out << kUsage;
    return 0;
  }
  const std::optional<TArguments> arguments = ReadArguments(args, err);
  if (!arguments) {
    err << kUsage;
    return 2;
  }
  std::error_code error;
  // The error_code overload returns false instead of throwing, so a path that cannot be examined
  // is also reported as missing.
  if (!std::filesystem::is_directory(arguments->Dir, error)) {
    err << kProgram << "nincs ilyen könyvtár: " << arguments->Dir.string() << "\n";
    return 1;
  }
  try {
    return arguments->Command == "export" ? Export(*arguments, out, err)
                                          : Import(*arguments, out, err);
  } catch (const Exception& e) {  // database errors, a file that cannot be written
    err << kProgram << ToUtf8(e.Message()) << "\n";
  }
  return 1;
}

}  // namespace kx
