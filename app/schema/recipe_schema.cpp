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
  return vdb::ColumnRequest(std::move(name), type, vdb::coNullable);
}

TVdbColumnRequest Text(std::u16string name, int32_t width) {
  return vdb::TextColumnRequest(std::move(name), width, vdb::dtWideString, vdb::coNullable,
                                std::u16string(kRecipeCollation));
}

TVdbColumnRequest Memo(std::u16string name) {
  return vdb::TextColumnRequest(std::move(name), 0, vdb::dtMemo, vdb::coNullable,
                                std::u16string(kRecipeCollation));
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
  return Table(std::move(name),
               {Text(schema::kNEV, kRecipeNameLimit), Text(schema::kHV_NEV, kIngredientNameLimit),
                Quantity(schema::kHV_MENNY), Text(schema::kHV_MENNYE, kUnitLimit),
                Text(schema::kHV_MEGJ, kRemarkLimit)},
               {IndexOn(schema::kNEV, false), IndexOn(schema::kHV_NEV, false)});
}

}  // namespace

std::vector<TVdbTableCreation> RecipeTableCreations() {
  std::vector<TVdbTableCreation> tables;
  tables.push_back(Table(schema::kConfig,
                         {Text(schema::kA, kConfigKeyWidth), Text(schema::kB, kPathWidth)},
                         {IndexOn(schema::kA, true)}));
  // The archive's size in bytes is a 64-bit integer: an archive may pass 2 GB.
  tables.push_back(
      Table(schema::kM_Naplo,
            {Text(schema::kDAT, kLogDateWidth), Text(schema::kMUC, kOperationWidth),
             Text(schema::kCFALL, kPathWidth), Column(schema::kMERET, vdb::dtLargeInt),
             Column(schema::kVEDELEM, vdb::dtBoolean), Text(schema::kEREDM, kResultWidth)},
            {IndexOn(schema::kDAT, false)}));
  tables.push_back(Table(schema::kEteltip, {Text(schema::kETELTIP, kFoodTypeWidth)},
                         {IndexOn(schema::kETELTIP, true)}));
  tables.push_back(Table(schema::kJalapa, {Text(schema::kJALAPA, kFoodTypeWidth)},
                         {IndexOn(schema::kJALAPA, true)}));
  tables.push_back(
      Table(schema::kRecept,
            {Text(schema::kNEV, kRecipeNameLimit), Text(schema::kETELTIP, kFoodTypeWidth),
             Text(schema::kJALAPA, kFoodTypeWidth), Column(schema::kELKIDO, vdb::dtInteger),
             Column(schema::kELKNF, vdb::dtInteger), Column(schema::kENERG, vdb::dtInteger),
             Column(schema::kHVALOSZ, vdb::dtInteger), Memo(schema::kLEIRAS)},
            {IndexOn(schema::kNEV, true), IndexOn(schema::kJALAPA, false)}));
  tables.push_back(IngredientTable(schema::kRecept_hv));
  tables.push_back(IngredientTable(schema::kRecept_hv_tmp));
  return tables;
}

}  // namespace kx
