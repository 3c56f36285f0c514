// Accessor sets: owned and borrowed accessors by slot, the join order, and finding a slot by
// its table's name.
#include "engine/cursor/accessor_set.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/accessor.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "platform/testing/temp_dir.h"
#include "storage/errors/engine_error.h"
#include "storage/pages/page_manager.h"

namespace vdb {
namespace {

using testing::Column;

// Defines, creates and opens a one-column table called name in catalog. Returns its slot, or -1
// when defining or creating fails.
int CreateAndOpen(TVdbCatalog& catalog, const char16_t* name) {
  TVdbTableCreation creation;
  creation.StorageName = name;
  creation.Columns = {Column(u"ID", dtAutoInc)};
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> definition;
  if (VdbDefineTable(creation, nullptr, errors, definition) != 0) return -1;
  if (catalog.CreateTable(*definition) != 0) return -1;
  return catalog.OpenTable(name, {}, rrAll);
}

TEST(AccessorSet, HoldsOwnedAndBorrowedAccessorsInJoinOrder) {
  kx::testing::TempDir dir;
  TVdbPageManager manager;
  TVdbLocalSession session(manager);
  session.Initialize(1);
  ASSERT_EQ(session.OpenDb(dir.Dir16(), {}), 0);
  TVdbCatalog& catalog = session.Catalog();
  const int recept = CreateAndOpen(catalog, u"Recept");
  const int hozzavalo = CreateAndOpen(catalog, u"Recept_hv");
  ASSERT_GT(recept, 0);
  ASSERT_GT(hozzavalo, 0);

  // The borrowed accessor is made outside the set's scope, so it outlives its place in the set, as
  // Add requires.
  TVdbAccessor borrowed(*catalog.GetBaseTable(recept));
  {
    TVdbAccessorSet set(catalog);
    // Added first, so its slot leads the join order.
    TVdbAccessor& owned = set.AddNew(hozzavalo, u"Statement_Context");
    set.Add(recept, borrowed);
    EXPECT_EQ(set.RltnIdxVector(), (std::vector<int>{hozzavalo, recept}));
    EXPECT_EQ(set.Get(hozzavalo), &owned);
    EXPECT_EQ(set.Get(recept), &borrowed);
    EXPECT_EQ(set.Get(99), nullptr);
    EXPECT_EQ(set.FindRltnIdx(u"recept_HV"), hozzavalo);
    EXPECT_EQ(set.FindRltnIdx(u"Jalapa"), 0);
    // AddNew raises rather than returning a code, because slot 99 holds no table.
    EXPECT_THROW(set.AddNew(99, u"x"), EVdbEngine);

    set.SetPrimaryRltnIdx(hozzavalo);
    // Removing the primary slot resets the primary slot to 0.
    set.Remove(hozzavalo);
    EXPECT_EQ(set.PrimaryRltnIdx(), 0);
    EXPECT_EQ(set.Count(), 1);
    // The owned accessor is gone, so the table is unused again apart from the borrowed one.
  }
  // With the set destroyed, the owned accessor is gone. Only the table of the borrowed accessor
  // stays in use, so exactly one table closes.
  EXPECT_EQ(catalog.CloseUnneededTables(false, false), 1);
  EXPECT_EQ(catalog.GetBaseTable(hozzavalo), nullptr);
  EXPECT_NE(catalog.GetBaseTable(recept), nullptr);
}

}  // namespace
}  // namespace vdb
