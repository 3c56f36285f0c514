#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/adl_model.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/bookmark_list.h"
#include "engine/cursor/query_services.h"
#include "engine/definitions/field_spec.h"

namespace vdb {

class TVdbAccessorSet;
class TVdbCatalog;
class TVdbLocalSession;

// Which filter is in force on a cursor.
enum TVdbFilterKind : uint8_t {
  tfkNone,
  tfkIncremental,  // the condition is evaluated for each record while walking
  tfkStatic,       // the matching records were collected once into a bookmark list
  tfkBookmarks,    // the cursor walks the user's marks
};

// The filter mode word of SetUserSqlFilter and Locate: its low four bits choose what
// happens with the condition, the higher bits how the condition is prepared.
enum TVdbFilterMode : uint16_t {
  fmKindMask = 0x0F,
  fmStatic = 1,          // static filter
  fmMarksReplace = 3,    // the marks become the matching records
  fmMarksIntersect = 6,  // the marks keep only matching records
  fmMarksAdd = 7,        // the matching records are marked too
  fmIncremental = 15,    // incremental filter
  fmCaseInsensitive = 0x10,
  fmJokers = 0x20,
  fmLocalFormats = 0x40,  // for a filter also native jokers; for a locate only local formats
};

// A cursor's report to its dataset that record A was deleted and the record numbered B
// now stands at number A (B is 0 when nothing moved). A move reported without a delete
// (another program deleted record A) comes as (A, B) too.
using TVdbCursorChangeProc =
    std::function<void(int32_t tableHdl, int32_t recordA, int32_t recordB)>;

// What a dataset holds open on a table: a position in an order (record numbers, an index,
// or the user's marks), an optional user range, optional filters, the user's marks and an
// optional link to a master cursor. One accessor on the relation does the walking.
//
// Handles: Open registers the cursor in the process-wide cursor list under a table handle
// (positive, never reused while the process runs); FromHandle finds it; Close takes it out.
//
// Results: record numbers, sequence numbers or counts when positive, 0 for "not found",
// and the negated engine error code otherwise, with the message recorded as the session's
// last error (Services()). Moving answers -11 when Next, Prior or MoveBy runs off the end
// of the order, -19 when First or Last finds no record at all or SetRecordNo or
// SetSequenceNo names none (both without a message), and -201 for any other failure (the
// cause recorded). Nothing raises.
//
// Order: SetIndex, SetSortOrder and SetAccess choose it; a link or a static filter turns
// the records they select into a bookmark list walked in that order.
//
// States: closed (after construction and Close) and open. Within open, the accessor's
// edit states (esBrowse, esEdit after Edit, esAppend after Append); moving while editing
// is the caller's to prevent. The cursor is dirty when its table changed since the last
// Refresh (records deleted, moved, changed or added, the table emptied or refreshed).
//
// The session (and its catalog) must outlive the cursor. Used by the session's thread.
class TVdbCursor {
 public:
  explicit TVdbCursor(TVdbLocalSession& session);
  virtual ~TVdbCursor();
  TVdbCursor(const TVdbCursor&) = delete;
  TVdbCursor& operator=(const TVdbCursor&) = delete;

  // Opens the cursor on the stored table of catalog slot rltnIdx, before its first record,
  // in record-number order. Answers the table handle, or an error (87 for a slot without a
  // stored table). An open cursor is closed first.
  virtual int32_t Open(int rltnIdx, std::u16string name = {});
  // Cancels a pending edit or append, drops the link (and its alias relation), the filters
  // and the marks, and takes the cursor out of the cursor list. The relation stays open.
  virtual void Close();
  bool IsOpen() const { return FAccessor != nullptr; }

  // The cursor of a table handle, or null.
  static TVdbCursor* FromHandle(int32_t tableHdl);

  TVdbLocalSession& Session() const { return FSession; }
  int32_t TableHdl() const { return FTableHdl; }
  int RltnIdx() const { return FRltnIdx; }
  // The accessor (valid while open). Callers may read through it; changing its order,
  // range, filter or bookmarks behind the cursor's back is not supported.
  TVdbAccessor& Accessor() const { return *FAccessor; }
  TVdbBaseTable& Table() const { return FAccessor->Relation(); }
  int32_t RecordSize() const { return FAccessor->Relation().RecordSize(); }
  // Whether the table may be changed through the cursor (some data right and not read-only).
  bool CanModify() const;
  // The dataset's change callback (see TVdbCursorChangeProc).
  void SetOnChangeProc(TVdbCursorChangeProc proc) { FOnChangeProc = std::move(proc); }
  bool Dirty() const { return FDirtyFlag; }

  // ---- Editing (through the accessor) ----

  // A new record in the work buffer with a new record id (34 without the append right).
  int Append();
  // A new record holding the current record's values (large values too).
  int AppendDuplicate();
  // A new record of a detail cursor, with its link columns set from the master record the
  // link follows; as Append for a cursor without a link.
  int AppendLinked();
  // A new record that takes recordId as its record id (64 for a table without a record-id
  // column); the table's next id moves beyond it when it is posted.
  int AppendWithIdInfo(int32_t recordId);
  // Writes the new record; it becomes current. Its record number, or an error (the append
  // stays pending when the table refuses the record).
  int32_t AppendConfirm();
  // Drops the new record, hands back its id and returns to where the cursor was.
  int AppendCancel();
  // Starts editing the current record (160 without the edit right, 182 without a current
  // record, 105 while another edits it and the locking timeout passes).
  int Edit();
  // Writes the edited record (19 when it no longer exists). Its record number, or an error.
  int32_t EditConfirm();
  int EditCancel();
  // Deletes the current record; the cursor moves on (to the next record in its order, or
  // the last one). 0 or an error (182 without a current record).
  int DeleteRecord();

  // ---- Moving ----

  int32_t First();
  int32_t Last();
  // From before the first record Next goes to the first one.
  int32_t Next();
  int32_t Prior();
  // Next or Prior |delta| times; MoveBy(0) validates the position (TVdbAccessor::MoveBy).
  int32_t MoveBy(int32_t delta);
  // -1 before the first record, 0 no position (both answer 0); a record of the table
  // becomes current; -19 for a number the table does not have.
  int32_t SetRecordNo(int32_t recordNo);
  int32_t GetRecordNo() const { return FAccessor->RecordNo(); }
  // The current record's position in the order (0 before the first record, -2 when it
  // cannot be computed, -1 ... see TVdbAccessor::GetSequenceNo).
  int32_t GetSequenceNo();
  int32_t SetSequenceNo(int32_t sequenceNo);
  // The records visible through the cursor: within the link, range and filter; -1 when
  // only a walk could tell and the table holds 10000 records or more.
  int32_t RecordCount();

  // ---- Order ----

  // An empty name selects record-number order; otherwise the index of that name (letter
  // case aside), read backwards with reverse. -16 when there is no such index. The order is
  // known by the index's readable specification; choosing the order in force changes
  // nothing. The current record stays current; a user range is dropped.
  int SetIndex(std::u16string_view indexName, bool reverse = false);
  // The order of an index specification ("NEV", "ETELTIP, NEV", "-ELKIDO"): an index of the
  // table that serves it (read backwards when that serves it). -16 when none does, and the
  // resolver's errors for a specification that does not resolve. Empty: record-number order.
  int SetSortOrder(std::u16string_view specification);
  // "" or "Nummer": record-number order; "Markierung": the user's marks in their order (the
  // marks move into the order and the cursor's marks start empty; -15 without switchMarks);
  // else an index by name, letter case aside (-15 for an unknown one).
  int SetAccess(std::u16string_view name, bool switchMarks = false);
  // The readable specification of the order in force ("" for record-number order, "-" in
  // front of a reversed index's).
  const std::u16string& Sorting() const { return FSorting; }
  // The index of the order (-1 for record-number order and the marks).
  int SortIndexNo() const { return FSortIndexNo; }

  // ---- Range and key search ----

  // A range on the index of the order: two record buffers with the bound values in the
  // index's columns and the number of leading key items each bound fixes (0 or less: all).
  // -15 without an index order. The cursor goes to the first record of the range.
  int SetUserRange(const uint8_t* rangeLower, const uint8_t* rangeUpper, int fieldCountStart,
                   int fieldCountEnd);
  int ClearUserRange();
  bool HasUserRange() const { return !FUserRangeLower.empty() || !FUserRangeUpper.empty(); }
  // Exact or nearest search in the index named indexName for the key values in keyRecord
  // (a record buffer), matching the first itemCount items (clamped; 0 or less: all): the
  // first valid record whose key is not below them; with `exact` it must match them, and
  // otherwise `exact` tells on return whether it did. The record number (now current), 0
  // with the position kept, -16 for an unknown index, or an error.
  int32_t LocateKey(std::u16string_view indexName, const uint8_t* keyRecord, int itemCount,
                    bool& exact);
  // The first record in the cursor's order for which the condition (filterExpression in
  // `syntax`) is TRUE, found over the best access the condition allows; it becomes
  // current. 1 found, 0 none (position kept), or kLocateFailed after an error, whose code
  // (7, the compiler's, the walk's) and message stay the session's last error. Unlike the
  // other operations it answers no negated code. The mode's 0x10 adds case-insensitive
  // comparison, 0x20 jokers, 0x40 local formats; its low bits (4 for a lookup, 5 for a
  // locate) both move to the record found.
  static constexpr int kLocateFailed = 212;
  int Locate(std::u16string_view filterExpression, TVdbExpressionSyntax syntax, uint16_t mode);

  // ---- Filters ----

  // Sets the user filter (compiled over this cursor's table alone with the options of the
  // mode word; an empty text removes it). Mode 1 static, 15 incremental; 3, 6, 7 change the
  // marks instead (replace by, intersect with, add the matching records) and keep the user
  // filter. While the user filter is in force the new one takes its place at once.
  // `background` is accepted; filters are always built at once. 0 or an error (the
  // compiler's, 7 without a query layer, 49 for an unknown mode).
  int SetUserSqlFilter(std::u16string_view filterExpression, TVdbExpressionSyntax syntax,
                       uint16_t mode, bool background = false);
  // Word filters (full-text search) are not supported: 187.
  int SetWordFilter(std::u16string_view words, std::u16string_view columns);
  // Puts the user filter in force (or, without one, none) / takes it out; both leave the
  // cursor on a valid record. 0 or an error.
  int ActivateFilter();
  int DeactivateFilter();
  TVdbFilterKind ActiveFilterKind() const { return FActiveFilterKind; }
  TVdbFilterKind UserFilterKind() const { return FUserFilterKind; }

  // ---- Link to a master ----

  // Makes this a detail of the cursor parentHdl, following its record parentRecNo:
  // `staticLink` is an equate join "detail[columns]=master[columns]" over the two tables
  // (as the dataset builds it: $Recept_hv[$NEV]=$Recept[$NEV]); it is added to the
  // session's link model. Under read locks on both tables the query layer's executor finds
  // the detail records whose columns equal the master record's; they become the cursor's
  // records, in the order sortBy names (an index name or specification of this table, as
  // SetSortOrder takes) or, without one, in the order found. The cursor goes to the first of
  // them. A master record number of 0 or less leaves the detail empty. Called again with
  // the same link and another record number when the master moves. Errors: 16 for cursors
  // of different sessions, 87 for an unknown parent handle, the link text's (56, 45, 57),
  // 88 when a side names neither table, 83 for an unknown column, 187 without an executor
  // in the query layer, -16 for an unknown sortBy. An empty staticLink drops the link.
  int SetLink(int32_t parentHdl, int32_t parentRecNo, std::u16string_view staticLink,
              std::u16string_view sortBy);
  bool HasLink() const { return !FStaticLink.empty(); }
  int32_t ParentTableHdl() const { return FParentTableHdl; }
  int32_t ParentRecNo() const { return FParentRecNo; }
  const std::u16string& StaticLink() const { return FStaticLink; }

  // Takes over changes: with checkNet, those other programs made to the table; the cached
  // record bytes are dropped; a dirty cursor builds its link and static filter records
  // again. 1 when something was refreshed, 0 when nothing changed, or an error.
  int Refresh(bool checkNet);

  // ---- Marks ----

  // Mark / Unmark / ToggleMark the current record (182 without one); AddMark / RemoveMark a
  // record number. 0 or an error.
  int Mark();
  int Unmark();
  int ToggleMark();
  int AddMark(int32_t recNo);
  int RemoveMark(int32_t recNo);
  // Whether the current record (recNo 0) or recNo is marked.
  bool IsMarked(int32_t recNo = 0) const;
  void ClearMarks();
  const TVdbBookmarkList& GetMarks() const { return FUserBookmarks; }
  void SortMarks() { FUserBookmarks.Sort(); }
  void ExchangeMarks(TVdbBookmarkList& marks);
  // Goes delta marks on from the current record's mark (restart: from before the first
  // mark, or after the last for a negative delta). The record number, or -11.
  int32_t GotoMark(int32_t delta, bool restart);
  // Deletes every marked record; answers how many, or the first error (the marks of the
  // records deleted before it are gone).
  int32_t DeleteMarkedRecords();

  // ---- Records and values ----

  // The record image (RecordSize bytes): of the record being edited or appended, else of
  // the current record. 0 or an error (182 without a current record).
  int GetRecord(std::span<uint8_t> buffer);
  // Puts an image into the record being edited or appended (181 otherwise).
  int SetRecord(std::span<const uint8_t> buffer);
  // A column's value (1) or null (0), or an error.
  int GetRecordField(int columnNo, TVdbDataValue& value, const TVdbDataType& type);
  int SetFieldAsString(int columnNo, std::u16string_view text);
  // The description of column columnNo (from 1); 14 for no such column.
  int GetFieldSpec(int columnNo, TVdbFieldSpec& spec);

  // ---- Told by the accessor ----

  // A record was deleted (deletedRecNo) or renumbered (movedFrom to movedTo): the marks
  // follow, the cursor becomes dirty and the dataset is told.
  void RecordDeleted(int32_t deletedRecNo, int32_t movedFrom, int32_t movedTo);
  void RelationChanged();
  void RelationEmptied();

 private:
  struct TLinkState;

  template <typename Op>
  int32_t Run(Op&& op);
  // Moving: endCode when the order has no (further) record, -201 (cause recorded) for
  // other failures.
  template <typename Op>
  int32_t Move(Op&& op, int32_t endCode = -11);
  // Raises the accessor's last error for a negative result of one of its operations.
  static int32_t Check(const TVdbAccessor& accessor, int32_t result);
  int32_t Check(int32_t result) const { return Check(*FAccessor, result); }
  // The same, except for running off the order (-19 without a message), which is answered.
  static int32_t Moved(const TVdbAccessor& accessor, int32_t result);
  int32_t Moved(int32_t result) const { return Moved(*FAccessor, result); }
  void RequireOpen() const;
  TVdbCatalog& Catalog() const;
  TVdbQueryServices& QueryServices() const;

  // Order.
  std::u16string IndexSpecification(int indexNo, bool reverse) const;
  // The index that serves an index specification (reverse: read backwards), or -1 with
  // error 6 recorded; raises the resolver's error for a specification that does not resolve.
  int ResolveSortOrder(std::u16string_view specification, bool& reverse);
  // Takes an order (and drops a range made for another); SelectOrder also applies it.
  void ChooseOrder(int indexNo, bool reverse, bool marks);
  void SelectOrder(int indexNo, bool reverse, bool marks);
  // Applies order, range, link records, static filter and incremental filter to the
  // accessor; the current record stays current when it is still valid, else the cursor
  // moves on as MoveBy(0) does (or to the first record with toFirst).
  void RebuildAccess(bool toFirst);
  bool UsesRecordSet() const;
  // The records a link or static filter selects, in the cursor's order.
  std::vector<int32_t> SelectedRecords();
  void SortInOrder(std::vector<int32_t>& recNos);
  bool InUserRange(int32_t recNo);
  std::vector<int32_t> MatchingRecords(TVdbContextCondition& condition, TVdbAccessor& accessor);

  // Filters.
  std::unique_ptr<TVdbContextCondition> Compile(std::u16string_view text,
                                                TVdbExpressionSyntax syntax,
                                                TVdbAccessorSet& context,
                                                TVdbPrepareOptions options);
  void ChangeMarks(uint16_t kind, const std::vector<int32_t>& recNos);
  void DropUserFilter();

  // Link.
  void MakeLink(TVdbCursor& parent, const TVdbStaticLink& link);
  void DropLink();
  std::vector<int32_t> LinkedRecords();

  TVdbLocalSession& FSession;
  int FRltnIdx = 0;
  int FDFNo = 0;
  std::unique_ptr<TVdbAccessor> FAccessor;
  TVdbCursorChangeProc FOnChangeProc;
  bool FDirtyFlag = false;
  int32_t FTableHdl = 0;
  int32_t FParentTableHdl = 0;
  int32_t FPrimaryTableHdl = 0;
  int32_t FParentRecNo = 0;
  std::u16string FStaticLink;
  // The order: its specification, index (-1: record numbers), direction, and whether it
  // is the marks taken over by SetAccess("Markierung") (kept in FMarkOrder).
  std::u16string FSorting;
  int FSortIndexNo = -1;
  bool FSortReverse = false;
  bool FMarksOrder = false;
  TVdbBookmarkList FMarkOrder;
  TVdbFilterKind FActiveFilterKind = tfkNone;
  TVdbContextCondition* FActiveCondition = nullptr;
  TVdbFilterKind FUserFilterKind = tfkNone;
  // The user filter and the tables it is compiled over: for an incremental filter this
  // cursor's accessor (borrowed), for a static one an accessor of its own.
  std::unique_ptr<TVdbAccessorSet> FUserFilterContext;
  std::unique_ptr<TVdbContextCondition> FUserCondition;
  TVdbBookmarkList FUserBookmarks;
  std::vector<uint8_t> FUserRangeLower;
  std::vector<uint8_t> FUserRangeUpper;
  std::unique_ptr<TLinkState> FLink;
  // The link's records stay in the order found until an order is chosen.
  bool FLinkOrderFound = false;
  // Relation slots the cursor's link reads (its own table and the master's), read-locked
  // together while the link is walked.
  std::set<int> FBaseFiles;
  std::set<int> LockedFiles;
};

}  // namespace vdb
