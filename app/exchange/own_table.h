#pragma once

#include "dataset/components/vdb_database.h"
#include "dataset/components/vdb_table.h"

namespace kx {

// A table component of its own on a table of the register, in the order of an index, so
// that records are read and written without moving any other component of the database
// (the windows' among them). Open while it lives; a pending change is dropped when it
// goes.
class TOwnTable {
 public:
  // Raises data::EDatabaseError when the table cannot be opened; the database is borrowed
  // and must outlive the object.
  TOwnTable(dataset::TVdbDatabase& database, const char16_t* tableName, const char16_t* indexName);
  ~TOwnTable();
  TOwnTable(const TOwnTable&) = delete;
  TOwnTable& operator=(const TOwnTable&) = delete;

  // Drops a pending insert or edit.
  void CancelPending();

  dataset::TVdbTable Table;
};

}  // namespace kx
