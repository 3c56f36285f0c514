// The catalog's default accessor: made for every table the catalog opens, positioned on the
// first record, and not counted as a use when unneeded tables are closed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/accessor.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "platform/testing/temp_dir.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;

TEST(DefaultAccessor, EveryOpenedTableGetsOneOnItsFirstRecord) {
  kx::testing::TempDir dir;
  TVdbPageManager manager;
  TVdbLocalSession session(manager);
  session.Initialize(1);
  ASSERT_EQ(session.OpenDb(dir.Dir16(), {}), 0);
  TVdbCatalog& catalog = session.Catalog();
  // The catalog calls this for each table it opens; calling First here is what leaves the default
  // accessor on record 1, which is checked after the reopen.
  catalog.SetDefaultAccessorFactory([](TVdbBaseTable& table) {
    auto accessor = std::make_unique<TVdbAccessor>(table, u"Session_Default");
    accessor->First();
    return accessor;
  });
  TVdbTableCreation creation;
  creation.StorageName = u"Recept";
  creation.Columns = {Column(u"ID", dtAutoInc), StringColumn(u"NEV", 40, dtWideString, 0)};
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> definition;
  ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0);
  ASSERT_EQ(catalog.CreateTable(*definition), 0);
  {
    // This first open only fills the table through the base table and then closes it, so the later
    // open makes a new default accessor over a table that already holds two records.
    const int slot = catalog.OpenTable(u"Recept", {}, rrAll);
    ASSERT_GT(slot, 0);
    TVdbBaseTable& table = *catalog.GetBaseTable(slot);
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    for (const char16_t* name : {u"Gulyás", u"Lecsó"}) {
      // The buffer is re-initialized before each row, so every append starts from a fresh record.
      ASSERT_EQ(table.InitRecord(record.data(), false), 0);
      // Column 2 is NEV; ID, column 1, is auto-increment and left as initialized.
      table.ColumnAccess().SetWideString(record.data(), 2, name);
      ASSERT_GT(table.AppendRecord(record.data(), {}), 0);
    }
    ASSERT_EQ(catalog.CloseRelation(slot), 0);
  }
  const int slot = catalog.OpenTable(u"Recept", {}, rrAll);
  auto* accessor = dynamic_cast<TVdbAccessor*>(catalog.GetAccessor(slot));
  ASSERT_NE(accessor, nullptr);
  EXPECT_EQ(accessor->Name(), u"Session_Default");
  // Record 1 is Gulyás, the first row appended.
  EXPECT_EQ(accessor->RecordNo(), 1);
  {
    // A second accessor is a use; the default one alone is not.
    TVdbAccessor cursor(*catalog.GetBaseTable(slot));
    // While this second accessor lives, the table is in use and nothing is closed.
    EXPECT_EQ(catalog.CloseUnneededTables(false, false), 0);
  }
  // With the second accessor gone, only the default accessor remains, which is not a use, so the
  // one table closes and its slot loses its accessor.
  EXPECT_EQ(catalog.CloseUnneededTables(false, false), 1);
  EXPECT_EQ(catalog.GetAccessor(slot), nullptr);
}

}  // namespace
}  // namespace vdb
