// Opens the input as a table file, with and without a key, and parses it directly as a
// table description and as an index-name area. Whatever the bytes, every operation must end
// with a result, never a crash, a hang or an allocation beyond what the file holds; a
// refused open must name one of the errors an open can give. A table that opens is used
// (index names, record ids, records) and written anew at its level: when that succeeds, the
// new file must read back to the same description.
//
// With KX_FUZZ_SEEDS set to a directory, the seeds (table files of levels 2 to 6, encrypted
// and not) are written there; the key is theirs.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_environment.h"
#include "fuzz/fuzz_seeds.h"
#include "platform/locale/code_page.h"
#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"
#include "storage/table/heap_data_file.h"
#include "storage/table/index_name_area.h"
#include "storage/table/table_description_format.h"

namespace {

using kx::fuzz::Env;
using kx::fuzz::WriteInput;

constexpr int64_t kClient = kx::fuzz::kFuzzClient;
constexpr int32_t kRecordsToRead = 4;

using kx::fuzz::Require;

bool IsOpenError(int32_t result) {
  switch (result) {
    case -1:    // cannot open
    case -2:    // cannot read
    case -37:   // not found
    case -38:   // key
    case -124:  // not a table file
    case -134:  // damaged
      return true;
    default:
      return false;
  }
}

// Writes the description read anew at its level and reads it back.
void RewriteAndCompare(int level, const vdb::TkvCryptor& original,
                       const vdb::TVdbTableDescription& description,
                       const std::vector<std::u16string>& indexNames) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  env.fs.DeleteFile(u"g.vdbt");
  vdb::TVdbHeapDataFile file(env.manager, env.fs, kClient, u"g.vdbt");
  vdb::TkvCryptor cryptor;
  cryptor.SetEncryptionMethod(original.EncryptionMethod());
  cryptor.SetKey(original.Key());
  file.SetIndexNames(indexNames);
  if (file.NewFile(level, cryptor, description) != 0) return;
  file.Close();
  vdb::TkvCryptor reading;
  reading.SetKey(original.Key());
  vdb::TVdbTableDescription back;
  const int32_t result = file.Open(true, false, reading, back);
  Require(result == 0, "a table just written cannot be opened");
  // Levels 2 and 3 write a link's table into its name, which not every name survives.
  if (level >= 4) Require(back == description, "a table just written reads back changed");
  Require(file.IndexNames() == indexNames, "index names just written read back changed");
}

void Use(vdb::TVdbHeapDataFile& file, vdb::TkvCryptor& cryptor,
         const vdb::TVdbTableDescription& description) {
  Require(file.RecordSize() == description.RecordSize(), "record size differs");
  Require(file.RecordCount() >= 0, "negative record count");
  std::vector<uint8_t> record(file.RecordSize());
  for (int32_t n = 1; n <= file.RecordCount() && n <= kRecordsToRead; ++n) {
    file.ReadRecord(n, record.data());
  }
  int32_t id = 0;
  if (file.ObtainNewRecordId(id) == 0) file.RevokeRecordId(id);
  file.ReadIndexNames();
  file.WriteIndexNames();
  file.InsertRecord(record.data());
  file.Undo();
  file.Invalidate();
  const std::vector<std::u16string> names = file.IndexNames();
  const int level = file.Version();
  file.Close();
  RewriteAndCompare(level, cryptor, description, names);
}

void OpenAsTable(const std::u16string& key) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  vdb::TVdbHeapDataFile file(env.manager, env.fs, kClient, u"f.vdbt");
  vdb::TkvCryptor cryptor;
  cryptor.SetKey(key);
  vdb::TVdbTableDescription description;
  const int32_t result = file.Open(false, false, cryptor, description);
  if (result != 0) {
    Require(IsOpenError(result), "an open fails with an unexpected error");
    Require(!file.IsOpen(), "a failed open leaves the file open");
    return;
  }
  Use(file, cryptor, description);
}

void ParseDirectly(const uint8_t* data, size_t size) {
  const kx::locale::TCodePage& codePage = *kx::locale::TCodePage::Find(1252);
  for (const int level : {5, 6}) {
    try {
      vdb::DecodeTableDescription(level, data, size, u"", codePage, u"f");
    } catch (const vdb::EVdbEngine& e) {
      Require(e.Code() == 38 || e.Code() == 134, "a description fails with an unexpected error");
    }
  }
  for (const int level : {3, 4, 6}) {
    try {
      vdb::DecodeIndexNameArea(level, data, size, codePage);
    } catch (const vdb::EVdbEngine& e) {
      Require(e.Code() == 134, "an index-name area fails with an unexpected error");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kx::fuzz::WriteSeedsIfAsked(kx::fuzz::HeapTableFileSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  WriteInput(env.dir / "f.vdbt", data, size);
  OpenAsTable(std::u16string(kx::fuzz::kSeedKey));
  OpenAsTable(u"");
  ParseDirectly(data, size);
  return 0;
}
