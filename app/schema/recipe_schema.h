#pragma once

// The recipe register's database: its seven tables with their columns and indexes, the
// files they consist of, and the limits of what the windows let a user type. Free of Qt,
// so that the database tool and tests can use it as well as the program.

#include <array>
#include <string_view>
#include <vector>

#include "engine/definitions/table_creation.h"

namespace kx {

// Input limits (characters or value ranges) of the recipe windows.
inline constexpr int kRecipeNameLimit = 40;
inline constexpr int kFoodTypeWidth = 20;  // also the characteristic ingredient's
inline constexpr int kIngredientNameLimit = 25;
inline constexpr int kUnitLimit = 15;
inline constexpr int kRemarkLimit = 100;
inline constexpr int kMaxPreparationTime = 999;  // minutes
inline constexpr int kMinDifficulty = 1;
inline constexpr int kMaxDifficulty = 5;
inline constexpr int kMaxEnergy = 9999;         // calories
inline constexpr double kMaxQuantity = 999.99;  // three digits and two decimals
inline constexpr int kPathWidth = 4096;         // Config.B and M_Naplo.CFALL
inline constexpr std::u16string_view kRecipeCollation = u"Hungarian";

// The units of quantity the unit drop-down offers, in its order.
inline constexpr std::array<std::u16string_view, 17> kRecipeUnits = {
    u"gr",       u"dkg",      u"l",          u"dl",          u"cl",          u"darab",
    u"doboz",    u"csomag",   u"csokor",     u"üveg",        u"gerezd",      u"szelet",
    u"kiskanál", u"evőkanál", u"kávéskanál", u"izlés szer.", u"szüks. szer."};

// The seven tables, in the order the main window opens them.
inline constexpr std::array<std::u16string_view, 7> kRecipeTables = {
    u"Config", u"M_Naplo", u"Eteltip", u"Jalapa", u"Recept", u"Recept_hv", u"Recept_hv_tmp"};

// Every file of the database, in the order a backup archives them.
inline constexpr std::array<std::u16string_view, 18> kRecipeDatabaseFiles = {
    u"Eteltip!ETELTIP.vdbi",
    u"Eteltip.vdbt",
    u"Jalapa!JALAPA.vdbi",
    u"Jalapa.vdbt",
    u"Recept!JALAPA.vdbi",
    u"Recept!NEV.vdbi",
    u"Recept.vdbm",
    u"Recept.vdbt",
    u"Recept_hv!HV_NEV.vdbi",
    u"Recept_hv!NEV.vdbi",
    u"Recept_hv.vdbt",
    u"Recept_hv_tmp!HV_NEV.vdbi",
    u"Recept_hv_tmp!NEV.vdbi",
    u"Recept_hv_tmp.vdbt",
    u"Config!A.vdbi",
    u"Config.vdbt",
    u"M_Naplo!DAT.vdbi",
    u"M_Naplo.vdbt"};

// What the engine is asked to create for one table of the register, in the order of
// kRecipeTables: level 6, text as wide strings under the Hungarian collation (the
// description LEIRAS is a memo in the collation's code page, 1250, so that it lives in
// the table's memo file), every column nullable. The recipe name index NEV is unique, as
// are the indexes of the lookup tables and of Config; the others are not.
std::vector<vdb::TVdbTableCreation> RecipeTableCreations();

}  // namespace kx
