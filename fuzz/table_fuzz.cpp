// Opens the input as a whole table (table_bundle.h): its table file, index files, memo and
// blob files and a journal left behind, written into a fresh directory. The options byte
// chooses how the table is opened: bit 0 with force (skipping the files that fail), bit 1
// without making missing system indexes, bit 2 read-only, bit 3 through the lock file
// instead of exclusively. The key is the seeds'.
//
// A table that opens is used the way a program uses it: every record is read in physical
// order both ways, with the text of every column and every memo, blob and wide memo value;
// every index is walked both ways; the table check runs. Unless it is read-only, a record is
// then appended, one replaced and one deleted, and the table is closed and opened again.
//
// Whatever the bytes, every operation must end with a result, never a crash, a hang or an
// access outside the files; a refused open leaves the table closed; walks move strictly in
// their direction; a record just stored can be read; a table that was open opens again
// after its changes, with the record count it was closed with.
//
// With KX_FUZZ_SEEDS set to a directory, the seeds (whole tables of levels 2 to 6, heap and
// B+ store, encrypted and not, one with a journal) are written there.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/relation/base_table.h"
#include "engine/relation/table_check.h"
#include "fuzz/fuzz_environment.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/table_bundle.h"
#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"

namespace {

namespace fs = std::filesystem;
using kx::fuzz::Env;
using kx::fuzz::WriteInput;
using TBytes = std::vector<uint8_t>;

constexpr int64_t kClient = kx::fuzz::kFuzzClient;
constexpr uint8_t kForce = 1;
constexpr uint8_t kNoAutoIndexes = 2;
constexpr uint8_t kReadOnly = 4;
constexpr uint8_t kShared = 8;

using kx::fuzz::Require;

// The directory the table's files are written into, fresh for every input, with a file
// system of its own.
struct TTableDir {
  TTableDir() : path(Env().dir / "t"), fs(kx::FromUtf8(path.string())) {}
  fs::path path;
  vdb::TkvOSFileSystem fs;
};

TTableDir& Dir() {
  static TTableDir dir;
  return dir;
}

class TTableRun {
 public:
  TTableRun(const kx::fuzz::TTableBundle& bundle, size_t inputSize)
      : FOptions(bundle.Options),
        FFileName(kx::FromUtf8(bundle.Files.front().Name)),
        FInput(bundle.Files.front().Content),
        // No walk over files of this many bytes can meet more items than this.
        FStepLimit(static_cast<int64_t>(inputSize) + 16) {}

  void Run() {
    vdb::TVdbBaseTable table(Env().manager, Dir().fs, kClient, FFileName);
    if (!Open(table)) return;
    ReadEverything(table);
    if ((FOptions & kReadOnly) != 0) return;
    Change(table);
    const int32_t count = table.RecordCount();
    table.Close();
    vdb::TVdbBaseTable again(Env().manager, Dir().fs, kClient, FFileName);
    Require(Open(again), "a table that was open cannot be opened again after its changes");
    if (count >= 0) Require(again.RecordCount() == count, "the record count changed on reopening");
  }

 private:
  bool Open(vdb::TVdbBaseTable& table) {
    const bool shared = (FOptions & kShared) != 0;
    if (shared) table.SetConnection(7, u"fuzz");
    table.SetAutoCreateIndexes((FOptions & kNoAutoIndexes) == 0);
    FCryptor = std::make_unique<vdb::TkvCryptor>();
    FCryptor->SetKey(std::u16string(kx::fuzz::kSeedKey));
    const int result =
        table.Open((FOptions & kReadOnly) != 0, !shared, *FCryptor, (FOptions & kForce) != 0);
    if (result != 0) {
      Require(result < 0, "an open fails with a positive result");
      Require(!table.IsOpen(), "a failed open leaves the table open");
    }
    return result == 0;
  }

  void ReadEverything(vdb::TVdbBaseTable& table) {
    TBytes record(static_cast<size_t>(table.RecordSize()));
    for (const bool forward : {true, false}) {
      int64_t steps = 0;
      int32_t previous = forward ? 0 : std::numeric_limits<int32_t>::max();
      int32_t recNo = forward ? table.GetFirstRecordNo() : table.GetLastRecordNo();
      while (recNo > 0) {
        Require(forward ? recNo > previous : recNo < previous, "a record walk stalls");
        Require(++steps <= FStepLimit, "a record walk meets more records than the files hold");
        if (table.ReadRecord(recNo, record.data()) == 0 && forward) ReadValues(table, record);
        previous = recNo;
        recNo = forward ? table.GetNextRecordNo(recNo) : table.GetPrevRecordNo(recNo);
      }
    }
    for (int i = 0; i < table.IndexCount(); ++i) {
      WalkIndex(table, i, true);
      WalkIndex(table, i, false);
    }
    vdb::TVdbTableCheck check(table, [](const vdb::TVdbCheckFinding&) {});
    Require(check.Check() == 0, "the table check does not run to its end");
  }

  void ReadValues(vdb::TVdbBaseTable& table, const TBytes& record) {
    const vdb::TVdbColumnDefs& columns = table.ColumnDefs();
    for (int columnNo = 1; columnNo <= columns.Count(); ++columnNo) {
      std::u16string text;
      std::string bytes;
      table.GetAsStringW(record.data(), columnNo, text);
      switch (columns.At(columnNo - 1).GetDataType()->GetColumnType()) {
        case vdb::dtMemo:
          table.GetMemoLength(record.data(), columnNo);
          table.ReadMemo(record.data(), columnNo, text);
          break;
        case vdb::dtBlob:
          table.GetBlobLength(record.data(), columnNo);
          table.ReadBlob(record.data(), columnNo, bytes);
          break;
        case vdb::dtWideMemo:
          table.GetBlobLength(record.data(), columnNo);
          table.ReadWideMemo(record.data(), columnNo, text);
          break;
        default:
          break;
      }
    }
  }

  void WalkIndex(vdb::TVdbBaseTable& table, int indexNo, bool forward) {
    TBytes key(static_cast<size_t>(table.Index(indexNo).File().IndSize()));
    int32_t keySize = 0;
    int64_t steps = 0;
    int32_t recNo = forward ? table.FindFirstIndexInfo(indexNo, key, keySize)
                            : table.FindLastIndexInfo(indexNo, key, keySize);
    while (recNo > 0) {
      Require(++steps <= FStepLimit, "an index walk meets more keys than the files hold");
      recNo = forward ? table.FindNextIndexInfo(indexNo, key, keySize)
                      : table.FindPrevIndexInfo(indexNo, key, keySize);
    }
  }

  // Text for a column, cut from the input.
  std::u16string Text(size_t at, size_t length) const {
    std::u16string text;
    for (size_t i = 0; i < length && !FInput.empty(); ++i) {
      text.push_back(static_cast<char16_t>(u'0' + FInput[(at + i) % FInput.size()] % 64));
    }
    return text;
  }

  // The large values of a record and a few columns' texts, from the input.
  std::vector<vdb::TVdbBlobData> Fill(vdb::TVdbBaseTable& table, TBytes& record, size_t at) {
    std::vector<vdb::TVdbBlobData> blobs;
    const vdb::TVdbColumnDefs& columns = table.ColumnDefs();
    for (int columnNo = 1; columnNo <= columns.Count(); ++columnNo) {
      const int16_t type = columns.At(columnNo - 1).GetDataType()->GetColumnType();
      const size_t length = 1 + (at + static_cast<size_t>(columnNo) * 7) % 40;
      if (type == vdb::dtMemo || type == vdb::dtWideMemo) {
        blobs.push_back({static_cast<int16_t>(columnNo), {}, Text(at, length * 30)});
      } else if (type == vdb::dtBlob) {
        const std::u16string text = Text(at, length * 20);
        blobs.push_back({static_cast<int16_t>(columnNo), kx::ToUtf8(text), {}});
      } else if (type != vdb::dtAutoInc) {
        table.SetAsStringW(record.data(), columnNo,
                           Text(at + static_cast<size_t>(columnNo), length));
      }
    }
    return blobs;
  }

  void Change(vdb::TVdbBaseTable& table) {
    TBytes record(static_cast<size_t>(table.RecordSize()));
    if (table.InitRecord(record.data(), true) == 0) {
      const std::vector<vdb::TVdbBlobData> blobs = Fill(table, record, 0);
      const int32_t recNo = table.AppendRecord(record.data(), blobs);
      if (recNo > 0) Require(table.ReadRecord(recNo, record.data()) == 0, "a new record is lost");
    }
    const int32_t first = table.GetFirstRecordNo();
    if (first > 0 && table.ReadRecord(first, record.data()) == 0) {
      const TBytes stored = record;
      const std::vector<vdb::TVdbBlobData> blobs = Fill(table, record, 11);
      if (table.ReplaceRecord(record.data(), stored.data(), blobs, first) == 0) {
        Require(table.ReadRecord(first, record.data()) == 0, "a replaced record is lost");
      }
    }
    const int32_t last = table.GetLastRecordNo();
    if (last > 0 && table.ReadRecord(last, record.data()) == 0) {
      table.DeleteRecord(record.data(), last);
    }
    table.Flush();
  }

  const uint8_t FOptions;
  const std::u16string FFileName;
  const TBytes& FInput;
  const int64_t FStepLimit;
  std::unique_ptr<vdb::TkvCryptor> FCryptor;
};

// Writes the bundle's files into a fresh directory; false when it holds none.
bool PrepareDirectory(const kx::fuzz::TTableBundle& bundle) {
  fs::remove_all(Dir().path);
  fs::create_directory(Dir().path);
  for (const kx::fuzz::TBundleFile& file : bundle.Files) {
    WriteInput(Dir().path / file.Name, file.Content.data(), file.Content.size());
  }
  return !bundle.Files.empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kx::fuzz::WriteSeedsIfAsked(kx::fuzz::TableBundleSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kx::fuzz::TTableBundle bundle = kx::fuzz::UnpackBundle(data, size);
  if (!PrepareDirectory(bundle)) return 0;
  TTableRun(bundle, size).Run();
  return 0;
}
