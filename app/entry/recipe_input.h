#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "app/schema/recipe_schema.h"

namespace kx {

// The rules of the recipe windows' inputs that need no database: the units offered, the
// digit check, the quantity's conversion and the checks of a new recipe's inputs.

// The units of quantity the unit drop-down offers, in order.
const QStringList& QuantityUnits();

// The masks of the fixed-form inputs (TMaskEdit syntax): three digits for the preparation
// time, four for the energy content, three digits, a decimal comma and two digits for a
// quantity.
inline const QString kTimeMask = QStringLiteral("000");
inline const QString kEnergyMask = QStringLiteral("0000");
inline const QString kQuantityMask = QStringLiteral("000,00");

// The longest texts the inputs take are the schema's input limits (kRecipeNameLimit, ...).

// The text without leading and trailing spaces (only spaces: a name of tabs is a name).
QString TrimSpaces(const QString& text);

// True when, after removing leading and trailing spaces, every character left is a digit
// "0" to "9". An empty text passes; a gap between digits does not ("1 2").
bool PassesDigitCheck(const QString& text);

// The digit check of a quantity as the mask reads it: the digits before the comma and
// those after it each pass the digit check. So "5  ,  " (five typed and the rest left
// blank) passes, and a gap between digits ("1 2,  ") does not.
bool PassesQuantityCheck(const QString& maskText);

// The value of a quantity as the mask reads it ("012,50" is 12.5, "5  ,  " is 5, "  ,5 "
// is 0.5). Nothing when no digit was entered. The comma is the decimal separator whatever
// the system's is, since the mask shows it. Call only with a text that passes the check.
std::optional<double> QuantityValue(const QString& maskText);

// The whole number a digit field holds, nothing when it is empty after trimming. Call only
// with a text that passes the digit check.
std::optional<int> DigitsValue(const QString& text);

// What the entry window has of a new recipe.
struct TRecipeInput {
  QString name;            // as typed: trailing spaces are kept
  QString foodType;        // ETELTIP
  QString mainIngredient;  // JALAPA
  QString time;            // ELKIDO, the mask's text
  QString difficulty;      // ELKNF
  QString energy;          // ENERG, the mask's text
  QString description;     // LEIRAS, lines separated by carriage return and line feed
};

// The message that refuses a new recipe's inputs, in the order the window checks them
// (name, food type, time, energy, difficulty), or nothing when they may be stored. Whether
// the name is taken is checked before, against the database.
std::optional<QString> NewRecipeInputError(const TRecipeInput& input);

// What the ingredient inputs hold.
struct TIngredientInput {
  QString name;      // HV_NEV
  QString quantity;  // HV_MENNY, the mask's text
  QString unit;      // HV_MENNYE
  QString remark;    // HV_MEGJ
};

// The message that refuses an ingredient, or nothing when it may be added.
std::optional<QString> IngredientInputError(const TIngredientInput& input);

// The messages of the recipe windows.
namespace entry_msg {
inline const QString kWarning = QStringLiteral("Figyelem:");
inline const QString kError = QStringLiteral("Hiba történt !!!");
inline const QString kRecipeSearch = QStringLiteral("Étel recept keresés:");
inline const QString kFoodTypeSearch = QStringLiteral("Étel típus keresés:");
inline const QString kMainIngredientSearch = QStringLiteral("Jellemző alapanyag keresés:");
inline const QString kNameTaken =
    QStringLiteral("Már szerepel ilyen nevű étel az adatbázisban !!!");
inline const QString kNameMissing = QStringLiteral("Az étel nevének megadása kötelező !!!");
inline const QString kFoodTypeMissing = QStringLiteral("Az étel típusának megadása kötelező !!!");
inline const QString kBadTime = QStringLiteral("Hibás az elkészítési idő adat !!!");
inline const QString kBadEnergy = QStringLiteral("Hibás az energia tartalom adat !!!");
inline const QString kBadDifficulty = QStringLiteral("Hibás a nehézségi fok adat !!!");
inline const QString kIngredientNameMissing =
    QStringLiteral("Hozzávaló nevének megadása kötelező !!!");
inline const QString kBadQuantity = QStringLiteral("Hibás mennyiség adat !!!");
inline const QString kNoIngredient = QStringLiteral("Nincs felvett hozzávaló !!!");
inline const QString kNotEditing = QStringLiteral("Az adatrekord nem áll szerkesztés alatt !!!");
inline const QString kChangesStored = QStringLiteral("A módosítások rögzítve lettek !");
inline const QString kChangesDropped = QStringLiteral("A módosítások elvetésre kerültek !");
inline const QString kStillEditing = QStringLiteral(
    "Az adatrekord szerkesztés alatt áll, előbb fejezze be azt (Módosít vagy Elvet) !!!");
inline const QString kDeleteQuestion = QStringLiteral("Biztosan töröljük az étel receptet ?");
inline const QString kDeleted = QStringLiteral("Az étel adatai törölve !");
}  // namespace entry_msg

}  // namespace kx
