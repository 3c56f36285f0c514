// Reads the input as a table file of either record store, with the seeds' key, turns its
// description into column definitions and reads every stored record through the typed
// column access: each column through every typed getter, as a value of its own type and as
// text in both forms. A column's text is then written into a copy of the record and read
// back. Only the getters of each column's type are called.
//
// Whatever the bytes, every getter must end with a value, null, or one of the errors the
// column access documents (83, 44, 81, 55), never a crash or another exception; a text a
// column takes must read back as the same text (a string cut to its column's length aside).
//
// With KX_FUZZ_SEEDS set to a directory, the seeds (table files of levels 2 to 6 in both
// stores, encrypted and not, whose records hold a value of every column type) are written
// there.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/definitions/table_description_conversion.h"
#include "engine/relation/column_access.h"
#include "engine/types/data_type.h"
#include "fuzz/fuzz_environment.h"
#include "fuzz/fuzz_seeds.h"
#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/errors/engine_error.h"
#include "storage/table/data_file.h"
#include "storage/table/data_file_kind.h"

namespace {

using kx::fuzz::Env;
using kx::fuzz::WriteInput;
using TRecord = std::vector<uint8_t>;

constexpr int64_t kClient = kx::fuzz::kFuzzClient;
constexpr int32_t kRecordsToRead = 8;

using kx::fuzz::Require;

bool IsDocumented(const vdb::EVdbEngine& e) {
  return e.Code() == 83 || e.Code() == 44 || e.Code() == 81 || e.Code() == 55;
}

// Runs one access; an error must be one the column access documents.
template <typename Op>
bool Try(Op&& op) {
  try {
    op();
    return true;
  } catch (const vdb::EVdbEngine& e) {
    Require(IsDocumented(e), "the column access fails with an undocumented error");
    return false;
  }
}

// Reads the column through the typed getters its type has (a mismatch only raises 44, which
// costs an exception per call and finds nothing), as a value and as 8-bit text.
void ReadTyped(const vdb::TVdbColumnAccess& access, const uint8_t* record, int columnNo) {
  std::string ansi;
  std::u16string wide;
  bool boolean = false;
  uint8_t byte = 0;
  int16_t int16 = 0;
  int32_t int32 = 0;
  int64_t int64 = 0;
  double number = 0;
  vdb::TVdbTimeStamp stamp;
  vdb::TVdbGuid guid;
  const vdb::TVdbDataType& type = access.DataType(columnNo);
  switch (type.GetColumnType()) {
    case vdb::dtChar:
    case vdb::dtString:
    case vdb::dtWideString:
      Try([&] { access.GetAnsiString(record, columnNo, ansi); });
      Try([&] { access.GetWideString(record, columnNo, wide); });
      break;
    case vdb::dtBoolean:
      Try([&] { access.GetBoolean(record, columnNo, boolean); });
      break;
    case vdb::dtByte:
    case vdb::dtEnum:
      Try([&] { access.GetUInt8(record, columnNo, byte); });
      break;
    case vdb::dtSmallInt:
      Try([&] { access.GetInt16(record, columnNo, int16); });
      break;
    case vdb::dtInteger:
      Try([&] { access.GetInt32(record, columnNo, int32); });
      break;
    case vdb::dtAutoInc:
      Try([&] { access.GetRecordId(record, columnNo, int32); });
      break;
    case vdb::dtLink:
      Try([&] { access.GetLink(record, columnNo, int32); });
      break;
    case vdb::dtLargeInt:
      Try([&] { access.GetInt64(record, columnNo, int64); });
      break;
    case vdb::dtFloat:
      Try([&] { access.GetDouble(record, columnNo, number); });
      break;
    case vdb::dtTime:
      Try([&] { access.GetTicks(record, columnNo, int64); });
      break;
    case vdb::dtDate:
    case vdb::dtDateTime:
      Try([&] { access.GetTimeStamp(record, columnNo, stamp); });
      Try([&] { access.GetTicks(record, columnNo, int64); });
      break;
    case vdb::dtGuid:
      Try([&] { access.GetGuid(record, columnNo, guid); });
      break;
    case vdb::dtMemo:
    case vdb::dtWideMemo:
    case vdb::dtBlob:
      Try([&] { access.GetBlockIdx(record, columnNo, int32); });
      return;
    default:
      break;
  }
  if (type.GetColumnType() != vdb::dtFixedBinary) {
    Try([&] { access.GetAsStringA(record, columnNo, ansi); });
  }
  vdb::TVdbDataValue value;
  Try([&] { access.GetValue(record, columnNo, value, type); });
}

bool IsString(const vdb::TVdbDataType& type) {
  const int16_t code = type.GetColumnType();
  return code == vdb::dtChar || code == vdb::dtString || code == vdb::dtWideString;
}

// The column's text, written into a copy of the record, reads back the same.
void TextRoundTrip(const vdb::TVdbColumnAccess& access, const TRecord& record, int columnNo) {
  const int16_t code = access.DataType(columnNo).GetColumnType();
  // These columns have no text form.
  if (code == vdb::dtMemo || code == vdb::dtWideMemo || code == vdb::dtBlob ||
      code == vdb::dtFixedBinary || code == vdb::dtRelation) {
    return;
  }
  std::u16string text;
  bool hasValue = false;
  if (!Try([&] { hasValue = access.GetAsStringW(record.data(), columnNo, text); }) || !hasValue) {
    return;
  }
  TRecord copy = record;
  if (!Try([&] { access.SetAsStringW(copy.data(), columnNo, text); })) return;
  std::u16string back;
  Require(Try([&] { access.GetAsStringW(copy.data(), columnNo, back); }),
          "a text just stored cannot be read");
  // A damaged record may hold a longer string than its column takes, which storing cuts.
  if (IsString(access.DataType(columnNo)) && back.size() < text.size()) {
    Require(text.starts_with(back), "a string stored from its text reads back changed");
    return;
  }
  // Text goes into a number column limited to -2147483647..2147483647, so the lowest 32-bit
  // value a record may hold comes back one higher.
  if (text == u"-2147483648" && back == u"-2147483647") return;
  if (back != text) {
    fprintf(stderr, "column_access_fuzz: column %d of type %d: \"%s\" reads back as \"%s\"\n",
            columnNo, code, kx::ToUtf8(text).c_str(), kx::ToUtf8(back).c_str());
  }
  Require(back == text, "a text stored into its column reads back changed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kx::fuzz::WriteSeedsIfAsked([] {
    std::vector<kx::fuzz::TSeed> seeds = kx::fuzz::HeapTableFileSeeds();
    for (kx::fuzz::TSeed& seed : kx::fuzz::BPlusDataFileSeeds()) seeds.push_back(std::move(seed));
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  WriteInput(env.dir / "c.vdbt", data, size);
  std::unique_ptr<vdb::TVdbDataFile> file;
  if (vdb::MakeDataFileForExistingFile(env.manager, env.fs, kClient, u"c.vdbt", false, file) != 0) {
    return 0;
  }
  vdb::TkvCryptor cryptor;
  cryptor.SetKey(std::u16string(kx::fuzz::kSeedKey));
  vdb::TVdbTableDescription description;
  if (file->Open(true, false, cryptor, description) != 0) return 0;
  vdb::TVdbLastError errors;
  std::unique_ptr<vdb::TVdbTableDefinition> table;
  if (vdb::VdbTableFromDescription(description, file->Version(), u"c.vdbt", nullptr, errors,
                                   table) != 0) {
    return 0;
  }
  const vdb::TVdbColumnAccess access(table->Columns());
  Require(table->Columns().GetRecordSize() == file->RecordSize(),
          "the definitions' record size differs from the file's");
  TRecord record(file->RecordSize());
  int32_t read = 0;
  for (int32_t recNo = file->GetFirstRecordNo(); recNo > 0 && read < kRecordsToRead;
       recNo = file->GetNextRecordNo(recNo), ++read) {
    if (file->ReadRecord(recNo, record.data()) != 0) continue;
    for (int columnNo = 1; columnNo <= table->Columns().Count(); ++columnNo) {
      ReadTyped(access, record.data(), columnNo);
      TextRoundTrip(access, record, columnNo);
    }
  }
  return 0;
}
