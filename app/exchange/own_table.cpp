#include "app/exchange/own_table.h"

#include <exception>

namespace kx {

TOwnTable::TOwnTable(dataset::TVdbDatabase& database, const char16_t* tableName,
                     const char16_t* indexName) {
  Table.SetDatabaseName(database.DatabaseName());
  Table.SetTableName(tableName);
  Table.SetIndexName(indexName);
  Table.Open();
}

TOwnTable::~TOwnTable() {
  try {
    CancelPending();
    Table.Close();
  } catch (const std::exception&) {
    // Closing a component of one's own frees memory only; the operation's own error counts.
  }
}

void TOwnTable::CancelPending() {
  if (Table.State() == data::dsEdit || Table.State() == data::dsInsert) Table.Cancel();
}

}  // namespace kx
