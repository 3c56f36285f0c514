#include "app/schema/recipe_schema.h"

#include <string>
#include <utility>

namespace kx {

namespace {

using vdb::TVdbColumnRequest;
using vdb::TVdbIndexRequest;
using vdb::TVdbTableCreation;

// The log's moment is kept as the text the program writes (short date and long time); its
// index orders it chronologically as long as that text begins with the year and pads
// every part, as the Hungarian short date does.
constexpr int kLogDateWidth = 40;
constexpr int kConfigKeyWidth = 40;
constexpr int kOperationWidth = 30;
constexpr int kResultWidth = 100;

TVdbColumnRequest Column(std::u16string name, int16_t type) {
  TVdbColumnRequest column;
  column.Name = std::move(name);
  column.ColumnType = type;
  column.Options = vdb::coNullable;
  return column;
}

TVdbColumnRequest Text(std::u16string name, int32_t width) {
  TVdbColumnRequest column = Column(std::move(name), vdb::dtWideString);
  column.MaxLength = width;
  column.CollationName = kRecipeCollation;
  return column;
}

TVdbColumnRequest Memo(std::u16string name) {
  TVdbColumnRequest column = Column(std::move(name), vdb::dtMemo);
  column.CollationName = kRecipeCollation;
  return column;
}

TVdbColumnRequest Quantity(std::u16string name) {
  TVdbColumnRequest column = Column(std::move(name), vdb::dtFloat);
  column.Scale = 2;
  return column;
}

// An index on the column of the same name.
TVdbIndexRequest IndexOn(std::u16string column, bool unique) {
  return {column, column, unique};
}

TVdbTableCreation Table(std::u16string name, std::vector<TVdbColumnRequest> columns,
                        std::vector<TVdbIndexRequest> indexes) {
  TVdbTableCreation creation;
  creation.StorageName = std::move(name);
  creation.Level = 6;
  creation.CollationName = kRecipeCollation;
  creation.Columns = std::move(columns);
  creation.Indexes = std::move(indexes);
  return creation;
}

// The ingredients of the recipes and the scratch list of the entry window.
TVdbTableCreation IngredientTable(std::u16string name) {
  return Table(
      std::move(name),
      {Text(u"NEV", kRecipeNameLimit), Text(u"HV_NEV", kIngredientNameLimit), Quantity(u"HV_MENNY"),
       Text(u"HV_MENNYE", kUnitLimit), Text(u"HV_MEGJ", kRemarkLimit)},
      {IndexOn(u"NEV", false), IndexOn(u"HV_NEV", false)});
}

}  // namespace

std::vector<TVdbTableCreation> RecipeTableCreations() {
  std::vector<TVdbTableCreation> tables;
  tables.push_back(Table(u"Config", {Text(u"A", kConfigKeyWidth), Text(u"B", kPathWidth)},
                         {IndexOn(u"A", true)}));
  // The archive's size in bytes is a 64-bit integer: an archive may pass 2 GB.
  tables.push_back(Table(u"M_Naplo",
                         {Text(u"DAT", kLogDateWidth), Text(u"MUC", kOperationWidth),
                          Text(u"CFALL", kPathWidth), Column(u"MERET", vdb::dtLargeInt),
                          Column(u"VEDELEM", vdb::dtBoolean), Text(u"EREDM", kResultWidth)},
                         {IndexOn(u"DAT", false)}));
  tables.push_back(
      Table(u"Eteltip", {Text(u"ETELTIP", kFoodTypeWidth)}, {IndexOn(u"ETELTIP", true)}));
  tables.push_back(Table(u"Jalapa", {Text(u"JALAPA", kFoodTypeWidth)}, {IndexOn(u"JALAPA", true)}));
  tables.push_back(Table(u"Recept",
                         {Text(u"NEV", kRecipeNameLimit), Text(u"ETELTIP", kFoodTypeWidth),
                          Text(u"JALAPA", kFoodTypeWidth), Column(u"ELKIDO", vdb::dtInteger),
                          Column(u"ELKNF", vdb::dtInteger), Column(u"ENERG", vdb::dtInteger),
                          Column(u"HVALOSZ", vdb::dtInteger), Memo(u"LEIRAS")},
                         {IndexOn(u"NEV", true), IndexOn(u"JALAPA", false)}));
  tables.push_back(IngredientTable(u"Recept_hv"));
  tables.push_back(IngredientTable(u"Recept_hv_tmp"));
  return tables;
}

}  // namespace kx
