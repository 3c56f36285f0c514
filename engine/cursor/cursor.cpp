/*
 * Implements a table cursor that wraps a TVdbAccessor for one base table and can be reached
 * through a process-wide integer handle. Open builds the accessor, hooks its deletion and relation
 * callbacks, and registers the handle. Close undoes this, removing filters and the link before the
 * accessor. Each public operation passes its body as a lambda to Run or Move; the body first
 * requires an open accessor, then sends the accessor's result through Check or Moved, which raise
 * on negative results. The callbacks keep the user bookmarks and the mark order in step with
 * deleted and renumbered records.
 */
#include "engine/cursor/cursor.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor_set.h"
#include "engine/cursor/cursor_run.h"

namespace vdb {
namespace {

constexpr int kInvalidAccess = 87;
constexpr int kNotPositioned = 182;
constexpr int kNotEditing = 181;
constexpr int kNoRecordIdColumn = 64;
constexpr int kNoDataField = 14;
constexpr int32_t kNoRecord = -19;

// The open cursors of the process by table handle. Handles count up and are not used twice.
class TCursorList {
 public:
  static TCursorList& Instance() {
    static TCursorList list;
    return list;
  }
  int32_t Add(TVdbCursor* cursor) {
    const std::lock_guard lock(FMutex);
    do {
      // Handles wrap from INT32_MAX back to 1 and skip any still in the map, so a handle is always
      // positive and distinct from every registered one.
      FLast = FLast == INT32_MAX ? 1 : FLast + 1;
    } while (FCursors.contains(FLast));
    FCursors[FLast] = cursor;
    return FLast;
  }
  void Remove(int32_t handle) {
    const std::lock_guard lock(FMutex);
    FCursors.erase(handle);
  }
  TVdbCursor* Get(int32_t handle) {
    const std::lock_guard lock(FMutex);
    const auto found = FCursors.find(handle);
    return found == FCursors.end() ? nullptr : found->second;
  }

 private:
  std::mutex FMutex;
  std::map<int32_t, TVdbCursor*> FCursors;  // guarded by FMutex
  int32_t FLast = 0;                        // guarded by FMutex
};

}  // namespace

TVdbCursor::TVdbCursor(TVdbLocalSession& session) : FSession(session) {}

TVdbCursor::~TVdbCursor() {
  // Closing in the destructor removes the cursor's handle from the cursor list.
  Close();
}

TVdbCursor* TVdbCursor::FromHandle(int32_t tableHdl) {
  // Registered handles are always positive, so zero and negatives are rejected without taking the
  // lock.
  return tableHdl > 0 ? TCursorList::Instance().Get(tableHdl) : nullptr;
}

TVdbCatalog& TVdbCursor::Catalog() const {
  return FSession.Catalog();
}

TVdbQueryServices& TVdbCursor::QueryServices() const {
  TVdbQueryServices* services = FSession.Services().QueryServices();
  if (services == nullptr) VdbRaise(187, {u"conditions without a query layer"});
  return *services;
}

void TVdbCursor::RequireOpen() const {
  if (!FAccessor) VdbRaise(kInvalidAccess);
}

int32_t TVdbCursor::Moved(const TVdbAccessor& accessor, int32_t result) {
  // A kNoRecord result with no accessor error is returned to the caller. Any other negative result
  // goes to Check and raises.
  return result == kNoRecord && accessor.LastError() == 0 ? kNoRecord : Check(accessor, result);
}

int32_t TVdbCursor::Check(const TVdbAccessor& accessor, int32_t result) {
  if (result >= 0) return result;
  // An error recorded by the accessor takes precedence and is thrown with its message. Otherwise
  // the negated result is raised as the error code.
  if (accessor.LastError() != 0)
    throw EVdbEngine(accessor.LastError(), accessor.LastErrorMessage());
  VdbRaise(-result);
}

bool TVdbCursor::CanModify() const {
  // Modifying needs an open accessor, some rights on the table, and a table not marked read-only.
  return FAccessor && (Table().Rights() & rrAll) != 0 && !Table().ReadOnly();
}

// ---- Opening and closing ----

int32_t TVdbCursor::Open(int rltnIdx, std::u16string name) {
  // Closing first releases any table this cursor already had open.
  Close();
  return Run([&] {
    TVdbBaseTable* table = Catalog().GetBaseTable(rltnIdx);
    if (table == nullptr) VdbRaise(kInvalidAccess);
    FAccessor = std::make_unique<TVdbAccessor>(*table, std::move(name),
                                               FSession.Services().LockingTimeout());
    // The callbacks capture this. Close resets the accessor that holds them before the cursor goes
    // away.
    FAccessor->OnRecordDeleted = [this](int32_t deleted, int32_t from, int32_t to) {
      RecordDeleted(deleted, from, to);
    };
    FAccessor->OnRelationChanged = [this] { RelationChanged(); };
    FAccessor->OnRelationEmptied = [this] { RelationEmptied(); };
    FRltnIdx = rltnIdx;
    FDFNo = rltnIdx;
    FBaseFiles = {rltnIdx};
    // Registration comes last in the lambda, so the handle is added only after the accessor and
    // its callbacks are in place.
    FTableHdl = TCursorList::Instance().Add(this);
    FPrimaryTableHdl = FTableHdl;
    return FTableHdl;
  });
}

void TVdbCursor::Close() {
  if (!FAccessor) return;
  // Any pending append or edit is cancelled before the link and the filters go.
  FAccessor->Cancel();
  DropLink();
  // The filters borrow the accessor; they go before it.
  FActiveCondition = nullptr;
  FAccessor->SetFilter(nullptr);
  DropUserFilter();
  // The handle is unregistered before the accessor is destroyed.
  TCursorList::Instance().Remove(FTableHdl);
  FAccessor.reset();
  FUserBookmarks.Clear();
  FMarkOrder.Clear();
  FUserRangeLower.clear();
  FUserRangeUpper.clear();
  FSorting.clear();
  FSortIndexNo = -1;
  FSortReverse = false;
  FMarksOrder = false;
  FActiveFilterKind = tfkNone;
  FUserFilterKind = tfkNone;
  FTableHdl = 0;
  FPrimaryTableHdl = 0;
  FRltnIdx = 0;
  FDFNo = 0;
  FDirtyFlag = false;
  FBaseFiles.clear();
  LockedFiles.clear();
}

// ---- Editing ----

int TVdbCursor::Append() {
  return Run([&] {
    RequireOpen();
    return Check(FAccessor->Append());
  });
}

int TVdbCursor::AppendDuplicate() {
  return Run([&] {
    RequireOpen();
    return Check(FAccessor->AppendDuplicate());
  });
}

int TVdbCursor::AppendWithIdInfo(int32_t recordId) {
  return Run([&] {
    RequireOpen();
    if (!Table().HasRecordId()) VdbRaise(kNoRecordIdColumn, {Table().StdName()});
    Check(FAccessor->Append(false));
    // The id is written into the work record, so it is stored when AppendConfirm posts that
    // record.
    Table().ColumnAccess().SetRecordId(FAccessor->WorkRecord(), Table().RecordIdFieldNo(),
                                       recordId);
    return 0;
  });
}

int32_t TVdbCursor::AppendConfirm() {
  return Run([&] {
    RequireOpen();
    const int32_t recNo = Check(FAccessor->Post());
    // A posted record joins the link's or filter's records at its place, or leaves them.
    if (UsesRecordSet()) {
      RebuildAccess(false);
      // The rebuild brings the record set up to date, so the dirty flag is cleared.
      FDirtyFlag = false;
    }
    return recNo;
  });
}

int TVdbCursor::AppendCancel() {
  return Run([&] {
    RequireOpen();
    FAccessor->Cancel();
    return 0;
  });
}

int TVdbCursor::Edit() {
  return Run([&] {
    RequireOpen();
    return Check(FAccessor->Edit());
  });
}

int32_t TVdbCursor::EditConfirm() {
  // Confirming an edit posts the work record through the same path as confirming an append.
  return AppendConfirm();
}

int TVdbCursor::EditCancel() {
  return AppendCancel();
}

int TVdbCursor::DeleteRecord() {
  return Run([&] {
    RequireOpen();
    return Check(FAccessor->DeleteRecord());
  });
}

// ---- Moving ----

int32_t TVdbCursor::First() {
  return Move(
      [&] {
        RequireOpen();
        return Moved(FAccessor->First());
      },
      kNoRecord);
}

int32_t TVdbCursor::Last() {
  return Move(
      [&] {
        RequireOpen();
        return Moved(FAccessor->Last());
      },
      kNoRecord);
}

int32_t TVdbCursor::Next() {
  return Move([&] {
    RequireOpen();
    return Moved(FAccessor->Next());
  });
}

int32_t TVdbCursor::Prior() {
  return Move([&] {
    RequireOpen();
    return Moved(FAccessor->Prior());
  });
}

int32_t TVdbCursor::MoveBy(int32_t delta) {
  return Move([&] {
    RequireOpen();
    return Moved(FAccessor->MoveBy(delta));
  });
}

int32_t TVdbCursor::SetRecordNo(int32_t recordNo) {
  return Move(
      [&] {
        RequireOpen();
        return Moved(FAccessor->GotoRecord(recordNo));
      },
      kNoRecord);
}

int32_t TVdbCursor::GetSequenceNo() {
  return Run([&] {
    RequireOpen();
    return Check(FAccessor->GetSequenceNo());
  });
}

int32_t TVdbCursor::SetSequenceNo(int32_t sequenceNo) {
  return Move(
      [&] {
        RequireOpen();
        return Moved(FAccessor->GotoSequenceNo(sequenceNo));
      },
      kNoRecord);
}

int32_t TVdbCursor::RecordCount() {
  return Run([&] {
    RequireOpen();
    const int32_t count = FAccessor->RecordCount();
    // -1 is returned as is, without going through Check, which would raise it.
    return count == -1 ? -1 : Check(count);
  });
}

// ---- Records and values ----

int TVdbCursor::GetRecord(std::span<uint8_t> buffer) {
  return Run([&] {
    RequireOpen();
    const auto size = static_cast<size_t>(RecordSize());
    if (buffer.size() < size) VdbRaise(kInvalidAccess);
    const uint8_t* record =
        FAccessor->EditState() != esBrowse ? FAccessor->WorkRecord() : FAccessor->CurrentRecord();
    if (record == nullptr) VdbRaise(kNotPositioned);
    std::copy_n(record, size, buffer.begin());
    return 0;
  });
}

int TVdbCursor::SetRecord(std::span<const uint8_t> buffer) {
  return Run([&] {
    RequireOpen();
    if (FAccessor->EditState() == esBrowse) VdbRaise(kNotEditing);
    const auto size = static_cast<size_t>(RecordSize());
    if (buffer.size() < size) VdbRaise(kInvalidAccess);
    // Only RecordSize bytes are copied; the rest of a longer buffer is ignored.
    std::copy_n(buffer.begin(), size, FAccessor->WorkRecord());
    return 0;
  });
}

int TVdbCursor::GetRecordField(int columnNo, TVdbDataValue& value, const TVdbDataType& type) {
  return Run([&] {
    RequireOpen();
    return Check(FAccessor->GetValue(columnNo, value, type));
  });
}

int TVdbCursor::SetFieldAsString(int columnNo, std::u16string_view text) {
  return Run([&] {
    RequireOpen();
    return Check(FAccessor->SetAsStringW(columnNo, text));
  });
}

int TVdbCursor::GetFieldSpec(int columnNo, TVdbFieldSpec& spec) {
  return Run([&] {
    RequireOpen();
    const TVdbColumnDefs& columns = Table().ColumnDefs();
    // Column numbers are 1-based here, while At takes the 0-based position.
    if (columnNo < 1 || columnNo > columns.Count()) {
      VdbRaise(kNoDataField, {kx::Format(u"%d", {columnNo})});
    }
    // A copy: describing a column clears a flag the table's own definition keeps.
    const std::unique_ptr<TVdbColumnDef> column = columns.At(columnNo - 1).Clone();
    spec = VdbGetFieldSpec(*column, static_cast<uint16_t>(columnNo), Table().Level());
    return 0;
  });
}

// ---- Told by the accessor ----

void TVdbCursor::RecordDeleted(int32_t deletedRecNo, int32_t movedFrom, int32_t movedTo) {
  FDirtyFlag = true;
  // A positive number means a record was deleted. Its marks go, and listeners get the number
  // together with 0.
  if (deletedRecNo > 0) {
    FUserBookmarks.Delete(deletedRecNo);
    FMarkOrder.Delete(deletedRecNo);
    if (FOnChangeProc) FOnChangeProc(FTableHdl, deletedRecNo, 0);
    return;
  }
  // The number moved to was given up by a deleted record; the moved record keeps its marks.
  for (TVdbBookmarkList* marks : {&FUserBookmarks, &FMarkOrder}) {
    // The entry for movedTo is removed first so the renamed entry is not a duplicate. With record
    // 10 moved to 4, the slot holding 4 is emptied and the slot holding 10 becomes 4.
    if (movedFrom != movedTo) marks->Delete(movedTo);
    const int32_t slot = marks->Find(movedFrom);
    if (slot >= 0) marks->SetItem(slot, movedTo);
  }
  // Listeners get the new number first, then the old one.
  if (FOnChangeProc) FOnChangeProc(FTableHdl, movedTo, movedFrom);
}

void TVdbCursor::RelationChanged() {
  FDirtyFlag = true;
}

void TVdbCursor::RelationEmptied() {
  FDirtyFlag = true;
  // Both lists are cleared, since the emptied table leaves no records for them to hold.
  FUserBookmarks.Clear();
  FMarkOrder.Clear();
}

}  // namespace vdb
