// The cursor's filters, searches by condition and marks.
#include <algorithm>
#include <unordered_set>

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor_set.h"
#include "engine/cursor/cursor.h"
#include "engine/cursor/cursor_run.h"

namespace vdb {
namespace {

// Error codes: 7 when the query layer yields no condition for a text, 49 for an unknown mode, 182
// for a record number of 0 or less.
constexpr int kInvalidCondition = 7;
constexpr int kInvalidParameter = 49;
constexpr int kNotPositioned = 182;

// The preparation options a filter's mode word asks for.
TVdbPrepareOptions FilterOptions(uint16_t mode) {
  // Each flag maps on its own, and 0x40 brings in two options. For example, mode 0x51 (static,
  // case-insensitive, local formats) gives tpoCaseInsensitive | tpoLocalFormats | tpoNativeJokers.
  TVdbPrepareOptions options = 0;
  if ((mode & fmCaseInsensitive) != 0) options |= tpoCaseInsensitive;
  if ((mode & fmJokers) != 0) options |= tpoUseJokers;
  if ((mode & fmLocalFormats) != 0) options |= tpoLocalFormats | tpoNativeJokers;
  return options;
}

// For a locate, 0x40 asks for local formats only.
TVdbPrepareOptions LocateOptions(uint16_t mode) {
  // A locate drops native jokers again, so its 0x40 means local formats alone, while 0x20 still
  // adds jokers.
  TVdbPrepareOptions options = FilterOptions(mode) & ~tpoNativeJokers;
  return static_cast<TVdbPrepareOptions>(options);
}

}  // namespace

std::unique_ptr<TVdbContextCondition> TVdbCursor::Compile(std::u16string_view text,
                                                          TVdbExpressionSyntax syntax,
                                                          TVdbAccessorSet& context,
                                                          TVdbPrepareOptions options) {
  // A null condition raises 7 with the text as its parameter; the condition is prepared with the
  // options before it is handed back, so callers get it ready to evaluate.
  std::unique_ptr<TVdbContextCondition> condition =
      QueryServices().CreateCondition(text, syntax, context);
  if (!condition) VdbRaise(kInvalidCondition, {text});
  condition->Prepare(options);
  return condition;
}

std::vector<int32_t> TVdbCursor::MatchingRecords(TVdbContextCondition& condition,
                                                 TVdbAccessor& accessor) {
  // The read lock is held for the whole walk. The filter is set before SetBestAccess so the access
  // can be chosen from the condition. Moved answers -19 for running off the end, which is not
  // positive and so ends the loop.
  TVdbCursorReadLock read(accessor.Relation());
  accessor.SetFilter(&condition);
  Check(accessor, accessor.SetBestAccess(condition));
  std::vector<int32_t> records;
  for (int32_t recNo = Moved(accessor, accessor.First()); recNo > 0;
       recNo = Moved(accessor, accessor.Next())) {
    records.push_back(recNo);
  }
  // The accessor must not keep pointing at a condition the caller destroys afterwards.
  accessor.SetFilter(nullptr);
  return records;
}

void TVdbCursor::DropUserFilter() {
  // The condition borrows the accessors of its context: it goes first.
  FUserCondition.reset();
  FUserFilterContext.reset();
  FUserFilterKind = tfkNone;
}

int TVdbCursor::SetUserSqlFilter(std::u16string_view filterExpression, TVdbExpressionSyntax syntax,
                                 uint16_t mode, bool /*background*/) {
  return Run([&] {
    RequireOpen();
    // Only kinds 1, 3, 6, 7 and 15 pass. For example, mode 0x12 has kind 2 and raises 49.
    const uint16_t kind = mode & fmKindMask;
    if (kind != fmStatic && kind != fmIncremental && kind != fmMarksReplace &&
        kind != fmMarksIntersect && kind != fmMarksAdd) {
      VdbRaise(kInvalidParameter, {u"Mode"});
    }
    const bool marks = kind != fmStatic && kind != fmIncremental;
    // With an empty text the mark modes have nothing to change. Otherwise the user filter goes,
    // and the access is rebuilt only when a filter was in force, so the cursor leaves the filtered
    // records.
    if (filterExpression.empty()) {
      if (marks) return 0;
      const bool active = FActiveCondition != nullptr;
      // FActiveCondition points into FUserCondition, so it and the accessor's filter are cleared
      // before DropUserFilter destroys the condition.
      FActiveCondition = nullptr;
      FAccessor->SetFilter(nullptr);
      DropUserFilter();
      if (active) RebuildAccess(false);
      return 0;
    }
    // An incremental filter reads the cursor's own records; the others walk an accessor of
    // their own.
    auto context = std::make_unique<TVdbAccessorSet>(Catalog());
    // own stays null only for an incremental filter; the mark kinds always take the AddNew branch,
    // so own is set wherever it is used below.
    TVdbAccessor* own = nullptr;
    if (kind == fmIncremental) {
      // The incremental filter's context borrows the cursor's own accessor, so the condition reads
      // the cursor's current record.
      context->Add(FRltnIdx, *FAccessor);
    } else {
      own = &context->AddNew(FRltnIdx, u"Filter");
    }
    std::unique_ptr<TVdbContextCondition> condition =
        Compile(filterExpression, syntax, *context, FilterOptions(mode));
    // The mark modes walk the separate accessor and change only the marks. The context and
    // condition die at the end of the call, and the user filter stays as it was.
    if (marks) {
      ChangeMarks(kind, MatchingRecords(*condition, *own));
      return 0;
    }
    const bool active = FActiveCondition != nullptr;
    FActiveCondition = nullptr;
    FAccessor->SetFilter(nullptr);
    DropUserFilter();
    FUserFilterContext = std::move(context);
    FUserCondition = std::move(condition);
    FUserFilterKind = kind == fmStatic ? tfkStatic : tfkIncremental;
    // When a filter is in force, the new one replaces it at once; otherwise it waits for
    // ActivateFilter.
    if (active) {
      FActiveCondition = FUserCondition.get();
      RebuildAccess(false);
    }
    return 0;
  });
}

int TVdbCursor::SetWordFilter(std::u16string_view /*words*/, std::u16string_view /*columns*/) {
  // Always raises 187, which Run answers as a negated code.
  return Run([&]() -> int { VdbRaise(187, {u"word filters"}); });
}

int TVdbCursor::ActivateFilter() {
  return Run([&] {
    RequireOpen();
    // Without a user filter this sets null, so ActivateFilter then means no filter. The access is
    // rebuilt in either case.
    FActiveCondition = FUserCondition.get();
    RebuildAccess(false);
    return 0;
  });
}

int TVdbCursor::DeactivateFilter() {
  return Run([&] {
    RequireOpen();
    // Nothing is in force, so there is nothing to rebuild.
    if (FActiveCondition == nullptr) return 0;
    FActiveCondition = nullptr;
    RebuildAccess(false);
    return 0;
  });
}

int TVdbCursor::Locate(std::u16string_view filterExpression, TVdbExpressionSyntax syntax,
                       uint16_t mode) {
  const int32_t result = Run([&] {
    RequireOpen();
    // The condition is compiled over a probe accessor of its own. FindFirstCommonRecord then walks
    // the cursor's accessor for the first record the probe also accepts.
    TVdbAccessorSet context(Catalog());
    TVdbAccessor& probe = context.AddNew(FRltnIdx, u"Locate");
    const std::unique_ptr<TVdbContextCondition> condition =
        Compile(filterExpression, syntax, context, LocateOptions(mode));
    probe.SetFilter(condition.get());
    Check(probe, probe.SetBestAccess(*condition));
    const int32_t found = FAccessor->FindFirstCommonRecord(probe);
    probe.SetFilter(nullptr);
    // Check raises for a negative result; a record number answers 1 and 0 answers 0.
    return Check(found) > 0 ? 1 : 0;
  });
  // Every negative result from Run, a negated code such as -7 from Compile, becomes 212.
  return result < 0 ? kLocateFailed : result;
}

// ---- Marks ----

void TVdbCursor::ChangeMarks(uint16_t kind, const std::vector<int32_t>& recNos) {
  switch (kind) {
    case fmMarksReplace:
      FUserBookmarks.Clear();
      for (const int32_t recNo : recNos) FUserBookmarks.Append(recNo);
      break;
    case fmMarksIntersect: {
      std::vector<int32_t> marked;
      // The marks are copied first, so deleting does not disturb the list being walked. For
      // example, marks {3,5,9} intersected with matching {5,9,12} leave {5,9}; 12 is not added.
      FUserBookmarks.WriteTo(marked);
      const std::unordered_set<int32_t> matching(recNos.begin(), recNos.end());
      for (const int32_t recNo : marked) {
        if (!matching.contains(recNo)) FUserBookmarks.Delete(recNo);
      }
      break;
    }
    case fmMarksAdd:
      // Only records not yet marked are appended, after the existing marks. For example, {3,5}
      // plus matching {5,8} gives {3,5,8}.
      for (const int32_t recNo : recNos) {
        if (FUserBookmarks.Find(recNo) < 0) FUserBookmarks.Append(recNo);
      }
      break;
    default:
      break;
  }
}

int TVdbCursor::Mark() {
  // A closed cursor passes 0, but AddMark's RequireOpen reports the closed state before the record
  // number is checked.
  return AddMark(FAccessor ? FAccessor->RecordNo() : 0);
}

int TVdbCursor::Unmark() {
  return RemoveMark(FAccessor ? FAccessor->RecordNo() : 0);
}

int TVdbCursor::ToggleMark() {
  return IsMarked() ? Unmark() : Mark();
}

int TVdbCursor::AddMark(int32_t recNo) {
  return Run([&] {
    RequireOpen();
    if (recNo <= 0) VdbRaise(kNotPositioned);
    if (FUserBookmarks.Find(recNo) < 0) FUserBookmarks.Append(recNo);
    return 0;
  });
}

int TVdbCursor::RemoveMark(int32_t recNo) {
  return Run([&] {
    RequireOpen();
    if (recNo <= 0) VdbRaise(kNotPositioned);
    FUserBookmarks.Delete(recNo);
    return 0;
  });
}

bool TVdbCursor::IsMarked(int32_t recNo) const {
  // On a closed cursor, 0 is looked up as it is.
  if (recNo == 0 && FAccessor) recNo = FAccessor->RecordNo();
  return FUserBookmarks.Find(recNo) >= 0;
}

void TVdbCursor::ClearMarks() {
  FUserBookmarks.Clear();
}

void TVdbCursor::ExchangeMarks(TVdbBookmarkList& marks) {
  std::swap(FUserBookmarks, marks);
}

int32_t TVdbCursor::GotoMark(int32_t delta, bool restart) {
  return Move([&]() -> int32_t {
    RequireOpen();
    // If the cursor is restarted or its current record is unmarked, it starts on the first mark
    // (the last one going back), and that counts as one step. For example, restart with delta 2:
    // first mark, delta becomes 1, one FindNext gives the second mark. Delta 0 stays on that first
    // mark.
    int32_t slot = restart ? -1 : FUserBookmarks.Find(FAccessor->RecordNo());
    if (slot < 0) {
      // From before the first mark (after the last one going back).
      slot = delta < 0 ? FUserBookmarks.FindLast() : FUserBookmarks.FindFirst();
      if (delta != 0) delta += delta < 0 ? 1 : -1;
    }
    for (int32_t i = 0; i < std::abs(delta) && slot >= 0; ++i) {
      slot = delta > 0 ? FUserBookmarks.FindNext(slot) : FUserBookmarks.FindPrev(slot);
    }
    // This covers no marks at all and a walk past either end of the marks.
    if (slot < 0) return -19;
    return Moved(FAccessor->GotoRecord(FUserBookmarks.GetItem(slot)));
  });
}

int32_t TVdbCursor::DeleteMarkedRecords() {
  return Run([&] {
    RequireOpen();
    std::vector<int32_t> marked;
    // Each delete reaches RecordDeleted, which changes the marks, so the walk uses a copy.
    FUserBookmarks.WriteTo(marked);
    // Highest first: in a table that keeps its numbers dense a delete moves only the last
    // record, which is then never one still to be deleted.
    std::sort(marked.begin(), marked.end(), std::greater<>());
    int32_t deleted = 0;
    for (const int32_t recNo : marked) {
      // A marked number that no longer names a record is skipped and not counted.
      if (Moved(FAccessor->GotoRecord(recNo)) <= 0) continue;
      // The first failing delete raises; records deleted before it stay deleted.
      Check(FAccessor->DeleteRecord());
      ++deleted;
    }
    return deleted;
  });
}

}  // namespace vdb
