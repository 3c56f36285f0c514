/*
 * Implements the accessor's positioning. Every move funnels through Walk: it takes a first or next
 * candidate from the current order (record numbers, bookmark list or index, chosen in
 * FirstCandidate and StepCandidate), skips candidates that AcceptCandidate rejects, and commits
 * the result with SetCurrent. Sequence numbers are counted along during a walk where a starting
 * place is known; otherwise they are left at -1 and computed on demand by KnownSequenceNo. Public
 * operations go through Run, and walks, counts and searches hold a TReadRequest on the table while
 * they run. The position fields are read and written together as a TPosition, so the cached record
 * bytes and the deleted flag stay in step with the record number.
 */
#include "engine/cursor/accessor.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "engine/cursor/accessor_run.h"
#include "engine/cursor/accessor_set.h"
#include "engine/cursor/query_services.h"

namespace vdb {

namespace {
// The result for no (further) record; StoreStep also compares the store's answers with it and
// treats it as the end of the records rather than as an error.
constexpr int32_t kNoRecord = -19;
}  // namespace

// Holds the table's read request for a scope: the constructor waits in WaitRead and the destructor
// calls EndRead, so a raise inside a walk still ends the request.
TVdbAccessor::TReadRequest::TReadRequest(TVdbBaseTable& table) : FTable(table) {
  FTable.WaitRead();
}

TVdbAccessor::TReadRequest::~TReadRequest() {
  FTable.EndRead();
}

// Registers as the table's listener for the accessor's whole life; the destructor calls Cancel
// while the accessor is still registered.
TVdbAccessor::TVdbAccessor(TVdbBaseTable& relation, std::u16string name, int32_t lockingTimeout)
    : FRelation(relation), FName(std::move(name)), FLockingTimeout(lockingTimeout) {
  FRelation.AddListener(this);
}

TVdbAccessor::~TVdbAccessor() {
  Cancel();
  FRelation.RemoveListener(this);
}

// Turns the table's negative-result convention into a raise with the positive code and the table's
// message; results of 0 or more pass through unchanged.
int32_t TVdbAccessor::Require(int32_t result) const {
  if (result < 0) throw EVdbEngine(-result, FRelation.LastErrorMessage());
  return result;
}

int32_t TVdbAccessor::TableCount() {
  return FRelation.RecordCount();
}

// A dense store needs no read: 1..count exist. Otherwise the record is read into a scratch buffer,
// kNoRecord meaning absent and any other negative result raised.
bool TVdbAccessor::RecordExists(int32_t recNo) {
  if (recNo < 1) return false;
  if (Dense()) return recNo <= TableCount();
  FScratchRecBuf.resize(static_cast<size_t>(FRelation.RecordSize()));
  const int read = FRelation.ReadRecord(recNo, FScratchRecBuf.data());
  if (read == kNoRecord) return false;
  Require(read);
  return true;
}

int32_t TVdbAccessor::StoreStep(int32_t from, bool forward) {
  constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
  int32_t found = kNoRecord;
  if (forward) {
    // The store is asked for the neighbour of from-1 going forward (or of from+1 going backward),
    // so the answer may be `from` itself; from <= 1 starts at the first record, and a backward
    // step from below 1 finds nothing.
    found = from <= 1 ? FRelation.GetFirstRecordNo() : FRelation.GetNextRecordNo(from - 1);
  } else if (from >= 1) {
    // At the top of the int32 range from+1 would overflow, so that case asks for the last record
    // directly.
    found = from == kHighest ? FRelation.GetLastRecordNo() : FRelation.GetPrevRecordNo(from + 1);
  }
  if (found == kNoRecord) return 0;
  if (found < 0) throw EVdbEngine(-found, VdbEngineMessage(-found, {FRelation.FileName()}));
  return found;
}

TVdbAccessor::TPosition TVdbAccessor::CurrentPosition() const {
  return {FCurrentRecordNo, FCurrentSequenceNo, FCurrentIndexInfo, FCurrentBookmark};
}

void TVdbAccessor::SetCurrent(TPosition position) {
  // The cached record bytes are valid only for an unchanged record number; every positioning
  // clears the deleted flag.
  if (position.RecordNo != FCurrentRecordNo) FCurrentRecBufUpdated = false;
  FCurrentRecordNo = position.RecordNo;
  FCurrentSequenceNo = position.SequenceNo;
  FCurrentIndexInfo = std::move(position.IndexInfo);
  FCurrentBookmark = position.Bookmark;
  FRecordDeleted = false;
}

const uint8_t* TVdbAccessor::CurrentRecord() {
  if (FCurrentRecordNo <= 0) return nullptr;
  // Reads the record once per record number; a failed read answers nullptr without marking the
  // buffer, so the next call tries again.
  if (!FCurrentRecBufUpdated) {
    FCurrentRecBuf.resize(static_cast<size_t>(FRelation.RecordSize()));
    if (FRelation.ReadRecord(FCurrentRecordNo, FCurrentRecBuf.data()) < 0) return nullptr;
    FCurrentRecBufUpdated = true;
  }
  return FCurrentRecBuf.data();
}

// ---- order ----------------------------------------------------------------------------

int TVdbAccessor::SetAccess(TVdbAccessType accessType, int indexNo, bool reverse) {
  return Run([&] {
    // An unknown index raises before any state changes, so a failed call leaves the order as it
    // was.
    if (accessType == tatIndex) RequireIndex(indexNo);
    const bool orderChanges =
        accessType != FCurrentAccessType || (accessType == tatIndex && indexNo != FCurrentIndexNo);
    FCurrentAccessType = accessType;
    FCurrentIndexNo = accessType == tatIndex ? indexNo : 0;
    FReverse = accessType == tatIndex && reverse;
    // Range keys belong to one order, so they are dropped only when the order really changes;
    // selecting the same index again, or only flipping its direction, keeps them.
    if (orderChanges) ClearRange();
    TPosition position = CurrentPosition();
    if (position.RecordNo > 0) LocateCurrentInOrder(position);
    // The key and bookmark slot are taken anew for the new order; the place becomes unknown (-1),
    // or stays 0 before the first record.
    position.SequenceNo = position.RecordNo > 0 ? -1 : 0;
    SetCurrent(std::move(position));
    return 0;
  });
}

void TVdbAccessor::LocateCurrentInOrder(TPosition& position, int indexNo,
                                        std::vector<uint8_t>&& key) {
  // Only when the searched index is the current order does the found key give the record's place;
  // otherwise the key is rebuilt from the record.
  if (FCurrentAccessType != tatIndex || indexNo != FCurrentIndexNo) {
    LocateCurrentInOrder(position);
    return;
  }
  position.Bookmark = FBookmarks.Find(position.RecordNo);
  position.IndexInfo = std::move(key);
}

void TVdbAccessor::LocateCurrentInOrder(TPosition& position) {
  // The bookmark slot is always refreshed; outside index order the key is emptied, in index order
  // the record is read (a failed read raises) and its key built.
  position.Bookmark = FBookmarks.Find(position.RecordNo);
  position.IndexInfo.clear();
  if (FCurrentAccessType != tatIndex) return;
  std::vector<uint8_t> record(static_cast<size_t>(FRelation.RecordSize()));
  Require(FRelation.ReadRecord(position.RecordNo, record.data()));
  BuildKey(FCurrentIndexNo, position.RecordNo, record.data(), position.IndexInfo);
}

// ---- walking --------------------------------------------------------------------------

void TVdbAccessor::RecordNoBounds(int32_t& low, int32_t& high) {
  // A bound's record number counts only when it is positive. Example: a dense table of 50 records
  // with bounds 10 and 80 gives low 10, high 50; a store numbered by id starts high at INT32_MAX.
  low = 1;
  high = Dense() ? TableCount() : std::numeric_limits<int32_t>::max();
  if (!FRangeLowerBound.empty()) {
    const int32_t bound = TVdbKeyLayout::RecordNo(FRangeLowerBound.data());
    if (bound > 0) low = bound;
  }
  if (!FRangeUpperBound.empty()) {
    const int32_t bound = TVdbKeyLayout::RecordNo(FRangeUpperBound.data());
    if (bound > 0) high = std::min(high, bound);
  }
}

bool TVdbAccessor::KeyInRange(const uint8_t* key) {
  const TVdbKeyLayout& layout = FRelation.Index(FCurrentIndexNo).Layout();
  // Absent bounds are open ends; a key is in range when lower <= key <= upper under the current
  // index's layout.
  if (BoundPresent(FRangeLowerBound) && layout.Compare(key, FRangeLowerBound.data()) < 0) {
    return false;
  }
  if (BoundPresent(FRangeUpperBound) && layout.Compare(key, FRangeUpperBound.data()) > 0) {
    return false;
  }
  return true;
}

// The first (ascending) or last entry of the index within the range.
int32_t TVdbAccessor::IndexEdge(TPosition& c, bool ascending) {
  // The search starts from a fresh key buffer; with a bound, the bound's bytes are the search key
  // and `size` carries the key length to and from the index calls.
  c.IndexInfo = NewKey(FCurrentIndexNo);
  int32_t size = 0;
  int32_t found = 0;
  const std::vector<uint8_t>& bound = ascending ? FRangeLowerBound : FRangeUpperBound;
  if (BoundPresent(bound)) {
    std::copy(bound.begin(), bound.end(), c.IndexInfo.begin());
    size = static_cast<int32_t>(bound.size());
    found = Require(FRelation.FindSortInfo(FCurrentIndexNo, c.IndexInfo, size));
    // The upper bound's record number lies above every record: the entry found (if any)
    // lies beyond the range, and the last one in it just before.
    if (!ascending) {
      found = found > 0 ? Require(FRelation.FindPrevIndexInfo(FCurrentIndexNo, c.IndexInfo, size))
                        : Require(FRelation.FindLastIndexInfo(FCurrentIndexNo, c.IndexInfo, size));
    }
  } else {
    found = ascending ? Require(FRelation.FindFirstIndexInfo(FCurrentIndexNo, c.IndexInfo, size))
                      : Require(FRelation.FindLastIndexInfo(FCurrentIndexNo, c.IndexInfo, size));
  }
  if (found <= 0) return 0;
  // Bytes past the found entry's key length are zeroed, so leftovers of the bound do not take part
  // in the range comparison.
  std::fill(c.IndexInfo.begin() + size, c.IndexInfo.end(), uint8_t{0});
  // The edge entry must still lie inside the range; a lower bound whose entry lies past the upper
  // bound yields 0, an empty range.
  return KeyInRange(c.IndexInfo.data()) ? found : 0;
}

int32_t TVdbAccessor::IndexStep(TPosition& c, bool ascending) {
  // The current key's length from the layout tells the index where the key ends; the step
  // overwrites c.IndexInfo with the neighbouring entry.
  int32_t size = FRelation.Index(FCurrentIndexNo).Layout().KeyLength(c.IndexInfo.data());
  const int32_t found =
      ascending ? Require(FRelation.FindNextIndexInfo(FCurrentIndexNo, c.IndexInfo, size))
                : Require(FRelation.FindPrevIndexInfo(FCurrentIndexNo, c.IndexInfo, size));
  if (found <= 0) return 0;
  std::fill(c.IndexInfo.begin() + size, c.IndexInfo.end(), uint8_t{0});
  return KeyInRange(c.IndexInfo.data()) ? found : 0;
}

int32_t TVdbAccessor::FirstCandidate(TPosition& c, bool forward) {
  // Each case stores the candidate in c.RecordNo as well as answering it; 0 means the order has no
  // candidate.
  switch (FCurrentAccessType) {
    case tatRecordNo: {
      int32_t low = 0;
      int32_t high = 0;
      RecordNoBounds(low, high);
      // An empty span, for example a lower bound of 30 over a dense count of 20.
      if (low > high) return c.RecordNo = 0;
      // Dense numbers are all present, so the span's edge is the candidate without asking the
      // store.
      if (Dense()) return c.RecordNo = forward ? low : high;
      const int32_t found = StoreStep(forward ? low : high, forward);
      // In a store numbered by id the found record may lie beyond the other bound, which leaves no
      // candidate.
      return c.RecordNo = found >= low && found <= high ? found : 0;
    }
    case tatBookmarks:
      // Bookmark order starts at the list's first or last live slot; GetItem turns that slot into
      // its record number.
      c.Bookmark = forward ? FBookmarks.FindFirst() : FBookmarks.FindLast();
      return c.RecordNo = FBookmarks.GetItem(c.Bookmark);
    case tatIndex:
      // The index direction is the walk direction flipped by Reverse: a forward walk of a reversed
      // order starts at the index's last entry.
      return c.RecordNo = IndexEdge(c, forward != FReverse);
    case tatNone:
      break;
  }
  return 0;
}

int32_t TVdbAccessor::StepCandidate(TPosition& c, bool forward) {
  switch (FCurrentAccessType) {
    case tatRecordNo: {
      int32_t low = 0;
      int32_t high = 0;
      RecordNoBounds(low, high);
      // Forward steps jump up to `low` when below the range, e.g. from 0 with low 10 to 10;
      // backward steps go down by one and the bounds check ends the walk.
      int32_t next = forward ? std::max(c.RecordNo + 1, low) : c.RecordNo - 1;
      // In a store numbered by id the step lands on the nearest existing id in that direction.
      if (!Dense()) next = StoreStep(next, forward);
      c.RecordNo = next >= low && next <= high ? next : 0;
      return c.RecordNo;
    }
    case tatBookmarks:
      c.Bookmark = forward ? FBookmarks.FindNext(c.Bookmark) : FBookmarks.FindPrev(c.Bookmark);
      return c.RecordNo = FBookmarks.GetItem(c.Bookmark);
    case tatIndex:
      // A position without a key has no place in the index to step from, so the walk ends there.
      if (c.IndexInfo.empty()) return 0;
      return c.RecordNo = IndexStep(c, forward != FReverse);
    case tatNone:
      break;
  }
  return 0;
}

// The candidate is the current record while the condition reads it; the position is put
// back afterwards, also when the condition raises.
bool TVdbAccessor::PassesFilter(int32_t recNo) {
  if (FFilter == nullptr) return true;
  // TRestore's destructor runs on every exit; the cached bytes are dropped only when the record
  // number really differs, both when entering and when restoring.
  struct TRestore {
    TVdbAccessor& Accessor;
    int32_t RecordNo;
    bool Deleted;
    ~TRestore() {
      if (Accessor.FCurrentRecordNo != RecordNo) Accessor.FCurrentRecBufUpdated = false;
      Accessor.FCurrentRecordNo = RecordNo;
      Accessor.FRecordDeleted = Deleted;
    }
  } restore{*this, FCurrentRecordNo, FRecordDeleted};
  if (recNo != FCurrentRecordNo) FCurrentRecBufUpdated = false;
  FCurrentRecordNo = recNo;
  // Only TRUE passes; FALSE and any other truth value skip the record.
  return FFilter->Evaluate() == tvTrue;
}

bool TVdbAccessor::AcceptCandidate(int32_t recNo) {
  return RecordExists(recNo) && PassesFilter(recNo);
}

bool TVdbAccessor::ValidInOrder(int32_t recNo) {
  // Tests one given record against the order without walking: existence first, then the order's
  // own membership test, then the filter.
  if (!RecordExists(recNo)) return false;
  switch (FCurrentAccessType) {
    case tatRecordNo: {
      int32_t low = 0;
      int32_t high = 0;
      RecordNoBounds(low, high);
      if (recNo < low || recNo > high) return false;
      break;
    }
    case tatBookmarks:
      if (FBookmarks.Find(recNo) < 0) return false;
      break;
    case tatIndex:
      // In index order only a range can exclude an existing record here; its key is built from the
      // record and compared with the bounds.
      if (HasRange()) {
        std::vector<uint8_t> record(static_cast<size_t>(FRelation.RecordSize()));
        Require(FRelation.ReadRecord(recNo, record.data()));
        std::vector<uint8_t> key;
        BuildKey(FCurrentIndexNo, recNo, record.data(), key);
        if (!KeyInRange(key.data())) return false;
      }
      break;
    case tatNone:
      return false;
  }
  return PassesFilter(recNo);
}

int32_t TVdbAccessor::Walk(bool forward, bool restart) {
  TReadRequest read(FRelation);
  // A restart begins at the order's edge with an empty position; otherwise the walk steps on from
  // the current position.
  TPosition c = restart ? TPosition{} : CurrentPosition();
  // Every candidate stepped over (valid or not) is one place on in the whole order.
  int32_t sequenceNo = restart ? EdgeSequenceNo(forward) : FCurrentSequenceNo;
  // Places count steps from the start. Example: current place 4, two rejected candidates, then an
  // accepted one gives places 3 and the new place 7.
  int32_t places = restart ? 0 : 1;
  int32_t recNo = restart ? FirstCandidate(c, forward) : StepCandidate(c, forward);
  while (recNo > 0 && !AcceptCandidate(recNo)) {
    recNo = StepCandidate(c, forward);
    ++places;
  }
  // Nothing accepted: the position stays untouched and the answer is -19.
  if (recNo <= 0) return kNoRecord;
  if (FCurrentAccessType == tatRecordNo && Dense()) {
    // In dense record-number order the place is the record number itself.
    c.SequenceNo = recNo;
  } else if (sequenceNo > 0) {
    c.SequenceNo = sequenceNo + (forward ? places : -places);
    // A count falling to 0 or below is no valid place, so it becomes unknown (-1).
    if (c.SequenceNo <= 0) c.SequenceNo = -1;
  } else {
    // Without a known starting place the new place is left for KnownSequenceNo.
    c.SequenceNo = -1;
  }
  SetCurrent(std::move(c));
  return recNo;
}

int32_t TVdbAccessor::EdgeSequenceNo(bool forward) {
  switch (FCurrentAccessType) {
    case tatRecordNo:
      // Dense order needs no edge place, since Walk uses the record number; a bound at the
      // starting edge means the first candidate's place is unknown.
      if (Dense() || BoundPresent(forward ? FRangeLowerBound : FRangeUpperBound)) return -1;
      // In a store numbered by id the last id's place is the table's record count.
      return forward ? 1 : TableCount();
    case tatBookmarks:
      // Example: a bookmark list of 12 walked backward starts at place 12.
      return forward ? 1 : FBookmarks.Count();
    case tatIndex: {
      // Walking on from the start of the order, or back from its end.
      const bool fromLowKeys = forward != FReverse;
      if (BoundPresent(fromLowKeys ? FRangeLowerBound : FRangeUpperBound)) return -1;
      if (forward) return 1;
      // The index's entry count is its last place; counts that do not fit an int32 stay unknown.
      const int64_t count = FRelation.Index(FCurrentIndexNo).File().ItemCount();
      return count > 0 && count <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(count)
                                                                       : -1;
    }
    case tatNone:
      break;
  }
  return -1;
}

int32_t TVdbAccessor::First() {
  return Run([&] { return Walk(true, true); });
}

int32_t TVdbAccessor::Last() {
  return Run([&] { return Walk(false, true); });
}

int32_t TVdbAccessor::Next() {
  // From before the first record (number 0 or below) Next restarts at the edge.
  return Run([&] { return Walk(true, FCurrentRecordNo <= 0); });
}

int32_t TVdbAccessor::Prior() {
  // Prior from before the first record fails; it does not wrap to the last record.
  return Run([&] { return FCurrentRecordNo <= 0 ? kNoRecord : Walk(false, false); });
}

int32_t TVdbAccessor::MoveByZero() {
  TReadRequest read(FRelation);
  // A dense table that shrank below the current number sends the position before the first record
  // without walking.
  if (Dense() && FCurrentRecordNo > TableCount()) {
    ToBoT();
    return kNoRecord;
  }
  if (FCurrentRecordNo <= 0) return kNoRecord;
  if (ValidInOrder(FCurrentRecordNo)) return FCurrentRecordNo;
  // The forward walk steps from the invalid current record; its key or bookmark slot still fixes
  // where stepping starts.
  const int32_t next = Walk(true, false);
  if (next > 0) return next;
  const int32_t last = Walk(false, true);
  if (last > 0) return last;
  ToBoT();
  return kNoRecord;
}

int32_t TVdbAccessor::MoveBy(int32_t delta) {
  return Run([&] {
    if (delta == 0) return MoveByZero();
    int32_t result = FCurrentRecordNo;
    // Each step is its own walk; a failure answers -19 while the position stays on the last record
    // reached.
    for (int32_t i = 0; i < std::abs(delta); ++i) {
      // A forward step from before the first record restarts, as Next does.
      result = delta > 0 ? Walk(true, FCurrentRecordNo <= 0) : Walk(false, false);
      if (result <= 0) return kNoRecord;
    }
    return result;
  });
}

void TVdbAccessor::ToBoT() {
  // Record 0, place 0 and slot -1 mean before the first record.
  SetCurrent({0, 0, {}, -1});
}

int32_t TVdbAccessor::GotoRecord(int32_t recNo) {
  return Run([&] {
    if (recNo == -1 || recNo == 0) {
      ToBoT();
      return 0;
    }
    TReadRequest read(FRelation);
    // Numbers below -1 fail without a read; positive ones fail unless RecordExists finds them (in
    // a dense store, above the count).
    if (recNo < -1 || !RecordExists(recNo)) return kNoRecord;
    TPosition position{recNo, -1, {}, -1};
    LocateCurrentInOrder(position);
    SetCurrent(std::move(position));
    return recNo;
  });
}

int32_t TVdbAccessor::GotoSequenceNo(int32_t sequenceNo) {
  return Run([&]() -> int32_t {
    switch (FCurrentAccessType) {
      case tatRecordNo:
        // Dense places equal record numbers, so the place is a direct jump.
        if (Dense()) return GotoRecord(sequenceNo);
        break;
      case tatBookmarks: {
        // FindSequence maps the place to a live slot; a place without a slot fails instead of
        // walking.
        const int32_t slot = FBookmarks.FindSequence(sequenceNo);
        if (slot < 0) return kNoRecord;
        TPosition position{FBookmarks.GetItem(slot), sequenceNo, {}, slot};
        SetCurrent(std::move(position));
        return FCurrentRecordNo;
      }
      case tatIndex:
        break;
      case tatNone:
        return kNoRecord;
    }
    // Index order and stores numbered by id have no direct mapping, so the place is reached by
    // stepping.
    return GotoSequenceNoByWalk(sequenceNo);
  });
}

// Sequence numbers are places in the whole order, ranges and filters aside: a number before
// the first valid record goes to it, one after the last valid record to that, any other to
// the first valid record at or after that place, stepping from whichever of the first, the
// last and the current record is nearest.
int32_t TVdbAccessor::GotoSequenceNoByWalk(int32_t sequenceNo) {
  TReadRequest read(FRelation);
  // The current place is taken before the walks below move the position, since it may serve as a
  // starting point.
  const int32_t currentSeq = KnownSequenceNo();
  TPosition current = CurrentPosition();
  const bool updated = FCurrentRecBufUpdated;
  // An order without any valid record puts back the old position and its cached-bytes flag
  // exactly.
  if (Walk(true, true) <= 0) {
    SetCurrent(std::move(current));
    FCurrentRecBufUpdated = updated;
    return kNoRecord;
  }
  const int32_t firstSeq = KnownSequenceNo();
  // An unknown first place cannot anchor counting, so the first valid record is the answer, as for
  // any place at or before it.
  if (firstSeq <= 0 || sequenceNo <= firstSeq) return FCurrentRecordNo;
  TPosition first = CurrentPosition();
  const int32_t last = Walk(false, true);
  const int32_t lastSeq = KnownSequenceNo();
  // With an unknown last place the search goes on from the first record.
  if (lastSeq > 0 && sequenceNo >= lastSeq) return last;

  // Starts from the nearer end. Example: first 1, last 100, target 90: 10 < 89, so stepping starts
  // at the last record, still current after the backward walk.
  TPosition c = lastSeq > 0 && lastSeq - sequenceNo < sequenceNo - firstSeq ? CurrentPosition()
                                                                            : std::move(first);
  // The current record serves only when its place lies strictly between the ends and is nearer to
  // the target still.
  if (currentSeq > firstSeq && (lastSeq <= 0 || currentSeq < lastSeq) &&
      std::abs(sequenceNo - currentSeq) < std::abs(sequenceNo - c.SequenceNo)) {
    c = std::move(current);
    c.SequenceNo = currentSeq;
  }
  // Stepping here tests neither existence nor filter, one place per candidate; running off the
  // order settles on the last valid record.
  while (c.SequenceNo != sequenceNo) {
    const bool forward = sequenceNo > c.SequenceNo;
    if (StepCandidate(c, forward) <= 0) return Walk(false, true);
    c.SequenceNo += forward ? 1 : -1;
  }
  // From the target place, forward to the first accepted candidate.
  while (!AcceptCandidate(c.RecordNo)) {
    if (StepCandidate(c, true) <= 0) return Walk(false, true);
    ++c.SequenceNo;
  }
  SetCurrent(std::move(c));
  return FCurrentRecordNo;
}

int64_t TVdbAccessor::IndexPosition(const std::vector<uint8_t>& key) {
  int64_t position = 0;
  TVdbIndexFile& file = FRelation.Index(FCurrentIndexNo).File();
  // A failure raises with the file's last error as code and message 91 naming the file.
  if (file.CalcItemSequenceNo(key, position) < 0) {
    throw EVdbEngine(file.LastError(), VdbEngineMessage(91, {file.Name()}));
  }
  return position;
}

int32_t TVdbAccessor::ComputeSequenceNo() {
  switch (FCurrentAccessType) {
    case tatRecordNo:
      return Dense() ? FCurrentRecordNo : SparseSequenceNo(FCurrentRecordNo);
    case tatBookmarks: {
      const int32_t slot = FBookmarks.Find(FCurrentRecordNo);
      // A record missing from the list has no place: -2.
      return slot < 0 ? -2 : FBookmarks.SequenceOf(slot);
    }
    case tatIndex:
      break;
    case tatNone:
      return -2;
  }
  // Without a current key the index cannot be asked: -2.
  if (FCurrentIndexInfo.empty()) return -2;
  TReadRequest read(FRelation);
  // The place in the whole index, read in the order's direction.
  const int64_t position = IndexPosition(FCurrentIndexInfo);
  if (!FReverse) return static_cast<int32_t>(position);
  // Reversed order counts from the end. Example: 40 entries, key at place 3, gives 40 + 1 - 3 =
  // 38.
  return static_cast<int32_t>(FRelation.Index(FCurrentIndexNo).File().ItemCount() + 1 - position);
}

int32_t TVdbAccessor::SparseSequenceNo(int32_t recNo) {
  TReadRequest read(FRelation);
  int32_t position = 0;
  // Counts ids from the first up to recNo. Example: ids 3, 8, 15 and recNo 8 give 2; reaching
  // CountWalkLimit stops with -2.
  for (int32_t r = StoreStep(1, true); r > 0 && r <= recNo; r = StoreStep(r + 1, true)) {
    if (++position >= FCountWalkLimit) return -2;
  }
  // No id at or before recNo gives 0, reported as -2.
  return position > 0 ? position : -2;
}

int32_t TVdbAccessor::KnownSequenceNo() {
  if (FCurrentRecordNo <= 0) return 0;
  // Only -1 triggers a computation, whose result is cached; a -2 stays until a move makes the
  // place unknown again.
  if (FCurrentSequenceNo == -1) FCurrentSequenceNo = ComputeSequenceNo();
  return FCurrentSequenceNo;
}

int32_t TVdbAccessor::GetSequenceNo() {
  return Run([&] { return KnownSequenceNo(); });
}

int32_t TVdbAccessor::CountByWalk() {
  // The limit is checked against the table's whole record count before walking, whatever range or
  // filter leaves.
  if (TableCount() >= FCountWalkLimit) return -1;
  TReadRequest read(FRelation);
  const TPosition saved = CurrentPosition();
  const bool updated = FCurrentRecBufUpdated;
  int32_t count = 0;
  // Counting moves the position through every valid record; the saved position and cached-bytes
  // flag are put back afterwards.
  for (int32_t recNo = Walk(true, true); recNo > 0; recNo = Walk(true, false)) ++count;
  SetCurrent(saved);
  FCurrentRecBufUpdated = updated;
  return count;
}

int32_t TVdbAccessor::RecordCount() {
  return Run([&]() -> int32_t {
    if (!FFilter) {
      switch (FCurrentAccessType) {
        case tatRecordNo: {
          if (!Dense()) {
            // Without a range a store numbered by id counts all its records; with one, the ids
            // must be walked.
            if (!HasRange()) return TableCount();
            break;
          }
          int32_t low = 0;
          int32_t high = 0;
          RecordNoBounds(low, high);
          // Span arithmetic: bounds 10..50 give 41; low above high gives 0.
          return std::max(high - low + 1, 0);
        }
        case tatBookmarks:
          return FBookmarks.Count();
        case tatIndex:
          if (!HasRange()) {
            // The index's entry count; a negative value raises.
            return static_cast<int32_t>(
                Require(static_cast<int32_t>(FRelation.Index(FCurrentIndexNo).File().ItemCount())));
          }
          break;
        case tatNone:
          return 0;
      }
    }
    return CountByWalk();
  });
}

bool TVdbAccessor::IsValidRecord(int32_t recNo) {
  // Run answers 1 or 0 here; any other result reads as false.
  return Run([&] {
           TReadRequest read(FRelation);
           return ValidInOrder(recNo) ? 1 : 0;
         }) == 1;
}

// ---- saved positions ------------------------------------------------------------------

void TVdbAccessor::Push() {
  // Saves a full copy of the position, key and bookmark slot included.
  FSavedPositions.push_back(CurrentPosition());
}

int32_t TVdbAccessor::Pop() {
  if (FSavedPositions.empty()) return kNoRecord;
  // The last pushed position returns first; SetCurrent drops the cached bytes when the record
  // differs.
  SetCurrent(std::move(FSavedPositions.back()));
  FSavedPositions.pop_back();
  return FCurrentRecordNo;
}

void TVdbAccessor::Reset() {
  FSavedPositions.clear();
  // Cleared explicitly because ToBoT keeps the cache when the record number is already 0.
  FCurrentRecBufUpdated = false;
  ToBoT();
}

// ---- bookmarks ------------------------------------------------------------------------

void TVdbAccessor::BookmarksChanged() {
  // Every bookmark change ends here: the slot is looked up anew, and in bookmark order the place
  // becomes unknown, since slots may have shifted.
  FCurrentBookmark = FBookmarks.Find(FCurrentRecordNo);
  if (FCurrentAccessType == tatBookmarks && FCurrentRecordNo > 0) FCurrentSequenceNo = -1;
}

void TVdbAccessor::SetBookmarks(const TVdbBookmarkList& bookmarks) {
  FBookmarks.CopyFrom(bookmarks);
  BookmarksChanged();
}

void TVdbAccessor::ExchangeBookmarks(TVdbBookmarkList& bookmarks) {
  // The swap hands the previous list back to the caller.
  std::swap(FBookmarks, bookmarks);
  BookmarksChanged();
}

void TVdbAccessor::AppendBookmarks(const TVdbBookmarkList& bookmarks) {
  std::vector<int32_t> present;
  FBookmarks.WriteTo(present);
  // Adds only numbers not yet seen, in order, duplicates within `bookmarks` included. Example: 4,7
  // plus 7,9,9 gives 4,7,9.
  std::unordered_set<int32_t> seen(present.begin(), present.end());
  std::vector<int32_t> entries;
  bookmarks.WriteTo(entries);
  for (const int32_t recNo : entries) {
    if (seen.insert(recNo).second) FBookmarks.Append(recNo);
  }
  BookmarksChanged();
}

void TVdbAccessor::SortBookmarks() {
  FBookmarks.Sort();
  BookmarksChanged();
}

void TVdbAccessor::IntersectBookmarks(const TVdbBookmarkList& bookmarks) {
  std::vector<int32_t> entries;
  bookmarks.WriteTo(entries);
  const int32_t highest = entries.empty() ? 0 : *std::max_element(entries.begin(), entries.end());
  // Bit (n-1) marks record n; highest/8+1 bytes cover the highest. Example: highest 16 gives 3
  // bytes, record 16 is bit 7 of byte 1.
  std::vector<uint8_t> bits(static_cast<size_t>(highest / 8 + 1), 0);
  for (const int32_t recNo : entries) {
    bits[static_cast<size_t>((recNo - 1) / 8)] |= static_cast<uint8_t>(1u << ((recNo - 1) % 8));
  }
  FBookmarks.IntersectWithBitArray(bits);
  BookmarksChanged();
}

// ---- filter ---------------------------------------------------------------------------

void TVdbAccessor::SetFilter(TVdbContextCondition* condition) {
  FFilter = condition;
  // A new filter changes which records count, so a known place becomes unknown; before the first
  // record it stays 0.
  if (FCurrentRecordNo > 0) FCurrentSequenceNo = -1;
}

void TVdbAccessor::ExchangeFilter(TVdbContextCondition*& condition) {
  std::swap(FFilter, condition);
  if (FCurrentRecordNo > 0) FCurrentSequenceNo = -1;
}

int32_t TVdbAccessor::RequireOwn(int32_t result) const {
  if (result < 0) throw EVdbEngine(-result, FLastErrorMessage);
  return result;
}

int TVdbAccessor::SetBestAccess(TVdbContextCondition& condition) {
  return Run([&] {
    const int rltnIdx = condition.Context().RltnIdxOf(*this);
    if (rltnIdx == 0) VdbRaise(87);
    std::vector<uint8_t> lower;
    std::vector<uint8_t> upper;
    const int indexNo = condition.FindBestIndexAndBounds(rltnIdx, lower, upper);
    // Any index number the table lacks, negative ones included, falls back to record-number order;
    // ClearRange is still needed, since SetAccess keeps the range when that order was already set.
    if (indexNo < 0 || indexNo >= FRelation.IndexCount()) {
      RequireOwn(SetAccess(tatRecordNo));
      ClearRange();
      return 0;
    }
    // The access is set before the range, because changing the order drops the range.
    RequireOwn(SetAccess(tatIndex, indexNo));
    RequireOwn(SetRange(lower, upper));
    return 0;
  });
}

bool TVdbAccessor::ComesBefore(int32_t a, int32_t b) {
  switch (FCurrentAccessType) {
    case tatRecordNo:
      return a < b;
    case tatBookmarks:
      // Slot order is list order.
      return FBookmarks.Find(a) < FBookmarks.Find(b);
    case tatIndex:
      break;
    case tatNone:
      return false;
  }
  std::vector<uint8_t> keys[2];
  const int32_t recNos[2] = {a, b};
  std::vector<uint8_t> record(static_cast<size_t>(FRelation.RecordSize()));
  for (int i = 0; i < 2; ++i) {
    Require(FRelation.ReadRecord(recNos[i], record.data()));
    BuildKey(FCurrentIndexNo, recNos[i], record.data(), keys[i]);
  }
  const int compared =
      FRelation.Index(FCurrentIndexNo).Layout().Compare(keys[0].data(), keys[1].data());
  // Both keys are built from the records; a reversed order flips the comparison.
  return FReverse ? compared > 0 : compared < 0;
}

int32_t TVdbAccessor::FindFirstCommonRecord(TVdbAccessor& other) {
  return Run([&]() -> int32_t {
    if (&other.FRelation != &FRelation) VdbRaise(87);
    TReadRequest read(FRelation);
    int32_t found = 0;
    TPosition c;
    // The other accessor's range is walked fully, since its order differs from this one;
    // ComesBefore keeps the earliest in this order.
    if (other.HasRange()) {
      // The other accessor reads a narrow range: of its records, the first in this order.
      for (int32_t r = other.FirstCandidate(c, true); r > 0; r = other.StepCandidate(c, true)) {
        if (other.AcceptCandidate(r) && ValidInOrder(r) && (found == 0 || ComesBefore(r, found))) {
          found = r;
        }
      }
    } else {
      // Otherwise this order is walked and the first record the other accessor accepts wins.
      for (int32_t r = FirstCandidate(c, true); r > 0; r = StepCandidate(c, true)) {
        if (AcceptCandidate(r) && other.ValidInOrder(r)) {
          found = r;
          break;
        }
      }
    }
    if (found == 0) return 0;
    // The position is set only on success, with key and bookmark slot taken anew.
    TPosition position{found, -1, {}, -1};
    LocateCurrentInOrder(position);
    SetCurrent(std::move(position));
    return found;
  });
}

}  // namespace vdb
