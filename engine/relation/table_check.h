#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definitions/column_validation.h"
#include "storage/blob/blocked_binary_file.h"

namespace vdb {

class TVdbBaseTable;
class TVdbTableIndex;

// The result table of a table check: its name and columns, as the catalog creates it.
inline constexpr std::u16string_view kVdbCheckResultsName = u"CheckResults";
inline constexpr std::u16string_view kVdbCheckTableNameColumn = u"TableName";
inline constexpr std::u16string_view kVdbCheckObjectTypeColumn = u"ObjectType";
inline constexpr std::u16string_view kVdbCheckObjectNameColumn = u"ObjectName";
inline constexpr std::u16string_view kVdbCheckSeverityColumn = u"Severity";
inline constexpr std::u16string_view kVdbCheckDescriptionColumn = u"Description";
// The widths of the text columns; longer texts are cut to them.
inline constexpr size_t kVdbCheckNameWidth = 40;
inline constexpr size_t kVdbCheckDescriptionWidth = 255;

// TableName VARCHAR(40), ObjectType enumeration "Meta,Table,Index,Blob" (1 to 4),
// ObjectName VARCHAR(40), Severity Byte, Description VARCHAR(255).
std::vector<TVdbColumnRequest> VdbCheckResultColumns();

// What a finding is about; the values of the ObjectType column.
enum TVdbCheckObjectType : uint8_t {
  cotMeta = 1,
  cotTable = 2,
  cotIndex = 3,
  cotBlob = 4,  // the memo file or the blob file
};

// How grave a finding is; the values of the Severity column.
enum TVdbCheckSeverity : uint8_t {
  csvNote = 0,     // nothing is wrong with the table (the check was stopped)
  csvWarning = 1,  // something is missing or wasted; every stored value is still found
  csvError = 2,    // the structure is damaged; values may be lost or read wrongly
};

// One row of the result table. The texts are cut to their columns' widths.
struct TVdbCheckFinding {
  std::u16string TableName;
  TVdbCheckObjectType ObjectType = cotTable;
  std::u16string ObjectName;
  uint8_t Severity = csvNote;
  std::u16string Description;
};

// Receives each finding as soon as it is made.
using TVdbCheckSink = std::function<void(const TVdbCheckFinding&)>;
// Told after each checked object how many of the total are done; answering 1 stops the
// check.
using TVdbCheckProgress = std::function<int(int done, int total)>;

// The consistency check of one open table. The objects are checked in this order: the
// memo file, the blob file (each when the table has one), then every index in index order.
//
// Memo and blob file: the chains every record's memo, blob and wide memo columns refer to,
// the free list and the unused blocks, with the findings the file's own check words.
// "Unused block not in freelist" is a warning, every other finding an error.
//
// Index, named by the index:
//   "Index cannot be found"                    (warning) the index file is not open
//   "Index has wrong number of items"          (warning) the tree or its stored count
//                                              disagrees with the record count
//   "Index has unordered sequence"             (error)   the tree's own walk finds items
//                                              out of order
//   "Index contains loop"                      (error)   walking the entries in order
//                                              yields more than the tree holds (or than
//                                              the records, when that is more)
//   "Index is not correctly sorted"            (error)   an entry compares below its
//                                              predecessor, or the walk cannot find
//                                              its way back to an entry it was given
//   "Index does not include all table records" (warning) a complete walk yields fewer
//                                              entries than records
//   "Index ist corrupt"                        (error)   reading the index failed
//
// Table, named by the table: a flush that fails, or a record that cannot be read (the
// memo and blob files are then not checked, as their chains are not all known), as an
// error with the engine's message.
//
// The check only reads, apart from flushing the table first. Used by the table's thread.
class TVdbTableCheck {
 public:
  // The table must outlive the check. progress may be empty.
  TVdbTableCheck(TVdbBaseTable& table, TVdbCheckSink sink, TVdbCheckProgress progress = {});

  // Runs the check, handing every finding to the sink. Answers 0 when every object was
  // checked, 1 when the progress function stopped it (the last finding is then "user
  // terminated table analysis", a note for the object checked last), and -37 when the
  // table is not open.
  int Check();

 private:
  // One object of the table to check.
  struct TObject {
    TVdbCheckObjectType Type;
    std::u16string Name;
    std::function<void()> Run;
  };

  std::vector<TObject> Objects();
  void FlushTable();
  // Collects the large-value chains of every record; false when a record cannot be read.
  bool CollectChains();
  void CheckLargeValueFile(TVdbBlockedBinaryFile& file, const std::u16string& name,
                           const std::vector<TVdbBlobChainRef>& chains);
  void CheckIndex(TVdbTableIndex& index);
  void CheckIndexCounts(TVdbTableIndex& index, int64_t& treeItems);
  void WalkIndex(TVdbTableIndex& index, int64_t limit);
  void Report(TVdbCheckObjectType type, std::u16string_view objectName, uint8_t severity,
              std::u16string_view description);

  TVdbBaseTable& FTable;
  const TVdbCheckSink FSink;
  const TVdbCheckProgress FProgress;
  const std::u16string FTableName;
  int32_t FRecordCount = 0;
  bool FChainsKnown = false;
  std::vector<TVdbBlobChainRef> FMemoChains;
  std::vector<TVdbBlobChainRef> FBlobChains;
};

}  // namespace vdb
