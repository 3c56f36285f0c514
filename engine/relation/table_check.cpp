/*
 * Runs the consistency check of one open table. It flushes the table and reads its record count,
 * then lists the objects to check: the memo file, the blob file, then each index. It runs each
 * object's check in turn and asks the progress function after each one whether to stop. The memo
 * and blob files are checked against the large-value chains that one shared pass over the records
 * collects and caches behind FChainsKnown. Each index gets the file's own count and order check,
 * then a direct walk of its tree measured against the record count. Every finding passes through
 * Report, which cuts its texts to the result table's column widths before the sink gets it.
 */
#include "engine/relation/table_check.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/relation/base_table.h"
#include "engine/relation/table_index.h"
#include "platform/os/exceptions.h"
#include "platform/os/paths.h"
#include "storage/blob/blob_file.h"
#include "storage/blob/memo_file.h"
#include "storage/fs/table_file_names.h"

namespace vdb {
namespace {

// Compared by value with each finding of a memo or blob file; only this exact wording is reported
// as a warning, all others as errors.
constexpr std::u16string_view kUnusedBlock = u"Unused block not in freelist";
constexpr std::u16string_view kTerminated = u"user terminated table analysis";

// The first `width` characters of text, never ending inside a surrogate pair.
std::u16string Cut(std::u16string_view text, size_t width) {
  if (text.size() <= width) return std::u16string(text);
  size_t size = width;
  // A high surrogate (0xD800 to 0xDBFF) as the last kept unit would be split from its pair, so one
  // unit fewer is kept; with width 40 and a high surrogate at text[39], 39 units are answered.
  if (size > 0 && text[size - 1] >= 0xD800 && text[size - 1] <= 0xDBFF) --size;
  return std::u16string(text.substr(0, size));
}

TVdbColumnRequest TextColumn(std::u16string_view name, int32_t width) {
  TVdbColumnRequest column;
  column.Name = name;
  column.ColumnType = dtString;
  column.MaxLength = width;
  return column;
}

TVdbColumnRequest ValueColumn(std::u16string_view name, int16_t type) {
  TVdbColumnRequest column;
  column.Name = name;
  column.ColumnType = type;
  return column;
}

// These three types store an int32 block number in the record that starts a chain in a large-value
// file.
bool IsLargeValue(int16_t columnType) {
  return columnType == dtMemo || columnType == dtBlob || columnType == dtWideMemo;
}

}  // namespace

// EnumNames are listed in the order of the TVdbCheckObjectType codes 1 to 4, so code 3 (cotIndex)
// shows as "Index".
std::vector<TVdbColumnRequest> VdbCheckResultColumns() {
  TVdbColumnRequest objectType = ValueColumn(kVdbCheckObjectTypeColumn, dtEnum);
  objectType.EnumNames = {u"Meta", u"Table", u"Index", u"Blob"};
  return {TextColumn(kVdbCheckTableNameColumn, kVdbCheckNameWidth), std::move(objectType),
          TextColumn(kVdbCheckObjectNameColumn, kVdbCheckNameWidth),
          ValueColumn(kVdbCheckSeverityColumn, dtByte),
          TextColumn(kVdbCheckDescriptionColumn, kVdbCheckDescriptionWidth)};
}

TVdbTableCheck::TVdbTableCheck(TVdbBaseTable& table, TVdbCheckSink sink, TVdbCheckProgress progress)
    : FTable(table),
      FSink(std::move(sink)),
      FProgress(std::move(progress)),
      FTableName(table.StdName()) {}

int TVdbTableCheck::Check() {
  // No finding is made and the sink is never called in this case.
  if (!FTable.IsOpen()) return -37;
  // A failing flush is reported but does not stop the check.
  FlushTable();
  FRecordCount = FTable.RecordCount();
  const std::vector<TObject> objects = Objects();
  const int total = static_cast<int>(objects.size());
  // done counts from 1, so with four objects the progress function sees 1/4 after the first and
  // 4/4 after the last; a table with no objects finishes without asking it at all.
  for (int done = 1; done <= total; ++done) {
    const TObject& object = objects[static_cast<size_t>(done - 1)];
    object.Run();
    // The stop is asked for after the object has run, so the terminating note names the object
    // just checked and all objects after it are skipped.
    if (FProgress && FProgress(done, total) == 1) {
      Report(object.Type, object.Name, csvNote, kTerminated);
      return 1;
    }
  }
  return 0;
}

std::vector<TVdbTableCheck::TObject> TVdbTableCheck::Objects() {
  std::vector<TObject> objects;
  const std::u16string& fileName = FTable.FileName();
  // The lambdas capture this and the file pointers, so the object list is only usable while this
  // check and the table exist; Check runs it at once.
  if (TVdbMemoFile* memo = FTable.MemoFile(); memo != nullptr) {
    std::u16string name = kx::ExtractFileName(MemoFileName(fileName, FTable.Level()));
    // Both large-value objects call CollectChains; the second reuses the first one's pass, but
    // after a failed pass FChainsKnown stays false and the blob object runs the pass again.
    objects.push_back({cotBlob, name, [this, memo, name] {
                         if (CollectChains()) CheckLargeValueFile(*memo, name, FMemoChains);
                       }});
  }
  if (TVdbBlobFile* blob = FTable.BlobFile(); blob != nullptr) {
    std::u16string name = kx::ExtractFileName(BlobFileName(fileName, FTable.Level()));
    objects.push_back({cotBlob, name, [this, blob, name] {
                         if (CollectChains()) CheckLargeValueFile(*blob, name, FBlobChains);
                       }});
  }
  for (int i = 0; i < FTable.IndexCount(); ++i) {
    TVdbTableIndex& index = FTable.Index(i);
    // The lambda captures the table's own index object by reference, so the table's index list
    // must not change while the check runs.
    objects.push_back({cotIndex, index.Name(), [this, &index] { CheckIndex(index); }});
  }
  return objects;
}

void TVdbTableCheck::FlushTable() {
  if (FTable.Flush() < 0) Report(cotTable, FTableName, csvError, FTable.LastErrorMessage());
}

bool TVdbTableCheck::CollectChains() {
  // The memo and the blob file share one pass over the records.
  if (FChainsKnown) return true;
  const TVdbColumnDefs& columns = FTable.Definition().Columns();
  // One buffer of RecordSize bytes is reused for every record read.
  std::vector<uint8_t> record(static_cast<size_t>(FTable.RecordSize()));
  // The walk ends when the next record number is 0 or below.
  for (int32_t recNo = FTable.GetFirstRecordNo(); recNo > 0;
       recNo = FTable.GetNextRecordNo(recNo)) {
    if (FTable.ReadRecord(recNo, record.data()) < 0) {
      Report(cotTable, FTableName, csvError, FTable.LastErrorMessage());
      // Chains gathered before the failing record are dropped, so no file is checked against a
      // partial set.
      FMemoChains.clear();
      FBlobChains.clear();
      return false;
    }
    for (int i = 0; i < columns.Count(); ++i) {
      const TVdbColumnDef& column = columns.At(i);
      const int16_t type = column.GetColumnType();
      if (!IsLargeValue(type)) continue;
      // The chain's first block is the int32 at the column's record position plus its data type's
      // value offset.
      const int32_t block = VdbLoad<int32_t>(record.data() + column.GetPosition() +
                                             column.GetDataType()->GetValueOffset());
      (type == dtMemo ? FMemoChains : FBlobChains)
          .push_back({recNo, i + 1, column.GetName(), block});
    }
  }
  FChainsKnown = true;
  return true;
}

void TVdbTableCheck::CheckLargeValueFile(TVdbBlockedBinaryFile& file, const std::u16string& name,
                                         const std::vector<TVdbBlobChainRef>& chains) {
  for (const std::u16string& finding : file.Check(chains)) {
    Report(cotBlob, name, finding == kUnusedBlock ? csvWarning : csvError, finding);
  }
}

void TVdbTableCheck::CheckIndex(TVdbTableIndex& index) {
  // A closed index file gets only this warning; its tree is not read.
  if (!index.File().IsOpen()) {
    Report(cotIndex, index.Name(), csvWarning, u"Index cannot be found");
    return;
  }
  // A std::exception from either step ends this index's check with one corrupt finding; findings
  // already reported stay.
  try {
    int64_t treeItems = 0;
    // treeItems is filled by the file's own check; with 3 records and 4 tree items the walk below
    // may yield 4 entries, and only a fifth counts as a loop.
    CheckIndexCounts(index, treeItems);
    // An index with surplus entries is walked to its end, so that only a walk longer
    // than the tree itself counts as a loop.
    WalkIndex(index, std::max<int64_t>(FRecordCount, treeItems));
  } catch (const std::exception&) {
    Report(cotIndex, index.Name(), csvError, u"Index ist corrupt");
  }
}

void TVdbTableCheck::CheckIndexCounts(TVdbTableIndex& index, int64_t& treeItems) {
  TVdbIndexFile& file = index.File();
  int64_t wrongSortCount = 0;
  // A negative answer from the file's check or count becomes an exception for CheckIndex to
  // report.
  if (file.Check(treeItems, wrongSortCount) < 0) throw kx::Exception(file.LastErrorMessage());
  const int64_t storedCount = file.ItemCount();
  if (storedCount < 0) throw kx::Exception(file.LastErrorMessage());
  // One warning covers both mismatches; 3 records with 3 tree items but a stored count of 2 still
  // reports it.
  if (treeItems != FRecordCount || storedCount != FRecordCount) {
    Report(cotIndex, index.Name(), csvWarning, u"Index has wrong number of items");
  }
  if (wrongSortCount > 0) {
    Report(cotIndex, index.Name(), csvError, u"Index has unordered sequence");
  }
}

void TVdbTableCheck::WalkIndex(TVdbTableIndex& index, int64_t limit) {
  // The tree is walked directly: the index file's own navigation refuses an entry out of
  // order, which is what this walk is to find.
  TVdbIndexFile& file = index.File();
  TVdbTreeBase& tree = *file.Tree();
  const TVdbItemOrder* order = file.CompareFunction();
  if (order == nullptr) throw kx::Exception(u"The index has no key order");
  // Both buffers hold IndSize bytes; each entry's length is checked against that size before it is
  // used.
  const auto size = static_cast<size_t>(file.IndSize());
  std::vector<uint8_t> previous(size);
  std::vector<uint8_t> current(size);
  int32_t previousSize = 0;
  int32_t currentSize = 0;
  int64_t entries = 0;
  bool sorted = true;
  // FindNext is given the entry yielded last, and the two buffers are swapped rather than copied
  // after each step.
  int found = tree.FindFirst(current, currentSize);
  for (; found == frFound;
       found = tree.FindNext(std::span(previous).first(previousSize), current, currentSize)) {
    if (currentSize < 0 || static_cast<size_t>(currentSize) > size) {
      throw kx::Exception(u"An entry is larger than the index's items");
    }
    // The count grows before the compare, so with a limit of 3 the fourth entry reports the loop
    // and the walk ends without the missing-records warning.
    if (++entries > limit) {
      Report(cotIndex, index.Name(), csvError, u"Index contains loop");
      return;
    }
    const std::span<const uint8_t> entry = std::span(current).first(currentSize);
    // Only the first out-of-order pair is reported; sorted then stays false for the rest of the
    // walk.
    if (entries > 1 && sorted &&
        order->Compare(std::span(previous).first(previousSize), entry) > 0) {
      Report(cotIndex, index.Name(), csvError, u"Index is not correctly sorted");
      sorted = false;
    }
    std::swap(previous, current);
    previousSize = currentSize;
  }
  // When the walk already reported the order, the sorted flag keeps it from being reported a
  // second time.
  if (found == frNotInTree) {
    // A tree that cannot find an entry it handed out searches along a broken order.
    if (sorted) Report(cotIndex, index.Name(), csvError, u"Index is not correctly sorted");
    return;
  }
  // Any other end of the walk is taken as complete. Fewer entries than records is a warning here;
  // more entries than records is left to the counts check.
  if (entries < FRecordCount) {
    Report(cotIndex, index.Name(), csvWarning, u"Index does not include all table records");
  }
}

void TVdbTableCheck::Report(TVdbCheckObjectType type, std::u16string_view objectName,
                            uint8_t severity, std::u16string_view description) {
  // The table name is cut too, so every text of a finding fits its column.
  FSink({Cut(FTableName, kVdbCheckNameWidth), type, Cut(objectName, kVdbCheckNameWidth), severity,
         Cut(description, kVdbCheckDescriptionWidth)});
}

}  // namespace vdb
