// The table check over a sound recipe table and over copies damaged behind the engine's
// back: each damage is reported for its object with its wording and severity.
#include "engine/relation/table_check.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/definitions/definitions_test_support.h"
#include "engine/definitions/table_creation.h"
#include "engine/relation/base_table.h"
#include "platform/os/text.h"
#include "storage/blob/blob_test_fixture.h"
#include "storage/crypto/cryptor.h"

namespace vdb {
namespace {

// A finding without its table name, which is always the checked table's.
struct Finding {
  TVdbCheckObjectType Type;
  std::u16string Object;
  // Severity is kept as an int so findings compare and print as plain numbers.
  int Severity;
  std::u16string Description;
  bool operator==(const Finding&) const = default;
};

// Used by the test framework to print findings when an expectation fails; the type and severity
// print as their numeric codes.
std::ostream& operator<<(std::ostream& out, const Finding& f) {
  return out << "{" << static_cast<int>(f.Type) << ", " << kx::ToUtf8(f.Object) << ", "
             << f.Severity << ", " << kx::ToUtf8(f.Description) << "}";
}

// An order that sorts every key the other way round than the index does.
class TReversedOrder final : public TVdbItemOrder {
 public:
  // Holds only a reference, so the wrapped order must outlive this one.
  explicit TReversedOrder(const TVdbItemOrder& order) : FOrder(order) {}
  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override {
    // Swapping the arguments turns every comparison around, so keys stored in the index's order
    // all compare as out of order.
    return FOrder.Compare(b, a);
  }

 private:
  const TVdbItemOrder& FOrder;
};

// The table Recept: NEV (unique index), JALAPA (index), the memo LEIRAS and the wide memo
// MEGJ, holding three recipes. The first recipe's description takes memo blocks 1 and 2.
class TableCheckTest : public testing::BlobFileTest {
 public:
  using testing::BlobFileTest::PatchInt32;

  // The index positions follow the order of creation.Indexes. The column numbers are 1-based, with
  // LEIRAS as the third column.
  static constexpr int kNev = 0;  // index positions
  static constexpr int kJalapa = 1;
  static constexpr int16_t kLeiras = 3;  // column numbers
  static constexpr int16_t kMegj = 4;

  void SetUp() override {
    TVdbTableCreation creation;
    creation.StorageName = u"Recept";
    creation.CollationName = u"Hungarian";
    creation.Columns = {testing::StringColumn(u"NEV", 40, dtWideString, coNullable),
                        testing::StringColumn(u"JALAPA", 20, dtWideString, coNullable),
                        testing::Column(u"LEIRAS", dtMemo), testing::Column(u"MEGJ", dtWideMemo)};
    creation.Indexes = {{u"NEV", u"NEV", true}, {u"JALAPA", u"JALAPA", false}};
    TVdbLastError errors;
    std::unique_ptr<TVdbTableDefinition> definition;
    ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0)
        << kx::ToUtf8(errors.Message());
    // FCryptors is a deque so the cryptors already handed to tables keep their addresses as more
    // are added.
    ASSERT_EQ(Table()->Create(*definition, FCryptors.emplace_back()), 0);

    FRecipes = Opened();
    ASSERT_NE(FRecipes, nullptr);
    // Each entry lists one appended record's large values by column number; the third record has
    // none.
    const std::vector<std::vector<TVdbBlobData>> large = {
        {{kLeiras, std::string(300, 'a'), {}}, {kMegj, {}, u"Fűszeres"}},
        {{kLeiras, "Rövid", {}}},
        {}};
    const char16_t* names[] = {u"Gulyásleves", u"Lecsó", u"Túrós csusza"};
    for (size_t i = 0; i < large.size(); ++i) {
      std::vector<uint8_t> record(FRecipes->RecordSize());
      ASSERT_EQ(FRecipes->InitRecord(record.data(), false), 0);
      SetText(record, u"NEV", names[i]);
      SetText(record, u"JALAPA", i == 1 ? u"Zöldség" : u"Hús");
      // The records must get the numbers 1, 2 and 3 in order, which KeyOf and the damage cases
      // rely on.
      ASSERT_EQ(FRecipes->AppendRecord(record.data(), large[i]), static_cast<int32_t>(i) + 1)
          << kx::ToUtf8(FRecipes->LastErrorMessage());
    }
  }

  // Each call makes a new table object over the same file, so a case can drop the table, patch its
  // files and open it again.
  std::unique_ptr<TVdbBaseTable> Table() {
    return std::make_unique<TVdbBaseTable>(manager_, fs_, kClient, u"Recept.vdbt");
  }
  std::unique_ptr<TVdbBaseTable> Opened() {
    std::unique_ptr<TVdbBaseTable> table = Table();
    // Each open table borrows a cryptor of its own.
    if (table->Open(false, false, FCryptors.emplace_back()) < 0) return nullptr;
    return table;
  }

  void SetText(std::vector<uint8_t>& record, std::u16string_view column, std::u16string_view text) {
    const TVdbColumnDefs& columns = FRecipes->Definition().Columns();
    const TVdbColumnDef& def = columns.At(columns.Find(column));
    TVdbDataValue value;
    // The value is pointed into the record bytes, so SetWideString writes the text directly into
    // the record.
    def.GetDataType()->SetReference(value, record.data() + def.GetPosition());
    def.GetDataType()->SetWideString(value, text);
  }

  // The key of stored record recNo in index `index`, under record number keyRecNo.
  std::vector<uint8_t> KeyOf(int index, int32_t recNo, int32_t keyRecNo) {
    std::vector<uint8_t> record(FRecipes->RecordSize());
    EXPECT_EQ(FRecipes->ReadRecord(recNo, record.data()), 0);
    std::vector<uint8_t> key(FRecipes->Index(index).MaxKeySize());
    // A keyRecNo that differs from recNo gives a key for a record number that holds no such
    // record, as IndexHasAnEntryForNoRecord does with 4.
    key.resize(FRecipes->Index(index).BuildKey(keyRecNo, record.data(), key.data()));
    return key;
  }

  // The sink checks every finding's table name and keeps the rest in order; Check's answer must
  // equal expectedResult.
  std::vector<Finding> Check(TVdbCheckProgress progress = {}, int expectedResult = 0) {
    std::vector<Finding> findings;
    TVdbTableCheck check(
        *FRecipes,
        [&](const TVdbCheckFinding& f) {
          EXPECT_EQ(f.TableName, u"Recept");
          findings.push_back({f.ObjectType, f.ObjectName, f.Severity, f.Description});
        },
        std::move(progress));
    EXPECT_EQ(check.Check(), expectedResult);
    return findings;
  }

  std::deque<TkvCryptor> FCryptors;
  // An order a damage case gives an index; it outlives the table.
  std::unique_ptr<TReversedOrder> FReversed;
  std::unique_ptr<TVdbBaseTable> FRecipes;
};

TEST_F(TableCheckTest, SoundTableHasNoFindingsAndReportsProgressPerObject) {
  ASSERT_EQ(FRecipes->IndexCount(), 2);
  std::vector<std::pair<int, int>> calls;
  EXPECT_EQ(Check([&](int done, int total) {
              calls.emplace_back(done, total);
              return 0;
            }),
            std::vector<Finding>{});
  // The four calls stand for the memo file, the blob file and the two indexes, with done counting
  // from 1.
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

struct DamageCase {
  const char* name;
  std::function<void(TableCheckTest&)> damage;
  std::vector<Finding> expected;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
  *out << c.name;
}

class TableDamageTest : public TableCheckTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(TableDamageTest, IsReportedForItsObject) {
  GetParam().damage(*this);
  ASSERT_NE(FRecipes, nullptr);
  EXPECT_EQ(Check(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, TableDamageTest,
    ::testing::Values(
        DamageCase{"IndexMissesAnEntry",
                   [](TableCheckTest& t) {
                     TVdbIndexFile& file = t.FRecipes->Index(t.kNev).File();
                     // With record 2's key deleted, NEV holds 2 items against 3 records, and the
                     // complete walk yields only 2 entries, hence both warnings.
                     ASSERT_EQ(file.Loesche_Index(t.KeyOf(t.kNev, 2, 2)), 0);
                   },
                   {{cotIndex, u"NEV", csvWarning, u"Index has wrong number of items"},
                    {cotIndex, u"NEV", csvWarning, u"Index does not include all table records"}}},
        DamageCase{"IndexHasAnEntryForNoRecord",
                   [](TableCheckTest& t) {
                     TVdbIndexFile& file = t.FRecipes->Index(t.kJalapa).File();
                     // A fourth key, under record number 4, gives 4 items against 3 records; the
                     // walk limit becomes 4, so neither a loop nor a missing-records finding
                     // follows.
                     ASSERT_EQ(file.Add_Index(t.KeyOf(t.kJalapa, 1, 4)), 0);
                   },
                   {{cotIndex, u"JALAPA", csvWarning, u"Index has wrong number of items"}}},
        DamageCase{"IndexSortedInAnotherOrder",
                   [](TableCheckTest& t) {
                     TVdbIndexFile& file = t.FRecipes->Index(t.kNev).File();
                     // Only the open file's order is replaced, and the stored keys keep their old
                     // order. The fixture owns the new order because the file keeps only a pointer
                     // to it.
                     t.FReversed = std::make_unique<TReversedOrder>(*file.CompareFunction());
                     file.SetCompareFunction(t.FReversed.get());
                   },
                   {{cotIndex, u"NEV", csvError, u"Index has unordered sequence"},
                    {cotIndex, u"NEV", csvError, u"Index is not correctly sorted"}}},
        DamageCase{"MemoChainLeadsOutsideTheFile",
                   [](TableCheckTest& t) {
                     // Block 1, the start of record 1's two-block chain, points past the end.
                     t.FRecipes.reset();
                     // The table is dropped before the patch and reopened after it, so the check
                     // reads the damaged memo file rather than any state held from before.
                     t.PatchInt32("Recept.vdbm", TVdbMemoFile::kBlockSize, 999);
                     t.FRecipes = t.Opened();
                   },
                   {{cotBlob, u"Recept.vdbm", csvError,
                     u"Record 1, field LEIRAS - Invalid block in chain."},
                    {cotBlob, u"Recept.vdbm", csvWarning, u"Unused block not in freelist"}}}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST_F(TableCheckTest, IndexThatIsNotOpenCannotBeFound) {
  // Only the index file is closed; the table stays open, so Check still runs.
  ASSERT_EQ(FRecipes->Index(kJalapa).File().Close(false), 0);
  const std::vector<Finding> findings = Check();
  // The table's flush, which fails on the closed file, may come first.
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings.back(), (Finding{cotIndex, u"JALAPA", csvWarning, u"Index cannot be found"}));
}

TEST_F(TableCheckTest, ProgressFunctionStopsTheCheckAfterTheObjectJustChecked) {
  // The damaged index comes after the memo file and is never reached.
  ASSERT_EQ(FRecipes->Index(kNev).File().Loesche_Index(KeyOf(kNev, 1, 1)), 0);
  // Answering 1 at the first call stops after the memo file, so the progress function is asked
  // exactly once.
  std::vector<int> done;
  EXPECT_EQ(Check(
                [&](int d, int) {
                  done.push_back(d);
                  return 1;
                },
                1),
            (std::vector<Finding>{
                {cotBlob, u"Recept.vdbm", csvNote, u"user terminated table analysis"}}));
  EXPECT_EQ(done, std::vector<int>{1});
}

TEST(CheckResultColumnsTest, DefineATableTheCatalogCanCreate) {
  TVdbTableCreation creation;
  creation.StorageName = kVdbCheckResultsName;
  // The result table is defined from VdbCheckResultColumns alone, without a collation or an
  // expression factory.
  creation.Columns = VdbCheckResultColumns();
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> definition;
  ASSERT_EQ(VdbDefineTable(creation, nullptr, errors, definition), 0)
      << kx::ToUtf8(errors.Message());
  const TVdbColumnDefs& columns = definition->Columns();
  std::vector<std::u16string> types;
  for (int i = 0; i < columns.Count(); ++i)
    types.push_back(columns.At(i).GetDataType()->GetSqlName());
  EXPECT_EQ(types, (std::vector<std::u16string>{u"VARCHAR(40)", u"<enumeration>", u"VARCHAR(40)",
                                                u"Byte", u"VARCHAR(255)"}));
  // The object type codes are the enumeration's values.
  const TVdbDataType& objectType = *columns.At(1).GetDataType();
  // A buffer of the column's data size holds the enumeration value, so code 3 can be converted to
  // its name.
  std::vector<uint8_t> column(static_cast<size_t>(objectType.GetDataSize()));
  TVdbDataValue value;
  objectType.SetReference(value, column.data());
  objectType.SetInteger(value, cotIndex);
  EXPECT_EQ(objectType.ConvertToString(value), u"Index");
}

}  // namespace
}  // namespace vdb
