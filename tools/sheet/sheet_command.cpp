/*
 * Command-line front end that checks its three arguments and the directory, reads the named
 * recipe's sheet, writes the sheet as a PDF, and maps each outcome to a message and an exit code.
 */
#include "tools/sheet/sheet_command.h"

#include <QString>
#include <filesystem>
#include <optional>

#include "app/sheet/recipe_sheet.h"
#include "app/sheet/recipe_sheet_source.h"
#include "platform/os/exceptions.h"
#include "platform/os/text.h"

namespace kx {

namespace {

constexpr char kUsage[] =
    "Használat: kulinex-sheet KÖNYVTÁR \"Recept neve\" KIMENET.pdf\n"
    "  A KÖNYVTÁR receptadatbázisából a megadott nevű recept nyomtatási lapját\n"
    "  PDF állományba írja.\n";

}  // namespace

int RunSheet(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // Help is given only when it is the sole argument.
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    out << kUsage;
    return 0;
  }
  // An empty directory argument passes this check and then fails the is_directory check with 1.
  if (args.size() != 3 || args[1].empty() || args[2].empty()) {
    err << "kulinex-sheet: a könyvtárat, a recept nevét és a kimeneti állományt kell megadni\n"
        << kUsage;
    return 2;
  }
  const std::filesystem::path dir = args[0];
  const std::filesystem::path output = args[2];
  std::error_code error;
  // The error_code overload answers false for a missing or unreadable path instead of throwing.
  if (!std::filesystem::is_directory(dir, error)) {
    err << "kulinex-sheet: nincs ilyen könyvtár: " << dir.string() << "\n";
    return 1;
  }
  try {
    // The name is passed on converted from the UTF-8 argument.
    const std::optional<TRecipeSheet> sheet = ReadRecipeSheet(dir, FromUtf8(args[1]));
    if (!sheet) {
      err << "kulinex-sheet: nincs ilyen nevű recept: " << args[1] << "\n";
      return 1;
    }
    WriteRecipeSheetPdf(QString::fromStdString(output.string()), *sheet, SheetPrintInfo());
  } catch (const Exception& e) {  // database, engine and report errors
    err << "kulinex-sheet: " << ToUtf8(e.Message()) << "\n";
    return 1;
  }
  // Printed only after the writer has returned without throwing.
  out << "A recept lapja elkészült: " << output.string() << "\n";
  return 0;
}

}  // namespace kx
