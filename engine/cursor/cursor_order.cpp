// The cursor's order, range and key search, and how it lays its records out for the
// accessor: the order itself, or the records of a link or static filter in that order.
#include <algorithm>
#include <unordered_set>

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor_set.h"
#include "engine/cursor/cursor.h"
#include "engine/cursor/cursor_run.h"
#include "engine/definitions/index_resolver.h"
#include "engine/relation/table_index.h"

namespace vdb {
namespace {

// SetAccess and SetUserRange answer this when the request does not fit the cursor's name or
// current order. SetAccess returns it without recording a last error.
constexpr int kNotApplicable = -15;
// Answered when no index matches a name or a sort specification. The callers here record a last
// error before returning it.
constexpr int kNoSuchIndex = -16;
// Moved gives this when a record cannot be reached. RebuildAccess then falls back to the first
// record.
constexpr int32_t kNoRecord = -19;

}  // namespace

// Renders the index's sort definition as text in the given direction. SetIndex compares this text
// with FSorting to notice an order that is already in force.
std::u16string TVdbCursor::IndexSpecification(int indexNo, bool reverse) const {
  const TVdbTableIndex& index = Table().Index(indexNo);
  const std::unique_ptr<TVdbSortDef> def =
      TVdbTableIndex::SortDefinition(index.File().IndexDef(), index.Name(), Table().Level());
  return def->CalcSpecification(Table().ColumnDefs(), true, false, 0, reverse);
}

// Only records the order: the accessor keeps its old layout until RebuildAccess runs, which
// SelectOrder does right after. Record-number order (indexNo -1) is never reversed. Clearing
// FLinkOrderFound makes SelectedRecords sort a link's records again.
void TVdbCursor::ChooseOrder(int indexNo, bool reverse, bool marks) {
  if (indexNo != FSortIndexNo || marks != FMarksOrder) {
    // The range keys belong to the index they were made for.
    FUserRangeLower.clear();
    FUserRangeUpper.clear();
  }
  FSortIndexNo = indexNo;
  FSortReverse = indexNo >= 0 && reverse;
  FMarksOrder = marks;
  FSorting = indexNo >= 0 ? IndexSpecification(indexNo, FSortReverse) : std::u16string();
  FLinkOrderFound = false;
}

// Passes false to RebuildAccess, so the cursor stays on its current record when that record can
// still be reached in the new order.
void TVdbCursor::SelectOrder(int indexNo, bool reverse, bool marks) {
  ChooseOrder(indexNo, reverse, marks);
  RebuildAccess(false);
}

// An empty name chooses record-number order. Index names match regardless of case, as "nev"
// finding NEV in the tests shows.
int TVdbCursor::SetIndex(std::u16string_view indexName, bool reverse) {
  return Run([&] {
    RequireOpen();
    int indexNo = -1;
    if (!indexName.empty()) {
      indexNo = Table().FindIndex(indexName);
      if (indexNo < 0) {
        FSession.Services().SetLastError(36, {indexName});
        return kNoSuchIndex;
      }
    }
    const std::u16string specification =
        indexNo >= 0 ? IndexSpecification(indexNo, reverse) : std::u16string();
    // Choosing the same specification again rebuilds nothing. The exceptions are when marks were
    // the order, or when a link's records came in the link's own order; both need a fresh layout.
    if (!FMarksOrder && specification == FSorting && !(FLink && FLinkOrderFound)) return 0;
    SelectOrder(indexNo, reverse, false);
    return 0;
  });
}

// An empty specification returns to record-number order. Otherwise the first index that serves the
// specification becomes the order.
int TVdbCursor::SetSortOrder(std::u16string_view specification) {
  return Run([&] {
    RequireOpen();
    if (specification.empty()) {
      SelectOrder(-1, false, false);
      return 0;
    }
    // FSortReverse goes in by reference and comes back with the direction the index must be walked
    // in. That is how "-NEV" is served by the NEV index walked backwards.
    const int indexNo = ResolveSortOrder(specification, FSortReverse);
    if (indexNo < 0) return kNoSuchIndex;
    SelectOrder(indexNo, FSortReverse, false);
    return 0;
  });
}

// A specification that does not parse throws, and Run answers it as that error's negated code; an
// unknown column gives -98. Indexes are tried in table order and the first whose definition covers
// the request wins. So "ETELTIP" alone is served by TIPUS (ETELTIP,NEV).
int TVdbCursor::ResolveSortOrder(std::u16string_view specification, bool& reverse) {
  TVdbIndexResolver resolver(Table().ColumnDefs(), nullptr, FSession.Services().CaseSensitive());
  TVdbSortDef requested;
  TVdbLastError errors;
  if (resolver.CalcIndexDefinition(specification, false, requested, errors) < 0) {
    throw EVdbEngine(errors.Code(), errors.Message());
  }
  for (int i = 0; i < Table().IndexCount(); ++i) {
    const TVdbTableIndex& index = Table().Index(i);
    const std::unique_ptr<TVdbSortDef> def =
        TVdbTableIndex::SortDefinition(index.File().IndexDef(), index.Name(), Table().Level());
    if (def->Covers(requested, true, reverse)) return i;
  }
  // No index covers the request: error 6 is recorded, and -1 makes the caller answer kNoSuchIndex.
  FSession.Services().SetLastError(6, {specification});
  return -1;
}

// Names are compared ASCII-case-insensitively. Empty or "Nummer" means record-number order, and
// "Markierung" makes the marks the order only when switchMarks is set. Any other name must be an
// index, and an unknown one answers kNotApplicable.
int TVdbCursor::SetAccess(std::u16string_view name, bool switchMarks) {
  return Run([&] {
    RequireOpen();
    if (name.empty() || kx::SameTextAscii(name, u"Nummer")) {
      SelectOrder(-1, false, false);
      return 0;
    }
    if (kx::SameTextAscii(name, u"Markierung")) {
      if (!switchMarks) return kNotApplicable;
      // The marks become the order; the cursor's own marks start empty.
      FMarkOrder.Clear();
      // Clearing first is what leaves the cursor's marks empty after the swap: marks 4 and 2
      // become the order 4 2, and GetMarks then counts 0.
      std::swap(FMarkOrder, FUserBookmarks);
      SelectOrder(-1, false, true);
      return 0;
    }
    const int indexNo = Table().FindIndex(name);
    if (indexNo < 0) return kNotApplicable;
    SelectOrder(indexNo, false, false);
    return 0;
  });
}

// ---- Laying the records out for the accessor ----

bool TVdbCursor::UsesRecordSet() const {
  // A link, or an active static filter, needs an explicit list of record numbers. An incremental
  // filter instead works on whichever access is in force.
  return FLink != nullptr || (FActiveCondition != nullptr && FUserFilterKind == tfkStatic);
}

// Lays the records out in one of three ways: a record list for a link or static filter, the marks
// in mark order, or an index or record numbers with the user range. An incremental filter then
// goes over any of these. The cursor returns to its record, or to the first one when asked or when
// that record is gone.
void TVdbCursor::RebuildAccess(bool toFirst) {
  TVdbAccessor& accessor = *FAccessor;
  const int32_t current = accessor.RecordNo();
  // The old filter comes off before the access changes; an incremental one is put back further
  // down.
  accessor.SetFilter(nullptr);
  if (UsesRecordSet()) {
    TVdbBookmarkList list;
    for (const int32_t recNo : SelectedRecords()) list.Append(recNo);
    accessor.ExchangeBookmarks(list);
    Check(accessor.SetAccess(tatBookmarks));
    FActiveFilterKind = tfkStatic;
  } else if (FMarksOrder) {
    accessor.SetBookmarks(FMarkOrder);
    Check(accessor.SetAccess(tatBookmarks));
    FActiveFilterKind = tfkBookmarks;
  } else {
    // Record-number access still takes an index argument, so -1 is passed as 0.
    Check(accessor.SetAccess(FSortIndexNo >= 0 ? tatIndex : tatRecordNo, std::max(FSortIndexNo, 0),
                             FSortReverse));
    // Any range set for an earlier index is dropped every time; only the user range of the current
    // index is set again.
    accessor.ClearRange();
    if (HasUserRange()) Check(accessor.SetRange(FUserRangeLower, FUserRangeUpper));
    FActiveFilterKind = tfkNone;
  }
  if (FActiveCondition != nullptr && FUserFilterKind == tfkIncremental) {
    accessor.SetFilter(FActiveCondition);
    // A list built for a static filter keeps the static kind, because its records are already
    // filtered.
    if (FActiveFilterKind != tfkStatic) FActiveFilterKind = tfkIncremental;
  }
  // GotoRecord is tried only when there was a current record and no move to the first was asked
  // for. A record outside the new layout gives kNoRecord and falls back to First.
  if (toFirst || current <= 0 || Moved(accessor.GotoRecord(current)) == kNoRecord) {
    Moved(accessor.First());
    return;
  }
  // MoveBy(0) settles the accessor on the record just reached.
  Moved(accessor.MoveBy(0));
}

// A link gives its records and a static filter then tests each one; without a link, a static
// filter finds its matches directly. The user range and duplicates are then removed. The list is
// sorted into the cursor's order unless the link's records already came in it.
std::vector<int32_t> TVdbCursor::SelectedRecords() {
  std::vector<int32_t> records;
  const bool staticFilter = FActiveCondition != nullptr && FUserFilterKind == tfkStatic;
  TVdbAccessor* filterAccessor =
      staticFilter ? FUserFilterContext->Get(FUserFilterContext->RltnIdxVector().front()) : nullptr;
  if (FLink) {
    records = LinkedRecords();
    if (staticFilter) {
      // Few records: the condition is tested on each.
      std::erase_if(records, [&](int32_t recNo) {
        return Check(*filterAccessor, filterAccessor->GotoRecord(recNo)) <= 0 ||
               FActiveCondition->Evaluate() != tvTrue;
      });
    }
  } else if (staticFilter) {
    records = MatchingRecords(*FActiveCondition, *filterAccessor);
  }
  if (HasUserRange()) std::erase_if(records, [&](int32_t recNo) { return !InUserRange(recNo); });
  std::unordered_set<int32_t> seen;
  // Keeps the first occurrence of each record number: [2, 1, 2, 3] becomes [2, 1, 3].
  std::erase_if(records, [&](int32_t recNo) { return !seen.insert(recNo).second; });
  // Marks order always re-sorts, because a link's own order is not the mark order.
  if (!(FLink && FLinkOrderFound) || FMarksOrder) SortInOrder(records);
  return records;
}

// Builds the record's key in the order's index and checks it against both bounds, each inclusive.
// A record that cannot be read counts as outside. A bound counts only when it holds at least four
// bytes and a nonzero record number, so a cleared bound lets every key through.
bool TVdbCursor::InUserRange(int32_t recNo) {
  if (FSortIndexNo < 0) return true;
  TVdbBaseTable& table = Table();
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  if (table.ReadRecord(recNo, record.data()) < 0) return false;
  const TVdbTableIndex& index = table.Index(FSortIndexNo);
  std::vector<uint8_t> key(static_cast<size_t>(index.File().IndSize()));
  index.BuildKey(recNo, record.data(), key.data());
  const TVdbKeyLayout& layout = index.Layout();
  auto present = [](const std::vector<uint8_t>& bound) {
    return bound.size() >= 4 && TVdbKeyLayout::RecordNo(bound.data()) != 0;
  };
  if (present(FUserRangeLower) && layout.Compare(key.data(), FUserRangeLower.data()) < 0) {
    return false;
  }
  return !present(FUserRangeUpper) || layout.Compare(key.data(), FUserRangeUpper.data()) <= 0;
}

// In marks order, unmarked records are dropped and the rest follow their place in the mark list.
// In record-number order they ascend. Otherwise each record's key is built and sorted as the index
// compares keys, descending when reversed; records that cannot be read drop out of the result.
void TVdbCursor::SortInOrder(std::vector<int32_t>& recNos) {
  if (FMarksOrder) {
    std::erase_if(recNos, [&](int32_t recNo) { return FMarkOrder.Find(recNo) < 0; });
    std::stable_sort(recNos.begin(), recNos.end(),
                     [&](int32_t a, int32_t b) { return FMarkOrder.Find(a) < FMarkOrder.Find(b); });
    return;
  }
  if (FSortIndexNo < 0) {
    std::sort(recNos.begin(), recNos.end());
    return;
  }
  // The keys of the order's index, compared as the index compares them.
  TVdbBaseTable& table = Table();
  const TVdbTableIndex& index = table.Index(FSortIndexNo);
  std::vector<std::pair<std::vector<uint8_t>, int32_t>> keyed;
  keyed.reserve(recNos.size());
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  for (const int32_t recNo : recNos) {
    if (table.ReadRecord(recNo, record.data()) < 0) continue;
    std::vector<uint8_t> key(static_cast<size_t>(index.File().IndSize()));
    index.BuildKey(recNo, record.data(), key.data());
    keyed.emplace_back(std::move(key), recNo);
  }
  const TVdbKeyLayout& layout = index.Layout();
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const int compared = layout.Compare(a.first.data(), b.first.data());
    return FSortReverse ? compared > 0 : compared < 0;
  });
  recNos.clear();
  for (const auto& entry : keyed) recNos.push_back(entry.second);
}

// ---- Range and key search ----

int TVdbCursor::SetUserRange(const uint8_t* rangeLower, const uint8_t* rangeUpper,
                             int fieldCountStart, int fieldCountEnd) {
  // Only an index order takes a range; record-number and marks orders answer kNotApplicable. Both
  // keys are made before either is stored, so a failure on the upper one keeps the old range. The
  // cursor then goes to the first record of the range.
  return Run([&] {
    RequireOpen();
    if (FSortIndexNo < 0 || FMarksOrder) return kNotApplicable;
    std::vector<uint8_t> lower;
    std::vector<uint8_t> upper;
    // The flag tells which end a key is for, and each end has its own item count; 1 and 1 bound
    // only the first key item.
    Check(FAccessor->MakeRangeKey(FSortIndexNo, rangeLower, fieldCountStart, false, lower));
    Check(FAccessor->MakeRangeKey(FSortIndexNo, rangeUpper, fieldCountEnd, true, upper));
    FUserRangeLower = std::move(lower);
    FUserRangeUpper = std::move(upper);
    RebuildAccess(true);
    return 0;
  });
}

// Clears both bounds and goes to the first record of the whole order.
int TVdbCursor::ClearUserRange() {
  return Run([&] {
    RequireOpen();
    FUserRangeLower.clear();
    FUserRangeUpper.clear();
    RebuildAccess(true);
    return 0;
  });
}

// Searches a named index, which need not be the cursor's order, for a key built from keyRecord.
// The tests set exact before the call and read the match kind from it afterwards. An unknown index
// records error 36.
int32_t TVdbCursor::LocateKey(std::u16string_view indexName, const uint8_t* keyRecord,
                              int itemCount, bool& exact) {
  return Run([&] {
    RequireOpen();
    const int indexNo = Table().FindIndex(indexName);
    if (indexNo < 0) {
      FSession.Services().SetLastError(36, {indexName});
      return kNoSuchIndex;
    }
    std::vector<uint8_t> key(static_cast<size_t>(Table().Index(indexNo).File().IndSize()));
    // The key is built with record number 0 from a record buffer that holds only the searched
    // values.
    Table().Index(indexNo).BuildKey(0, keyRecord, key.data());
    return Check(FAccessor->LocateRecord2(indexNo, key, exact, itemCount));
  });
}

}  // namespace vdb
