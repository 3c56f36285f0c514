#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/bookmark_list.h"
#include "engine/relation/base_table.h"

namespace vdb {

// The order an accessor walks in.
enum TVdbAccessType : uint8_t {
  tatRecordNo,   // physical order by record number
  tatBookmarks,  // the live entries of the accessor's bookmark list, in list order
  tatIndex,      // the order of one index, forwards or (Reverse) backwards
  tatNone,
};

// esBrowse -> Append -> esAppend -> Post / Cancel -> esBrowse;
// esBrowse -> Edit -> esEdit -> Post / Cancel -> esBrowse.
// Moving while in esEdit or esAppend is left to the caller to prevent.
enum TVdbEditState : uint8_t { esBrowse, esAppend, esEdit };

class TVdbContextCondition;

// The engine's record pointer on one table: a current position in an order (record
// numbers, an index with an optional key range, or a bookmark list), key searches,
// counting, and the editing of one record at a time.
//
// Position: the current record number (0 before the first record) and its sequence number
// (1-based place in the current order; -1 not yet known, -2 not computable). Every
// candidate of the order is accepted only when it is a valid record: a record of the
// table, in the bookmark list (bookmark order), within the range (index and record-number
// order) and passing the filter when one is set. Record-number order walks the record
// numbers of the table's store: 1 to the record count in a heap store, the ids of the
// records in a store that numbers them by id.
//
// Results: moving and searching answer a record number (> 0) on success; -19 without a
// message when there is no (further) record in the order or a record number is out of
// range; 0 where a search found nothing; other failures the negated engine error code with
// the message kept as LastErrorMessage. Nothing raises.
//
// Walks, counts and key searches run under a read request on the table. The accessor
// registers itself as a listener of the table for its life and keeps its place when
// records are deleted, moved, or the table is emptied or refreshed (RecordChanged). The
// table must outlive the accessor. Used by the table's thread only.
class TVdbAccessor final : public TVdbRecordListener {
 public:
  // lockingTimeout: how long (ms) Edit retries a record that is being edited elsewhere.
  explicit TVdbAccessor(TVdbBaseTable& relation, std::u16string name = {},
                        int32_t lockingTimeout = 20000);
  ~TVdbAccessor() override;
  TVdbAccessor(const TVdbAccessor&) = delete;
  TVdbAccessor& operator=(const TVdbAccessor&) = delete;

  TVdbBaseTable& Relation() const { return FRelation; }
  const std::u16string& Name() const { return FName; }
  int32_t LockingTimeout() const { return FLockingTimeout; }
  void SetLockingTimeout(int32_t milliseconds) { FLockingTimeout = milliseconds; }
  // Counting walks the records only while the table holds fewer records than this
  // (10000); at or above it a count that needs a walk is unknown (-1).
  int32_t CountWalkLimit() const { return FCountWalkLimit; }
  void SetCountWalkLimit(int32_t records) { FCountWalkLimit = records; }

  int LastError() const { return FLastError; }
  const std::u16string& LastErrorMessage() const { return FLastErrorMessage; }

  // ---- Order ----

  // Selects the order; an index order needs an index number of the table (else 36). The
  // range is dropped when the order changes; the current record stays current (its key and
  // sequence number are taken anew). 0 or an error.
  int SetAccess(TVdbAccessType accessType, int indexNo = 0, bool reverse = false);
  TVdbAccessType AccessType() const { return FCurrentAccessType; }
  int IndexNo() const { return FCurrentIndexNo; }
  bool Reverse() const { return FReverse; }

  // ---- Filter ----

  // The filter (borrowed; null: none): records for which the condition is not TRUE are
  // skipped. While a candidate is tested it is this accessor's current record, which the
  // condition reads through the accessor (CurrentRecord, GetValue); this accessor must
  // belong to the condition's context. The condition must stay until it is replaced.
  void SetFilter(TVdbContextCondition* condition);
  // Puts `condition` in force and hands back the filter that was.
  void ExchangeFilter(TVdbContextCondition*& condition);
  TVdbContextCondition* Filter() const { return FFilter; }
  // Reads the records `condition` may accept in the best way it names for this accessor's
  // place in its context (FindBestIndexAndBounds): that index with those bounds, else
  // record-number order without a range. 0 or an error (87 when this accessor is not in
  // the condition's context).
  int SetBestAccess(TVdbContextCondition& condition);
  // The first record, in this accessor's order, that is valid both for this accessor and
  // for `other` (an accessor of the same table, typically with a condition as its filter
  // and the access SetBestAccess chose): goes there and answers its number; 0 with the
  // position kept when there is none; or an error (87 for an accessor of another table).
  int32_t FindFirstCommonRecord(TVdbAccessor& other);

  // ---- Moving ----

  int32_t First();
  int32_t Last();
  // From before the first record Next goes to the first one.
  int32_t Next();
  int32_t Prior();
  // Next or Prior |delta| times, stopping at the first failure. MoveBy(0) validates the
  // position: a current record beyond the record count moves before the first record, a
  // valid one stays, an invalid one moves on to the next valid record or, when there is
  // none after it, to the last one.
  int32_t MoveBy(int32_t delta);
  // Before the first record.
  void ToBoT();
  // -1 moves before the first record and 0 clears the position (both answer 0); a number
  // outside 1..record count fails with -19; otherwise the record becomes current, valid
  // or not (its sequence number is unknown).
  int32_t GotoRecord(int32_t recNo);
  // Goes to a place in the whole order (see GetSequenceNo): in record-number order of a
  // table numbered 1 to N, that record; in bookmark order the n-th live bookmark; in index
  // order and by ids, the first valid record at or after that place, the first valid record
  // for a place before it, the last for one after the last valid record.
  int32_t GotoSequenceNo(int32_t sequenceNo);
  // The current record's sequence number: its place in the whole order, whatever range and
  // filter leave out. The record number in record-number order (in a store numbered by id,
  // the place among its ids; -2 when that takes walking CountWalkLimit records or more),
  // the list position in bookmark order (-2 when the record is not in the list), the
  // index's place of the key in index order (counted from the index's end when reversed;
  // above 1000 index pages the index's estimate). 0 before the first record.
  int32_t GetSequenceNo();
  // The number of valid records: exact without a filter (for a range in index order, and
  // with a filter, the records are counted by a walk, which takes place only below
  // CountWalkLimit; -1 otherwise), or an error.
  int32_t RecordCount();
  bool IsValidRecord(int32_t recNo);
  int32_t RecordNo() const { return FCurrentRecordNo; }
  // The current record's bytes (read when first needed after a move); nullptr before the
  // first record or when it cannot be read.
  const uint8_t* CurrentRecord();
  // Drops the current record's cached bytes; they are read again when next needed.
  void ForgetRecordBytes() { FCurrentRecBufUpdated = false; }
  // Whether the current record was deleted under the accessor (the position moved on).
  bool RecordDeleted() const { return FRecordDeleted; }

  // ---- Ranges (index order: keys of the current index; record-number order: the record
  // numbers in the keys' first four bytes) ----

  // A bound whose record-number field is 0 is absent. -15 in bookmark order.
  int SetRange(std::span<const uint8_t> lowerKey, std::span<const uint8_t> upperKey);
  // Each text holds the values of the leading key items separated by `separator`,
  // converted by the items' types; the items not given are filled with the type's minimum
  // (lower bound) or maximum (upper bound), the other way round for descending items. An
  // empty text leaves its bound absent. In record-number order a text is a record number
  // (46 otherwise). 0 or an error.
  int SetRange(std::u16string_view lowerText, std::u16string_view upperText, char16_t separator);
  void ClearRange();
  bool HasRange() const;
  void GetRange(std::vector<uint8_t>& lowerKey, std::vector<uint8_t>& upperKey) const;
  // The bound key of index indexNo from the values in `record`: record number 1 (lower) or
  // 2147483647 (upper), and every item after the first itemCount (0 or less: all items
  // given) replaced by its type's minimum or maximum as SetRange does. 0 or an error.
  int MakeRangeKey(int indexNo, const uint8_t* record, int itemCount, bool upper,
                   std::vector<uint8_t>& key);

  // ---- Key search ----

  // Exact search from a text key (split at separator as for ranges): the first entry not
  // below the key, which must match in the items given. Goes there; the record number,
  // 0 when not found, or an error.
  int32_t LocateRecord(int indexNo, std::u16string_view indexString, char16_t separator);
  // Nearest or exact search in index indexNo for the key indexInfo (its record number is
  // ignored), matching its first itemCount items (clamped to the index's items; 0 or less:
  // all). Lands on the first valid record whose key is not below the search key; with
  // `exact` requested it must match in those items, and otherwise `exact` tells on return
  // whether it did. The record number, or 0 with the position kept, or an error.
  int32_t LocateRecord2(int indexNo, std::span<const uint8_t> indexInfo, bool& exact,
                        int itemCount);

  // ---- Bookmarks ----

  const TVdbBookmarkList& Bookmarks() const { return FBookmarks; }
  void SetBookmarks(const TVdbBookmarkList& bookmarks);
  void ExchangeBookmarks(TVdbBookmarkList& bookmarks);
  void AppendBookmarks(const TVdbBookmarkList& bookmarks);
  void SortBookmarks();
  // Keeps the entries that are also in `bookmarks`.
  void IntersectBookmarks(const TVdbBookmarkList& bookmarks);

  // ---- Saved positions ----

  void Push();
  // Returns to the position pushed last: its record number (0 before the first), or -19
  // when none is pushed.
  int32_t Pop();
  // Drops the pushed positions and the cached record and goes before the first record.
  void Reset();

  // ---- Editing ----

  TVdbEditState EditState() const { return FCurrentEditState; }
  // An empty record in the work buffer (a new record id when the table has a RecordId
  // column and preset). 0 or an error.
  int InitRecord(bool preset = true);
  // Starts a new record (error 34 without the append right): a pending edit or append is
  // cancelled, the position saved, the work record initialised (with a new record id
  // unless newRecordId is false).
  int Append(bool newRecordId = true);
  // As Append, with the current record's values (large values included) in the new record.
  int AppendDuplicate();
  // Starts editing the current record (160 without the edit right, 182 without a current
  // record): a pending edit or append is cancelled; while the record is being edited
  // elsewhere the request is repeated until LockingTimeout has passed (then 105).
  int Edit();
  // Writes the work record: replaces the edited record (which must still exist and be
  // current, else 19) or appends the new one, which becomes current. The state stays as
  // it was when the table refuses the record. The record number, or an error.
  int32_t Post();
  // Drops the work record: ends the edit protection, or hands back the new record's id
  // and returns to the saved position.
  void Cancel();
  // Direct changes: appends `record` (becomes current) / replaces the current record by
  // `record` / deletes the current record. Record number, 0, or an error.
  int32_t AppendRecord(uint8_t* record, const std::vector<TVdbBlobData>& blobs = {});
  int ReplaceRecord(uint8_t* record, const std::vector<TVdbBlobData>& blobs = {});
  int DeleteRecord();
  // The record being edited or appended (RecordSize bytes).
  uint8_t* WorkRecord() { return FWorkRecBuf.data(); }

  // ---- Values (of the work record while editing or appending, else of the current
  // record; setters need esEdit or esAppend, else 181) ----

  // 1 for a value, 0 for null, or an error.
  int GetValue(int columnNo, TVdbDataValue& value, const TVdbDataType& type);
  int SetValue(int columnNo, const TVdbDataValue& value, const TVdbDataType& type);
  int GetAsString(int columnNo, std::u16string& text);
  int SetAsStringA(int columnNo, std::string_view text);
  int SetAsStringW(int columnNo, std::u16string_view text);
  // Large values: read from the memo and blob files, or the value set since the edit
  // began. Setting one keeps it pending until Post writes it with the record. 169 "Memo
  // field expected" / 168 "Blob field expected" for a column of another type. 0 or error.
  int GetMemo(int columnNo, std::u16string& text);
  int SetMemo(int columnNo, std::u16string_view text);
  int GetBlob(int columnNo, std::string& data);
  int SetBlob(int columnNo, std::string_view data);
  int GetWideMemo(int columnNo, std::u16string& text);
  int SetWideMemo(int columnNo, std::u16string_view text);
  // Chunked transfer of a blob column: InitGetBlob answers the value's length in bytes;
  // GetBlobChunk copies from offset into chunk and answers the bytes copied. InitSetBlob
  // starts an empty value, SetBlobChunk appends to it, DoneSetBlob makes it pending (181
  // without InitSetBlob).
  int32_t InitGetBlob(int columnNo);
  int32_t GetBlobChunk(int32_t offset, std::span<uint8_t> chunk);
  void DoneGetBlob();
  int InitSetBlob(int columnNo);
  int SetBlobChunk(std::span<const uint8_t> chunk);
  int DoneSetBlob();

  // ---- Events ----

  // A record was deleted (deletedRecNo, moved 0, 0) or renumbered from movedFrom to
  // movedTo (deletedRecNo 0).
  std::function<void(int32_t deletedRecNo, int32_t movedFrom, int32_t movedTo)> OnRecordDeleted;
  // Records were added or changed, or changes of other programs were taken over.
  std::function<void()> OnRelationChanged;
  std::function<void()> OnRelationEmptied;

  // TVdbRecordListener
  void RecordChanged(TVdbRelation& relation, TVdbRecordChange change, int32_t recNo,
                     int32_t movedFrom) override;
  bool EditsRecord(int32_t recNo) const override;

 private:
  // A place in the current order: the record, its key in the current index (index order)
  // and its slot in the bookmark list (bookmark order).
  struct TPosition {
    int32_t RecordNo = 0;
    int32_t SequenceNo = -1;
    std::vector<uint8_t> IndexInfo;
    int32_t Bookmark = -1;
  };
  class TReadRequest;

  template <typename Op>
  auto Run(Op&& op) -> decltype(op());
  // Raises the relation's last error for a negative result; answers result otherwise.
  int32_t Require(int32_t result) const;
  // The same with this accessor's own last error (after calling one of its operations).
  int32_t RequireOwn(int32_t result) const;
  TPosition CurrentPosition() const;
  void SetCurrent(TPosition position);
  int32_t TableCount();

  // Walking (under a read request; raise on errors, answer a record number or 0).
  int32_t Walk(bool forward, bool restart);
  // The sequence number of the first candidate a restarted walk meets, when known without
  // asking the index (-1 otherwise).
  int32_t EdgeSequenceNo(bool forward);
  int32_t FirstCandidate(TPosition& c, bool forward);
  int32_t StepCandidate(TPosition& c, bool forward);
  int32_t IndexEdge(TPosition& c, bool ascending);
  int32_t IndexStep(TPosition& c, bool ascending);
  bool AcceptCandidate(int32_t recNo);
  bool PassesFilter(int32_t recNo);
  // Whether the table has record recNo (in a store numbered by id, whether it can be read).
  bool RecordExists(int32_t recNo);
  bool Dense() const { return FRelation.DenseRecordNumbers(); }
  // Steps through a store numbered by id: the first record at or after `from` (forward)
  // or at or before it; 0 when there is none.
  int32_t StoreStep(int32_t from, bool forward);
  // The position of recNo among the ids of a store numbered by id; -2 when it would take
  // walking CountWalkLimit records or more.
  int32_t SparseSequenceNo(int32_t recNo);
  // Whether a comes before b in the current order (both valid records).
  bool ComesBefore(int32_t a, int32_t b);
  int32_t GotoSequenceNoByWalk(int32_t sequenceNo);
  bool ValidInOrder(int32_t recNo);
  void RecordNoBounds(int32_t& low, int32_t& high);
  bool KeyInRange(const uint8_t* key);
  int32_t MoveByZero();
  int32_t CountByWalk();
  int32_t ComputeSequenceNo();
  // The current record's sequence number, computed when unknown (raises on errors).
  int32_t KnownSequenceNo();
  int64_t IndexPosition(const std::vector<uint8_t>& key);
  // The current record's slot and sequence number after the bookmark list changed.
  void BookmarksChanged();
  // Takes the current record's key and bookmark slot anew (after a move to a record number).
  void LocateCurrentInOrder(TPosition& position);
  // The same after a search of index indexNo found the record's entry, key: in that index's
  // order the entry is the record's place, and the record need not be read again.
  void LocateCurrentInOrder(TPosition& position, int indexNo, std::vector<uint8_t>&& key);

  // Keys.
  // Whether a range bound is given (its record-number field is not 0).
  static bool BoundPresent(const std::vector<uint8_t>& bound);
  // Raises 36 for an index number the table does not have.
  void RequireIndex(int indexNo) const;
  std::vector<uint8_t> NewKey(int indexNo) const;
  void BuildKey(int indexNo, int32_t recNo, const uint8_t* record, std::vector<uint8_t>& key);
  void FillKeyItems(int indexNo, uint8_t* record, int itemCount, bool upper);
  int ItemCount(int indexNo) const;
  TVdbKeyLayout LeadingLayout(int indexNo, int itemCount) const;
  // Replaces the key items after the first itemCount by their smallest values in the order.
  void MinimumAfterLeadingItems(int indexNo, std::vector<uint8_t>& key, int itemCount);
  bool LeadingItemsEqual(int indexNo, const uint8_t* a, const uint8_t* b, int itemCount) const;
  // Puts the separated values of text into the leading key items of a fresh record;
  // answers how many were given.
  int TextIntoRecord(int indexNo, std::u16string_view text, char16_t separator,
                     std::vector<uint8_t>& record);
  int32_t RecordNoFromText(std::u16string_view text) const;

  // Editing.
  void CancelPending();
  void RequireRight(uint16_t right, int code);
  void WaitForEditProtection(int32_t recNo);
  uint8_t* ValueRecord();
  uint8_t* EditedRecord();
  const TVdbColumnDef& LargeValueColumn(int columnNo, int16_t type, int code) const;
  TVdbBlobData* PendingBlob(int columnNo);
  void SetPendingBlob(TVdbBlobData blob);
  void CopyLargeValuesOfCurrent();

  // Keeping the place.
  void CurrentDeleted(int32_t recNo);
  void RecordMoved(int32_t from, int32_t to);
  void SettleFrom(TPosition candidate);
  void Cleared();

  TVdbBaseTable& FRelation;
  const std::u16string FName;
  int32_t FLockingTimeout;
  int32_t FCountWalkLimit = 10000;
  int FLastError = 0;
  std::u16string FLastErrorMessage;

  TVdbAccessType FCurrentAccessType = tatRecordNo;
  int FCurrentIndexNo = 0;
  bool FReverse = false;
  TVdbContextCondition* FFilter = nullptr;
  TVdbBookmarkList FBookmarks;
  std::vector<uint8_t> FRangeLowerBound;
  std::vector<uint8_t> FRangeUpperBound;

  int32_t FCurrentRecordNo = 0;
  int32_t FCurrentSequenceNo = 0;
  std::vector<uint8_t> FCurrentIndexInfo;
  int32_t FCurrentBookmark = -1;
  bool FCurrentRecBufUpdated = false;
  std::vector<uint8_t> FCurrentRecBuf;
  std::vector<uint8_t> FScratchRecBuf;
  std::vector<TPosition> FSavedPositions;

  int32_t FWorkRecordNo = 0;
  int32_t FWorkRecordId = 0;
  std::vector<uint8_t> FWorkRecBuf;
  std::vector<uint8_t> FOrigRecBuf;
  std::vector<TVdbBlobData> FPendingBlobs;
  TPosition FSavedPosition;
  TVdbEditState FCurrentEditState = esBrowse;
  bool FRecordDeleted = false;

  int FBlobTransferFieldNo = 0;
  bool FBlobTransferWriting = false;
  std::string FBlobTransfer;
};

}  // namespace vdb
