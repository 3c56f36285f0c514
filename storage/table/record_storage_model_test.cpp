// Both record stores against a trivially correct model: thousands of random appends,
// rewrites, deletes, reads, flushes and undos, the files reopened between phases, and
// everything compared after every batch; the B+ store's tree is also checked page by page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "storage/crypto/encryption.h"
#include "storage/index/bplus_tree_test_support.h"
#include "storage/index/item_order.h"
#include "storage/table/bplus_data_file.h"
#include "storage/table/heap_data_file.h"
#include "storage/table/table_file_test_fixture.h"

namespace vdb::testing {
namespace {

using Record = std::vector<uint8_t>;

// One run of a randomized test: record size, encryption method, and how many random operations
// each of the kPhases phases performs.
struct StoreCase {
  const char* label;
  int recordSize;
  TkvEncryptionMethod method;
  int opsPerPhase;
};

constexpr int kPhases = 3;
// The store is checked against the model after every kBatch operations.
constexpr int kBatch = 200;

class RecordStorageModelTest : public TableFileTest {
 protected:
  Record RandomRecord(int size, int32_t id = 0) {
    Record record(static_cast<size_t>(size));
    for (uint8_t& b : record) b = static_cast<uint8_t>(rng_());
    // A nonzero id goes little-endian into the first 4 bytes, where the B+ store reads each
    // record's key.
    if (id != 0) {
      for (int i = 0; i < 4; ++i)
        record[i] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * i));
    }
    return record;
  }
  int Pick(size_t count) { return static_cast<int>(rng_() % count); }

  // For reopening: the key alone, with the method left for opening to find in the file.
  std::unique_ptr<TkvCryptor> KeyOnly(TkvEncryptionMethod method) {
    return Cryptor(emNone, method == emNone ? u"" : u"kulcs");
  }

  // A fixed seed keeps every run's operation sequence the same.
  std::mt19937 rng_{20240611};
};

// --- the heap file against a vector -------------------------------------------------------

void CheckHeap(TVdbHeapDataFile& file, const std::vector<Record>& model) {
  const auto count = static_cast<int32_t>(model.size());
  ASSERT_EQ(file.RecordCount(), count);
  // A heap file holds exactly count records after its start, with no gaps.
  EXPECT_EQ(file.StorageSize(), file.RecordsStart() + int64_t{count} * file.RecordSize());
  Record buffer(file.RecordSize());
  int32_t seen = 0;
  // Records are numbered densely 1 to count both ways, and each must match the vector at the same
  // place.
  for (int32_t n = file.GetFirstRecordNo(); n > 0; n = file.GetNextRecordNo(n)) {
    ASSERT_EQ(n, seen + 1);
    ASSERT_EQ(file.ReadRecord(n, buffer.data()), 0);
    ASSERT_EQ(buffer, model[seen]) << "record " << n;
    ++seen;
  }
  EXPECT_EQ(seen, count);
  int32_t back = 0;
  for (int32_t n = file.GetLastRecordNo(); n > 0; n = file.GetPrevRecordNo(n)) {
    ASSERT_EQ(n, count - back);
    ++back;
  }
  EXPECT_EQ(back, count);
}

TEST_F(RecordStorageModelTest, HeapFileAgreesWithAVector) {
  const StoreCase cases[] = {
      {"5-byte records", 5, emNone, 1500},
      {"46-byte records, Rijndael", 46, emRijndael, 1500},
      {"1000-byte records, fast", 1000, emFast, 1000},
      {"4000-byte records, Blowfish", 4000, emBlowfish, 600},
      {"9000-byte records over tile edges", 9000, emNone, 400},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto cryptor = Cryptor(c.method, c.method == emNone ? u"" : u"kulcs");
    auto file = Heap("Modell.vdbt");
    ASSERT_EQ(file->NewFile(6, *cryptor, RecordTable(c.recordSize, u"ID")), 0);
    std::vector<Record> model;
    std::vector<Record> flushed;
    for (int phase = 0; phase < kPhases; ++phase) {
      for (int op = 1; op <= c.opsPerPhase; ++op) {
        // Of 200 outcomes: 90 append (45%), 40 rewrite, 56 delete, 6 read, 4 flush, 3 undo, and
        // one clear in ten for the last value, about 0.05%. An empty model always appends.
        const int dice = Pick(200);
        const auto count = static_cast<int32_t>(model.size());
        if (dice < 90 || count == 0) {
          Record record = RandomRecord(c.recordSize);
          ASSERT_EQ(file->InsertRecord(record.data()), count + 1);
          model.push_back(record);
        } else if (dice < 130) {
          const int32_t n = Pick(model.size()) + 1;
          Record record = RandomRecord(c.recordSize);
          ASSERT_EQ(file->WriteRecord(n, record.data()), 0);
          model[n - 1] = record;
        } else if (dice < 186) {
          const int32_t n = Pick(model.size()) + 1;
          // Deleting fills the gap with the last record. With 5 records, deleting 2 moves 5 to 2,
          // and deleting 5 moves nothing. The model does the same below.
          const TVdbRecordMove expected = n < count ? TVdbRecordMove{count, n} : TVdbRecordMove{};
          // Asked before the delete, the store must predict the same source record.
          EXPECT_EQ(file->RecordMovedByDelete(n), expected.FromRecNo);
          TVdbRecordMove moved;
          ASSERT_EQ(file->DeleteRecord(n, moved), 0);
          ASSERT_EQ(moved, expected);
          model[n - 1] = model.back();
          model.pop_back();
        } else if (dice < 192) {
          const int32_t n = Pick(model.size()) + 1;
          Record buffer(c.recordSize);
          ASSERT_EQ(file->ReadRecord(n, buffer.data()), 0);
          ASSERT_EQ(buffer, model[n - 1]);
        } else if (dice < 196) {
          ASSERT_EQ(file->Flush(), 0);
          flushed = model;
        } else if (dice < 199) {
          // Undo returns the store to its last flushed state, so the model goes back to that copy.
          ASSERT_EQ(file->Undo(), 0);
          model = flushed;
        } else if (Pick(10) == 0) {
          ASSERT_EQ(file->Clear(), 0);
          model.clear();
        }
        if (op % kBatch == 0) {
          ASSERT_NO_FATAL_FAILURE(CheckHeap(*file, model));
        }
      }
      ASSERT_EQ(file->Flush(), 0);
      flushed = model;
      const int64_t used = file->StorageSize();
      file->Close();
      // The closed file is padded to whole 8192-byte pages: 10000 bytes used gives 16384.
      EXPECT_EQ(static_cast<int64_t>(Bytes("Modell.vdbt").size()), (used + 8191) / 8192 * 8192);
      cryptor = KeyOnly(c.method);
      TVdbTableDescription read;
      ASSERT_EQ(file->Open(false, false, *cryptor, read), 0);
      ASSERT_NO_FATAL_FAILURE(CheckHeap(*file, model));
    }
    file->Close();
    fs_.DeleteFile(dir_.File16("Modell.vdbt"));
  }
}

// --- the B+ store against a map -----------------------------------------------------------

// The tree's items: each record as stored, its id plain and the rest encrypted.
std::vector<std::string> StoredItems(const std::map<int32_t, Record>& model, TkvCryptor& cryptor) {
  std::vector<std::string> items;
  for (const auto& [id, record] : model) {
    Record stored = record;
    // The first 4 bytes, the id, stay plain as the tree's key, and only the rest is enciphered.
    // Map order matches the tree's signed key order.
    cryptor.Encryption()->EncryptBlock(stored.data() + 4, static_cast<int32_t>(stored.size()) - 4);
    items.emplace_back(stored.begin(), stored.end());
  }
  return items;
}

void CheckBPlus(TVdbBPlusDataFile& file, TkvCryptor& cryptor,
                const std::map<int32_t, Record>& model) {
  ASSERT_EQ(file.RecordCount(), static_cast<int32_t>(model.size()));
  Record buffer(file.RecordSize());
  auto it = model.begin();
  // Ids must come in ascending key order, with holes, exactly as the map iterates.
  for (int32_t id = file.GetFirstRecordNo(); id > 0; id = file.GetNextRecordNo(id), ++it) {
    ASSERT_NE(it, model.end());
    ASSERT_EQ(id, it->first);
    ASSERT_EQ(file.ReadRecord(id, buffer.data()), 0);
    ASSERT_EQ(buffer, it->second) << "record " << id;
  }
  EXPECT_EQ(it, model.end());
  auto back = model.rbegin();
  for (int32_t id = file.GetLastRecordNo(); id > 0; id = file.GetPrevRecordNo(id), ++back) {
    ASSERT_NE(back, model.rend());
    ASSERT_EQ(id, back->first);
  }
  EXPECT_EQ(back, model.rend());
  // Order, equal depth, no page over its size, leaf chain and free list, item by item.
  bplus_testing::TreeChecker checker(file.Storage(),
                                     static_cast<int32_t>(TVdbBPlusDataFile::kTreeHeaderPosition),
                                     file.FirstTreePageNo(), TVdbSignedInt32Order::Instance());
  EXPECT_TRUE(checker.Check(StoredItems(model, cryptor)));
  // The store holds nothing beyond the tree's pages.
  EXPECT_EQ(file.StorageSize(), int64_t{checker.Header().pageCount} * file.TreePageSize());
}

// The id after `from` in the model, or the store's "none".
int32_t ModelNext(const std::map<int32_t, Record>& model, int32_t from) {
  // upper_bound gives the first id above from. With ids {3, 7}: from 0 → 3, from 3 → 7, from 7 →
  // none.
  const auto it = model.upper_bound(from);
  return it == model.end() ? kDataFileRecordNotFound : it->first;
}

int32_t ModelPrev(const std::map<int32_t, Record>& model, int32_t from) {
  // The id before lower_bound's first id not below from is the largest one below it. With {3, 7}:
  // from 7 → 3, from 3 → none.
  const auto it = model.lower_bound(from);
  return it == model.begin() ? kDataFileRecordNotFound : std::prev(it)->first;
}

TEST_F(RecordStorageModelTest, BPlusFileAgreesWithAMap) {
  const StoreCase cases[] = {
      {"4-byte records", 4, emNone, 1500},
      {"60-byte records, fast", 60, emFast, 1500},
      {"2039-byte records, three levels, Rijndael", 2039, emRijndael, 1800},
      {"3000-byte records in 8192-byte pages, Blowfish", 3000, emBlowfish, 500},
      {"16384-byte records in 65536-byte pages", 16384, emNone, 250},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto cryptor = Cryptor(c.method, c.method == emNone ? u"" : u"kulcs");
    auto file = BPlus("Modell.vdbt");
    ASSERT_EQ(file->NewFile(6, *cryptor, RecordTable(c.recordSize)), 0);
    std::map<int32_t, Record> model;
    std::map<int32_t, Record> flushed;
    int maxHeight = 0;
    for (int phase = 0; phase < kPhases; ++phase) {
      for (int op = 1; op <= c.opsPerPhase; ++op) {
        // Of 200 outcomes: 80 insert with an obtained id, 10 insert with a chosen id, 30 rewrite,
        // 46 delete, 20 navigation probes, 11 flush, 2 undo, and one clear in ten for the last
        // value.
        const int dice = Pick(200);
        const int32_t top = model.empty() ? 0 : model.rbegin()->first;
        // Called only when the model is non-empty, since an empty model always takes the first
        // branch.
        auto anyRecord = [&] { return std::next(model.begin(), Pick(model.size()))->first; };
        if (dice < 80 || model.empty()) {
          int32_t id = 0;
          ASSERT_EQ(file->ObtainNewRecordId(id), 0);
          Record record = RandomRecord(c.recordSize, id);
          ASSERT_EQ(file->InsertRecord(record.data()), id);
          model[id] = record;
        } else if (dice < 90) {
          // An id of the caller's choosing, free or taken.
          const int32_t id = 1 + Pick(static_cast<size_t>(top) + 20);
          Record record = RandomRecord(c.recordSize, id);
          const bool taken = model.count(id) != 0;
          ASSERT_EQ(file->InsertRecord(record.data()), taken ? -30 : id);
          if (!taken) model[id] = record;
          // As the table does after an explicit id: the counter moves past it.
          int32_t next = 0;
          ASSERT_EQ(file->ReadNextRecordId(next), 0);
          // Without this, a later ObtainNewRecordId could hand out an id already stored, and the
          // insert at 591 would fail.
          if (id >= next) {
            ASSERT_EQ(file->WriteNextRecordId(id + 1), 0);
          }
        } else if (dice < 120) {
          const int32_t id = anyRecord();
          Record record = RandomRecord(c.recordSize, id);
          ASSERT_EQ(file->WriteRecord(id, record.data()), 0);
          model[id] = record;
        } else if (dice < 166) {
          const int32_t id = anyRecord();
          TVdbRecordMove moved;
          ASSERT_EQ(file->DeleteRecord(id, moved), 0);
          // Unlike the heap, the B+ store keys records by id, so deleting never moves one.
          ASSERT_FALSE(moved.Moved());
          model.erase(id);
        } else if (dice < 186) {
          // 0 to top+2 covers zero, gaps between ids, and ids past the highest.
          const int32_t from = Pick(static_cast<size_t>(top) + 3);
          ASSERT_EQ(file->GetNextRecordNo(from), ModelNext(model, from)) << "after " << from;
          ASSERT_EQ(file->GetPrevRecordNo(from), ModelPrev(model, from)) << "before " << from;
          TVdbRecordMove moved;
          if (from > 0 && model.count(from) == 0) {
            ASSERT_EQ(file->DeleteRecord(from, moved), kDataFileRecordNotFound);
          }
        } else if (dice < 197) {
          ASSERT_EQ(file->Flush(), 0);
          flushed = model;
        } else if (dice < 199) {
          ASSERT_EQ(file->Undo(), 0);
          model = flushed;
        } else if (Pick(10) == 0) {
          ASSERT_EQ(file->Clear(), 0);
          model.clear();
        }
        if (op % kBatch == 0) {
          ASSERT_NO_FATAL_FAILURE(CheckBPlus(*file, *cryptor, model));
          const auto header = bplus_testing::ReadHeader(
              file->Storage(), static_cast<int32_t>(TVdbBPlusDataFile::kTreeHeaderPosition));
          maxHeight = std::max(maxHeight, static_cast<int>(header.height));
        }
      }
      ASSERT_EQ(file->Flush(), 0);
      flushed = model;
      file->Close();
      EXPECT_EQ(static_cast<int64_t>(Bytes("Modell.vdbt").size()) % 8192, 0);
      cryptor = KeyOnly(c.method);
      TVdbTableDescription read;
      ASSERT_EQ(file->Open(false, false, *cryptor, read), 0)
          << kx::ToUtf8(file->LastErrorMessage());
      ASSERT_NO_FATAL_FAILURE(CheckBPlus(*file, *cryptor, model));
    }
    // Only the 2039-byte case is large enough that its tree must reach three levels at some
    // sampled check.
    if (c.recordSize == 2039) {
      EXPECT_GE(maxHeight, 3);
    }
    file->Close();
    fs_.DeleteFile(dir_.File16("Modell.vdbt"));
  }
}

}  // namespace
}  // namespace vdb::testing
