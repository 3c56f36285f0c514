#pragma once

// The recipe register's database: its seven tables with their columns and indexes, the
// files they consist of, and the limits of what the windows let a user type. Free of Qt,
// so that the database tool and tests can use it as well as the program.

#include <array>
#include <string_view>
#include <vector>

#include "engine/definitions/table_creation.h"

namespace kx {

// The names of the tables, their columns and indexes (an index is named after its column)
// and the one setting of Config, as the program reaches them.
namespace schema {

// Tables.
inline constexpr char16_t kConfig[] = u"Config";
inline constexpr char16_t kM_Naplo[] = u"M_Naplo";
inline constexpr char16_t kEteltip[] = u"Eteltip";
inline constexpr char16_t kJalapa[] = u"Jalapa";
inline constexpr char16_t kRecept[] = u"Recept";
inline constexpr char16_t kRecept_hv[] = u"Recept_hv";
inline constexpr char16_t kRecept_hv_tmp[] = u"Recept_hv_tmp";

// Recept; NEV also in Recept_hv and Recept_hv_tmp, ETELTIP in Eteltip, JALAPA in Jalapa.
inline constexpr char16_t kNEV[] = u"NEV";
inline constexpr char16_t kETELTIP[] = u"ETELTIP";
inline constexpr char16_t kJALAPA[] = u"JALAPA";
inline constexpr char16_t kELKIDO[] = u"ELKIDO";
inline constexpr char16_t kELKNF[] = u"ELKNF";
inline constexpr char16_t kENERG[] = u"ENERG";
inline constexpr char16_t kHVALOSZ[] = u"HVALOSZ";
inline constexpr char16_t kLEIRAS[] = u"LEIRAS";

// Recept_hv and Recept_hv_tmp.
inline constexpr char16_t kHV_NEV[] = u"HV_NEV";
inline constexpr char16_t kHV_MENNY[] = u"HV_MENNY";
inline constexpr char16_t kHV_MENNYE[] = u"HV_MENNYE";
inline constexpr char16_t kHV_MEGJ[] = u"HV_MEGJ";

// Config: key A, value B; the key of the program directory.
inline constexpr char16_t kA[] = u"A";
inline constexpr char16_t kB[] = u"B";
inline constexpr char16_t kPRDIR[] = u"PRDIR";

// M_Naplo.
inline constexpr char16_t kDAT[] = u"DAT";
inline constexpr char16_t kMUC[] = u"MUC";
inline constexpr char16_t kCFALL[] = u"CFALL";
inline constexpr char16_t kMERET[] = u"MERET";
inline constexpr char16_t kVEDELEM[] = u"VEDELEM";
inline constexpr char16_t kEREDM[] = u"EREDM";

}  // namespace schema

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
    schema::kConfig, schema::kM_Naplo,   schema::kEteltip,      schema::kJalapa,
    schema::kRecept, schema::kRecept_hv, schema::kRecept_hv_tmp};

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
