// How the accessor keeps its place when the table's records change under it.
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_run.h"

namespace vdb {

void TVdbAccessor::RecordChanged(TVdbRelation& /*relation*/, TVdbRecordChange change, int32_t recNo,
                                 int32_t movedFrom) {
  // The table cannot take an error back from a listener; it stays the accessor's last error.
  Run([&] {
    switch (change) {
      case rcInserted:
      case rcChanged:
        if (FCurrentRecordNo > 0) {
          TPosition position = CurrentPosition();
          // A changed current record may stand elsewhere in the index now.
          if (recNo == FCurrentRecordNo) LocateCurrentInOrder(position);
          position.SequenceNo = -1;
          SetCurrent(std::move(position));
        }
        if (recNo == FCurrentRecordNo) FCurrentRecBufUpdated = false;
        if (OnRelationChanged) OnRelationChanged();
        break;
      case rcDeleted:
        if (recNo == FCurrentRecordNo) {
          CurrentDeleted(recNo);
        } else {
          FBookmarks.Delete(recNo);
          if (FCurrentRecordNo > 0) FCurrentSequenceNo = -1;
        }
        if (OnRecordDeleted) OnRecordDeleted(recNo, 0, 0);
        break;
      case rcMoved:
        RecordMoved(movedFrom, recNo);
        if (OnRecordDeleted) OnRecordDeleted(0, movedFrom, recNo);
        break;
      case rcCleared:
        Cleared();
        if (OnRelationEmptied) OnRelationEmptied();
        break;
      case rcRefreshed:
        FCurrentRecBufUpdated = false;
        if (FCurrentRecordNo > 0) FCurrentSequenceNo = -1;
        if (OnRelationChanged) OnRelationChanged();
        break;
    }
    return 0;
  });
}

// Makes candidate current if it is valid in the order, else moves on to the next valid
// record after it, else to the last valid one, else before the first record.
void TVdbAccessor::SettleFrom(TPosition candidate) {
  candidate.SequenceNo = -1;
  const bool valid = candidate.RecordNo > 0 && ValidInOrder(candidate.RecordNo);
  SetCurrent(std::move(candidate));
  if (valid || Walk(true, false) > 0 || Walk(false, true) > 0) return;
  ToBoT();
}

void TVdbAccessor::CurrentDeleted(int32_t recNo) {
  TReadRequest read(FRelation);
  TPosition candidate{0, -1, {}, -1};
  switch (FCurrentAccessType) {
    case tatRecordNo:
      if (Dense()) {
        // The record that moved into the deleted place lies behind: not visited again.
        candidate.RecordNo = std::min(recNo + 1, TableCount());
      } else {
        candidate.RecordNo = StoreStep(recNo + 1, true);
        if (candidate.RecordNo == 0) candidate.RecordNo = StoreStep(recNo, false);
      }
      break;
    case tatBookmarks: {
      const int32_t slot = FBookmarks.Find(recNo);
      int32_t next = FBookmarks.FindNext(slot);
      if (next < 0) next = FBookmarks.FindPrev(slot);
      candidate.RecordNo = FBookmarks.GetItem(next);
      FBookmarks.Delete(recNo);
      candidate.Bookmark = FBookmarks.Find(candidate.RecordNo);
      break;
    }
    case tatIndex: {
      // The first key after the deleted one in the walk's direction; beyond the range or
      // the index, the last valid record.
      candidate.IndexInfo = FCurrentIndexInfo;
      if (!candidate.IndexInfo.empty()) {
        int32_t size =
            FRelation.Index(FCurrentIndexNo).Layout().KeyLength(candidate.IndexInfo.data());
        const int32_t found =
            FReverse
                ? Require(FRelation.FindPrevIndexInfo(FCurrentIndexNo, candidate.IndexInfo, size))
                : Require(FRelation.FindSortInfo(FCurrentIndexNo, candidate.IndexInfo, size));
        if (found > 0) {
          std::fill(candidate.IndexInfo.begin() + size, candidate.IndexInfo.end(), uint8_t{0});
          if (KeyInRange(candidate.IndexInfo.data())) candidate.RecordNo = found;
        }
      }
      if (candidate.RecordNo == 0) {
        FBookmarks.Delete(recNo);
        if (Walk(false, true) <= 0) ToBoT();
        FCurrentRecBufUpdated = false;
        FRecordDeleted = true;
        return;
      }
      break;
    }
    case tatNone:
      break;
  }
  FBookmarks.Delete(recNo);
  if (candidate.RecordNo > 0) {
    SettleFrom(std::move(candidate));
  } else {
    ToBoT();
  }
  // Another record may hold the deleted one's number now.
  FCurrentRecBufUpdated = false;
  FRecordDeleted = true;
}

void TVdbAccessor::RecordMoved(int32_t from, int32_t to) {
  auto renumber = [&](TPosition& position) {
    if (position.RecordNo != from) return;
    position.RecordNo = to;
    if (position.IndexInfo.size() >= 4) TVdbKeyLayout::SetRecordNo(position.IndexInfo.data(), to);
  };
  TPosition current = CurrentPosition();
  const bool deleted = FRecordDeleted;
  // The bytes cached for the moved record stay right; those of a record at its new number
  // (a deleted one) do not.
  const bool updated = FCurrentRecBufUpdated && current.RecordNo != to;
  renumber(current);
  if (FWorkRecordNo == from) FWorkRecordNo = to;
  renumber(FSavedPosition);
  for (TPosition& saved : FSavedPositions) renumber(saved);
  // A number something moves to was given up: its record was deleted (by another program,
  // when this accessor was not told of the delete itself).
  if (from != to) FBookmarks.Delete(to);
  const int32_t slot = FBookmarks.Find(from);
  if (slot >= 0) FBookmarks.SetItem(slot, to);
  if (current.RecordNo > 0) current.SequenceNo = -1;
  SetCurrent(std::move(current));
  FCurrentRecBufUpdated = updated;
  FRecordDeleted = deleted;
}

void TVdbAccessor::Cleared() {
  FRecordDeleted = FCurrentRecordNo > 0;
  const bool deleted = FRecordDeleted;
  ToBoT();
  FRecordDeleted = deleted;
  FBookmarks.Clear();
  FSavedPositions.clear();
  FSavedPosition = {0, 0, {}, -1};
}

}  // namespace vdb
