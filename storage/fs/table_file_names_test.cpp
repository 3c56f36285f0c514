/*
 * Pins down how the names of a table and its companion files are built from a directory, a table
 * base name and a format level, and how index names are sorted into kinds. Level 6 uses .vdb-style
 * extensions and levels 3 to 5 use older three-letter ones. A relation flag switches the lock,
 * move and redo extensions. At levels 3 and 2, index files drop the table-name prefix, and level 3
 * yields no full-text index name.
 */
#include "storage/fs/table_file_names.h"

#include <gtest/gtest.h>

#include "platform/os/text.h"

namespace vdb {
namespace {

TEST(TableFileNames, RecipeTableAtLevelSix) {
  const std::u16string dir = u"/db/";
  // TableBaseName strips the directory and a recognised table extension, so "/db/Recept.vdbt"
  // becomes "Recept".
  const std::u16string table = TableBaseName(u"/db/Recept.vdbt");
  ASSERT_EQ(table, u"Recept");
  const std::u16string tableFile = TableFileName(dir, table, 6);
  EXPECT_EQ(tableFile, u"/db/Recept.vdbt");
  // Index and full-text index names join the table and index names with '!'. A relation table puts
  // "rel_" before the relation name.
  EXPECT_EQ(IndexFileName(dir, table, u"NEV", 6), u"/db/Recept!NEV.vdbi");
  EXPECT_EQ(MemoFileName(tableFile, 6), u"/db/Recept.vdbm");
  EXPECT_EQ(BlobFileName(tableFile, 6), u"/db/Recept.vdbb");
  EXPECT_EQ(LockFileName(tableFile, 6, false), u"/db/Recept.vdbl");
  EXPECT_EQ(MoveFileName(tableFile, 6, false), u"/db/Recept.vdbv");
  EXPECT_EQ(RedoFileName(tableFile, 6, false), u"/db/Recept.vdbr");
  // The journal extension follows the table's extension: .vdbt gives .vdbj, .dat gives .jrn and
  // .rel gives .rjn.
  EXPECT_EQ(JournalFileName(tableFile), u"/db/Recept.vdbj");
  EXPECT_EQ(JournalFileName(u"/db/Recept.dat"), u"/db/Recept.jrn");
  EXPECT_EQ(JournalFileName(u"/db/HV.rel"), u"/db/HV.rjn");
  EXPECT_EQ(FullTextIndexFileName(dir, table, u"LEIRAS", 6), u"/db/Recept!LEIRAS.vdbf");
  EXPECT_EQ(RelationTableFileName(dir, table, u"HV", 6), u"/db/Recept!rel_HV.vdbt");
}

TEST(TableFileNames, OlderLevels) {
  struct Case {
    int level;
    bool relation;
    std::u16string table, index, memo, blob, lock, move, redo, fullText, relationTable;
  };
  // Only the level-4 row sets the relation flag, which turns the lock, move and redo extensions
  // into .rnt, .rmv and .rtr. The empty full-text name at level 3 is the expected answer. At every
  // listed level the relation table is the bare relation name with .rel.
  const Case cases[] = {
      {5, false, u"/db/Recept.dat", u"/db/Recept!NEV.ind", u"/db/Recept.mmo", u"/db/Recept.blb",
       u"/db/Recept.net", u"/db/Recept.mov", u"/db/Recept.tra", u"/db/Recept!NEV.ift",
       u"/db/HV.rel"},
      {4, true, u"/db/Recept.dat", u"/db/Recept!NEV.ind", u"/db/Recept.mmo", u"/db/Recept.blb",
       u"/db/Recept.rnt", u"/db/Recept.rmv", u"/db/Recept.rtr", u"/db/Recept!NEV.ift",
       u"/db/HV.rel"},
      {3, false, u"/db/Recept.dat", u"/db/NEV.ind", u"/db/Recept.mmo", u"/db/Recept.blb",
       u"/db/Recept.net", u"/db/Recept.mov", u"/db/Recept.tra", u"", u"/db/HV.rel"},
  };
  for (const Case& c : cases) {
    // Tags any failure inside the loop with the level being checked.
    SCOPED_TRACE(c.level);
    const std::u16string tableFile = TableFileName(u"/db/", u"Recept", c.level);
    EXPECT_EQ(tableFile, c.table);
    EXPECT_EQ(IndexFileName(u"/db/", u"Recept", u"NEV", c.level), c.index);
    EXPECT_EQ(MemoFileName(tableFile, c.level), c.memo);
    EXPECT_EQ(BlobFileName(tableFile, c.level), c.blob);
    EXPECT_EQ(LockFileName(tableFile, c.level, c.relation), c.lock);
    EXPECT_EQ(MoveFileName(tableFile, c.level, c.relation), c.move);
    EXPECT_EQ(RedoFileName(tableFile, c.level, c.relation), c.redo);
    EXPECT_EQ(FullTextIndexFileName(u"/db/", u"Recept", u"NEV", c.level), c.fullText);
    EXPECT_EQ(RelationTableFileName(u"/db/", u"Recept", u"HV", c.level), c.relationTable);
  }
  // At level 2 an index name that already carries an extension is used as it stands.
  EXPECT_EQ(IndexFileName(u"/db/", u"Recept", u"NEV.idx", 2), u"/db/NEV.idx");
  // A table named "~tmp" gets index files with the .$$i extension.
  EXPECT_EQ(IndexFileName(u"/db/", u"~tmp", u"NEV", 2), u"/db/NEV.$$i");
}

TEST(TableFileNames, BaseNamesAndExtensions) {
  // Extensions are matched without regard to case; an unrecognised extension stays part of the
  // base name.
  EXPECT_EQ(TableBaseName(u"Recept.VDBT"), u"Recept");
  EXPECT_EQ(TableBaseName(u"/db/Recept.Dat"), u"Recept");
  EXPECT_EQ(TableBaseName(u"Recept.xyz"), u"Recept.xyz");
  EXPECT_EQ(TableBaseName(u"Recept"), u"Recept");
  // The default extension depends on the level and, below level 6, on whether the table is a
  // relation.
  EXPECT_EQ(DefaultTableExtension(6, true), u".vdbt");
  EXPECT_EQ(DefaultTableExtension(5, true), u".rel");
  EXPECT_EQ(DefaultTableExtension(5, false), u".dat");
  // Without a database path the lock base is the directory and table name joined by one separator.
  // With one, the database file's base name and '!' come before the table name.
  EXPECT_EQ(LockFileBase(u"/db", u"Recept"), u"/db/Recept");
  EXPECT_EQ(LockFileBase(u"/db/", u"Recept", u"/data/receptek.vdb"), u"/db/receptek!Recept");
}

TEST(TableFileNames, SystemAndTemporaryIndexNames) {
  EXPECT_EQ(SysLinkIndexName(3), u"sys_In3");
  // At level 6 a temporary index name is "tmp" and the number padded to three digits. At level 3
  // it is the table file name, ".$" and two digits.
  EXPECT_EQ(TemporaryIndexName(7, 6, u"Recept.vdbt"), u"tmp007");
  EXPECT_EQ(TemporaryIndexName(7, 3, u"Recept.dat"), u"Recept.dat.$07");
  // The legacy name is cut to 40 characters before the extension is added, so 50 'a's give 40 'a's
  // and ".inr".
  EXPECT_EQ(LegacySystemIndexFileName(std::u16string(50, u'a'), kLegacyRecordIdIndexExt),
            std::u16string(40, u'a') + u".inr");
  EXPECT_EQ(LegacyLinkIndexExt(2), u".in2");
}

TEST(TableFileNames, IndexKindFromName) {
  struct Case {
    const char16_t* name;
    int level;
    TVdbIndexKind kind;
  };
  // Kinds depend on both name and level. "sys_In0" is a constraint while "sys_In1" is tikAdl, and
  // ".in0" is unknown at level 1 while ".in4" is tikAdl.
  const Case cases[] = {
      {u"NEV", 6, tikUser},
      {u"NEV.ind", 6, tikUser},
      {u"sys_Id", 6, tikAdl},
      {u"sys_Inr", 6, tikAdl},
      {u"sys_In1", 6, tikAdl},
      {u"sys_In12", 5, tikAdl},
      {u"sys_In0", 6, tikConstraint},
      {u"sys_Index", 6, tikConstraint},
      {u"sys_Primary", 6, tikConstraint},
      {u"sys_Unique1", 4, tikConstraint},
      {u"tmp001", 6, tikTemporary},
      {u"tmpNEV", 6, tikTemporary},
      {u"NEV", 3, tikUser},
      {u"NEV.ind", 3, tikUser},
      {u"NEV.$$i", 3, tikUser},
      {u"Recept.$07", 3, tikTemporary},
      {u"Recept.inr", 3, tikAdl},
      {u"Recept.id", 2, tikAdl},
      {u"Recept.in4", 1, tikAdl},
      {u"Recept.in0", 1, tikUnknown},
      {u"Recept.xyz", 3, tikUnknown},
  };
  for (const Case& c : cases) {
    // Names the failing case by its UTF-8 name and level.
    EXPECT_EQ(GetIndexKind(c.name, c.level), c.kind) << kx::ToUtf8(c.name) << " level " << c.level;
  }
}

}  // namespace
}  // namespace vdb
