#pragma once

// Test helpers for the call layer and the components: a database directory with a few small
// tables (recipes, their ingredients, key/value settings and a table of every column kind).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/local_session.h"
#include "engine/definitions/column_def.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/text.h"
#include "storage/pages/page_manager.h"

namespace vdb::testing {

inline TVdbColumnRequest Column(std::u16string name, int16_t type) {
  return ColumnRequest(std::move(name), type, coNullable);
}

inline TVdbColumnRequest Text(std::u16string name, int32_t width) {
  return TextColumnRequest(std::move(name), width, dtWideString, coNullable, u"Hungarian");
}

// Creates tables in a database directory through a session of its own.
inline void CreateTables(const std::u16string& dir, std::vector<TVdbTableCreation>& tables) {
  TVdbLocalSession session(TVdbPageManager::Instance());
  ASSERT_EQ(session.OpenDb(dir, {}), 0);
  for (TVdbTableCreation& creation : tables) {
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0)
        << kx::ToUtf8(errors.Message());
    ASSERT_EQ(session.Catalog().CreateTable(*definition), 0)
        << kx::ToUtf8(session.Services().LastErrorMsg());
  }
  session.CloseDb();
}

inline TVdbTableCreation Table(std::u16string name, std::vector<TVdbColumnRequest> columns,
                               std::vector<TVdbIndexRequest> indexes) {
  TVdbTableCreation creation;
  creation.StorageName = std::move(name);
  creation.CollationName = u"Hungarian";
  creation.Columns = std::move(columns);
  creation.Indexes = std::move(indexes);
  return creation;
}

// Recept (NEV unique, JALAPA), Recept_hv (NEV, HV_NEV), Config (A unique) and Tipusok (a
// column of each kind the dataset maps).
inline void CreateTestTables(const std::u16string& dir) {
  TVdbColumnRequest memo = Column(u"LEIRAS", dtMemo);
  memo.CollationName = u"Hungarian";
  TVdbColumnRequest quantity = Column(u"HV_MENNY", dtFloat);
  quantity.Scale = 2;
  TVdbColumnRequest ansi = Column(u"ANSI", dtString);
  ansi.MaxLength = 10;
  ansi.CollationName = u"Hungarian";
  TVdbColumnRequest time = Column(u"IDO", dtTime);
  time.Precision = 3;
  std::vector<TVdbTableCreation> tables;
  tables.push_back(Table(u"Recept",
                         {Text(u"NEV", 40), Text(u"ETELTIP", 20), Text(u"JALAPA", 20),
                          Column(u"ELKIDO", dtInteger), memo},
                         {{u"NEV", u"NEV", true}, {u"JALAPA", u"JALAPA", false}}));
  tables.push_back(Table(u"Recept_hv", {Text(u"NEV", 40), Text(u"HV_NEV", 25), quantity},
                         {{u"NEV", u"NEV", false}, {u"HV_NEV", u"HV_NEV", false}}));
  tables.push_back(Table(u"Config", {Text(u"A", 40), Text(u"B", 200)}, {{u"A", u"A", true}}));
  tables.push_back(Table(
      u"Tipusok",
      {ansi, Column(u"KICSI", dtSmallInt), Column(u"BAJT", dtByte), Column(u"LOGIKAI", dtBoolean),
       Column(u"DATUM", dtDate), time, Column(u"PILLANAT", dtDateTime), Column(u"NAGY", dtLargeInt),
       Column(u"AZON", dtGuid), Column(u"SZELES", dtWideMemo), Column(u"BINARIS", dtBlob)},
      {}));
  CreateTables(dir, tables);
}

}  // namespace vdb::testing
