#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/component.h"
#include "platform/data/data_errors.h"
#include "platform/data/field.h"
#include "platform/data/field_defs.h"
#include "platform/data/fields.h"
#include "platform/data/stream.h"

namespace kx::data {

class TDataSource;
class TDataLink;

// A record buffer: memory laid out by the component (its record image, the calculated-field
// area, whatever else it keeps per record). The framework only passes it around.
using TRecordBuffer = uint8_t*;
// Identifies a record so that the dataset can return to it; its bytes are the component's.
// Empty means "no record".
using TBookmark = std::vector<uint8_t>;

// The states of a dataset and how they change:
//
//   dsInactive --Open--> dsBrowse --Close--> dsInactive          (Close from any state
//   dsBrowse --Edit--> dsEdit --Post/Cancel--> dsBrowse             drops pending edits)
//   dsBrowse --Insert/Append--> dsInsert --Post/Cancel--> dsBrowse
//   dsBrowse --(a component's key editing: CheckBrowseMode, then SetState(dsSetKey))-->
//     dsSetKey --Post/Cancel (InternalPostKey(true/false))--> dsBrowse; meanwhile the
//     fields read and write the buffer the component's GetStateBuffer gives for dsSetKey
//   dsCalcFields, dsFilter: temporary, only while OnCalcFields or OnFilterRecord runs
//     (or a search tests a record); the state before comes back afterwards.
//
// Moving (First, Next, MoveBy, GotoBookmark, ...) from dsEdit or dsInsert first posts the
// record when it was modified and cancels it otherwise (CheckBrowseMode). Every change
// of state is announced to the data links (deUpdateState).
enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
};

// Which record GetRecord reads: the one the cursor stands on, the next, or the prior.
enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
// grBOF / grEOF: no record in that direction; grError: a failure when not checking.
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
// What a buffer holds: a record (bfCurrent), a place before the first or after the last
// record (bfBOF, bfEOF: an insertion into an empty dataset, an append), or a new record
// (bfInserted) whose bookmark data names the record it was inserted before.
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

// Notices a dataset sends to its data sources and through them to their data links.
// The info of deFieldChange and deFocusControl is the TField; of deDataSetScroll the
// number of buffers the window moved forward (negative: backward).
enum TDataEvent : uint8_t {
  deFieldChange,      // a field of the active record got a new value
  deRecordChange,     // the active record changed as a whole (Edit re-read it)
  deDataSetChange,    // records were re-read: anything may have changed
  deDataSetScroll,    // the active record moved; the window moved by info buffers
  deLayoutChange,     // fields were added or their display properties changed
  deUpdateRecord,     // controls: write pending input into the fields now
  deUpdateState,      // the state changed (also opening and closing)
  deCheckBrowseMode,  // the dataset is about to leave edit/insert or move
  deFocusControl,     // the control showing info's field should take the focus
};

// What an error event decides: raise the error, stop silently (EAbort), try again.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum TFilterOption : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = uint8_t;
enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;
// Resync: rmExact raises when the cursor's record cannot be read; rmCenter puts it in the
// middle of the buffer window (otherwise it keeps its row in the window).
enum TResyncMode : uint8_t { rmExact = 1, rmCenter = 2 };
using TResyncModes = uint8_t;

// The dataset: a cursor over records, seen through a window of record buffers, with field
// objects, states, events and data links. Components derive from it and implement the
// protected operations of the section "Operations the component implements"; the program
// uses the public ones.
//
// Buffer window. The dataset keeps as many record buffers as its data links ask for (the largest
// BufferCount of their links, at least 1) plus one spare. The buffers in use hold consecutive
// records in the cursor's order, one of which is the active record (the current record of the
// program and of the fields). Moving within the window changes only the active index; moving past
// its edge reads the next record into the spare buffer and rotates the window (the data links hear
// deDataSetScroll with the distance). Operations that change records (Post, Delete, Cancel of an
// insert, Refresh) re-read the window around the record the cursor stands on afterwards (Resync),
// keeping the active record in its row where possible.
//
// The cursor. The component's cursor stands on one record or before the first / after
// the last. The framework remembers which buffer the cursor stands on and positions it
// (InternalSetToRecord) before reading next to the window and before InternalEdit,
// InternalDelete, InternalCancel and InternalRefresh.
//
// Bof is true after First, after a move stopped at the first record, and on an empty
// dataset; Eof after Last, after a move stopped at the last record, and on an empty
// dataset. Moving clears both first.
//
// Writing a component: implement the operations of that section, each of which
// states what it must do; in InternalOpen fill FieldDefs and call CreateAndBindFields; for
// searches of its own make the record found active with GotoFound; after changing the
// cursor's order or restriction put the cursor on the record to show and call Resync
// (or call First).
//
// Used by one thread. A component's destructor must Close the dataset: the component's
// overrides are gone by the time this class's destructor runs.
class TDataSet : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TDataSet& dataSet)>;
  // An error of Post, Edit or Delete: the handler sets the action (daFail by default).
  using TErrorEvent =
      std::function<void(TDataSet& dataSet, EDatabaseError& error, TDataAction& action)>;
  // Decides whether a record (read through the fields) passes the filter.
  using TFilterRecordEvent = std::function<void(TDataSet& dataSet, bool& accept)>;

  TDataSet();
  ~TDataSet() override;

  // ---- Opening and closing ----------------------------------------------------------
  // Open: BeforeOpen, InternalOpen, the buffer window filled from the first record, state
  // dsBrowse, AfterOpen, AfterScroll (when there is a record). A failure leaves the dataset
  // closed (InternalClose has run) and raises. Opening an open dataset does nothing.
  void Open() { SetActive(true); }
  // Close: BeforeClose, state dsInactive, buffers freed, InternalClose, default fields
  // destroyed, AfterClose. A pending edit is dropped. Closing a closed dataset does nothing.
  void Close() { SetActive(false); }
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool active);
  TDataSetState State() const { return FState; }
  // True when a field was changed since Edit/Insert (or since SetKey).
  bool Modified() const { return FModified; }

  // ---- Navigation ---------------------------------------------------------------------
  // Each posts or cancels a pending edit first (CheckBrowseMode), runs BeforeScroll and
  // AfterScroll, and tells the data links (deDataSetChange or deDataSetScroll).
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by up to distance records; the number moved (negative backward). Stopping at an
  // end sets Eof or Bof. A move towards an end already reached does nothing (no events).
  int MoveBy(int distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  // No active record (and not inserting one).
  bool IsEmpty() const { return FRecordCount == 0 && FState != dsInsert; }

  // ---- Changing records ---------------------------------------------------------------
  // Insert: a new record before the active one; Append: after the last. Both: post or
  // cancel a pending edit, check CanModify, BeforeInsert, BeforeScroll, InternalInsert,
  // state dsInsert, OnNewRecord, AfterInsert, AfterScroll.
  void Insert();
  void Append();
  // Edit the active record: BeforeEdit, InternalEdit, state dsEdit, AfterEdit. Nothing in
  // dsEdit or dsInsert; an empty dataset inserts instead.
  void Edit();
  // Writes the record of dsEdit/dsInsert: controls write pending input, BeforePost,
  // required fields checked, InternalPost, state dsBrowse, the window re-read around the
  // posted record, AfterPost. In dsSetKey it ends key editing (InternalPostKey(true)).
  // A failure keeps dsEdit/dsInsert and the buffer as it was; OnPostError may retry.
  // Raises "Dataset not in edit or insert mode" in other states.
  void Post();
  // Drops the record of dsEdit/dsInsert: BeforeCancel, InternalCancel, state dsBrowse,
  // re-read (after an insert the record current before it is active again), AfterCancel.
  // In dsSetKey it ends key editing (InternalPostKey(false)); otherwise nothing.
  void Cancel();
  // Deletes the active record: BeforeDelete, BeforeScroll, InternalDelete, state dsBrowse,
  // re-read, AfterDelete, AfterScroll. The record after the deleted one becomes active, or
  // the one before it when the last was deleted; deleting the only record leaves the
  // dataset empty with Bof and Eof. In dsInsert/dsSetKey it cancels instead. Raises
  // "Cannot perform this operation on an empty dataset" when there is no record.
  void Delete();
  // Insert or Append, the values given to the fields in field order (a null leaves the
  // field as the new record had it), and the record added with InternalAddRecord.
  void InsertRecord(const std::vector<TFieldValue>& values);
  void AppendRecord(const std::vector<TFieldValue>& values);
  // Re-reads the window from the component: BeforeRefresh, InternalRefresh, re-read,
  // AfterRefresh.
  void Refresh();
  // Leaves dsEdit/dsInsert (post if modified, else cancel) or dsSetKey (post); raises on a
  // closed dataset. The data links hear deCheckBrowseMode first (details post theirs).
  void CheckBrowseMode();
  // Asks the controls to write their pending input into the fields (deUpdateRecord).
  // Raises "Dataset not in edit or insert mode" outside dsEdit, dsInsert and dsSetKey.
  void UpdateRecord();
  // Re-reads the buffer window around the record the cursor stands on (see TResyncMode).
  // Without rmExact a cursor at an end takes the next, else the prior record, and an empty
  // result clears the window. The data links hear deDataSetChange.
  void Resync(TResyncModes mode);

  // ---- Counting and positions ---------------------------------------------------------
  int RecordCount() {
    CheckActive();
    return GetRecordCount();
  }
  // The active record's sequence number from 1 (component; -1 when it has none).
  int RecNo() { return Active() ? GetRecNo() : -1; }
  // Makes the record with that sequence number active (when the component supports it).
  void SetRecNo(int recNo);
  virtual bool IsSequenced() const { return true; }

  TBookmark GetBookmark() const;
  // Makes the bookmarked record active (centred in the window); raises when it is gone.
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark) { return !bookmark.empty(); }
  // Order of two bookmarks in the cursor: negative, 0 or positive. The default compares
  // their bytes.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

  // ---- Fields -------------------------------------------------------------------------
  TFields& Fields() { return FFields; }
  const TFields& Fields() const { return FFields; }
  int FieldCount() const { return FFields.Count(); }
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  const TFieldDefs& FieldDefs() const { return FFieldDefs; }
  // The field of that name (ASCII letters compared without case); FieldByName raises
  // "Field '%s' not found".
  TField* FindField(std::u16string_view name) const { return FFields.Find(name); }
  TField& FieldByName(std::u16string_view name) const;
  // The fields named in a list separated by ";" (spaces around names do not count).
  std::vector<TField*> GetFieldList(std::u16string_view names) const;
  // Adds a field of the program's own (a persistent or calculated field) while the
  // dataset is closed; the dataset owns it. With persistent fields no default fields are
  // made on opening; data fields are bound to the definitions by name. Raises on an open
  // dataset and for a duplicate name.
  TField& AddField(std::unique_ptr<TField> field);
  // Recompute the calculated fields whenever a data field of the edited record changes.
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }

  // The content of a memo or blob field of the current record as a stream. A write-mode
  // stream needs dsEdit or dsInsert; after writing through it call field.DataChanged().
  // The caller owns the stream and releases it before the record changes.
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

  // ---- Filtering and searching --------------------------------------------------------
  const std::u16string& Filter() const { return FFilterText; }
  bool Filtered() const { return FFiltered; }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  // Record the setting; on an open dataset a change that affects the shown records posts
  // or cancels a pending edit first and goes to the first record. Components override
  // these to pass the condition to their cursor and call the base to record it. The
  // framework itself only applies OnFilterRecord, in components that call
  // RecordPassesFilter.
  virtual void SetFilter(const std::u16string& filter);
  virtual void SetFiltered(bool filtered);
  virtual void SetFilterOptions(TFilterOptions options);

  // Makes the first record whose fields (a ";" list) equal the values active; false (and
  // the active record unchanged) when there is none. Text compares ignoring case with
  // loCaseInsensitive and as a prefix with loPartialKey. Posts a pending edit first. The
  // default reads every record in the cursor's order; components override it with a
  // search of their own. Raises when the number of values differs from the fields.
  virtual bool Locate(std::u16string_view keyFields, const std::vector<TFieldValue>& keyValues,
                      TLocateOptions options);
  // The values of resultFields (a ";" list) of the first record whose keyFields equal the
  // values, without moving; empty when there is none.
  virtual std::vector<TFieldValue> Lookup(std::u16string_view keyFields,
                                          const std::vector<TFieldValue>& keyValues,
                                          std::u16string_view resultFields);

  // ---- Controls -----------------------------------------------------------------------
  // While disabled (calls nest), the data links hear nothing; enabling the last time
  // tells them once what happened meanwhile (deUpdateState, then deLayoutChange or
  // deDataSetChange).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }
  bool CanModify() const { return Active() && GetCanModify(); }
  // The data source this dataset takes values from (a master source, a parameter source);
  // nullptr by default. Used to refuse circular links.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // True when following data sources from source to their datasets' data sources reaches
  // this dataset.
  bool IsLinkedTo(const TDataSource* source) const;

  // ---- Events -------------------------------------------------------------------------
  TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TNotifyEvent BeforeRefresh, AfterRefresh;
  TNotifyEvent OnNewRecord;   // a new record was set up (dsInsert): give it values
  TNotifyEvent OnCalcFields;  // compute the calculated fields (dsCalcFields)
  TFilterRecordEvent OnFilterRecord;
  TErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // ==== Operations the component implements ==============================================
  //
  // Opening. InternalOpen opens the cursor, fills FieldDefs and calls CreateAndBindFields,
  // then prepares what AllocRecordBuffer needs (the layout, with CalcFieldsSize() bytes for
  // calculated fields). It may leave the cursor anywhere: the framework calls InternalFirst
  // next. InternalClose releases the cursor; it also runs after a failed InternalOpen, so
  // it must cope with a partly opened cursor.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;

  // Buffers. A new buffer of the component's layout / giving one back. All buffers are
  // allocated after InternalOpen and freed before InternalClose.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer buffer) = 0;
  // Where the calculated-field area (CalcFieldsSize() bytes) of a buffer lies; nullptr (the
  // default) when the component keeps none: calculated fields then read null.
  virtual uint8_t* CalcFieldsArea(TRecordBuffer buffer) {
    (void)buffer;
    return nullptr;
  }
  // Makes the buffer an empty record (every field null or its default) for a new record.
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;

  // Reading. GetRecord moves the cursor as mode says (gmNext from before the first
  // record reads the first; gmPrior from after the last reads the last), reads the record
  // into buffer with its bookmark data and flag bfCurrent, and answers grOK. With no record
  // in that direction it answers grBOF (gmPrior, or gmCurrent before the first) or grEOF,
  // the cursor then standing before the first or after the last record. Components that
  // honour OnFilterRecord skip records RecordPassesFilter refuses. A failure raises when
  // doCheck is set (the framework always sets it), else answers grError.
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  // Cursor before the first record / after the last.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Cursor on the buffer's record. The default follows the bookmark flag: bfCurrent and
  // bfInserted go to the bookmark (InternalGotoBookmark), bfBOF before the first record,
  // bfEOF after the last.
  virtual void InternalSetToRecord(TRecordBuffer buffer);
  // Cursor on the bookmarked record; raises when it does not exist.
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, TBookmark& bookmark) const = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;

  // Field values of a buffer, in the form TFieldValue describes for the field's type (null
  // for no value). Blob fields never come here: they go through InternalCreateBlobStream.
  virtual TFieldValue GetFieldData(const TField& field, TRecordBuffer buffer) = 0;
  virtual void SetFieldData(const TField& field, TRecordBuffer buffer,
                            const TFieldValue& value) = 0;
  // A stream over a memo or blob field's content in a buffer. Memo streams hold the text
  // in the field's code page (TMemoField::CodePage), wide memos UTF-16 (little-endian),
  // blobs their bytes; an empty content is null. bmWrite starts empty. The default raises.
  virtual std::unique_ptr<TStream> InternalCreateBlobStream(TField& field, TRecordBuffer buffer,
                                                            TBlobStreamMode mode);

  // Changing. InternalEdit prepares the active record for editing (the cursor stands on
  // it) and may re-read it into ActiveBuffer(). InternalInsert prepares the new record in
  // ActiveBuffer() (already initialised with InternalInitRecord; the component may fill in
  // defaults); the buffer's flag says where: bfInserted with the bookmark of the record it
  // goes before, bfBOF into an empty dataset, bfEOF at the end. InternalPost writes
  // ActiveBuffer() (dsEdit: the edited record; dsInsert: the new one) and leaves the
  // cursor on the written record, wherever it now stands in the cursor's order.
  // InternalCancel drops the edit or the new record (the cursor stands on the edited
  // record, or on the record the new one was to go before) and leaves the cursor where
  // the re-read should find the record to show. InternalDelete deletes the record the
  // cursor stands on (in dsEdit it drops the pending edit first) and leaves the cursor on
  // the record that followed it (or after the last). InternalAddRecord writes a new record straight
  // from buffer (append or before the cursor's record) and leaves the cursor on it. Failures raise
  // and must leave the record as it was.
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalPost() = 0;
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  // Drops what the component caches so that the re-read sees the records as stored.
  virtual void InternalRefresh() {}
  // Ends dsSetKey: keep (commit) or drop the key values edited since entering it.
  virtual void InternalPostKey(bool commit) { (void)commit; }

  // Counting. The number of records the cursor shows (-1 when unknown); the active
  // record's sequence number (-1 when unknown); moving the cursor to the record with a
  // sequence number (false when there is none, or the component cannot).
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual bool InternalSetRecNo(int recNo) {
    (void)recNo;
    return false;
  }
  virtual bool GetCanModify() const { return true; }

  // The buffer the fields read and write in the current state. The default: the active
  // buffer (dsBrowse with a record, dsEdit, dsInsert), the record being calculated or
  // tested (dsCalcFields, dsFilter), else nullptr. Components with key buffers override
  // it for dsSetKey.
  virtual TRecordBuffer GetStateBuffer();
  // The field object for a definition; the default makes the framework's class for the
  // type, nullptr for types without one (no field is then made).
  virtual std::unique_ptr<TField> CreateFieldObject(const TFieldDef& def);

  // Event runners (components may extend them).
  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }
  // Sends a notice to the data sources (see TDataEvent); also marks the record modified
  // and recomputes calculated fields on deFieldChange.
  virtual void DataEvent(TDataEvent event, intptr_t info);

  // ==== Helpers for components =============================================================
  void CheckActive() const;
  void CheckInactive() const;
  void CheckCanModify() const;
  void SetState(TDataSetState state);
  void SetModified(bool modified) { FModified = modified; }
  // Makes default fields from FieldDefs when the program added none, then binds every
  // field: data fields to their definitions (raises "Field '%s' not found" or a type
  // mismatch), calculated fields to slots of the calculated-field area.
  void CreateAndBindFields();
  bool DefaultFields() const { return FDefaultFields; }
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  // True unless filtering is on, OnFilterRecord is set and it refuses the record in buffer
  // (the event reads the record through the fields in dsFilter).
  bool RecordPassesFilter(TRecordBuffer buffer);
  // Runs OnCalcFields for the record in buffer (dsCalcFields) when there are calculated
  // fields.
  void GetCalcFields(TRecordBuffer buffer);

  TRecordBuffer ActiveBuffer() const {
    return FBuffers.empty() ? nullptr : FBuffers[FActiveRecord];
  }
  // The buffers holding records: index 0 .. BufferedCount()-1 in cursor order.
  int BufferedCount() const { return FRecordCount; }
  TRecordBuffer BufferAt(int index) const { return FBuffers.at(index); }
  int ActiveIndex() const { return FActiveRecord; }
  // The framework no longer knows where the cursor stands; positions it again when needed.
  void CursorPosChanged() { FCurrentRecord = -1; }
  // Puts the cursor on the active record if it is not known to stand there.
  void UpdateCursorPos();
  // How a component's own search makes the record it finds active (a key search, a
  // nearest search): posts or cancels a pending edit, runs BeforeScroll, and calls
  // position, which puts the cursor on the record found and answers true, or answers
  // false (nothing found). When found the window is re-read centred on that record and
  // AfterScroll runs; otherwise the active record stays as it was. Answers what position
  // answered.
  bool GotoFound(const std::function<bool()>& position);
  // Forgets every buffered record (Bof and Eof set).
  void ClearBuffers();

 private:
  friend class TField;
  friend class TDataLink;
  friend class TDataSource;
  class TTempState;

  void Fire(const TNotifyEvent& event) {
    if (event) event(*this);
  }
  void OpenCursor();
  void CloseCursor();
  // Back from dsSetKey to dsBrowse, the controls showing the active record again.
  void LeaveSetKey();
  void SetBufferCount(int count);
  void UpdateBufferCount();
  void MoveBuffer(int from, int to);
  void SetCurrentRecord(int index);
  void ActivateBuffers();
  TGetResult FetchRecord(TRecordBuffer buffer, TGetMode mode);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void InitRecord(TRecordBuffer buffer);
  void BeginInsertAppend();
  void PlaceNewRecord(bool append);
  void StartInsert();
  void AbandonInsert(bool cursorInserting);
  void AddRecord(const std::vector<TFieldValue>& values, bool append);
  void CheckOperation(const std::function<void()>& operation, const TErrorEvent& onError);
  void CheckRequiredFields();
  void CalculateFields(TRecordBuffer buffer);
  bool BookmarkAvailable() const;
  // Reads every record from the first into the spare buffer until match says so; the
  // cursor stays on the record found. Fields read the spare buffer while match runs.
  bool ScanRecords(const std::function<bool()>& match);
  bool RecordMatches(const std::vector<TField*>& fields, const std::vector<TFieldValue>& values,
                     TLocateOptions options);

  // Field values (TField calls these).
  TFieldValue ReadFieldValue(const TField& field);
  void WriteFieldValue(TField& field, const TFieldValue& value);
  void CheckFieldWrite(const TField& field) const;
  TFieldValue ReadCalcSlot(const TField& field, TRecordBuffer buffer);
  void WriteCalcSlot(const TField& field, TRecordBuffer buffer, const TFieldValue& value);
  void ClearCalcFields(TRecordBuffer buffer);
  void BindFields(bool binding);
  void DestroyDefaultFields();

  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  TDataSetState FState = dsInactive;
  bool FModified = false;
  bool FBOF = true;
  bool FEOF = true;
  // The window: FBuffers has FBufferCount + 1 entries once open; [0, FRecordCount) hold
  // records, FBuffers[FRecordCount] is the spare.
  std::vector<TRecordBuffer> FBuffers;
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;              // buffer the cursor stands on; -1 unknown
  TRecordBuffer FTempBuffer = nullptr;  // record of dsCalcFields / dsFilter

  TFields FFields;
  TFieldDefs FFieldDefs;
  bool FDefaultFields = false;
  int FCalcFieldsSize = 0;
  int FCalcFieldCount = 0;
  bool FAutoCalcFields = true;

  std::u16string FFilterText;
  bool FFiltered = false;
  TFilterOptions FFilterOptions = 0;

  std::vector<TDataSource*> FDataSources;
  int FDisableCount = 0;
  bool FPendingState = false;
  bool FPendingLayout = false;
  bool FPendingData = false;
};

// Disables a dataset's controls while it lives and enables them again however the scope
// ends, so that a walk over the records does not move every control bound to it.
class TControlsDisabled {
 public:
  explicit TControlsDisabled(TDataSet& dataSet) : FDataSet(dataSet) { FDataSet.DisableControls(); }
  ~TControlsDisabled() { FDataSet.EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  TDataSet& FDataSet;
};

}  // namespace kx::data
