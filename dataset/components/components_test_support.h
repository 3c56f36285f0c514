#pragma once

// Test helpers for the dataset components: a database component and table components over a
// database directory with the test tables of the call layer's tests.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/calls/calls_test_support.h"
#include "dataset/components/vdb_database.h"
#include "dataset/components/vdb_table.h"
#include "platform/data/data_errors.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"

namespace kx::dataset::testing {

using vdb::testing::Column;
using vdb::testing::CreateTables;
using vdb::testing::CreateTestTables;
using vdb::testing::Table;
using vdb::testing::Text;

// The message of the error of type E that action raises, or "(nothing raised)".
template <typename E = data::EDatabaseError>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return ToUtf8(e.Message());
  }
  return "(nothing raised)";
}

// A database directory with the test tables and a connected database component
// "VdbDatabase1" over it.
class ComponentsFixture : public ::testing::Test {
 protected:
  ComponentsFixture() {
    CreateTestTables(FDir.Dir16());
    FDatabase.SetName(u"VdbDatabase1");
    FDatabase.SetLocation(FDir.Dir16());
  }
  ~ComponentsFixture() override {
    for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) (*it)->Close();
    FDatabase.Close();
  }

  // A table component of the database (not open yet), owned by the fixture.
  TVdbTable& MakeTable(const std::u16string& tableName, const std::u16string& indexName = {}) {
    auto table = std::make_unique<TVdbTable>();
    table->SetName(u"tbl_" + tableName);
    table->SetDatabaseName(u"VdbDatabase1");
    table->SetTableName(tableName);
    if (!indexName.empty()) table->SetIndexName(indexName);
    FTables.push_back(std::move(table));
    return *FTables.back();
  }
  TVdbTable& OpenTable(const std::u16string& tableName, const std::u16string& indexName = {}) {
    TVdbTable& table = MakeTable(tableName, indexName);
    table.Open();
    return table;
  }
  // Appends a record with the fields given as text.
  static void AddRecord(TVdbTable& table,
                        std::initializer_list<std::pair<std::u16string, std::u16string>> values) {
    table.Append();
    for (const auto& [name, value] : values) table.FieldByName(name).SetAsString(value);
    table.Post();
  }
  // The values of a field over every record, in the table's order.
  static std::vector<std::u16string> Values(TVdbTable& table, const std::u16string& name) {
    std::vector<std::u16string> values;
    table.First();
    while (!table.Eof()) {
      values.push_back(table.FieldByName(name).AsString());
      table.Next();
    }
    return values;
  }

  kx::testing::TempDir FDir;
  TVdbDatabase FDatabase;
  std::vector<std::unique_ptr<TVdbTable>> FTables;
};

}  // namespace kx::dataset::testing
