/*
 * Configures the register's database component, its seven table components and their data sources
 * in memory. It also makes the ingredient table the detail of the recipe table and points the
 * database at the working directory, opening nothing. SetUpTable gives every table the same
 * database name and pairs it with the data source named after it. The destructor closes the tables
 * in reverse of TablesInOpeningOrder, then the database.
 */
#include "app/data_module/data_module2.h"

#include <filesystem>

#include "app/schema/recipe_schema.h"
#include "platform/data/numeric_fields.h"
#include "platform/os/text.h"

namespace kx {

namespace {

void SetUpTable(dataset::TVdbTable& table, data::TDataSource& source, const char16_t* name,
                const char16_t* tableName, const char16_t* indexName) {
  table.SetName(name);
  table.SetDatabaseName(u"VdbDatabase1");
  table.SetTableName(tableName);
  table.SetIndexName(indexName);
  // Skips the first four characters of name, so every name passed must start with a four-character
  // prefix: u"tbl_Recept_hv" + 4 is u"Recept_hv", which gives u"dsr_Recept_hv".
  source.SetName(std::u16string(u"dsr_") + (name + 4));  // "tbl_" gives way to "dsr_"
  source.SetDataSet(&table);
}

}  // namespace

TDataModule2::TDataModule2() {
  VdbDatabase1.SetName(u"VdbDatabase1");
  VdbDatabase1.SetDatabaseName(u"VdbDatabase1");
  VdbDatabase1.SetDatabaseType(dataset::dbtDirectory);
  VdbDatabase1.SetExclusive(false);
  VdbDatabase1.SetReadOnly(false);
  VdbDatabase1.SetFlushMode(dataset::tfmDefault);
  VdbDatabase1.SetIndexPageSize(4096);
  VdbDatabase1.SetBlobBlockSize(512);

  SetUpTable(tbl_Config, dsr_Config, u"tbl_Config", schema::kConfig, schema::kA);
  SetUpTable(tbl_M_Naplo, dsr_M_Naplo, u"tbl_M_Naplo", schema::kM_Naplo, schema::kDAT);
  SetUpTable(tbl_T_Eteltip, dsr_T_Eteltip, u"tbl_T_Eteltip", schema::kEteltip, schema::kETELTIP);
  SetUpTable(tbl_T_Jalapa, dsr_T_Jalapa, u"tbl_T_Jalapa", schema::kJalapa, schema::kJALAPA);
  SetUpTable(tbl_Recept, dsr_Recept, u"tbl_Recept", schema::kRecept, schema::kNEV);
  SetUpTable(tbl_Recept_hv, dsr_Recept_hv, u"tbl_Recept_hv", schema::kRecept_hv, schema::kNEV);
  SetUpTable(tbl_Recept_hv_tmp, dsr_Recept_hv_tmp, u"tbl_Recept_hv_tmp", schema::kRecept_hv_tmp,
             schema::kHV_NEV);
  // The log's protection flag reads as the program's other answers do, "Igen" or "Nem".
  tbl_M_Naplo.AfterOpen = [](data::TDataSet& log) {
    // If the log has no such field or it is not boolean, the cast yields null and the display
    // texts stay as they are.
    if (auto* flag = dynamic_cast<data::TBooleanField*>(log.FindField(schema::kVEDELEM))) {
      flag->SetDisplayValues(u"Igen;Nem");
    }
  };
  // While open, tbl_Recept_hv shows only the rows whose NEV equals the NEV of tbl_Recept's current
  // record.
  tbl_Recept_hv.SetMasterSource(&dsr_Recept);
  tbl_Recept_hv.SetMasterFields(schema::kNEV);

  DataModuleCreate();
}

TDataModule2::~TDataModule2() {
  // Tables before the database, the detail before its master.
  auto tables = TablesInOpeningOrder();
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->Close();
  VdbDatabase1.Close();
}

std::array<dataset::TVdbTable*, 7> TDataModule2::TablesInOpeningOrder() {
  return {&tbl_Config, &tbl_M_Naplo,   &tbl_T_Eteltip,    &tbl_T_Jalapa,
          &tbl_Recept, &tbl_Recept_hv, &tbl_Recept_hv_tmp};
}

void TDataModule2::DataModuleCreate() {
  // This runs at the end of the constructor, so the location is the working directory at the
  // moment the module is created; changing the working directory later does not move it.
  VdbDatabase1.SetLocation(FromUtf8(std::filesystem::current_path().string()));
}

}  // namespace kx
