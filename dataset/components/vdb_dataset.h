#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/data_value.h"
#include "platform/data/dataset.h"

namespace vdb {
class TVdbDataType;
struct TVdbFieldSpec;
}  // namespace vdb

namespace kx::dataset {

class TVdbDatabase;
class TVdbBlobStream;

// Where a dataset's cursor stands besides on a record: before the first record or after
// the last. ootBOT after First (the cursor on the first record, the next fetch reading
// it), ootEOT after Last or after the last record was read past.
enum TVdbOutOfTableState : uint8_t { ootNone, ootBOT, ootEOT };
enum TVdbFilterMethod : uint8_t { tfeDefault, tfeAuto, tfeStatic, tfeIncremental };
// The key buffers: the key of a key search, the start and the end of a range.
enum TKeyIndex : uint8_t { kiLookup, kiRangeStart, kiRangeEnd };

// The framework's field type of an engine column type: text, integer, small integer, float,
// byte, boolean, date, time, date-time, memo, wide memo, blob, auto-increment, 64-bit
// integer and GUID columns their own; wide text, enumeration, link and relation columns
// wide text; other types ftUnknown.
data::TFieldType VdbFieldTypeOf(int16_t columnType);
// The engine column type a field definition of a framework type stands for: the type each
// of those columns maps to (wide text: dtWideString), and besides fixed text dtString, fixed
// wide text dtWideString, word dtInteger, currency and BCD dtFloat, bytes, variable bytes,
// graphic and typed data dtBlob, formatted memo dtMemo; any other type dtUnknown.
vdb::TVdbColumnType VdbColumnTypeOf(data::TFieldType fieldType);

// One engine column as the dataset knows it: its description and its type, which reads and
// writes its value in a record image.
struct TVdbFieldDefVdb {
  std::u16string Name;
  int16_t FieldType = 0;  // the engine's column type code
  uint8_t Flags = 0;
  uint32_t SizeOrPrecision = 0;
  int Position = 0;  // in the record image
  int Size = 0;
  std::u16string Specification;
  std::u16string Calculation;
  const vdb::TVdbDataType* DataType = nullptr;
};

// The common base of the table and query components: a dataset of the platform's framework
// over an engine cursor (a table handle of the call layer). It fetches records into the
// framework's record buffers, writes inserted and edited records back, deletes them, reads
// and writes memo and blob fields through TVdbBlobStream, and passes the dataset's filter
// to the cursor.
//
// Record buffer layout: the record image (RecordSize bytes, as the cursor delivers it), the
// framework's calculated-field area, a blob cache slot (32-bit, -1 none), a link lookup
// slot (32-bit, -1 none), and the record information (sequence number, bookmark flag,
// record number, deleted mark). A bookmark is the record number (4 bytes); 0 means a record
// not stored yet.
//
// Every engine error is raised by the database component's rule (VdbRaiseStatus) with the
// context of the operation. Used by one thread.
class TVdbDataSet : public data::TDataSet {
 public:
  ~TVdbDataSet() override;

  const std::u16string& DatabaseName() const { return FDatabaseName; }
  // A trailing path delimiter is removed; refused while open.
  virtual void SetDatabaseName(std::u16string name);
  // The database component (resolved on opening; null before).
  TVdbDatabase* Database() const { return FDatabase; }
  // The table handle of the cursor; 0 while closed.
  int32_t Handle() const { return FTableHdl; }
  // The record number of the current record (0 for a record not stored yet, -1 without one).
  int32_t RecordNo();
  int TableLevel() const { return FTableLevel; }
  bool CacheBlobs() const { return FCacheBlobs; }
  void SetCacheBlobs(bool value) { FCacheBlobs = value; }
  TVdbFilterMethod FilterMethod() const { return FFilterMethod; }
  void SetFilterMethod(TVdbFilterMethod method);
  const std::u16string& WordFilter() const { return FWordFilter; }
  // The engine's description of the columns (valid while open).
  const std::vector<TVdbFieldDefVdb>& FieldDefsVdb() const { return FFieldDefsVdb; }

  // The filter condition is passed to the cursor: at once while open and filtered,
  // otherwise when filtering is switched on or the dataset opens. An invalid condition
  // raises when it is passed ("Setting filter"); one refused while filtered leaves the
  // condition before it in force.
  void SetFilter(const std::u16string& filter) override;
  void SetFiltered(bool filtered) override;
  void SetFilterOptions(data::TFilterOptions options) override;

  // Searches by a condition the cursor evaluates ("Locating in dataset %s").
  bool Locate(std::u16string_view keyFields, const std::vector<data::TFieldValue>& keyValues,
              data::TLocateOptions options) override;
  std::vector<data::TFieldValue> Lookup(std::u16string_view keyFields,
                                        const std::vector<data::TFieldValue>& keyValues,
                                        std::u16string_view resultFields) override;

  // The database component disconnects: the dataset closes and lets go of everything it
  // holds in the database's session.
  virtual void CloseForDatabase() { Close(); }

  // The database component's report that record A of this cursor's table was deleted and
  // record B now stands in its place (B 0: none moved): buffers of A are marked deleted,
  // those of B renumbered A.
  void ChangeNotice(int32_t recordA, int32_t recordB);

  // The literal of a value in a condition for a column type (text quoted with inner quotes
  // doubled, numbers in the engine's notation, booleans by name, dates "dd.mm.yyyy", times
  // "hh:nn:ss.zzz" cut to precision, time stamps "dd.mm.yyyy_hh:nn:ss.zzz"). False when the
  // value cannot be written for that type.
  static bool ConditionLiteral(const data::TFieldValue& value, int16_t columnType, int precision,
                               std::u16string& literal);

 protected:
  TVdbDataSet();

  // ---- What the table and query components add ----

  // Opens the cursor (the database is connected): its table handle; raises on failure.
  virtual int32_t OpenCursorHandle() = 0;
  // After the common steps of opening (fields, buffers, filter), before the first record.
  virtual void AfterCursorOpened() {}
  // Before the common steps of closing.
  virtual void BeforeCursorClosed() {}
  // Once the cursor is gone, before the dataset lets go of its database.
  virtual void AfterCursorClosed() {}
  // Component name, or the class's name for messages.
  std::u16string NameForMessages() const;
  // Raises an engine error of this dataset's session by the database component's rule.
  [[noreturn]] void RaiseStatus(std::u16string_view context, int code,
                                std::u16string_view expression = {}) const;
  int Check(std::u16string_view context, int code) const;
  int16_t SessionHdl() const;
  // Resolves and connects the database (TVdbDatabase::ForDataSet).
  TVdbDatabase& OpenDatabase();
  // A closed dataset lets go of the database it resolved for a moment (an automatic
  // component goes when no dataset uses it), so that it keeps no pointer to a component
  // that may go away before the dataset opens.
  void ReleaseDatabase();
  void SetCanModify(bool value) { FCanModify = value; }
  int RecordSize() const { return FRecordSize; }
  TVdbOutOfTableState OutOfTableState() const { return FOutOfTableState; }
  void SetOutOfTableState(TVdbOutOfTableState state) { FOutOfTableState = state; }
  // Passes the filter to a newly opened cursor when it has not been passed yet; while not
  // filtered, a condition the cursor refuses is left to be reported by SetFiltered(true).
  void PassFilterIfNeeded();
  // The cursor was replaced: the filter must be passed to it again.
  void FilterNotPassed() {
    FFilterUpdated = false;
    FFilterActive = false;
  }
  // Replaces the cursor by a new one (OpenCursorHandle) with the filter passed again; the
  // buffers stay as they were.
  void RenewCursor();

  // Key buffers: filled in dsSetKey through the fields (GetStateBuffer).
  data::TRecordBuffer KeyBuffer(TKeyIndex index) const { return FKeyBuffers[index]; }
  TKeyIndex CurrentKeyIndex() const { return FCurrentKeyIndex; }
  // Enters dsSetKey on a key buffer, cleared first unless editing it.
  void SetKeyBuffer(TKeyIndex index, bool clear);
  // Clears a key buffer to an empty record.
  void ClearKeyBuffer(TKeyIndex index);
  std::span<const uint8_t> RecordImage(data::TRecordBuffer buffer) const {
    return {buffer, static_cast<size_t>(FRecordSize)};
  }
  // Makes the record the cursor stands on active (a search found it): ootNone, the window
  // re-read around it.
  void CursorOnFoundRecord() { FOutOfTableState = ootNone; }
  // The active buffer holds a record that a change notice marked deleted (deleted by this
  // or another program since it was read).
  bool ActiveRecordDeleted() const;

  // ---- The framework's operations ----
  void InternalOpen() override;
  void InternalClose() override;
  data::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(data::TRecordBuffer buffer) override;
  uint8_t* CalcFieldsArea(data::TRecordBuffer buffer) override;
  void InternalInitRecord(data::TRecordBuffer buffer) override;
  data::TGetResult GetRecord(data::TRecordBuffer buffer, data::TGetMode mode,
                             bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(data::TRecordBuffer buffer) override;
  void InternalGotoBookmark(const data::TBookmark& bookmark) override;
  void GetBookmarkData(data::TRecordBuffer buffer, data::TBookmark& bookmark) const override;
  void SetBookmarkData(data::TRecordBuffer buffer, const data::TBookmark& bookmark) override;
  data::TBookmarkFlag GetBookmarkFlag(data::TRecordBuffer buffer) const override;
  void SetBookmarkFlag(data::TRecordBuffer buffer, data::TBookmarkFlag flag) override;
  data::TFieldValue GetFieldData(const data::TField& field, data::TRecordBuffer buffer) override;
  void SetFieldData(const data::TField& field, data::TRecordBuffer buffer,
                    const data::TFieldValue& value) override;
  std::unique_ptr<data::TStream> InternalCreateBlobStream(data::TField& field,
                                                          data::TRecordBuffer buffer,
                                                          data::TBlobStreamMode mode) override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(data::TRecordBuffer buffer, bool append) override;
  void InternalRefresh() override;
  void InternalPostKey(bool commit) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  bool InternalSetRecNo(int recNo) override;
  bool GetCanModify() const override { return FCanModify; }
  bool IsSequenced() const override;
  data::TRecordBuffer GetStateBuffer() override;
  std::unique_ptr<data::TField> CreateFieldObject(const data::TFieldDef& def) override;

  // Prepares a new record in the cursor and the active buffer (Insert, Append). Table
  // components with a master of another kind give the new record the master's values.
  virtual void StartAppend();

 private:
  friend class TVdbBlobStream;

  // What a buffer says about its record; lies at FRecInfoOfs.
  struct TRecInfo {
    int32_t SequenceNo;
    int32_t RecordNo;
    uint8_t BookmarkFlag;
    uint8_t Deleted;
  };
  // A memo or blob content cached for a buffer, and whether this buffer changed it.
  struct TBlobEntry {
    int FieldNo = 0;
    data::TBytes Data;
    bool Changed = false;
  };
  using TBlobCache = std::vector<std::unique_ptr<TBlobEntry>>;

  TRecInfo& RecInfo(data::TRecordBuffer buffer) const {
    return *reinterpret_cast<TRecInfo*>(buffer + FRecInfoOfs);
  }
  int32_t& BlobSlot(data::TRecordBuffer buffer) const {
    return *reinterpret_cast<int32_t*>(buffer + FBlobCacheOfs);
  }
  int32_t& RelationSlot(data::TRecordBuffer buffer) const {
    return *reinterpret_cast<int32_t*>(buffer + FRelationsOfs);
  }
  void BuildFieldDefs();
  void LayOutBuffers();
  // A buffer with nothing fetched: zeros, no record number, null fields.
  void ClearRecordBuffer(data::TRecordBuffer buffer);
  // Copies the cursor's current record into buffer.
  void ReadCurrentRecord(data::TRecordBuffer buffer);
  // The cached content of a memo or blob field in buffer (fetched from the cursor when
  // first needed unless `empty`).
  TBlobEntry& BlobEntry(data::TRecordBuffer buffer, int fieldNo, bool empty);
  void DropBlobCache(data::TRecordBuffer buffer);
  // Puts the cursor on the buffer's record before it is edited or deleted ("This record has
  // been deleted" when a change notice marked it, also one of another program).
  void PositionOnLiveRecord(data::TRecordBuffer buffer, std::u16string_view context);
  // Writes the active buffer into the cursor's record being edited or appended.
  void WriteRecord(data::TRecordBuffer buffer);
  void RecomputeSequenceNumbers();
  const TVdbFieldDefVdb& ColumnOf(const data::TField& field) const;
  // The filter's mode word for the cursor.
  uint16_t FilterMode() const;
  // Deactivates the cursor's filter, passes the condition and activates it again while
  // filtering is on and the condition is not empty.
  void PassFilter(const std::u16string& condition);
  void ActivateCursorFilter();
  void DeactivateCursorFilter();
  // The condition a Locate or Lookup searches with.
  std::u16string LocateCondition(std::u16string_view keyFields,
                                 const std::vector<data::TFieldValue>& keyValues,
                                 data::TLocateOptions options) const;
  // Runs a search by condition: 1 found (the cursor on it), 0 not found.
  int LocateRecord(const std::u16string& condition, uint16_t mode);
  int CountByFetching();

  bool FCacheBlobs = true;
  int FRecordSize = 0;
  int FBlobCacheOfs = 0;
  int FRelationsOfs = 0;
  int FRecInfoOfs = 0;
  int FRecBufSize = 0;
  std::vector<std::unique_ptr<TBlobCache>> FBlobInfoList;
  std::vector<int32_t> FFreeBlobSlots;
  std::vector<std::vector<int32_t>> FRelationInfoList;
  int FFilteredRecordCount = -1;
  std::vector<TVdbFieldDefVdb> FFieldDefsVdb;
  TVdbFilterMethod FFilterMethod = tfeDefault;
  std::u16string FWordFilter;
  std::vector<uint8_t> FFieldBuffer;
  int FTableLevel = 6;
  bool FCanModify = false;
  int32_t FTableHdl = 0;
  std::u16string FDatabaseName;
  TVdbDatabase* FDatabase = nullptr;
  TVdbOutOfTableState FOutOfTableState = ootBOT;
  bool FFilterUpdated = false;
  // The cursor's filter is in force (ActivateFilter called since the last pass).
  bool FFilterActive = false;
  std::array<data::TRecordBuffer, 3> FKeyBuffers = {};
  // The key buffer as it was when key editing began (Cancel puts it back).
  std::vector<uint8_t> FSavedKey;
  TKeyIndex FCurrentKeyIndex = kiLookup;
};

}  // namespace kx::dataset
