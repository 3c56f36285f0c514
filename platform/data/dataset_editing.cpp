// Changing records: insert, append, edit, post, cancel, delete.

#include "platform/data/dataset.h"

namespace kx::data {

void TDataSet::CheckOperation(const std::function<void()>& operation, const TErrorEvent& onError) {
  for (;;) {
    try {
      operation();
      return;
    } catch (EDatabaseError& error) {
      TDataAction action = daFail;
      if (onError) onError(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  DoBeforeScroll();
}

// Puts a new, initialised buffer at the active place, the active record and those after it
// moving down (a full window drops its last): before the active record (the new buffer's
// bookmark names it), into an empty window (bfBOF), or, appending, at the end (bfEOF).
void TDataSet::PlaceNewRecord(bool append) {
  const TBookmark before = append ? TBookmark() : GetBookmark();
  MoveBuffer(FRecordCount, FActiveRecord);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (append) {
    SetBookmarkFlag(buffer, bfEOF);
  } else if (FRecordCount == 0) {
    SetBookmarkFlag(buffer, bfBOF);
  } else {
    SetBookmarkData(buffer, before);
  }
  if (FRecordCount < FBufferCount) ++FRecordCount;
  FBOF = FEOF = false;
  CursorPosChanged();
}

// The component prepares the placed record; then dsInsert and the program's new-record event.
void TDataSet::StartInsert() {
  try {
    InternalInsert();
  } catch (...) {
    AbandonInsert(false);
    throw;
  }
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    AbandonInsert(true);
    throw;
  }
  FModified = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert);
  DoAfterScroll();
}

// Undoes a new record that could not be set up: the component drops it (when it started
// one) and the window is read again around the record the new one was to go before.
void TDataSet::AbandonInsert(bool cursorInserting) {
  UpdateCursorPos();
  if (cursorInserting) InternalCancel();
  FState = dsBrowse;
  FModified = false;
  try {
    Resync(0);
  } catch (...) {
    ClearBuffers();
  }
  DataEvent(deUpdateState, 0);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  PlaceNewRecord(false);
  StartInsert();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  try {
    InternalLast();
    while (FRecordCount < FBufferCount - 1 && GetPriorRecord()) {
    }
  } catch (...) {
    FActiveRecord = std::max(0, FRecordCount - 1);
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FActiveRecord = FRecordCount;
  PlaceNewRecord(true);
  StartInsert();
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  CheckActive();
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  CheckOperation(
      [this] {
        UpdateCursorPos();
        InternalEdit();
      },
      OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit);
}

void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) {
    DatabaseError(msg::kNotEditing, this);
  }
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::CheckRequiredFields() {
  for (int i = 0; i < FFields.Count(); ++i) {
    TField& field = FFields[i];
    if (field.FieldKind() == fkData && field.Required() && !field.ReadOnly() && field.IsNull()) {
      field.FocusControl();
      DatabaseErrorFmt(msg::kFieldRequired, {field.DisplayName()}, this);
    }
  }
}

void TDataSet::Post() {
  UpdateRecord();
  if (FState == dsSetKey) {
    InternalPostKey(true);
    LeaveSetKey();
    return;
  }
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforePost);
  CheckOperation(
      [this] {
        CheckRequiredFields();
        InternalPost();
      },
      OnPostError);
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterPost);
}

void TDataSet::LeaveSetKey() {
  SetState(dsBrowse);
  // The controls showed the key buffer; they show the active record again, also when the
  // search that follows finds nothing and so moves nothing.
  DataEvent(deDataSetChange, 0);
}

void TDataSet::Cancel() {
  if (FState == dsSetKey) {
    InternalPostKey(false);
    LeaveSetKey();
    return;
  }
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeCancel);
  const bool scrolls = FState == dsInsert;
  if (scrolls) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterCancel);
  if (scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(msg::kDataSetEmpty, this);
  CheckCanModify();
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeDelete);
  DoBeforeScroll();
  CheckOperation(
      [this] {
        UpdateCursorPos();
        InternalDelete();
      },
      OnDeleteError);
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::InsertRecord(const std::vector<TFieldValue>& values) {
  AddRecord(values, false);
}

void TDataSet::AppendRecord(const std::vector<TFieldValue>& values) {
  AddRecord(values, true);
}

void TDataSet::AddRecord(const std::vector<TFieldValue>& values, bool append) {
  BeginInsertAppend();
  if (append) ClearBuffers();
  PlaceNewRecord(append);
  TRecordBuffer buffer = ActiveBuffer();
  SetState(dsInsert);
  try {
    for (size_t i = 0; i < values.size() && static_cast<int>(i) < FFields.Count(); ++i) {
      if (!IsNullValue(values[i])) FFields[static_cast<int>(i)].SetValue(values[i]);
    }
    Fire(BeforePost);
    CheckRequiredFields();
    UpdateCursorPos();
    InternalAddRecord(buffer, append);
  } catch (...) {
    AbandonInsert(false);
    throw;
  }
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterPost);
  DoAfterScroll();
}

}  // namespace kx::data
