// The buffer window: reading records into it, moving through it, re-reading it, bookmarks
// and searches.

#include <algorithm>

#include "platform/data/dataset.h"

namespace kx::data {

// FBuffers holds count+1 buffers, the last being the spare. Shrinking from active 7 to 5 buffers
// gives drop = 7-4 = 3, so the active index becomes 4; growing fills forward first, then backward,
// and shifts the active index by the records read before it.
void TDataSet::SetBufferCount(int count) {
  count = std::max(count, 1);
  if (count == FBufferCount) return;
  bool changed = false;
  if (count < FBufferCount) {
    // Keep the active record: drop records from the front when it would fall outside.
    const int drop = std::max(0, FActiveRecord - (count - 1));
    if (drop > 0) {
      std::rotate(FBuffers.begin(), FBuffers.begin() + drop, FBuffers.end());
      FRecordCount -= drop;
      FActiveRecord -= drop;
      FCurrentRecord = FCurrentRecord >= drop ? FCurrentRecord - drop : -1;
      changed = true;
    }
    if (FRecordCount > count) {
      FRecordCount = count;
      changed = true;
    }
    if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
    while (static_cast<int>(FBuffers.size()) > count + 1) {
      FreeRecordBuffer(FBuffers.back());
      FBuffers.pop_back();
    }
    FBufferCount = count;
  } else {
    while (static_cast<int>(FBuffers.size()) < count + 1) FBuffers.push_back(AllocRecordBuffer());
    FBufferCount = count;
    if (FRecordCount > 0) {
      const int after = GetNextRecords();
      const int before = GetPriorRecords();
      FActiveRecord += before;
      changed = after + before > 0;
    }
  }
  if (changed) DataEvent(deDataSetChange, 0);
}

void TDataSet::MoveBuffer(int from, int to) {
  if (from == to) return;
  TRecordBuffer buffer = FBuffers[from];
  FBuffers.erase(FBuffers.begin() + from);
  FBuffers.insert(FBuffers.begin() + to, buffer);
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = FEOF = false;
}

// FCurrentRecord -1 means the cursor position is unknown; a matching index skips repositioning.
void TDataSet::SetCurrentRecord(int index) {
  if (FCurrentRecord == index) return;
  InternalSetToRecord(FBuffers[index]);
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

void TDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  // A BOF or EOF flagged buffer has no record of its own, so the cursor goes to the matching end.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: {
      TBookmark bookmark;
      GetBookmarkData(buffer, bookmark);
      InternalGotoBookmark(bookmark);
      break;
    }
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
}

TGetResult TDataSet::FetchRecord(TRecordBuffer buffer, TGetMode mode) {
  const TGetResult result = GetRecord(buffer, mode, true);
  // Calculated fields are filled only for a record that was read.
  if (result == grOK) GetCalcFields(buffer);
  return result;
}

// Reads the record after the last buffered one into the spare buffer and adds it to the
// window; a full window drops its first buffer (the window moves forward by one, the
// active index staying the same number).
bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (FRecordCount > 0) {
    SetCurrentRecord(FRecordCount - 1);
    // A record inserted at the end of a full window stands for the record it goes before,
    // which has dropped out of the window: read that one, not the one after it.
    if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
        GetBookmarkFlag(ActiveBuffer()) == bfInserted) {
      mode = gmCurrent;
    }
  }
  // Reads into the spare buffer; a failed read leaves the cursor position unknown.
  if (FetchRecord(FBuffers[FRecordCount], mode) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {
    // In a full window the spare becomes the last buffer and the old first buffer becomes the
    // spare.
    MoveBuffer(0, FRecordCount);
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

// Reads the record before the first buffered one and puts it in front; the buffered
// records move one index up (a full window drops its last). The caller adjusts the active
// index.
bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  if (FetchRecord(FBuffers[FRecordCount], gmPrior) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    // The spare moves to the front; in a full window the old last buffer becomes the spare.
    MoveBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) ++FRecordCount;
  }
  FCurrentRecord = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
  return count;
}

// Reads forward from the start; a failure leaves whatever records were read and announces the
// change before rethrowing.
void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FBOF = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

// Reads backward from the end, so the last record sits in the last buffer and is made active.
void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    FActiveRecord = std::max(0, FRecordCount - 1);
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FActiveRecord = std::max(0, FRecordCount - 1);
  FEOF = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  // Moving forward at EOF or backward at BOF, or a distance of 0, does nothing and returns 0.
  if (!((distance > 0 && !FEOF) || (distance < 0 && !FBOF))) return 0;
  DoBeforeScroll();
  FBOF = FEOF = false;
  const int oldRecordCount = FRecordCount;
  int moved = 0;
  int shifted = 0;  // how far the window moved forward
  // A window that grew is announced as a full change; otherwise the scroll carries the shift, so a
  // full window of 3 with active 2 moved by 2 reads two records and announces 2.
  auto announce = [&] {
    if (FRecordCount != oldRecordCount) {
      DataEvent(deDataSetChange, 0);
    } else {
      DataEvent(deDataSetScroll, shifted);
    }
  };
  try {
    for (; distance > 0; --distance, ++moved) {
      if (FActiveRecord < FRecordCount - 1) {
        ++FActiveRecord;
        continue;
      }
      const bool full = FRecordCount == FBufferCount;
      if (!GetNextRecord()) {
        FEOF = true;
        break;
      }
      if (full) ++shifted;
      FActiveRecord = FRecordCount - 1;
    }
    for (; distance < 0; ++distance, --moved) {
      if (FActiveRecord > 0) {
        --FActiveRecord;
        continue;
      }
      const bool full = FRecordCount == FBufferCount;
      if (!GetPriorRecord()) {
        FBOF = true;
        break;
      }
      if (full) --shifted;
      FActiveRecord = 0;
    }
  } catch (...) {
    announce();
    throw;
  }
  announce();
  DoAfterScroll();
  // Can be less than asked: MoveBy(5) with two records left after the active one returns 2 and
  // sets EOF.
  return moved;
}

// Re-reads the window around the cursor record, or without rmExact around the next or prior record
// when it is gone; if none exists the window is emptied.
void TDataSet::Resync(TResyncModes mode) {
  TRecordBuffer spare = FBuffers[FRecordCount];
  if (mode & rmExact) {
    CursorPosChanged();
    if (FetchRecord(spare, gmCurrent) != grOK) DatabaseError(msg::kRecordNotFound, this);
  } else if (FetchRecord(spare, gmCurrent) != grOK && FetchRecord(spare, gmNext) != grOK &&
             FetchRecord(spare, gmPrior) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // rmCenter keeps (FBufferCount-1)/2 records above, so 5 buffers give 2; otherwise the old active
  // index is kept where records allow.
  int before = (mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  try {
    for (; before > 0 && GetPriorRecord(); --before) ++FActiveRecord;
    GetNextRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  // The component refreshes from the active record's position, and the resync rebuilds the window
  // around it.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Fire(AfterRefresh);
}

// The position call moves only the cursor; success resyncs exactly with the record centred, while
// failure fires no AfterScroll.
bool TDataSet::GotoFound(const std::function<bool()>& position) {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  if (!position()) return false;
  Resync(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

void TDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  if (recNo != GetRecNo()) GotoFound([&] { return InternalSetRecNo(recNo); });
}

// Only a record flagged bfCurrent outside insert state has a bookmark; otherwise GetBookmark
// returns an empty one, which GotoBookmark ignores.
bool TDataSet::BookmarkAvailable() const {
  return Active() && FRecordCount > 0 && FState != dsInsert &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const {
  TBookmark bookmark;
  if (BookmarkAvailable()) GetBookmarkData(ActiveBuffer(), bookmark);
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  GotoFound([&] {
    InternalGotoBookmark(bookmark);
    return true;
  });
}

// Orders by TBookmark's own < and ==.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  if (a < b) return -1;
  return a == b ? 0 : 1;
}

}  // namespace kx::data
