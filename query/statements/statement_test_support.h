/*
 * A gtest fixture that opens a database in a temporary folder for each test, fills the two tables,
 * and offers helpers that run statement text and render the answers as strings. Run and
 * ColumnNames build a TVdbStatement on the session's catalog and find the answer through
 * ResultRltnIdx and ResultIndexNo.
 */
#pragma once

// Test helpers for statements: a database with recipes (Recept: NEV, ETELTIP, ELKIDO and
// the memo LEIRAS; six rows with NULLs and duplicates) and their ingredients (Hozzavalo),
// and running a text to the rows of its answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/cursor_test_support.h"
#include "engine/definitions/definitions_test_support.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "query/binding/sql_query_services.h"
#include "query/execution/result_set.h"
#include "query/statements/statement.h"
#include "storage/pages/page_manager.h"

namespace vdb::testing {

using Rows = std::vector<std::string>;

// A nullable wide-string column with Hungarian collation, used for every text column of both
// tables.
inline TVdbColumnRequest Text(std::u16string name, int32_t length) {
  TVdbColumnRequest column = StringColumn(std::move(name), length, dtWideString, coNullable);
  column.CollationName = u"Hungarian";
  return column;
}

class StatementTest : public ::testing::Test {
 protected:
  // Query services are installed on the session's services before the database opens.
  StatementTest() : FSession(FManager) {
    FSession.Initialize(1);
    TVdbSqlQueryServices::Install(FSession.Services());
    EXPECT_EQ(FSession.OpenDb(FDir.Dir16(), {}), 0);
    TVdbColumnRequest time = Column(u"ELKIDO", dtInteger, coNullable);
    TVdbColumnRequest memo = Column(u"LEIRAS", dtMemo);
    Create(u"Recept", {Text(u"NEV", 40), Text(u"ETELTIP", 20), time, memo},
           {{u"NEV", u"NEV"}, {u"ETELTIP", u"ETELTIP"}});
    // NEV, ETELTIP, ELKIDO, LEIRAS
    Insert(u"Recept", {u"Gulyás", u"Leves", u"90", u"Hús és paprika"});
    Insert(u"Recept", {u"Lecsó", u"Főzelék", u"40", u"Paprika"});
    // A nullptr leaves that column unset: Rétes has no LEIRAS, Bableves no ELKIDO, and Próba
    // neither ETELTIP nor LEIRAS.
    Insert(u"Recept", {u"Rétes", u"Édesség", u"60", nullptr});
    Insert(u"Recept", {u"Bableves", u"Leves", nullptr, u"Bab"});
    Insert(u"Recept", {u"Csirke", u"Főétel", u"50", u"Hús és paprika"});
    Insert(u"Recept", {u"Próba", nullptr, u"10", nullptr});
    Create(u"Hozzavalo", {Text(u"NEV", 40), Text(u"HV_NEV", 25)}, {{u"NEV", u"NEV"}});
    Insert(u"Hozzavalo", {u"Gulyás", u"paprika"});
    Insert(u"Hozzavalo", {u"Gulyás", u"hús"});
    Insert(u"Hozzavalo", {u"Lecsó", u"paprika"});
    // Pörkölt has an ingredient but no recipe, and Gulyás appears twice, so joins and IN tests
    // meet both unmatched and duplicate names.
    Insert(u"Hozzavalo", {u"Pörkölt", u"hagyma"});
  }

  void Create(std::u16string name, std::vector<TVdbColumnRequest> columns,
              std::vector<TVdbIndexRequest> indexes) {
    TVdbTableCreation creation;
    creation.StorageName = std::move(name);
    creation.Columns = std::move(columns);
    creation.Indexes = std::move(indexes);
    ASSERT_EQ(testing::CreateCatalogTable(FSession.Catalog(), std::move(creation)), 0);
  }

  void Insert(std::u16string table, std::vector<const char16_t*> values) {
    // The table must open to a slot above 0; an ASSERT in this void helper ends only the helper
    // and leaves the test failed.
    const int slot = FSession.Catalog().TryOpenTable(table, {}, rrAll);
    ASSERT_GT(slot, 0);
    TVdbBaseTable& base = *FSession.Catalog().GetBaseTable(slot);
    std::vector<uint8_t> record(static_cast<size_t>(base.RecordSize()));
    base.InitRecord(record.data(), true);
    std::vector<TVdbBlobData> blobs;
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i] == nullptr) continue;
      // Values are positional: value i goes to column i + 1. Memo columns are collected as blob
      // data that is appended with the record, while the others are written into the record
      // buffer.
      const int column = static_cast<int>(i) + 1;
      if (base.ColumnDefs().ByNo(column)->GetColumnType() == dtMemo) {
        blobs.push_back({static_cast<int16_t>(column), {}, values[i]});
      } else {
        ASSERT_EQ(base.SetAsStringW(record.data(), column, values[i]), 0);
      }
    }
    ASSERT_GT(base.AppendRecord(record.data(), blobs), 0);
  }

  // The text of one row's columns joined by "|"; NULL as "-".
  static std::string RowText(TVdbRelation& relation, const uint8_t* record) {
    std::u16string row;
    for (int column = 1; column <= relation.ColumnDefs().Count(); ++column) {
      // Columns are numbered from 1 and joined by "|". A memo prints its text directly, so an
      // absent memo prints as empty, as in "Pite|-|-|".
      if (column > 1) row += u"|";
      std::u16string text;
      const int16_t type = relation.ColumnDefs().ByNo(column)->GetColumnType();
      if (type == dtMemo) {
        if (auto* set = dynamic_cast<TVdbResultSet*>(&relation)) {
          set->ReadMemo(record, column, text);
        } else if (auto* table = dynamic_cast<TVdbBaseTable*>(&relation)) {
          table->ReadMemo(record, column, text);
        }
        row += text;
        continue;
      }
      row += relation.GetAsStringW(record, column, text) > 0 ? text : u"-";
    }
    return kx::ToUtf8(row);
  }

  // Runs a text and reads the last query's answer in its order.
  Rows Run(std::u16string text, TVdbStatement* keep = nullptr) {
    // own is built on every call but used only when keep is null; a kept statement stays alive for
    // the caller after the run.
    TVdbStatement own(FSession.Catalog());
    TVdbStatement& statement = keep != nullptr ? *keep : own;
    // The || chain stops at the first failing phase, and the answer is then a single row with the
    // session's last error code and message.
    if (statement.SetText(text) < 0 || statement.Prepare() < 0 || statement.Execute() < 0) {
      return {"error " + std::to_string(FSession.Services().LastErrorCode()) + ": " +
              kx::ToUtf8(FSession.Services().LastErrorMsg())};
    }
    TVdbRelation& result = *FSession.Catalog().GetRelation(statement.ResultRltnIdx());
    std::vector<uint8_t> record(static_cast<size_t>(result.RecordSize()));
    Rows rows;
    // A base-table answer that has a presenting index is walked through that index, giving the
    // query's order. Otherwise, records are read by number from 1 to RecordCount.
    if (auto* table = dynamic_cast<TVdbBaseTable*>(&result);
        table != nullptr && statement.ResultIndexNo() != TVdbQuery::kNoIndex) {
      TVdbAccessor walk(*table);
      walk.SetAccess(tatIndex, statement.ResultIndexNo());
      for (int32_t recNo = walk.First(); recNo > 0; recNo = walk.Next()) {
        rows.push_back(RowText(result, walk.CurrentRecord()));
      }
      return rows;
    }
    for (int32_t n = 1; n <= result.RecordCount(); ++n) {
      EXPECT_EQ(result.ReadRecord(n, record.data()), 0);
      rows.push_back(RowText(result, record.data()));
    }
    return rows;
  }

  std::vector<std::string> ColumnNames(std::u16string text) {
    // Prepare alone fixes the answer's columns, so no Execute is needed. Each column is rendered
    // as NAME:SQLTYPE, with " NOT NULL" added for non-nullable columns.
    TVdbStatement statement(FSession.Catalog());
    EXPECT_EQ(statement.SetText(text), 0);
    EXPECT_EQ(statement.Prepare(), 0);
    std::vector<std::string> names;
    const TVdbColumnDefs& columns =
        FSession.Catalog().GetRelation(statement.ResultRltnIdx())->ColumnDefs();
    for (int i = 0; i < columns.Count(); ++i) {
      names.push_back(kx::ToUtf8(columns.At(i).GetName() + u":" +
                                 columns.At(i).GetDataType()->GetSqlName() +
                                 (columns.At(i).GetNullable() ? u"" : u" NOT NULL")));
    }
    return names;
  }

  // Declared before the manager and the session, so the folder exists before OpenDb and outlives
  // both. The session, built on FManager, is destroyed before it.
  kx::testing::TempDir FDir;
  TVdbPageManager FManager;
  TVdbLocalSession FSession;
};

}  // namespace vdb::testing
