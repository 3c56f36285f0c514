// Reads the input as a table file of the B+ store, with the seeds' key: opens it, walks the
// records forward and backward reading each one, then inserts, replaces and deletes records,
// flushes, opens the file again and walks it once more. Whatever the bytes, every operation
// must end with a result, never a crash, a hang or an access outside the file; a walk must
// move strictly in its direction; a file just flushed must open again; and where both walks
// agree with the record count, a record just written must read back unchanged and a
// deleted one be gone.
//
// With KX_FUZZ_SEEDS set to a directory, the seeds (tables of the B+ store) are written there.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_environment.h"
#include "fuzz/fuzz_seeds.h"
#include "storage/crypto/cryptor.h"
#include "storage/table/bplus_data_file.h"

namespace {

using kx::fuzz::Env;
using kx::fuzz::WriteInput;
using TRecord = std::vector<uint8_t>;

constexpr int64_t kClient = kx::fuzz::kFuzzClient;
constexpr char16_t kFileName[] = u"f.vdbt";

using kx::fuzz::Require;

// Walks the records from one end to the other, reading each. Every step must move strictly,
// so a walk can meet no more records than the file has bytes.
struct TWalk {
  std::vector<int32_t> Ids;  // in the walk's order
  bool Complete = false;     // it ended at the end, not on damage
};

TWalk Walk(vdb::TVdbBPlusDataFile& file, bool forward, size_t fileSize) {
  TWalk walk;
  std::vector<int32_t>& ids = walk.Ids;
  TRecord record(file.RecordSize());
  int32_t recNo = forward ? file.GetFirstRecordNo() : file.GetLastRecordNo();
  while (recNo > 0) {
    if (!ids.empty()) Require(forward ? recNo > ids.back() : recNo < ids.back(), "a walk stalls");
    Require(ids.size() <= fileSize, "a walk meets more records than the file holds");
    ids.push_back(recNo);
    walk.Complete = file.ReadRecord(recNo, record.data()) == 0;
    if (!walk.Complete) break;
    recNo = forward ? file.GetNextRecordNo(recNo) : file.GetPrevRecordNo(recNo);
  }
  Require(recNo > 0 || recNo == vdb::kDataFileRecordNotFound || recNo == vdb::kDataFileCorrupt ||
              recNo == vdb::kDataFileReadError,
          "a walk ends with an unexpected result");
  walk.Complete = recNo == vdb::kDataFileRecordNotFound;
  return walk;
}

// Whether the tree looks sound: both walks ran to their end, met the same records and as
// many as the file counts. A damaged tree may hold an id twice, or one where no search
// finds it, and then a record stored may not be the one read back.
bool LooksSound(vdb::TVdbBPlusDataFile& file, const TWalk& forward, const TWalk& backward) {
  return forward.Complete && backward.Complete &&
         std::equal(forward.Ids.begin(), forward.Ids.end(), backward.Ids.rbegin(),
                    backward.Ids.rend()) &&
         static_cast<int64_t>(forward.Ids.size()) == file.RecordCount();
}

// A record of the file's size with id `id`, its other bytes taken from the input.
TRecord MakeRecord(uint16_t size, int32_t id, const uint8_t* data, size_t dataSize) {
  TRecord record(size);
  for (size_t i = 4; i < record.size(); ++i) {
    record[i] = dataSize == 0 ? static_cast<uint8_t>(i) : data[(i * 13) % dataSize];
  }
  for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> 8 * i);
  return record;
}

bool Open(vdb::TVdbBPlusDataFile& file, vdb::TkvCryptor& cryptor) {
  cryptor.SetKey(std::u16string(kx::fuzz::kSeedKey));
  vdb::TVdbTableDescription description;
  const int32_t result = file.Open(false, false, cryptor, description);
  if (result != 0) Require(!file.IsOpen(), "a failed open leaves the file open");
  return result == 0;
}

// Inserts, replaces and deletes records, flushes and opens the file again. On a tree that
// looks sound every record stored must read back unchanged.
void Change(vdb::TVdbBPlusDataFile& file, const std::vector<int32_t>& ids, bool sound,
            const uint8_t* data, size_t size) {
  const auto readsBack = [&](vdb::TVdbBPlusDataFile& in, int32_t id, const TRecord& written,
                             const char* what) {
    TRecord back(in.RecordSize());
    if (in.ReadRecord(id, back.data()) != 0 || back != written) Require(!sound, what);
  };
  const int32_t last = ids.empty() ? 0 : ids.back();
  const int32_t fresh = last < std::numeric_limits<int32_t>::max() ? last + 1 : 1;
  TRecord inserted = MakeRecord(file.RecordSize(), fresh, data, size);
  const bool stored = file.InsertRecord(inserted.data()) == fresh;
  if (stored) readsBack(file, fresh, inserted, "a record just inserted reads back changed");
  if (!ids.empty()) {
    TRecord replaced = MakeRecord(file.RecordSize(), ids.front(), data + size / 2, size - size / 2);
    if (file.WriteRecord(ids.front(), replaced.data()) == 0) {
      readsBack(file, ids.front(), replaced, "a record just replaced reads back changed");
    }
    vdb::TVdbRecordMove moved;
    if (file.DeleteRecord(ids[ids.size() / 2], moved) == 0) {
      TRecord gone(file.RecordSize());
      Require(!sound || file.ReadRecord(ids[ids.size() / 2], gone.data()) < 0,
              "a deleted record is read");
    }
  }
  if (file.Flush() != 0) {
    file.Undo();
    return;
  }
  file.Close();
  vdb::TkvCryptor cryptor;
  vdb::TVdbBPlusDataFile again(Env().manager, Env().fs, kClient, kFileName);
  Require(Open(again, cryptor), "a file just flushed cannot be opened");
  if (stored) readsBack(again, fresh, inserted, "a record inserted reads back changed reopened");
  Walk(again, true, size + 1024);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kx::fuzz::WriteSeedsIfAsked(kx::fuzz::BPlusDataFileSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  WriteInput(env.dir / "f.vdbt", data, size);
  vdb::TkvCryptor cryptor;
  vdb::TVdbBPlusDataFile file(env.manager, env.fs, kClient, kFileName);
  if (!Open(file, cryptor)) return 0;
  const TWalk forward = Walk(file, true, size);
  const TWalk backward = Walk(file, false, size);
  Change(file, forward.Ids, LooksSound(file, forward, backward), data, size);
  return 0;
}
