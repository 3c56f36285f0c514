/*
 * Builds seed inputs for the fuzz targets by making real tables in scratch directories and cutting
 * their files into seeds. Each entry of Configs is made once by MakeTable. It defines the table by
 * trial (Define), appends records that tell their number (FillRecord), deletes one, and for the
 * "level6" table also records a journal of one more append. MadeTables keeps the results in a
 * static vector built on its first call, which every seed function shares. Each seed function
 * picks files from it, sometimes behind an options byte, and WriteSeedsIfAsked writes the seeds
 * only when KX_FUZZ_SEEDS names a directory.
 */
#include "fuzz/fuzz_seeds.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "engine/definitions/table_creation.h"
#include "engine/definitions/table_description_conversion.h"
#include "engine/relation/base_table.h"
#include "fuzz/table_bundle.h"
#include "platform/locale/code_page.h"
#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/byte_order.h"
#include "storage/fs/os_file_system.h"
#include "storage/fs/table_file_names.h"
#include "storage/pages/commit_journal.h"
#include "storage/pages/page_manager.h"
#include "storage/table/data_file_kind.h"
#include "storage/table/field_stream.h"
#include "storage/table/legacy_table_format.h"
#include "storage/table/table_description_format.h"

namespace kx::fuzz {
namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<uint8_t>;

// Client id registered with every scratch page manager and handed to each base table opened over
// it.
constexpr int64_t kClient = 1;
// Where the stream of a table file of levels 2 to 4 starts: after the magic and the level.
constexpr int64_t kLegacyStreamStart = 6;

// One table the seeds are cut from.
struct TConfig {
  // Names the table's seeds, and in Fail messages says which table went wrong.
  std::string Label;
  int16_t Level;
  // The record store asked for; MakeTable fails when the table file's first word shows another
  // kind.
  bool BPlus;
  vdb::TkvEncryptionMethod Method;
  // Records appended before the deletion; above 2, the second record is deleted again.
  int Records;
  // Whether the table is a seed of the targets that take whole tables or descriptions;
  // the large ones only serve the single files whose trees they give several levels.
  bool Whole = true;
};

// Built once; only the entry labelled "level6" gets a journal, and the two with Whole false feed
// only the single-file seed lists.
const std::vector<TConfig>& Configs() {
  using namespace vdb;
  static const std::vector<TConfig> configs = {
      {"level6", 6, false, emNone, 6},
      {"level6-protection", 6, false, emProtection, 3},
      {"level6-fast", 6, false, emFast, 3},
      {"level6-blowfish", 6, false, emBlowfish, 3},
      {"level6-aes", 6, false, emRijndael, 6},
      {"level6-many", 6, false, emNone, 150, false},
      {"level6-bplus", 6, true, emNone, 6},
      {"level6-bplus-aes", 6, true, emRijndael, 6},
      {"level6-bplus-many", 6, true, emNone, 60, false},
      {"level5", 5, false, emNone, 6},
      {"level5-aes", 5, false, emRijndael, 3},
      {"level4", 4, false, emNone, 6},
      {"level4-fast", 4, false, emFast, 3},
      {"level3", 3, false, emNone, 6},
      {"level3-classic", 3, false, emClassic1, 3},
      {"level2", 2, false, emNone, 6},
      {"level2-classic", 2, false, emClassic1, 3},
  };
  return configs;
}

// A scratch directory with a file system and a page manager of its own, removed at the end.
class TScratch {
 public:
  // FDir is declared before FFileSystem, so the directory exists before the file system is built
  // from its path; reordering the fields would break this.
  TScratch() : FDir(MakeDir()), FFileSystem(kx::FromUtf8(FDir.string())) {
    FManager.RegisterClient(kClient, 40960);
  }
  // Removal errors are ignored so that a leftover directory never aborts seed writing.
  ~TScratch() {
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
  }
  const fs::path& Dir() const { return FDir; }
  vdb::TkvOSFileSystem& FileSystem() { return FFileSystem; }
  vdb::TVdbPageManager& Manager() { return FManager; }

  // Every file in the directory, by name.
  std::vector<TBundleFile> Files() const {
    std::vector<TBundleFile> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(FDir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      files.push_back({entry.path().filename().string(), TBytes(std::istreambuf_iterator<char>(in),
                                                                std::istreambuf_iterator<char>())});
    }
    std::ranges::sort(files, {}, &TBundleFile::Name);
    return files;
  }

 private:
  // mkdtemp replaces the six X with a unique name; without a directory nothing can be made, so it
  // aborts.
  static fs::path MakeDir() {
    std::string pattern = (fs::temp_directory_path() / "kx-seeds-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
  }

  fs::path FDir;
  vdb::TkvOSFileSystem FFileSystem;
  vdb::TVdbPageManager FManager;
};

// Never returns, so callers need no value after calling it.
[[noreturn]] void Fail(const std::string& what) {
  fprintf(stderr, "fuzz seeds: %s\n", what.c_str());
  abort();
}

// A column of every type a table can keep without other tables: codes 0 to 11, 13 and
// 16 to 22.
std::vector<vdb::TVdbColumnRequest> EveryColumn(const TConfig& config) {
  using namespace vdb;
  const bool collations = config.Level >= 5;
  TVdbColumnRequest id = ColumnRequest(config.BPlus ? u"_XXX" : u"ID", dtAutoInc);
  TVdbColumnRequest name = ColumnRequest(u"NEV", dtString, coNullable);
  name.MaxLength = 30;
  if (collations) name.CollationName = u"Hungarian_CI";
  TVdbColumnRequest wide = ColumnRequest(u"HVALOSZ", dtWideString, coNullable);
  wide.MaxLength = 20;
  if (collations) wide.CollationName = u"Hungarian";
  TVdbColumnRequest energy = ColumnRequest(u"ENERG", dtFloat, coNullable);
  energy.Scale = 1;
  TVdbColumnRequest time = ColumnRequest(u"ELKIDO", dtTime, coNullable);
  time.Precision = 3;
  TVdbColumnRequest kind = ColumnRequest(u"JELLEG", dtEnum);
  kind.EnumNames = {u"Leves", u"Foetel", u"Desszert"};
  TVdbColumnRequest link = ColumnRequest(u"ETELTIP", dtLink);
  link.LinkedTable = u"@";
  TVdbColumnRequest binary = ColumnRequest(u"NYERS", dtFixedBinary, coNullable);
  binary.MaxLength = 6;
  return {id,
          ColumnRequest(u"BETU", dtChar, coNullable),
          name,
          ColumnRequest(u"ADAG", dtSmallInt, coNullable),
          energy,
          ColumnRequest(u"NEHEZSEG", dtByte, coNullable),
          ColumnRequest(u"KEDVENC", dtBoolean, coNullable),
          ColumnRequest(u"DAT", dtDate, coNullable),
          ColumnRequest(u"LEIRAS", dtMemo),
          kind,
          link,
          ColumnRequest(u"KEP", dtBlob),
          time,
          ColumnRequest(u"ELKNF", dtInteger, coNullable),
          ColumnRequest(u"MODOSITVA", dtDateTime, coNullable),
          wide,
          ColumnRequest(u"MEGJ", dtWideMemo),
          ColumnRequest(u"KALORIA", dtLargeInt, coNullable),
          ColumnRequest(u"AZON", dtGuid, coNullable),
          binary};
}

// Both indexes are listed here, but Define removes them and offers them again only after all
// columns, since each index needs its columns.
vdb::TVdbTableCreation Creation(const TConfig& config) {
  vdb::TVdbTableCreation creation;
  creation.StorageName = std::u16string(kSeedTableName);
  creation.Level = config.Level;
  creation.Capacity = 100000;
  if (config.Level >= 5) creation.CollationName = u"Hungarian";
  creation.Indexes = {{u"NEV", u"NEV", false}, {u"ADAG_DAT", u"ADAG,-DAT", false}};
  return creation;
}

// The definition with every column of EveryColumn the level takes (the others are left
// out), and both indexes when their columns are there.
std::unique_ptr<vdb::TVdbTableDefinition> TryDefine(vdb::TVdbTableCreation& creation,
                                                    std::u16string* error = nullptr) {
  vdb::TVdbLastError errors;
  std::unique_ptr<vdb::TVdbTableDefinition> table;
  vdb::VdbDefineTable(creation, nullptr, errors, table);
  if (error != nullptr) *error = errors.Message();
  return table;
}

// The definition with every column of EveryColumn and every index the level takes (the
// others are left out), the ids displayed in name order where the level allows it.
std::unique_ptr<vdb::TVdbTableDefinition> Define(const TConfig& config) {
  // Greedy trial: a column that makes the creation fail is popped and the next one is still tried,
  // so a refusal at one level costs only that column.
  vdb::TVdbTableCreation creation = Creation(config);
  const std::vector<vdb::TVdbIndexRequest> indexes = creation.Indexes;
  creation.Indexes.clear();
  for (const vdb::TVdbColumnRequest& candidate : EveryColumn(config)) {
    creation.Columns.push_back(candidate);
    if (TryDefine(creation) == nullptr) creation.Columns.pop_back();
  }
  for (const vdb::TVdbIndexRequest& candidate : indexes) {
    creation.Indexes.push_back(candidate);
    if (TryDefine(creation) == nullptr) creation.Indexes.pop_back();
  }
  // Asks for the first column kept to be displayed in NEV order, and drops the request if the
  // level refuses it.
  creation.Columns[0].IndexSpec = u"NEV";
  if (TryDefine(creation) == nullptr) creation.Columns[0].IndexSpec.clear();
  std::u16string error;
  // The last definition is made with the error text kept, so a table that still fails is reported
  // with the engine's own message.
  std::unique_ptr<vdb::TVdbTableDefinition> table = TryDefine(creation, &error);
  if (table == nullptr) Fail(config.Label + ": " + kx::ToUtf8(error));
  return table;
}

// A text of one to a few blocks, telling its record.
std::u16string Long(std::u16string_view start, int n) {
  // The text grows by " és még" until it reaches 20 + 300·(n % 4) units: n = 0 gives about 20, n =
  // 1 about 320, n = 3 about 920. It may overshoot by up to six units, so memos span one to
  // several blocks.
  std::u16string text(start);
  text += kx::FromUtf8(std::to_string(n));
  while (text.size() < static_cast<size_t>(20 + 300 * (n % 4))) text += u" és még";
  return text;
}

// Sets every column of a record to a value that tells its record, some to null; the large
// values go to `blobs`. A value a column does not take is left out.
void FillRecord(const vdb::TVdbColumnAccess& access, uint8_t* record, int n,
                std::vector<vdb::TVdbBlobData>& blobs) {
  using namespace vdb;
  const std::u16string number = kx::FromUtf8(std::to_string(n));
  for (int columnNo = 1; columnNo <= access.Columns().Count(); ++columnNo) {
    // NULL only in every fourth record, on even column numbers: for n = 3, columns 2, 4, 6 and so
    // on are NULL.
    const bool null = n % 4 == 3 && columnNo % 2 == 0;
    // The try sits inside the loop, so a column that refuses its value leaves only that column
    // unset and the rest are still filled.
    try {
      switch (access.Column(columnNo).GetDataType()->GetColumnType()) {
        case dtChar:
          access.SetAnsiString(record, columnNo, std::string(1, static_cast<char>('A' + n % 26)),
                               null);
          break;
        case dtString:
          access.SetWideString(record, columnNo, u"Gulyás " + number, null);
          break;
        case dtWideString:
          access.SetWideString(record, columnNo, u"Őszi " + number, null);
          break;
        case dtSmallInt:
        case dtByte:
        case dtInteger:
        case dtLargeInt:
          // Stays between 0 and 119; for example n = 5 gives 185 % 120 = 65.
          access.SetInt64(record, columnNo, (n * 37) % 120, null);
          break;
        case dtFloat:
          access.SetDouble(record, columnNo, n * 12.5, null);
          break;
        case dtBoolean:
          access.SetBoolean(record, columnNo, n % 2 == 0, null);
          break;
        case dtDate:
        case dtDateTime:
          access.SetTimeStamp(record, columnNo, {738000 + n, 3600000 * (n % 24)}, null);
          break;
        case dtTime:
          // 60 ticks-per-minute is an hour, so the time is n % 24 whole hours.
          access.SetTicks(record, columnNo, (n % 24) * 60 * kVdbTicksPerMinute, null);
          break;
        case dtEnum:
          // Set by name with no NULL flag, so enum columns are never NULL.
          access.SetAsStringW(record, columnNo, n % 2 == 0 ? u"Leves" : u"Desszert");
          break;
        case dtLink:
          // Links point to records 1 to 3 in turn.
          access.SetLink(record, columnNo, 1 + n % 3, null);
          break;
        case dtGuid:
          access.SetGuid(record, columnNo, {static_cast<uint32_t>(n), 2, 3, {4, 5, 6, 7}}, null);
          break;
        case dtMemo:
          // A NULL memo is expressed by adding no blob for the column.
          if (!null) blobs.push_back({static_cast<int16_t>(columnNo), {}, Long(u"Leírás ", n)});
          break;
        case dtWideMemo:
          if (!null) blobs.push_back({static_cast<int16_t>(columnNo), {}, Long(u"Megjegyzés ", n)});
          break;
        case dtBlob:
          if (!null) {
            // Sizes run 40, 190, 340, 490, 640 as n % 5 goes from 0 to 4; the bytes also depend on
            // n, so records differ.
            std::string bytes(static_cast<size_t>(40 + 150 * (n % 5)), '\0');
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + n);
            blobs.push_back({static_cast<int16_t>(columnNo), bytes, {}});
          }
          break;
        default:
          break;
      }
    } catch (const EVdbEngine&) {
      // A value this column does not take at its level stays as InitRecord left it.
    }
  }
}

// A table made and closed, with the files it left.
struct TMadeTable {
  TConfig Config;
  std::unique_ptr<vdb::TVdbTableDefinition> Definition;
  std::string TableFile;
  // Names derived from the table file name and level; a level may leave no such file, which
  // FindFile then reports as null.
  std::string MemoFile;
  std::string BlobFile;
  std::vector<TBundleFile> Files;
  // Only for the table that gets a journal: its files before its last change, and the
  // journal that writes the change into them.
  std::vector<TBundleFile> FilesBeforeChange;
  TBytes Journal;
};

// Null when the table left no file of that name.
const TBundleFile* FindFile(const TMadeTable& table, const std::string& name) {
  const auto found = std::ranges::find(table.Files, name, &TBundleFile::Name);
  return found == table.Files.end() ? nullptr : &*found;
}

// Only negative results fail; zero and positive results, such as a new record number from
// AppendRecord, pass.
void Require(int result, vdb::TVdbBaseTable& table, const TConfig& config, const char* what) {
  if (result < 0) {
    Fail(config.Label + ": " + what + ": " + kx::ToUtf8(table.LastErrorMessage()));
  }
}

// The record is initialized before filling, so values FillRecord skips keep InitRecord's content.
void Append(vdb::TVdbBaseTable& table, const TConfig& config, int n) {
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  Require(table.InitRecord(record.data(), true), table, config, "init");
  std::vector<vdb::TVdbBlobData> blobs;
  FillRecord(table.ColumnAccess(), record.data(), n, blobs);
  Require(table.AppendRecord(record.data(), blobs), table, config, "append");
}

// The journal of a change that takes `before` to `after`: each file that changed is
// written whole.
TBytes JournalBetween(const std::vector<TBundleFile>& before, const std::vector<TBundleFile>& after,
                      const std::string& journalName) {
  // Each changed or new file gets one write of its whole content at position 0 and a size equal to
  // that content, so a replay also cuts a longer file back. The file's own journal and unchanged
  // files are left out.
  vdb::TVdbJournalImage image;
  for (const TBundleFile& file : after) {
    if (file.Name == journalName) continue;
    const auto old = std::ranges::find(before, file.Name, &TBundleFile::Name);
    if (old != before.end() && old->Content == file.Content) continue;
    // The write's file index is the count of files before this one is pushed, so it points at the
    // entry added on the next line.
    image.Writes.push_back({static_cast<uint32_t>(image.Files.size()), 0, file.Content});
    image.Files.push_back({kx::FromUtf8(file.Name), static_cast<int64_t>(file.Content.size())});
  }
  return vdb::TVdbCommitJournal::Encode(image);
}

TMadeTable MakeTable(const TConfig& config, bool withJournal) {
  TScratch scratch;
  // Define runs here, so a level that cannot be defined aborts before any file is made.
  TMadeTable made{config, Define(config), {}, {}, {}, {}, {}, {}};
  const std::u16string fileName = made.Definition->GetFileName();
  made.TableFile = kx::ToUtf8(fileName);
  made.MemoFile = kx::ToUtf8(vdb::MemoFileName(fileName, config.Level));
  made.BlobFile = kx::ToUtf8(vdb::BlobFileName(fileName, config.Level));
  vdb::TkvCryptor cryptor;
  cryptor.SetEncryptionMethod(config.Method);
  cryptor.SetKey(std::u16string(kSeedKey));
  vdb::TVdbBaseTable table(scratch.Manager(), scratch.FileSystem(), kClient, fileName);
  Require(table.Create(*made.Definition, cryptor), table, config, "create");
  const auto open = [&] {
    Require(table.Open(false, true, cryptor, false), table, config, "open");
  };
  open();
  for (int n = 0; n < config.Records; ++n) Append(table, config, n);
  // A deleted record: the store fills its place or leaves a gap in the ids.
  if (config.Records > 2) {
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    // The record after the first, found by walking from it rather than by assuming number 2.
    const int32_t second = table.GetNextRecordNo(table.GetFirstRecordNo());
    Require(table.ReadRecord(second, record.data()), table, config, "read");
    Require(table.DeleteRecord(record.data(), second), table, config, "delete");
  }
  // Closed so that the files on disk hold everything before they are read or snapshotted.
  table.Close();
  if (withJournal) {
    // Snapshot of the closed table; the extra append below is the change the journal must
    // reproduce from it.
    made.FilesBeforeChange = scratch.Files();
    open();
    Append(table, config, config.Records);
    table.Close();
    made.Journal = JournalBetween(made.FilesBeforeChange, scratch.Files(),
                                  kx::ToUtf8(vdb::JournalFileName(fileName)));
  }
  // Read after the optional change, so Files holds the final state while FilesBeforeChange holds
  // the earlier one.
  made.Files = scratch.Files();
  const TBytes& first = FindFile(made, made.TableFile)->Content;
  // The first little-endian 32-bit word of the table file tells the record store kind; a file
  // shorter than four bytes counts as not B+.
  const bool bplus = first.size() >= 4 &&
                     vdb::DataFileKindOfFirstWord(vdb::LoadLE32(first.data())) == vdb::dfkBPlus;
  if (bplus != config.BPlus) Fail(config.Label + ": not the record store asked for ");
  return made;
}

const std::vector<TMadeTable>& MadeTables() {
  // Built on the first call of any seed function and kept for the process; every config is made,
  // in Configs order.
  static const std::vector<TMadeTable> tables = [] {
    std::vector<TMadeTable> made;
    for (const TConfig& config : Configs())
      made.push_back(MakeTable(config, config.Label == "level6"));
    return made;
  }();
  return tables;
}

// Anything that is not the table, memo or blob file counts as an index file.
bool IsIndexFile(const TMadeTable& table, const std::string& name) {
  return name != table.TableFile && name != table.MemoFile && name != table.BlobFile;
}

// One options byte goes in front of the content, so a target can learn level and encryption from
// its input.
TSeed WithOptions(const std::string& name, const TFileOptions& options, const TBytes& content) {
  TSeed seed{name, {}};
  seed.Bytes.reserve(1 + content.size());
  seed.Bytes.push_back(EncodeFileOptions(options));
  seed.Bytes.insert(seed.Bytes.end(), content.begin(), content.end());
  return seed;
}

// Whole table files with no options byte; the tables with Whole false are included too, as their
// files hold deeper trees.
std::vector<TSeed> DataFileSeeds(bool bplus) {
  std::vector<TSeed> seeds;
  for (const TMadeTable& table : MadeTables()) {
    if (table.Config.BPlus != bplus) continue;
    seeds.push_back({table.Config.Label, FindFile(table, table.TableFile)->Content});
  }
  return seeds;
}

}  // namespace

// Level minus one in the low three bits and the method from bit 3; level 6 puts 5 in the low bits.
uint8_t EncodeFileOptions(const TFileOptions& options) {
  return static_cast<uint8_t>((options.Level - 1) | options.Method << 3);
}

// Any byte decodes: the low bits map to levels 1 to 6, so 7 wraps to level 2, and the method field
// is taken modulo 7. Encoding then decoding gives back levels 1 to 6 and method values below 7.
TFileOptions DecodeFileOptions(uint8_t byte) {
  return {static_cast<int16_t>(1 + (byte & 7) % 6),
          static_cast<vdb::TkvEncryptionMethod>((byte >> 3 & 7) % 7)};
}

std::vector<TSeed> HeapTableFileSeeds() {
  return DataFileSeeds(false);
}

std::vector<TSeed> BPlusDataFileSeeds() {
  return DataFileSeeds(true);
}

// No Whole check, so the large tables add index files with several tree levels.
std::vector<TSeed> IndexFileSeeds() {
  std::vector<TSeed> seeds;
  for (const TMadeTable& table : MadeTables()) {
    // Only the index files of level-6 tables are encrypted.
    const TFileOptions options{table.Config.Level,
                               table.Config.Level == 6 ? table.Config.Method : vdb::emNone};
    for (const TBundleFile& file : table.Files) {
      if (!IsIndexFile(table, file.Name)) continue;
      seeds.push_back(WithOptions(table.Config.Label + "-" + file.Name, options, file.Content));
    }
  }
  return seeds;
}

// The method is kept at every level here, unlike for index files.
std::vector<TSeed> LargeValueFileSeeds() {
  std::vector<TSeed> seeds;
  for (const TMadeTable& table : MadeTables()) {
    if (!table.Config.Whole) continue;
    const TFileOptions options{table.Config.Level, table.Config.Method};
    for (const auto& [kind, name] :
         {std::pair{"-memo-", table.MemoFile}, {"-blob-", table.BlobFile}}) {
      if (const TBundleFile* file = FindFile(table, name)) {
        seeds.push_back(WithOptions(table.Config.Label + kind + name, options, file->Content));
      }
    }
  }
  return seeds;
}

// The first byte holds level minus 2, which DecodeDescriptionInput reads back. Levels 5 and 6
// carry an encoded description, lower levels the table file's stream after its magic and level. B+
// and large tables are skipped.
std::vector<TSeed> DescriptionSeeds() {
  std::vector<TSeed> seeds;
  const kx::locale::TCodePage& codePage = *kx::locale::TCodePage::Find(1252);
  for (const TMadeTable& table : MadeTables()) {
    if (!table.Config.Whole || table.Config.BPlus) continue;
    const int level = table.Config.Level;
    TSeed seed{table.Config.Label, {static_cast<uint8_t>(level - 2)}};
    if (level >= 5) {
      vdb::TVdbLastError errors;
      vdb::TVdbTableDescription description;
      if (vdb::VdbDescribeTable(*table.Definition, nullptr, errors, description) != 0) {
        Fail(table.Config.Label + ": " + kx::ToUtf8(errors.Message()));
      }
      const TBytes bytes =
          vdb::EncodeTableDescription(level, description, u"", codePage, kSeedTableName);
      seed.Bytes.insert(seed.Bytes.end(), bytes.begin(), bytes.end());
    } else {
      const TBytes& file = FindFile(table, table.TableFile)->Content;
      // Assumes the table file is at least kLegacyStreamStart bytes long.
      seed.Bytes.reserve(1 + file.size() - kLegacyStreamStart);
      seed.Bytes.insert(seed.Bytes.end(), file.begin() + kLegacyStreamStart, file.end());
    }
    // Pushed as a copy, so setting the flag below changes only the second seed.
    seeds.push_back(seed);
    seed.Name += "-made";
    seed.Bytes[0] |= kDescriptionMakeTable;
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

// Empty input gives level 2 and an empty description. Otherwise the low seven bits of the first
// byte, modulo 5, give levels 2 to 6, so the top bit never changes the level.
vdb::TVdbTableDescription DecodeDescriptionInput(const uint8_t* data, size_t size, int16_t& level) {
  level = static_cast<int16_t>(2 + (size == 0 ? 0 : (data[0] & 0x7F) % 5));
  const uint8_t* description = size == 0 ? data : data + 1;
  const size_t length = size == 0 ? 0 : size - 1;
  const kx::locale::TCodePage& codePage = *kx::locale::TCodePage::Find(1252);
  if (level >= 5) {
    return vdb::DecodeTableDescription(level, description, length, u"", codePage, kSeedTableName);
  }
  // Positions start at kLegacyStreamStart and map back into the input, so the reader sees the
  // offsets a real table file would have.
  vdb::TVdbFieldReader reader(
      kLegacyStreamStart, kLegacyStreamStart + static_cast<int64_t>(length),
      [&](int64_t position, uint8_t* dest, int32_t count) {
        std::copy_n(description + (position - kLegacyStreamStart), count, dest);
      },
      134);
  vdb::TkvCryptor cryptor;
  cryptor.SetKey(std::u16string(kSeedKey));
  vdb::TVdbLegacyHeader header;
  return vdb::ReadLegacyTable(level, reader, cryptor, codePage, header);
}

std::vector<TSeed> TableBundleSeeds() {
  std::vector<TSeed> seeds;
  for (const TMadeTable& table : MadeTables()) {
    if (!table.Config.Whole) continue;
    TTableBundle bundle;
    // Assumes the table file is among the files; dereferencing the find result needs it there.
    const auto add = [&](const std::vector<TBundleFile>& files) {
      // The table file first: the target opens the table by it.
      bundle.Files.push_back(*std::ranges::find(files, table.TableFile, &TBundleFile::Name));
      for (const TBundleFile& file : files) {
        if (file.Name != table.TableFile) bundle.Files.push_back(file);
      }
    };
    add(table.Files);
    seeds.push_back({table.Config.Label, PackBundle(bundle)});
    // The second bundle pairs the files before the change with the journal under the name
    // JournalFileName gives the table file.
    if (!table.Journal.empty()) {
      bundle.Files.clear();
      add(table.FilesBeforeChange);
      bundle.Files.push_back(
          {kx::ToUtf8(vdb::JournalFileName(kx::FromUtf8(table.TableFile))), table.Journal});
      seeds.push_back({table.Config.Label + "-journal", PackBundle(bundle)});
    }
  }
  return seeds;
}

// Each seed is written to "seed-" plus its name, and a seed with a repeated name replaces the
// earlier one.
void WriteSeeds(const std::vector<TSeed>& seeds, const std::string& dir) {
  fs::create_directories(dir);
  for (const TSeed& seed : seeds) {
    std::ofstream out(fs::path(dir) / ("seed-" + seed.Name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.Bytes.data()),
              static_cast<std::streamsize>(seed.Bytes.size()));
  }
}

void WriteSeedsIfAsked(const std::function<std::vector<TSeed>()>& seeds) {
  // The seed list is built only when the variable is set, so the tables are not made otherwise.
  if (const char* dir = getenv("KX_FUZZ_SEEDS")) WriteSeeds(seeds(), dir);
}

}  // namespace kx::fuzz
