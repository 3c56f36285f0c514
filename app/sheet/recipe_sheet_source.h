#pragma once

#include <QDateTime>
#include <QString>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/sheet/recipe_sheet.h"

namespace kx::data {
class TDataSet;
}

namespace kx {

// The printed sheet's texts taken from the recipe register's tables.

// The sheet of the current record of recipes (the columns of Recept), titled with the
// recipe's name, with every record of ingredients (the columns of Recept_hv) as that
// dataset shows them now, in its order: the caller links or narrows ingredients to the
// recipe. Values are taken as their fields display them (the preparation text whole); a
// null value prints nothing. The ingredients are walked with their controls disabled and
// left on their first record. Raises data::EDatabaseError when a column is missing.
TRecipeSheet RecipeSheetOf(const data::TDataSet& recipes, data::TDataSet& ingredients);

// The sheet of the recipe called name (exactly, letter case included, as the name index
// finds it) in the recipe database of directory dir, with its ingredients in the order
// the program shows them. Opens the database and its Recept and Recept_hv tables
// read-only for the time of the call. Empty when no recipe has that name. Raises
// data::EDatabaseError (or a class derived from it) when the database or a table cannot be
// opened or read; the message names the table.
std::optional<TRecipeSheet> ReadRecipeSheet(const std::filesystem::path& dir,
                                            std::u16string_view name);

// The moment in the sheet's footer as the program writes it: the Hungarian short date and
// the time, "2026.12.13. 14:24:06" (hours without a leading zero, as "9:05:03").
QString SheetMomentText(const QDateTime& moment);

// What the sheet's footer shows when the sheet is printed at moment.
TSheetPrintInfo SheetPrintInfo(const QDateTime& moment = QDateTime::currentDateTime());

}  // namespace kx
