/*
 * Builds, for each test, a fresh database in a temporary directory with one twelve-column table
 * named Recept, fills it with the nine rows of kRecipeRows and opens an accessor set with a single
 * accessor over it. The constructor runs the setup in a fixed order: session, query services,
 * database, table definition and creation, opening, appending, then the accessor. Tests build
 * conditions over that accessor set with Prepared and collect the record numbers for which each is
 * TRUE with Matching, which moves the one accessor through every record.
 */
#pragma once

// A recipe table with one record of each kind the condition tests need, opened in a
// session of its own, with an accessor set over it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/local_session.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "engine/types/date_time_text.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"
#include "query/binding/sql_condition.h"
#include "query/binding/sql_query_services.h"
#include "storage/pages/page_manager.h"

namespace vdb::testing {

// Columns, from 1.
enum TRecipeColumn {
  // The enumerators follow the order of creation.Columns in the fixture, since Append addresses
  // columns by these numbers; inserting a column there shifts every number after it.
  kNev = 1,
  kEteltip,
  kJalapa,
  kElkido,
  kSzorzo,
  kNap,
  kIdo,
  kBej,
  kVega,
  kAB,
  kKod,
  kLeiras,
};

// One record to append: a null pointer or an empty optional makes its column NULL, except that a
// null date or time text leaves the column as InitRecord set it, and a null Leiras appends no
// blob.
struct TRecipeRow {
  const char16_t* Nev;
  const char16_t* Eteltip;  // nullptr: NULL
  const char16_t* Jalapa;
  std::optional<int32_t> Elkido;
  std::optional<double> Szorzo;
  const char16_t* Nap;  // date text
  const char16_t* Ido;  // time text
  const char16_t* Bej;  // time stamp text
  std::optional<bool> Vega;
  std::optional<int32_t> AB;
  const char* Kod;
  const char16_t* Leiras;
};

// Record numbers 1 to 9, in this order.
inline const TRecipeRow kRecipeRows[] = {
    {u"Gulyásleves", u"Leves", u"Hús", 90, 1.5, u"15.03.2020", u"10:30:00", u"15.03.2020_10:30",
     false, 1, "abc", u"Marhahús, paprika"},
    {u"Lecsó", u"Főétel", u"Paprika", 40, 2.25, u"01.07.2021", u"12:00:00", u"01.07.2021_18:00",
     true, 2, "x*y", u"Lecsó 50% paprikával"},
    {u"Rétes", u"Desszert", u"Alma", 60, std::nullopt, u"24.12.2019", nullptr, nullptr, true, 3,
     "ABC", u""},
    {u"Húsleves", u"Leves", u"hús", 120, 1.0, nullptr, u"08:15:00", u"01.01.2000_00:00", false, 4,
     nullptr, u"Tyúkhúsleves"},
    {u"Anyám 'titkos' receptje", u"Főétel", u"Hús", std::nullopt, 3.0, u"29.02.2000", nullptr,
     nullptr, std::nullopt, std::nullopt, "a_c", nullptr},
    {u"Zöldségleves", u"Leves", nullptr, 30, 0.5, nullptr, nullptr, nullptr, true, 6, "zz",
     u"Répa"},
    {u"Ízes palacsinta", u"Desszert", u"Ízek", 25, 1.25, nullptr, nullptr, nullptr, true, 7, "p",
     u"Lekvár"},
    {u"Őszibarack befőtt", nullptr, u"Őszibarack", 15, 2.0, nullptr, nullptr, nullptr, true, 8, "o",
     u"Befőtt"},
    {u"Gyümölcsleves", u"Leves", u"Gyümölcs", 20, 0.75, nullptr, nullptr, nullptr, true, 9, "g",
     u"Hideg"},
};
// Nine; the row at index i becomes record number i + 1.
inline constexpr int kRecipeCount = static_cast<int>(std::size(kRecipeRows));

using RecNos = std::vector<int32_t>;

class RecipeFixture : public ::testing::Test {
 protected:
  // FSession takes FManager, which is built first only because it is declared before FSession, so
  // the members must keep that order.
  RecipeFixture() : FSession(FManager) {
    FSession.Initialize(1);
    TVdbSqlQueryServices::Install(FSession.Services());
    EXPECT_EQ(FSession.OpenDb(FDir.Dir16(), {}), 0);
    TVdbTableCreation creation;
    creation.StorageName = u"Recept";
    creation.CollationName = u"Hungarian";
    // NEV, ETELTIP and JALAPA are nullable wide strings of the given length with the Hungarian
    // collation, the same one the table is created with.
    auto text = [](std::u16string name, int32_t length) {
      TVdbColumnRequest column = StringColumn(std::move(name), length, dtWideString, coNullable);
      column.CollationName = u"Hungarian";
      return column;
    };
    TVdbColumnRequest time = Column(u"IDO", dtTime, coNullable);
    time.Precision = 3;
    creation.Columns = {text(u"NEV", 40),
                        text(u"ETELTIP", 20),
                        text(u"JALAPA", 20),
                        Column(u"ELKIDO", dtInteger, coNullable),
                        Column(u"SZORZO", dtFloat, coNullable),
                        Column(u"NAP", dtDate, coNullable),
                        time,
                        Column(u"BEJ", dtDateTime, coNullable),
                        Column(u"VEGA", dtBoolean, coNullable),
                        Column(u"a-b", dtInteger, coNullable),
                        StringColumn(u"KOD", 10, dtString, coNullable),
                        Column(u"LEIRAS", dtMemo)};
    creation.Indexes = {{u"NEV", u"NEV"}, {u"JALAPA", u"JALAPA"}, {u"KOD", u"KOD"}};
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    EXPECT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0)
        << kx::ToUtf8(errors.Message());
    EXPECT_EQ(Catalog().CreateTable(*definition), 0);
    FSlot = Catalog().OpenTable(u"Recept", {}, rrAll);
    EXPECT_GT(FSlot, 0);
    FTable = Catalog().GetBaseTable(FSlot);
    // Rows are appended in the order of kRecipeRows, so record numbers 1 to 9 follow that order;
    // the accessor set is made only once all rows are in.
    for (const TRecipeRow& row : kRecipeRows) Append(row);
    FContext = std::make_unique<TVdbAccessorSet>(Catalog());
    FAccessor = &FContext->AddNew(FSlot, u"Test");
  }

  TVdbCatalog& Catalog() { return FSession.Catalog(); }

  // Fills a buffer of the table's record size and appends it; each setter's trailing flag marks
  // the column NULL, and a placeholder (empty text or 0) is still passed in that case.
  void Append(const TRecipeRow& row) {
    std::vector<uint8_t> record(static_cast<size_t>(FTable->RecordSize()));
    ASSERT_EQ(FTable->InitRecord(record.data(), false), 0);
    const TVdbColumnAccess columns = FTable->ColumnAccess();
    columns.SetWideString(record.data(), kNev, row.Nev);
    columns.SetWideString(record.data(), kEteltip, row.Eteltip ? row.Eteltip : u"", !row.Eteltip);
    columns.SetWideString(record.data(), kJalapa, row.Jalapa ? row.Jalapa : u"", !row.Jalapa);
    columns.SetInt32(record.data(), kElkido, row.Elkido.value_or(0), !row.Elkido);
    columns.SetDouble(record.data(), kSzorzo, row.Szorzo.value_or(0), !row.Szorzo);
    // Date, time and time stamp columns are set by parsing text such as "15.03.2020_10:30"; a null
    // text skips the column.
    auto text = [&](int column, const char16_t* value) {
      if (value != nullptr) columns.SetAsStringW(record.data(), column, value);
    };
    text(kNap, row.Nap);
    text(kIdo, row.Ido);
    text(kBej, row.Bej);
    columns.SetBoolean(record.data(), kVega, row.Vega.value_or(false), !row.Vega);
    columns.SetInt32(record.data(), kAB, row.AB.value_or(0), !row.AB);
    columns.SetAnsiString(record.data(), kKod, row.Kod ? row.Kod : "", !row.Kod);
    std::vector<TVdbBlobData> blobs;
    // LEIRAS is a memo column whose text is not in the record buffer: it goes as a blob tied to
    // the column number, and a null Leiras adds none.
    if (row.Leiras != nullptr) blobs.push_back({kLeiras, {}, row.Leiras});
    // AppendRecord returns the new record number, which is positive on success.
    ASSERT_GT(FTable->AppendRecord(record.data(), blobs), 0);
  }

  // A condition over the table, prepared with options.
  std::unique_ptr<TVdbSqlCondition> Prepared(std::u16string text, TVdbPrepareOptions options = 0) {
    // The condition is built over the fixture's accessor set, so its column names resolve against
    // the one table in it.
    auto condition = std::make_unique<TVdbSqlCondition>(std::move(text), *FContext);
    condition->Prepare(options);
    return condition;
  }

  // The records for which the condition is TRUE, in record-number order.
  RecNos Matching(TVdbSqlCondition& condition) {
    RecNos found;
    // Each step positions the single accessor on recNo before evaluating, so the condition reads
    // that record; GotoRecord returns the record number it reached.
    for (int32_t recNo = 1; recNo <= FTable->RecordCount(); ++recNo) {
      EXPECT_EQ(FAccessor->GotoRecord(recNo), recNo);
      // Any truth value other than tvTrue leaves the record out.
      if (condition.Evaluate() == tvTrue) found.push_back(recNo);
    }
    return found;
  }

  // Members are destroyed in reverse order: the accessor set goes before the session, and the
  // session before the page manager and the temporary directory.
  kx::testing::TempDir FDir;
  TVdbPageManager FManager;
  TVdbLocalSession FSession;
  int FSlot = 0;
  TVdbBaseTable* FTable = nullptr;
  std::unique_ptr<TVdbAccessorSet> FContext;
  TVdbAccessor* FAccessor = nullptr;
};

}  // namespace vdb::testing
