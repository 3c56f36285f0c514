#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/definitions/table_definition.h"
#include "engine/relation/relation.h"
#include "engine/relation/table_index.h"
#include "storage/pages/flush_policy.h"

namespace vdb {

class TkvCryptor;
class TkvFileSystem;
class TVdbBlobFile;
class TVdbDataFile;
class TVdbMemoFile;
class TVdbPageManager;

// A stored table: its table file, one index file per index (system indexes and user
// indexes), and its memo and blob files when it has such columns.
//
// States: closed (after construction, Close and a failed Open) and open.
//
// Every change runs in this order and is then flushed (and written through to the disk as
// the flush policy says): checks first (capacity, unique keys), then the large values,
// the indexes and last the record. When a change fails, whatever it changed in memory is
// thrown away (every file's unflushed changes are undone), so the table stays as it was
// after the last successful change. A failure while the files are being flushed can leave
// some of them written and others not.
//
// Locks between sessions and programs are not taken here yet: the table assumes one user.
// Used by one thread at a time. The page manager, file system and cryptor must outlive it;
// the cryptor is borrowed while the table is open and must not serve another open table.
class TVdbBaseTable final : public TVdbRelation {
 public:
  // fileName: the table file as the file system resolves it. databaseFlushMode: the
  // database's flush mode, which the table follows.
  TVdbBaseTable(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
                std::u16string fileName, TVdbTableFlushMode databaseFlushMode = tfmDefault);
  ~TVdbBaseTable() override;

  // Writes the files of a new table from its definition: the table file (listing the
  // index names), an index file per system index and per user index of the definition,
  // the memo file with memo columns and the blob file with blob or wide memo columns. The
  // table stays closed. 0 or an error; on failure the files made are deleted again.
  int Create(const TVdbTableDefinition& definition, TkvCryptor& cryptor);
  // Opens the table with all its files. Errors: 37 for a missing table or index file,
  // 28 for an unusable index file, 98 for an index whose definition does not fit the
  // table, 31 for the memo file, 111 for the blob file, and the table file's errors.
  int Open(bool readOnly, bool exclusive, TkvCryptor& cryptor);
  void Close() override;
  bool IsOpen() const { return FData != nullptr; }

  int32_t RecordCount() override;
  int32_t RecordSize() const override;
  int ReadRecord(int32_t recNo, uint8_t* buffer) override;
  int InitRecord(uint8_t* buffer, bool preset) override;
  // A record id of 0 gets a new id; an explicit id moves the next-id counter beyond it.
  // Large-value columns not carried in blobs are stored empty: a block number in the
  // buffer is never taken over, since it would share another record's chain.
  int32_t AppendRecord(uint8_t* buffer, const std::vector<TVdbBlobData>& blobs) override;
  // The old keys and large values are taken from the stored record; origBuffer is not
  // trusted for them. Large-value columns not carried in blobs keep their stored value.
  // Only indexes whose key changed are touched.
  int ReplaceRecord(uint8_t* buffer, const uint8_t* origBuffer,
                    const std::vector<TVdbBlobData>& blobs, int32_t recNo) override;
  // Deletes the stored record recNo (buffer is not trusted for its keys). In a table that
  // keeps record numbers dense, the last record takes number recNo.
  int DeleteRecord(const uint8_t* buffer, int32_t recNo) override;
  int32_t ClearDat() override;
  int Flush() override;

  // Record ids. SetAutoNum stores a new id in the buffer's RecordId column (64 without
  // one); CancelAutoNum hands back the id handed out last.
  int SetAutoNum(uint8_t* buffer);
  int CancelAutoNum(int32_t recordId);
  // The next id the table will hand out, or an error.
  int32_t ReadNextRecordId();

  // Physical order: the first, next, previous, last record number; -19 past either end.
  int32_t GetFirstRecordNo();
  int32_t GetNextRecordNo(int32_t recNo);
  int32_t GetPrevRecordNo(int32_t recNo);
  int32_t GetLastRecordNo();

  // Large values of a record buffer: the memo text (converted from the column's code
  // page), blob bytes and wide memo text of column columnNo (from 1). 0 or an error.
  int ReadMemo(const uint8_t* buffer, int columnNo, std::u16string& text);
  int ReadBlob(const uint8_t* buffer, int columnNo, std::string& data);
  int ReadWideMemo(const uint8_t* buffer, int columnNo, std::u16string& text);

  const TVdbTableDefinition& Definition() const { return *FDefinition; }
  int IndexCount() const { return static_cast<int>(FIndexes.size()); }
  TVdbTableIndex& Index(int i) const { return *FIndexes[static_cast<size_t>(i)]; }
  // The position of the index named name (letter case aside), or -1.
  int FindIndex(std::u16string_view name) const;
  const std::u16string& FileName() const { return FFileName; }
  int16_t Level() const { return FLevel; }

 private:
  template <typename Op>
  int Run(Op&& op);
  void OpenFiles(bool readOnly, bool exclusive, TkvCryptor& cryptor);
  void CloseFiles();
  std::u16string Directory() const;
  std::u16string TableName() const;
  std::unique_ptr<TVdbIndexFile> MakeIndexFile(const std::u16string& name, TkvCryptor* cryptor);
  void RequireOpen() const;
  void RequireRecordNo(int32_t recNo);
  void CheckUniqueKeys(const uint8_t* record, int32_t recNo);
  // Writes the large values of blobs into the memo and blob files; the chain each
  // replaces is read from `stored` (nullptr: none).
  void WriteLargeValues(uint8_t* record, const uint8_t* stored,
                        const std::vector<TVdbBlobData>& blobs);
  void FreeLargeValues(const uint8_t* record);
  bool IsLargeValueColumn(const TVdbColumnDef& column) const;
  uint8_t* BlockPointer(uint8_t* record, const TVdbColumnDef& column) const;
  int32_t BlockOf(const uint8_t* record, const TVdbColumnDef& column) const;
  void AssignRecordId(uint8_t* record);
  void FlushFiles();
  void UndoFiles();

  TVdbPageManager& FPageManager;
  TkvFileSystem& FFileSystem;
  const int64_t FClientHdl;
  const std::u16string FFileName;
  TVdbFlushPolicy FFlushPolicy;
  int16_t FLevel = 0;
  std::unique_ptr<TVdbTableDefinition> FDefinition;
  std::unique_ptr<TVdbDataFile> FData;
  std::vector<std::unique_ptr<TVdbTableIndex>> FIndexes;
  std::unique_ptr<TVdbMemoFile> FMemo;
  std::unique_ptr<TVdbBlobFile> FBlob;
  // Scratch records: the stored form of a record being replaced or deleted, and the
  // record a delete moves.
  std::vector<uint8_t> FStoredRecord;
  std::vector<uint8_t> FMovedRecord;
  std::vector<uint8_t> FOldKey;
};

}  // namespace vdb
