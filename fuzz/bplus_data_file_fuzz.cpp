// Reads the input as a table file of the B+ store, with the seeds' key: opens it, walks the
// records forward and backward reading each one, then inserts, replaces and deletes records,
// flushes, opens the file again and walks it once more. Whatever the bytes, every operation
// must end with a result, never a crash, a hang or an access outside the file; a walk must
// move strictly in its direction; a record just written must read back unchanged, and a file
// just flushed must open again.
//
// With KX_FUZZ_SEEDS set to a directory, the seeds (tables of the B+ store) are written there.

#include <stdlib.h>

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

void Require(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "bplus_data_file_fuzz: %s\n", what);
    abort();
  }
}

// Walks the records from one end to the other, reading each; answers the ids met. Every
// step must move strictly, so a walk can meet no more records than the file has bytes.
std::vector<int32_t> Walk(vdb::TVdbBPlusDataFile& file, bool forward, size_t fileSize) {
  std::vector<int32_t> ids;
  TRecord record(file.RecordSize());
  int32_t recNo = forward ? file.GetFirstRecordNo() : file.GetLastRecordNo();
  while (recNo > 0) {
    if (!ids.empty()) Require(forward ? recNo > ids.back() : recNo < ids.back(), "a walk stalls");
    Require(ids.size() <= fileSize, "a walk meets more records than the file holds");
    ids.push_back(recNo);
    file.ReadRecord(recNo, record.data());
    recNo = forward ? file.GetNextRecordNo(recNo) : file.GetPrevRecordNo(recNo);
  }
  Require(recNo == vdb::kDataFileRecordNotFound || recNo == vdb::kDataFileCorrupt ||
              recNo == vdb::kDataFileReadError,
          "a walk ends with an unexpected result");
  return ids;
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

void RequireReadsBack(vdb::TVdbBPlusDataFile& file, int32_t id, const TRecord& written) {
  TRecord back(file.RecordSize());
  Require(file.ReadRecord(id, back.data()) == 0, "a record just written cannot be read");
  Require(back == written, "a record just written reads back changed");
}

bool Open(vdb::TVdbBPlusDataFile& file, vdb::TkvCryptor& cryptor) {
  cryptor.SetKey(std::u16string(kx::fuzz::kSeedKey));
  vdb::TVdbTableDescription description;
  const int32_t result = file.Open(false, false, cryptor, description);
  if (result != 0) Require(!file.IsOpen(), "a failed open leaves the file open");
  return result == 0;
}

void Change(vdb::TVdbBPlusDataFile& file, const std::vector<int32_t>& ids, const uint8_t* data,
            size_t size) {
  const int32_t last = ids.empty() ? 0 : ids.back();
  const int32_t fresh = last < std::numeric_limits<int32_t>::max() ? last + 1 : 1;
  TRecord inserted = MakeRecord(file.RecordSize(), fresh, data, size);
  const bool stored = file.InsertRecord(inserted.data()) == fresh;
  if (stored) RequireReadsBack(file, fresh, inserted);
  if (!ids.empty()) {
    TRecord replaced = MakeRecord(file.RecordSize(), ids.front(), data + size / 2, size - size / 2);
    if (file.WriteRecord(ids.front(), replaced.data()) == 0) {
      RequireReadsBack(file, ids.front(), replaced);
    }
    // A damaged tree may hold an id twice, so the record may still be found after a delete.
    vdb::TVdbRecordMove moved;
    file.DeleteRecord(ids[ids.size() / 2], moved);
  }
  if (file.Flush() != 0) {
    file.Undo();
    return;
  }
  file.Close();
  vdb::TkvCryptor cryptor;
  vdb::TVdbBPlusDataFile again(Env().manager, Env().fs, kClient, kFileName);
  Require(Open(again, cryptor), "a file just flushed cannot be opened");
  if (stored) RequireReadsBack(again, fresh, inserted);
  Walk(again, true, size + 1024);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kx::fuzz::WriteSeedsIfAsked(kx::fuzz::BPlusDataFileSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  WriteInput(env.dir / "f.vdbt", data, size);
  vdb::TkvCryptor cryptor;
  vdb::TVdbBPlusDataFile file(env.manager, env.fs, kClient, kFileName);
  if (!Open(file, cryptor)) return 0;
  const std::vector<int32_t> forward = Walk(file, true, size);
  Walk(file, false, size);
  Change(file, forward, data, size);
  return 0;
}
