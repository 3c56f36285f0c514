// A table defined with every column type is written to its table file, read back and
// turned into definitions again: nothing of the definition may change on the way.
#include <gtest/gtest.h>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "engine/definitions/table_description_conversion.h"
#include "platform/testing/temp_dir.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"
#include "storage/table/heap_data_file.h"

namespace vdb {
namespace {

using testing::Column;
using testing::StringColumn;

// Builds a definition with one column of every type, each carrying options such as a collation,
// scale, precision, enum names, link or expression that the table file has to keep.
std::unique_ptr<TVdbTableDefinition> RecipeTableWithEveryType() {
  TVdbTableCreation creation;
  creation.StorageName = u"Recept";
  creation.Level = 6;
  creation.CollationName = u"Hungarian";
  TVdbColumnRequest id = Column(u"ID", dtAutoInc);
  // The index specification goes on the ID column.
  id.IndexSpec = u"NEV";
  TVdbColumnRequest nev = StringColumn(u"NEV", 50, dtString, coNullable);
  nev.CollationName = u"Hungarian_CI";
  TVdbColumnRequest wide = StringColumn(u"HVALOSZ", 60, dtWideString, coNullable);
  wide.CollationName = u"Hungarian";
  TVdbColumnRequest energy = Column(u"ENERG", dtFloat, coNullable);
  energy.Scale = 1;
  TVdbColumnRequest time = Column(u"ELKIDO", dtTime, coNullable);
  time.Precision = 3;
  TVdbColumnRequest kind = Column(u"JELLEG", dtEnum);
  kind.EnumNames = {u"Leves", u"Főétel", u"Desszert"};
  TVdbColumnRequest link = Column(u"ETELTIP", dtLink);
  // "@" links the column to the table itself.
  link.LinkedTable = u"@";
  TVdbColumnRequest memo = Column(u"LEIRAS", dtMemo);
  memo.CollationName = u"Hungarian";
  // A calculated column stored with its expression uncompiled.
  TVdbColumnRequest calculated = Column(u"HOSSZ", dtInteger, coCalculated | coUncompiled);
  calculated.Expression = u"LEN(NEV)";
  creation.Columns = {id,
                      Column(u"BETU", dtChar, coNullable),
                      nev,
                      Column(u"ADAG", dtSmallInt, coNullable),
                      energy,
                      Column(u"NEHEZSEG", dtByte, coNullable),
                      Column(u"KEDVENC", dtBoolean, coNullable),
                      Column(u"DAT", dtDate, coNullable),
                      memo,
                      kind,
                      link,
                      Column(u"KEP", dtBlob),
                      time,
                      Column(u"ELKNF", dtInteger, coNullable),
                      Column(u"MODOSITVA", dtDateTime, coNullable),
                      wide,
                      Column(u"MEGJ", dtWideMemo),
                      Column(u"KALORIA", dtLargeInt, coNullable),
                      Column(u"AZON", dtGuid, coNullable),
                      calculated};
  // A candidate key over ID, with an empty name and the flag set to true.
  creation.CandidateKeys.push_back(
      std::make_unique<TVdbCandidateKeyDef>(u"", true, std::vector<std::u16string>{u"ID"}));
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> table;
  // Zero means success; on failure the error message is shown and a null table is returned, which
  // the caller asserts against.
  EXPECT_EQ(VdbDefineTable(creation, nullptr, errors, table), 0) << kx::ToUtf8(errors.Message());
  return table;
}

// Describes the table, writes that description to a new file under each encryption method, reads
// it back, rebuilds a definition and compares its description with the one written.
TEST(TableFileDefinitions, EveryColumnTypeSurvivesTheTableFile) {
  kx::testing::TempDir dir;
  TkvOSFileSystem fs(dir.Dir16());
  TVdbPageManager manager;
  manager.RegisterClient(1, 40960);
  const std::unique_ptr<TVdbTableDefinition> table = RecipeTableWithEveryType();
  ASSERT_NE(table, nullptr);
  // Every type a column can have: codes 0 to 13 and 16 to 21.
  ASSERT_EQ(table->Columns().Count(), 20);

  TVdbLastError errors;
  TVdbTableDescription written;
  ASSERT_EQ(VdbDescribeTable(*table, nullptr, errors, written), 0) << kx::ToUtf8(errors.Message());
  // The opener below is given only the key and no method, so opening has to find the method in the
  // file itself.
  for (const TkvEncryptionMethod method : {emNone, emRijndael}) {
    SCOPED_TRACE(static_cast<int>(method));
    TkvCryptor cryptor;
    cryptor.SetEncryptionMethod(method);
    cryptor.SetKey(u"Receptkönyv");
    {
      // The file is scoped and closed before it is opened again for reading.
      TVdbHeapDataFile file(manager, fs, 1, u"Recept.vdbt");
      // Level 6 matches the level the table was created with.
      ASSERT_EQ(file.NewFile(6, cryptor, written), 0) << kx::ToUtf8(file.LastErrorMessage());
      file.Close();
    }
    TVdbTableDescription read;
    {
      TVdbHeapDataFile file(manager, fs, 1, u"Recept.vdbt");
      TkvCryptor opener;
      opener.SetKey(u"Receptkönyv");
      ASSERT_EQ(file.Open(true, false, opener, read), 0) << kx::ToUtf8(file.LastErrorMessage());
      file.Close();
    }
    std::unique_ptr<TVdbTableDefinition> back;
    ASSERT_EQ(VdbTableFromDescription(read, 6, u"Recept.vdbt", nullptr, errors, back), 0)
        << kx::ToUtf8(errors.Message());
    TVdbTableDescription again;
    // Describing the rebuilt definition gives a value that can be compared whole with the written
    // description.
    ASSERT_EQ(VdbDescribeTable(*back, nullptr, errors, again), 0);
    // A link to "@" (the table itself) reads back under the table's own name.
    TVdbTableDescription expected = written;
    for (TVdbStoredColumn& column : expected.Columns) {
      if (column.LinkedTable == u"@") column.LinkedTable = u"Recept";
    }
    EXPECT_EQ(again, expected);
    // Names, types and positions are also compared column by column, so a failure names the
    // column.
    for (int i = 0; i < table->Columns().Count(); ++i) {
      const TVdbColumnDef& before = table->Columns().At(i);
      const TVdbColumnDef& after = back->Columns().At(i);
      EXPECT_EQ(after.GetName(), before.GetName());
      EXPECT_EQ(after.GetDataType(), before.GetDataType()) << kx::ToUtf8(before.GetName());
      EXPECT_EQ(after.GetPosition(), before.GetPosition());
    }
    // Removing the file lets the next method create it anew with NewFile.
    ASSERT_TRUE(fs.DeleteFile(u"Recept.vdbt"));
  }
}

}  // namespace
}  // namespace vdb
