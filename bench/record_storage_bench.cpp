// Record storage: appending, reading at random and reading in order, over tables of records
// the size of a recipe record, in the heap table file and in the B+-tree store. The argument
// is the number of records a table holds: appends fill a table to it and start a new one;
// the reads work on a table of that many records, built once per process.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"
#include "storage/table/data_file.h"
#include "storage/table/data_file_kind.h"
#include "storage/table/table_description.h"

namespace {

constexpr int64_t kClient = 1;
constexpr int kRecords = 100000;

vdb::TVdbStoredColumn Column(uint8_t type, std::u16string name, uint16_t size,
                             uint16_t maxLength = 0) {
  vdb::TVdbStoredColumn column;
  column.ColumnType = type;
  column.Name = std::move(name);
  column.Size = size;
  column.MaxLength = maxLength;
  return column;
}

// The columns of a recipe (name, food type, characteristic ingredient, four integers and the
// memo's block number) behind a record id: 114 bytes. Named "_XXX", the id column makes the
// table keep its records in a B+-tree.
vdb::TVdbTableDescription RecipeTable(vdb::TVdbDataFileKind kind) {
  vdb::TVdbTableDescription d;
  d.Capacity = kRecords;
  d.Columns = {
      Column(vdb::sctRecordId, kind == vdb::dfkBPlus ? u"_XXX" : u"ID", 4),
      Column(vdb::sctString, u"NEV", 42, 40),
      Column(vdb::sctString, u"ETELTIP", 22, 20),
      Column(vdb::sctString, u"JALAPA", 22, 20),
      Column(16, u"ELKIDO", 5),
      Column(16, u"ELKNF", 5),
      Column(16, u"ENERG", 5),
      Column(16, u"HVALOSZ", 5),
      Column(vdb::sctMemo, u"LEIRAS", 4),
  };
  return d;
}

// A table file in a directory of its own, with its own page manager (40 MiB of cache).
class BenchTable {
 public:
  explicit BenchTable(vdb::TVdbDataFileKind kind)
      : FKind(kind),
        FPath(std::filesystem::temp_directory_path() /
              ("kulinex-bench-records-" + std::to_string(kind))),
        FFileName(kx::FromUtf8((FPath / "Recept.vdbt").string())) {
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
    FFs = std::make_unique<vdb::TkvOSFileSystem>(kx::FromUtf8(FPath.string()));
    FManager.RegisterClient(kClient, 40960);
    Recreate();
  }
  ~BenchTable() {
    FFile.reset();
    FFs.reset();
    std::filesystem::remove_all(FPath);
  }

  // Starts again with an empty table.
  void Recreate() {
    if (FFile != nullptr) FFile->Close();
    FFile.reset();
    FFs->DeleteFile(FFileName);
    const vdb::TVdbTableDescription description = RecipeTable(FKind);
    FFile = vdb::MakeDataFileForNewTable(6, description, FManager, *FFs, kClient, FFileName);
    if (FFile->NewFile(6, FCryptor, description) != 0) throw std::runtime_error("NewFile failed");
    FRecord.assign(FFile->RecordSize(), 0x41);
    FLastId = 0;
  }

  // Appends a record with the next id; its number.
  int32_t Append() {
    const int32_t id = ++FLastId;
    for (int i = 0; i < 4; ++i)
      FRecord[i] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * i));
    FRecord[8] = static_cast<uint8_t>(id);
    return FFile->InsertRecord(FRecord.data());
  }
  void Fill(int count) {
    while (FFile->RecordCount() < count) Append();
    FFile->Flush();
  }

  vdb::TVdbDataFile& File() { return *FFile; }
  std::vector<uint8_t>& Buffer() { return FRecord; }

 private:
  const vdb::TVdbDataFileKind FKind;
  const std::filesystem::path FPath;
  const std::u16string FFileName;
  std::unique_ptr<vdb::TkvOSFileSystem> FFs;
  vdb::TVdbPageManager FManager;
  vdb::TkvCryptor FCryptor;
  std::unique_ptr<vdb::TVdbDataFile> FFile;
  std::vector<uint8_t> FRecord;
  int32_t FLastId = 0;
};

// A filled table per kind and size, shared by the read benchmarks.
BenchTable& FilledTable(vdb::TVdbDataFileKind kind, int count) {
  static std::map<std::pair<int, int>, std::unique_ptr<BenchTable>> tables;
  std::unique_ptr<BenchTable>& table = tables[{kind, count}];
  if (table == nullptr) {
    table = std::make_unique<BenchTable>(kind);
    table->Fill(count);
  }
  return *table;
}

// One append a iteration; a table that reaches the argument's count is flushed (timed) and
// replaced by an empty one (not timed).
void BM_Append(benchmark::State& state, vdb::TVdbDataFileKind kind) {
  const auto count = static_cast<int32_t>(state.range(0));
  BenchTable table(kind);
  for (auto _ : state) {
    if (table.Append() == count) {
      table.File().Flush();
      state.PauseTiming();
      table.Recreate();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// One record read a iteration, by a number drawn at random from the table.
void BM_RandomRead(benchmark::State& state, vdb::TVdbDataFileKind kind) {
  const auto count = static_cast<int32_t>(state.range(0));
  BenchTable& table = FilledTable(kind, count);
  std::mt19937 rng(42);
  std::vector<int32_t> numbers(4096);
  for (int32_t& n : numbers) n = static_cast<int32_t>(rng() % count) + 1;
  size_t next = 0;
  for (auto _ : state) {
    if (table.File().ReadRecord(numbers[next], table.Buffer().data()) != 0) {
      state.SkipWithError("read failed");
      break;
    }
    next = (next + 1) % numbers.size();
  }
  state.SetItemsProcessed(state.iterations());
}

// One step of a walk in record order a iteration: the next number, then its record.
void BM_SequentialRead(benchmark::State& state, vdb::TVdbDataFileKind kind) {
  const auto count = static_cast<int32_t>(state.range(0));
  vdb::TVdbDataFile& file = FilledTable(kind, count).File();
  std::vector<uint8_t> buffer(file.RecordSize());
  int32_t recNo = file.GetFirstRecordNo();
  for (auto _ : state) {
    if (file.ReadRecord(recNo, buffer.data()) != 0) {
      state.SkipWithError("read failed");
      break;
    }
    recNo = file.GetNextRecordNo(recNo);
    if (recNo < 0) recNo = file.GetFirstRecordNo();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_Append, heap, vdb::dfkHeap)->Arg(kRecords);
BENCHMARK_CAPTURE(BM_Append, bplus, vdb::dfkBPlus)->Arg(kRecords);
BENCHMARK_CAPTURE(BM_RandomRead, heap, vdb::dfkHeap)->Arg(kRecords);
BENCHMARK_CAPTURE(BM_RandomRead, bplus, vdb::dfkBPlus)->Arg(kRecords);
BENCHMARK_CAPTURE(BM_SequentialRead, heap, vdb::dfkHeap)->Arg(kRecords);
BENCHMARK_CAPTURE(BM_SequentialRead, bplus, vdb::dfkBPlus)->Arg(kRecords);

}  // namespace
