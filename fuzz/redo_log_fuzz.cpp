// Reads the input as a redo log: the first byte is the record size, the rest the file.
// Opening must answer 0 exactly for a file that starts with the header, and the walk back
// must end with false or an EVdbEngine of code 2 or 3, never a crash, a hang or an
// allocation beyond what the file holds. Every action read is well formed (an insert without
// record or blobs, an update or delete with a record of exactly the record size), and the
// actions read, logged again, read back the same.
//
// With KX_FUZZ_SEEDS set to a directory, a few valid logs are written there first.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_environment.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/byte_order.h"
#include "storage/fs/os_file_system.h"
#include "storage/locks/redo_log.h"

namespace {

using kx::fuzz::Env;
using kx::fuzz::WriteInput;

struct TAction {
  vdb::TVdbTableActionKind Kind = vdb::takInsert;
  int32_t RecordNo = 0;
  std::vector<uint8_t> Record;
  std::map<int32_t, vdb::TVdbRedoBlob> Blobs;
};

struct TWalk {
  std::vector<TAction> Actions;  // last action first
  bool Damaged = false;
};

using kx::fuzz::Require;

vdb::TVdbRedoLog MakeLog(const char16_t* baseName, int32_t recordSize) {
  return vdb::TVdbRedoLog(Env().fs, baseName, 6, false, recordSize);
}

bool SameBlob(const vdb::TVdbRedoBlob& a, const vdb::TVdbRedoBlob& b) {
  return a.ColumnNo == b.ColumnNo && a.Wide == b.Wide && a.Bytes == b.Bytes && a.Text == b.Text;
}

bool SameAction(const TAction& a, const TAction& b) {
  return a.Kind == b.Kind && a.RecordNo == b.RecordNo && a.Record == b.Record &&
         std::equal(a.Blobs.begin(), a.Blobs.end(), b.Blobs.begin(), b.Blobs.end(),
                    [](const auto& x, const auto& y) {
                      return x.first == y.first && SameBlob(x.second, y.second);
                    });
}

// The last action read, checked against what an action can be.
TAction LastAction(const vdb::TVdbRedoLog& log, int64_t fileSize) {
  TAction action{log.LastActionKind(), log.LastActionRecordNo(), log.LastActionRecBuffer(),
                 log.LastActionBlobs()};
  if (action.Kind == vdb::takInsert) {
    Require(action.Record.empty() && action.Blobs.empty(), "an insert with a record or blobs");
  } else {
    Require(action.Kind == vdb::takUpdate || action.Kind == vdb::takDelete, "an unknown action");
    Require(action.Record.size() == static_cast<size_t>(log.RecordSize()),
            "a record of another size than the log's");
  }
  int64_t blobBytes = 0;
  for (const auto& [columnNo, blob] : action.Blobs) {
    Require(blob.ColumnNo == columnNo, "a blob under another column");
    Require(blob.Wide ? blob.Bytes.empty() : blob.Text.empty(), "a blob of both kinds");
    blobBytes += static_cast<int64_t>(blob.Bytes.size() + 2 * blob.Text.size());
  }
  Require(blobBytes <= fileSize, "blobs larger than the file");
  return action;
}

// Walks the log back to its start or to the damage that stops it.
TWalk WalkBack(vdb::TVdbRedoLog& log, int64_t fileSize) {
  TWalk walk;
  try {
    while (log.ReadPriorAction()) {
      walk.Actions.push_back(LastAction(log, fileSize));
      Require(static_cast<int64_t>(walk.Actions.size()) <= fileSize / 9,
              "more actions than the file holds");
    }
    Require(!log.ReadPriorAction(), "the walk goes on after its start");
  } catch (const vdb::EVdbEngine& e) {
    Require(e.Code() == 2 || e.Code() == 3, "an unexpected engine error");
    walk.Damaged = true;
  }
  return walk;
}

// Logs the actions again, in the order they were carried out, and reads them back.
void LogAgain(const std::vector<TAction>& actions, int32_t recordSize) {
  vdb::TVdbRedoLog log = MakeLog(u"w", recordSize);
  log.NewFile();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    vdb::TVdbRedoBlobList blobs;
    for (const auto& [columnNo, blob] : it->Blobs) blobs.push_back(blob);
    if (it->Kind == vdb::takInsert) log.LogInsert(it->RecordNo);
    if (it->Kind == vdb::takUpdate) log.LogUpdate(it->RecordNo, it->Record, blobs);
    if (it->Kind == vdb::takDelete) log.LogDelete(it->RecordNo, it->Record, blobs);
  }
  log.Close();
  Require(log.Open() == 0, "a log just written does not open");
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(Env().dir / "w.vdbr"));
  const TWalk again = WalkBack(log, size);
  log.Close();
  Require(!again.Damaged, "a log just written reads as damaged");
  Require(std::equal(actions.begin(), actions.end(), again.Actions.begin(), again.Actions.end(),
                     SameAction),
          "actions logged again read back changed");
}

bool StartsWithHeader(const uint8_t* data, size_t size) {
  return size >= vdb::TVdbRedoLog::kHeaderSize && vdb::LoadLE32(data) == vdb::TVdbRedoLog::kMagic;
}

void WriteSeeds(const char* dir) {
  const int32_t recordSize = 6;
  const std::vector<uint8_t> record = {1, 2, 3, 4, 5, 6};
  vdb::TVdbRedoLog log = MakeLog(u"seed", recordSize);
  log.NewFile();
  log.LogInsert(11);
  log.LogUpdate(4, record, {{2, false, std::string("a\0c", 3), {}}, {3, true, {}, u"Ősi"}});
  log.LogDelete(7, record, {{5, false, "memo", {}}});
  log.LogInsert(12);
  log.Close();
  const std::filesystem::path written = Env().dir / "seed.vdbr";
  const auto size = static_cast<size_t>(std::filesystem::file_size(written));
  std::vector<uint8_t> seed(1 + size, static_cast<uint8_t>(recordSize));
  std::FILE* file = std::fopen(written.c_str(), "rb");
  Require(file != nullptr && std::fread(seed.data() + 1, 1, size, file) == size, "no seed");
  std::fclose(file);
  WriteInput(std::filesystem::path(dir) / "seed-0", seed.data(), seed.size());
  // Only the header.
  seed.resize(1 + vdb::TVdbRedoLog::kHeaderSize);
  WriteInput(std::filesystem::path(dir) / "seed-1", seed.data(), seed.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = getenv("KX_FUZZ_SEEDS")) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t recordSize = size > 0 ? data[0] : 6;
  const uint8_t* file = size > 0 ? data + 1 : data;
  const size_t fileSize = size > 0 ? size - 1 : 0;
  WriteInput(Env().dir / "r.vdbr", file, fileSize);

  vdb::TVdbRedoLog log = MakeLog(u"r", recordSize);
  const bool opened = log.Open() == 0;
  Require(opened == StartsWithHeader(file, fileSize),
          "a log opens when and only when it has the header");
  if (!opened) return 0;
  const TWalk walk = WalkBack(log, static_cast<int64_t>(fileSize));
  log.Close();
  LogAgain(walk.Actions, recordSize);
  return 0;
}
