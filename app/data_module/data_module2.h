#pragma once

#include <array>

#include "dataset/components/vdb_database.h"
#include "dataset/components/vdb_table.h"
#include "platform/data/data_source.h"

namespace kx {

// The recipe register's data module: the database component, one table component per
// table of the register and one data source per table component. Every window reaches
// the data through it; it lives for the whole run.
//
// Creating it sets VdbDatabase1's Location to the process's current working directory
// and opens nothing: the main window opens the database and the tables when it is first
// shown. Destroying it closes every table, then the database.
class TDataModule2 {
 public:
  TDataModule2();
  ~TDataModule2();
  TDataModule2(const TDataModule2&) = delete;
  TDataModule2& operator=(const TDataModule2&) = delete;

  dataset::TVdbDatabase VdbDatabase1;

  dataset::TVdbTable tbl_Config;
  dataset::TVdbTable tbl_M_Naplo;
  dataset::TVdbTable tbl_T_Eteltip;
  dataset::TVdbTable tbl_T_Jalapa;
  dataset::TVdbTable tbl_Recept;
  dataset::TVdbTable tbl_Recept_hv;
  dataset::TVdbTable tbl_Recept_hv_tmp;

  data::TDataSource dsr_Config;
  data::TDataSource dsr_M_Naplo;
  data::TDataSource dsr_T_Eteltip;
  data::TDataSource dsr_T_Jalapa;
  data::TDataSource dsr_Recept;
  data::TDataSource dsr_Recept_hv;
  data::TDataSource dsr_Recept_hv_tmp;

  // The seven table components in the order the main window opens and closes them.
  std::array<dataset::TVdbTable*, 7> TablesInOpeningOrder();

 private:
  // The creation handler: the database lives in the working directory.
  void DataModuleCreate();
};

}  // namespace kx
