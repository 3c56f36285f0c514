// The dataset over an engine cursor: opening and closing, record buffers, fetching,
// positions, editing and change notices.
#include "dataset/components/vdb_dataset.h"

#include <algorithm>
#include <cstring>

#include "dataset/calls/engine_calls.h"
#include "dataset/calls/status.h"
#include "dataset/components/vdb_database.h"
#include "dataset/components/vdb_fields.h"
#include "dataset/components/velmora_errors.h"
#include "engine/definitions/column_def.h"
#include "engine/types/collation.h"
#include "engine/types/data_value.h"

namespace kx::dataset {
namespace {

using data::TBookmarkFlag;
using data::TGetMode;
using data::TGetResult;
using data::TRecordBuffer;

// The length of FFieldBuffer, set on each open.
constexpr int kFieldBufferSize = 512;
// Field-definition sizes for column types whose Param is not a length; see FieldSizeOf.
constexpr int kEnumSize = 40;
constexpr int kLinkSize = 255;
constexpr int kRelationSize = 8192;
constexpr int kGuidSize = 38;

// Rounds offset up to a multiple of alignment, which must be positive: AlignUp(13, 4) = (13 + 3) /
// 4 * 4 = 16, while AlignUp(16, 4) stays 16.
int AlignUp(int offset, int alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// The size of a field definition for a column: text its length, float and time their
// precision, and fixed sizes for enumerations, links, relations and GUIDs.
int FieldSizeOf(const vdb::TVdbFieldSpec& spec) {
  // Every type not listed, such as integers, dates or blobs, gets size 0.
  switch (spec.FldType) {
    case vdb::dtChar:
    case vdb::dtString:
    case vdb::dtWideString:
    case vdb::dtFloat:
    case vdb::dtTime:
      return static_cast<int>(spec.Param);
    case vdb::dtEnum:
      return kEnumSize;
    case vdb::dtLink:
      return kLinkSize;
    case vdb::dtRelation:
      return kRelationSize;
    case vdb::dtGuid:
      return kGuidSize;
    default:
      return 0;
  }
}

// Replaces every comma, not just the first; BuildFieldDefs applies it to auto-increment
// specifications.
std::u16string CommasToSemicolons(std::u16string text) {
  std::replace(text.begin(), text.end(), u',', u';');
  return text;
}

}  // namespace

// Maps an engine column type to a dataset field type. Enumerations, links and relations are read
// as wide strings; an unlisted type gives ftUnknown.
data::TFieldType VdbFieldTypeOf(int16_t columnType) {
  switch (columnType) {
    case vdb::dtChar:
    case vdb::dtString:
      return data::ftString;
    case vdb::dtInteger:
      return data::ftInteger;
    case vdb::dtSmallInt:
      return data::ftSmallint;
    case vdb::dtFloat:
      return data::ftFloat;
    case vdb::dtByte:
      return data::ftByte;
    case vdb::dtBoolean:
      return data::ftBoolean;
    case vdb::dtDate:
      return data::ftDate;
    case vdb::dtTime:
      return data::ftTime;
    case vdb::dtDateTime:
      return data::ftDateTime;
    case vdb::dtMemo:
      return data::ftMemo;
    case vdb::dtWideMemo:
      return data::ftWideMemo;
    case vdb::dtBlob:
      return data::ftBlob;
    case vdb::dtAutoInc:
      return data::ftAutoInc;
    case vdb::dtLargeInt:
      return data::ftLargeint;
    case vdb::dtGuid:
      return data::ftGuid;
    case vdb::dtWideString:
    case vdb::dtEnum:
    case vdb::dtLink:
    case vdb::dtRelation:
      return data::ftWideString;
    default:
      return data::ftUnknown;
  }
}

// This is many-to-one and not the inverse of VdbFieldTypeOf: ftCurrency becomes dtFloat, which
// maps back to ftFloat, and dtChar is never produced.
vdb::TVdbColumnType VdbColumnTypeOf(data::TFieldType fieldType) {
  switch (fieldType) {
    case data::ftString:
    case data::ftFixedChar:
      return vdb::dtString;
    case data::ftWideString:
    case data::ftFixedWideChar:
      return vdb::dtWideString;
    case data::ftSmallint:
      return vdb::dtSmallInt;
    case data::ftInteger:
    case data::ftWord:
      return vdb::dtInteger;
    case data::ftByte:
      return vdb::dtByte;
    case data::ftLargeint:
      return vdb::dtLargeInt;
    case data::ftAutoInc:
      return vdb::dtAutoInc;
    case data::ftBoolean:
      return vdb::dtBoolean;
    case data::ftFloat:
    case data::ftCurrency:
    case data::ftBCD:
      return vdb::dtFloat;
    case data::ftDate:
      return vdb::dtDate;
    case data::ftTime:
      return vdb::dtTime;
    case data::ftDateTime:
      return vdb::dtDateTime;
    case data::ftMemo:
    case data::ftFmtMemo:
      return vdb::dtMemo;
    case data::ftWideMemo:
      return vdb::dtWideMemo;
    case data::ftBlob:
    case data::ftGraphic:
    case data::ftTypedBinary:
    case data::ftBytes:
    case data::ftVarBytes:
      return vdb::dtBlob;
    case data::ftGuid:
      return vdb::dtGuid;
    default:
      return vdb::dtUnknown;
  }
}

TVdbDataSet::TVdbDataSet() = default;

// Closing here releases the cursor handle and the registration with the database component.
TVdbDataSet::~TVdbDataSet() {
  Close();
}

// Allowed only while inactive. Every trailing '/' or '\' is stripped, so "/data/db//" becomes
// "/data/db" and a name made only of separators becomes empty. FDatabase is cleared so the next
// open looks the component up again.
void TVdbDataSet::SetDatabaseName(std::u16string name) {
  CheckInactive();
  while (!name.empty() && (name.back() == u'\\' || name.back() == u'/')) name.pop_back();
  FDatabaseName = std::move(name);
  FDatabase = nullptr;
}

std::u16string TVdbDataSet::NameForMessages() const {
  return Name();
}

// 0 when no database component is bound; this is the session handed to VdbRaiseStatus.
int16_t TVdbDataSet::SessionHdl() const {
  return FDatabase != nullptr ? FDatabase->Handle() : 0;
}

void TVdbDataSet::RaiseStatus(std::u16string_view context, int code,
                              std::u16string_view expression) const {
  VdbRaiseStatus(SessionHdl(), context, code, expression);
}

// Only negative codes are errors. Any other value is returned so callers can use it as a result,
// as with the version and record size in InternalOpen.
int TVdbDataSet::Check(std::u16string_view context, int code) const {
  if (code < 0) RaiseStatus(context, code);
  return code;
}

// The component found for this dataset is kept in FDatabase until InternalClose or ReleaseDatabase
// drops it.
TVdbDatabase& TVdbDataSet::OpenDatabase() {
  FDatabase = &TVdbDatabase::ForDataSet(*this);
  return *FDatabase;
}

// Does nothing while active or unbound. The pointer is cleared before UnRegisterClient, in the
// same order as InternalClose, so no member points at a component that goes away during that call.
void TVdbDataSet::ReleaseDatabase() {
  if (Active() || FDatabase == nullptr) return;
  TVdbDatabase* database = FDatabase;
  FDatabase = nullptr;
  database->UnRegisterClient(this);
}

// Gives -1 when closed, when there is no active buffer, or when the table is empty outside insert
// state; otherwise it gives the engine record number stored with the buffer.
int32_t TVdbDataSet::RecordNo() {
  if (!Active() || ActiveBuffer() == nullptr || (IsEmpty() && State() != data::dsInsert)) {
    return -1;
  }
  return RecInfo(ActiveBuffer()).RecordNo;
}

// ---- Opening and closing ---------------------------------------------------------------------

void TVdbDataSet::InternalOpen() {
  // The order matters: the cursor must exist before its rights, notices and field specs are asked
  // for, and the record size must be known before LayOutBuffers.
  TVdbDatabase& database = OpenDatabase();
  FTableHdl = OpenCursorHandle();
  const std::u16string context = Format(msg::kOpeningVelmoraTable, {NameForMessages()});
  // The table counts as modifiable only when the engine returns exactly 1; other non-negative
  // values mean read-only, and negative ones raise.
  FCanModify = Check(context, vdb::VdbTableCanModify(FTableHdl)) == 1;
  Check(context, vdb::VdbTableRegisterChangeNotice(FTableHdl));
  database.RegisterClient(this);
  BuildFieldDefs();
  CreateAndBindFields();
  for (int i = 0; i < Fields().Count(); ++i) {
    auto* memo = dynamic_cast<data::TMemoField*>(&Fields()[i]);
    // Only narrow memos backed by a real column get a code page. FieldNo - 1 indexes
    // FFieldDefsVdb, because BuildFieldDefs fills it in the same order as the field definitions.
    if (memo == nullptr || memo->DataType() != data::ftMemo || memo->FieldNo() <= 0) continue;
    const vdb::TVdbCollation* collation =
        vdb::TVdbCollation::Find(FFieldDefsVdb[memo->FieldNo() - 1].Specification);
    // The code page comes from the collation named by the column's specification, or the engine's
    // own when none is found.
    memo->SetCodePage(collation != nullptr ? collation->CodePage() : vdb::kVdbEngineCodePage);
  }
  FTableLevel = Check(context, vdb::VdbTableGetVersion(FTableHdl));
  FRecordSize = Check(context, vdb::VdbTableGetRecordSize(FTableHdl));
  LayOutBuffers();
  FFieldBuffer.assign(kFieldBufferSize, 0);
  // Key buffers are allocated only after LayOutBuffers, because AllocRecordBuffer sizes them with
  // FRecBufSize.
  for (TRecordBuffer& key : FKeyBuffers) key = AllocRecordBuffer();
  // Before the first record, so the first gmNext fetch calls VdbTableFirst.
  FOutOfTableState = ootBOT;
  FilterNotPassed();
  PassFilterIfNeeded();
  AfterCursorOpened();
}

// Replaces the cursor while fields and buffers stay as they are. The old handle is deleted only
// after the new one has been obtained, and change notices are registered again on the new handle.
void TVdbDataSet::RenewCursor() {
  const int32_t old = FTableHdl;
  FTableHdl = OpenCursorHandle();
  if (old > 0) vdb::VdbTableDelete(old);
  Check(Format(msg::kOpeningVelmoraTable, {NameForMessages()}),
        vdb::VdbTableRegisterChangeNotice(FTableHdl));
  FOutOfTableState = ootBOT;
  FilterNotPassed();
  PassFilterIfNeeded();
}

// Rebuilds the dataset's field definitions and FFieldDefsVdb together, one entry per engine field
// spec, so index i of each describes the same column.
void TVdbDataSet::BuildFieldDefs() {
  const std::u16string context = Format(msg::kOpeningVelmoraTable, {NameForMessages()});
  std::vector<vdb::TVdbFieldSpec> specs;
  Check(context, vdb::VdbTableGetFieldSpecs(FTableHdl, specs));
  FieldDefs().Clear();
  FFieldDefsVdb.clear();
  for (const vdb::TVdbFieldSpec& spec : specs) {
    TVdbFieldDefVdb& column = FFieldDefsVdb.emplace_back();
    column.Name = spec.Name;
    column.FieldType = static_cast<int16_t>(spec.FldType);
    column.Flags = spec.Options;
    column.SizeOrPrecision = spec.Param;
    column.Position = spec.InternalPosition;
    column.Size = spec.InternalSize;
    column.Specification = spec.SelectOrLink;
    column.Calculation = spec.RangeOrFormula;
    // Each column's data type is asked of the engine by the spec's own number.
    Check(context, vdb::VdbTableGetDataType(FTableHdl, spec.No, column.DataType));

    const bool autoInc = spec.FldType == vdb::dtAutoInc;
    const bool calculated = (spec.Options & vdb::coCalculated) != 0;
    // Record ids carry no "required" flag of their own: they are never required.
    const bool required = !autoInc && (spec.Options & vdb::coNullable) == 0;
    data::TFieldDef& def =
        FieldDefs().Add(spec.Name, VdbFieldTypeOf(column.FieldType), FieldSizeOf(spec), required);
    // Calculated and auto-increment columns cannot be written through the dataset.
    def.SetReadOnly(calculated || autoInc);
    // For float and time columns, Param serves as both the size (see FieldSizeOf) and the
    // precision.
    if (spec.FldType == vdb::dtFloat || spec.FldType == vdb::dtTime) {
      def.SetPrecision(static_cast<int>(spec.Param));
    }
    if (autoInc) column.Specification = CommasToSemicolons(column.Specification);
  }
}

// Lays out one record buffer: the engine record, then the calculated fields, then an int32 blob
// slot, then an int32 relation slot, then TRecInfo. For a record size of 37 with no calculated
// fields, the blob slot is at 40 and the relation slot at 44. TRecInfo then starts at 48 aligned
// up to its own alignment (48 itself when that is 4).
void TVdbDataSet::LayOutBuffers() {
  FBlobCacheOfs = AlignUp(FRecordSize + CalcFieldsSize(), alignof(int32_t));
  FRelationsOfs = FBlobCacheOfs + static_cast<int>(sizeof(int32_t));
  FRecInfoOfs = AlignUp(FRelationsOfs + static_cast<int>(sizeof(int32_t)), alignof(TRecInfo));
  FRecBufSize = FRecInfoOfs + static_cast<int>(sizeof(TRecInfo));
}

void TVdbDataSet::InternalClose() {
  BeforeCursorClosed();
  // Key buffers are freed while the blob lists still exist, since FreeRecordBuffer drops each
  // buffer's blob cache first.
  for (TRecordBuffer& key : FKeyBuffers) {
    if (key != nullptr) FreeRecordBuffer(key);
    key = nullptr;
  }
  FSavedKey.clear();
  FFieldBuffer.clear();
  FBlobInfoList.clear();
  FFreeBlobSlots.clear();
  FRelationInfoList.clear();
  // The handle is reset to 0 so a second close deletes nothing and IsSequenced reports false.
  if (FTableHdl > 0) vdb::VdbTableDelete(FTableHdl);
  FTableHdl = 0;
  AfterCursorClosed();
  FFieldDefsVdb.clear();
  FOutOfTableState = ootBOT;
  // -1 means the filtered count is unknown and must be fetched again.
  FFilteredRecordCount = -1;
  FilterNotPassed();
  // An automatic database component may go with its last dataset: nothing of it is used
  // after this.
  TVdbDatabase* database = FDatabase;
  FDatabase = nullptr;
  if (database != nullptr) database->UnRegisterClient(this);
}

// ---- Record buffers --------------------------------------------------------------------------

TRecordBuffer TVdbDataSet::AllocRecordBuffer() {
  // The trailing () zero-fills the buffer; both slots start at -1, which WriteRecord takes as "no
  // blob entries".
  auto* buffer = new uint8_t[static_cast<size_t>(FRecBufSize)]();
  BlobSlot(buffer) = -1;
  RelationSlot(buffer) = -1;
  return buffer;
}

void TVdbDataSet::FreeRecordBuffer(TRecordBuffer buffer) {
  DropBlobCache(buffer);
  delete[] buffer;
}

// The calculated fields start right after the engine record bytes, matching LayOutBuffers.
uint8_t* TVdbDataSet::CalcFieldsArea(TRecordBuffer buffer) {
  return buffer + FRecordSize;
}

// Zeroes only the engine record bytes. RecordNo 0 marks a new record not yet in the table, unlike
// ClearRecordBuffer, where -1 marks no record at all.
void TVdbDataSet::InternalInitRecord(TRecordBuffer buffer) {
  DropBlobCache(buffer);
  std::memset(buffer, 0, static_cast<size_t>(FRecordSize));
  TRecInfo& info = RecInfo(buffer);
  info.SequenceNo = 0;
  info.RecordNo = 0;
  info.Deleted = 0;
}

void TVdbDataSet::ClearRecordBuffer(TRecordBuffer buffer) {
  DropBlobCache(buffer);
  std::memset(buffer, 0, static_cast<size_t>(FRecordSize));
  TRecInfo& info = RecInfo(buffer);
  info.SequenceNo = 0;
  info.RecordNo = -1;
  info.Deleted = 0;
}

// The blob cache is dropped after the read so the buffer does not keep blobs belonging to the
// record it showed before.
void TVdbDataSet::ReadCurrentRecord(TRecordBuffer buffer) {
  Check(msg::kFetchingRecords,
        vdb::VdbTableGetRecord(FTableHdl, {buffer, static_cast<size_t>(FRecordSize)}));
  DropBlobCache(buffer);
  TRecInfo& info = RecInfo(buffer);
  info.SequenceNo = 0;
  info.BookmarkFlag = data::bfCurrent;
  info.RecordNo = Check(msg::kFetchingRecords, vdb::VdbTableGetRecNo(FTableHdl));
  info.Deleted = 0;
}

// ---- Fetching --------------------------------------------------------------------------------

TGetResult TVdbDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  // Loops only to skip records the filter rejects; every other outcome returns.
  for (;;) {
    int32_t result = 0;
    switch (mode) {
      // A step of 0 re-reads the record under the cursor.
      case data::gmCurrent:
        result = vdb::VdbTableMoveBy(FTableHdl, 0);
        break;
      case data::gmNext:
        // From before the start, "next" means the first record; from past the end, "prior" (below)
        // means the last one.
        result = FOutOfTableState == ootBOT ? vdb::VdbTableFirst(FTableHdl)
                                            : vdb::VdbTableMoveBy(FTableHdl, 1);
        break;
      case data::gmPrior:
        result = FOutOfTableState == ootEOT ? vdb::VdbTableLast(FTableHdl)
                                            : vdb::VdbTableMoveBy(FTableHdl, -1);
        break;
    }
    // Running off the table: gmNext gives EOF and marks past the end, gmPrior gives BOF and marks
    // before the start. For gmCurrent, BOF is given when already before the start, and otherwise
    // EOF, marking past the end.
    if (result == vdb::vsRecordDoesNotExist) {
      TGetResult end = data::grEOF;
      if (mode == data::gmNext) {
        FOutOfTableState = ootEOT;
      } else if (mode == data::gmPrior) {
        FOutOfTableState = ootBOT;
        end = data::grBOF;
      } else if (FOutOfTableState == ootBOT) {
        end = data::grBOF;
      } else {
        FOutOfTableState = ootEOT;
      }
      ClearRecordBuffer(buffer);
      RecInfo(buffer).BookmarkFlag = end == data::grBOF ? data::bfBOF : data::bfEOF;
      return end;
    }
    // Any other negative status clears the buffer and gives grError, raising only when doCheck is
    // set.
    if (result < 0) {
      ClearRecordBuffer(buffer);
      if (doCheck) RaiseStatus(msg::kFetchingRecord, result);
      return data::grError;
    }
    FOutOfTableState = ootNone;
    ReadCurrentRecord(buffer);
    if (OnFilterRecord && Filtered() && !RecordPassesFilter(buffer)) {
      // A rejected current record turns the search forward, so gmCurrent yields the next record
      // that passes.
      if (mode == data::gmCurrent) mode = data::gmNext;
      continue;
    }
    return data::grOK;
  }
}

void TVdbDataSet::InternalFirst() {
  // While inserting, the record number is set to 0 instead of moving to the first record. "Record
  // does not exist" is not an error here, since an empty table has no first record.
  const int32_t result = State() == data::dsInsert ? vdb::VdbTableSetRecNo(FTableHdl, 0)
                                                   : vdb::VdbTableFirst(FTableHdl);
  if (result < 0 && result != vdb::vsRecordDoesNotExist) RaiseStatus(msg::kFetchingRecord, result);
  FOutOfTableState = ootBOT;
}

void TVdbDataSet::InternalLast() {
  const int32_t result = State() == data::dsInsert ? vdb::VdbTableSetRecNo(FTableHdl, 0)
                                                   : vdb::VdbTableLast(FTableHdl);
  if (result < 0 && result != vdb::vsRecordDoesNotExist) RaiseStatus(msg::kFetchingRecord, result);
  FOutOfTableState = ootEOT;
}

// Buffers not flagged as current (BOF, EOF and the like) are left to the base class. Otherwise the
// cursor moves to the buffer's record number, unless it is already there, and a failed move marks
// past the end.
void TVdbDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  if (GetBookmarkFlag(buffer) != data::bfCurrent) {
    data::TDataSet::InternalSetToRecord(buffer);
    return;
  }
  const int32_t wanted = RecInfo(buffer).RecordNo;
  if (vdb::VdbTableGetRecNo(FTableHdl) != wanted && vdb::VdbTableSetRecNo(FTableHdl, wanted) <= 0) {
    FOutOfTableState = ootEOT;
    return;
  }
  FOutOfTableState = ootNone;
}

void TVdbDataSet::InternalGotoBookmark(const data::TBookmark& bookmark) {
  int32_t recNo = 0;
  // A bookmark whose size is not that of an int32_t leaves recNo at 0.
  if (bookmark.size() == sizeof recNo) std::memcpy(&recNo, bookmark.data(), sizeof recNo);
  Check(msg::kGoingToBookmark, vdb::VdbTableSetRecNo(FTableHdl, recNo));
  FOutOfTableState = ootNone;
}

// The bookmark is the raw bytes of the buffer's engine record number.
void TVdbDataSet::GetBookmarkData(TRecordBuffer buffer, data::TBookmark& bookmark) const {
  const int32_t recNo = RecInfo(buffer).RecordNo;
  bookmark.resize(sizeof recNo);
  std::memcpy(bookmark.data(), &recNo, sizeof recNo);
}

void TVdbDataSet::SetBookmarkData(TRecordBuffer buffer, const data::TBookmark& bookmark) {
  int32_t recNo = 0;
  if (bookmark.size() == sizeof recNo) std::memcpy(&recNo, bookmark.data(), sizeof recNo);
  RecInfo(buffer).RecordNo = recNo;
}

TBookmarkFlag TVdbDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
  return static_cast<TBookmarkFlag>(RecInfo(buffer).BookmarkFlag);
}

void TVdbDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  RecInfo(buffer).BookmarkFlag = flag;
}

// ---- Changing records ------------------------------------------------------------------------

void TVdbDataSet::PositionOnLiveRecord(TRecordBuffer buffer, std::u16string_view context) {
  // The buffer may already be marked deleted by a change notice; it is checked again after the
  // refresh has applied new notices.
  if (RecInfo(buffer).Deleted != 0) data::DatabaseError(msg::kRecordDeleted, this);
  // What other programs changed is taken over first: their deletes mark the buffers and
  // their record moves renumber them, so that the record changed is the one shown.
  Check(context, vdb::VdbTableRefresh(FTableHdl, true));
  if (RecInfo(buffer).Deleted != 0) data::DatabaseError(msg::kRecordDeleted, this);
  const int32_t recNo = RecInfo(buffer).RecordNo;
  if (vdb::VdbTableGetRecNo(FTableHdl) != recNo) {
    Check(context, vdb::VdbTableSetRecNo(FTableHdl, recNo));
  }
}

// The record is read again once the engine is in edit mode, so the buffer holds current values. If
// that read fails, the edit is cancelled before rethrowing so the cursor is not left in edit mode.
void TVdbDataSet::InternalEdit() {
  TRecordBuffer buffer = ActiveBuffer();
  PositionOnLiveRecord(buffer, msg::kEnteringRecord);
  Check(msg::kEnteringRecord, vdb::VdbTableEdit(FTableHdl));
  try {
    ReadCurrentRecord(buffer);
  } catch (...) {
    vdb::VdbTableEditCancel(FTableHdl);
    throw;
  }
  FOutOfTableState = ootNone;
}

void TVdbDataSet::InternalInsert() {
  StartAppend();
}

// Starts an engine append and reads the new record's initial bytes into the active buffer; a
// failed read cancels the append before raising. RecordNo 0 marks the record as not yet stored,
// which makes GetRecNo return -1.
void TVdbDataSet::StartAppend() {
  TRecordBuffer buffer = ActiveBuffer();
  const std::u16string context = Format(msg::kInsertingRecord, {NameForMessages()});
  Check(context, vdb::VdbTableAppend(FTableHdl));
  const int read = vdb::VdbTableGetRecord(FTableHdl, {buffer, static_cast<size_t>(FRecordSize)});
  if (read < 0) {
    vdb::VdbTableAppendCancel(FTableHdl);
    RaiseStatus(context, read);
  }
  DropBlobCache(buffer);
  TRecInfo& info = RecInfo(buffer);
  info.RecordNo = 0;
  info.SequenceNo = 0;
  info.Deleted = 0;
}

// The record bytes go first, then each changed blob of the buffer's slot. Confirming the edit or
// append is left to the caller.
void TVdbDataSet::WriteRecord(TRecordBuffer buffer) {
  const std::u16string context = State() == data::dsEdit
                                     ? Format(msg::kWritingRecord, {NameForMessages()})
                                     : Format(msg::kAppendingRecord, {NameForMessages()});
  Check(context, vdb::VdbTableSetRecord(FTableHdl, {buffer, static_cast<size_t>(FRecordSize)}));
  const int32_t slot = BlobSlot(buffer);
  if (slot < 0) return;
  for (const std::unique_ptr<TBlobEntry>& entry : *FBlobInfoList[static_cast<size_t>(slot)]) {
    if (!entry->Changed) continue;
    const TVdbFieldDefVdb& column = FFieldDefsVdb[static_cast<size_t>(entry->FieldNo - 1)];
    // A wide memo holds two-byte characters, so an odd byte count such as 5 is refused before
    // anything is written.
    if (column.FieldType == vdb::dtWideMemo && entry->Data.size() % 2 != 0) {
      data::DatabaseErrorFmt(msg::kWideMemoOdd, {column.Name}, this);
    }
    Check(msg::kWritingBlob, vdb::VdbTableSetBlob(FTableHdl, entry->FieldNo, entry->Data));
  }
}

// An edit first moves the cursor back to the buffer's record, which may have moved since, and then
// confirms the edit; an insert confirms the append started by StartAppend. The cached filtered
// count is dropped either way.
void TVdbDataSet::InternalPost() {
  FFilteredRecordCount = -1;
  TRecordBuffer buffer = ActiveBuffer();
  if (State() == data::dsEdit) {
    const std::u16string context = Format(msg::kWritingRecord, {NameForMessages()});
    const int32_t recNo = RecInfo(buffer).RecordNo;
    if (vdb::VdbTableGetRecNo(FTableHdl) != recNo) {
      Check(context, vdb::VdbTableSetRecNo(FTableHdl, recNo));
    }
    WriteRecord(buffer);
    Check(context, vdb::VdbTableEditConfirm(FTableHdl));
  } else {
    WriteRecord(buffer);
    Check(Format(msg::kAppendingRecord, {NameForMessages()}),
          vdb::VdbTableAppendConfirm(FTableHdl));
  }
  FOutOfTableState = ootNone;
}

// Outside edit and insert states there is nothing to cancel.
void TVdbDataSet::InternalCancel() {
  if (State() == data::dsEdit) {
    Check(msg::kCancellingEdit, vdb::VdbTableEditCancel(FTableHdl));
    return;
  }
  if (State() != data::dsInsert) return;
  TRecordBuffer buffer = ActiveBuffer();
  Check(msg::kCancellingInsert,
        vdb::VdbTableSetRecord(FTableHdl, {buffer, static_cast<size_t>(FRecordSize)}));
  Check(msg::kCancellingInsert, vdb::VdbTableAppendCancel(FTableHdl));
  // Back to the record current before the insert, or the last one.
  if (vdb::VdbTableGetRecNo(FTableHdl) > 0) {
    FOutOfTableState = ootNone;
  } else {
    FOutOfTableState = vdb::VdbTableLast(FTableHdl) > 0 ? ootNone : ootEOT;
  }
}

// Read-only datasets are refused before anything changes. An open engine edit is cancelled first,
// then the record is checked for deletion by others and the cursor is positioned on it.
void TVdbDataSet::InternalDelete() {
  TRecordBuffer buffer = ActiveBuffer();
  if (!FCanModify) data::DatabaseError(data::msg::kDataSetReadOnly, this);
  if (State() == data::dsEdit) Check(msg::kCancellingEdit, vdb::VdbTableEditCancel(FTableHdl));
  PositionOnLiveRecord(buffer, msg::kDeletingRecord);
  FFilteredRecordCount = -1;
  Check(msg::kDeletingRecord, vdb::VdbTableDeleteRecord(FTableHdl));
  // Past the end when the cursor stands on no record after the delete, as when the last record
  // went.
  FOutOfTableState = vdb::VdbTableGetRecNo(FTableHdl) > 0 ? ootNone : ootEOT;
}

// The append flag is ignored: the record is always appended. Any failure after VdbTableAppend
// cancels the append before rethrowing.
void TVdbDataSet::InternalAddRecord(TRecordBuffer buffer, bool /*append*/) {
  FFilteredRecordCount = -1;
  Check(msg::kAddingRecord, vdb::VdbTableAppend(FTableHdl));
  try {
    WriteRecord(buffer);
    Check(msg::kAddingRecord, vdb::VdbTableAppendConfirm(FTableHdl));
  } catch (...) {
    vdb::VdbTableAppendCancel(FTableHdl);
    throw;
  }
  FOutOfTableState = ootNone;
}

// Drops the cached filtered count and takes over the engine's changes.
void TVdbDataSet::InternalRefresh() {
  FFilteredRecordCount = -1;
  Check(msg::kFetchingRecords, vdb::VdbTableRefresh(FTableHdl, true));
}

// ---- Change notices --------------------------------------------------------------------------

bool TVdbDataSet::ActiveRecordDeleted() const {
  const TRecordBuffer buffer = ActiveBuffer();
  return Active() && buffer != nullptr && RecInfo(buffer).Deleted != 0;
}

// Applies a change notice to the buffered records. Notices with recordA <= 0 are ignored. A buffer
// showing recordA is marked deleted, and one showing recordB takes recordA as its number: for (5,
// 9), buffer 5 is marked deleted and buffer 9 becomes 5. Unsequenced tables keep the sequence
// number equal to the record number.
void TVdbDataSet::ChangeNotice(int32_t recordA, int32_t recordB) {
  if (!Active() || recordA <= 0) return;
  const bool sequenced = IsSequenced();
  for (int i = 0; i < BufferedCount(); ++i) {
    TRecInfo& info = RecInfo(BufferAt(i));
    if (info.RecordNo == recordA) {
      info.Deleted = 1;
    } else if (recordB > 0 && info.RecordNo == recordB) {
      info.RecordNo = recordA;
      if (!sequenced) info.SequenceNo = recordA;
    }
  }
}

// ---- Counting and positions ------------------------------------------------------------------

int TVdbDataSet::GetRecordCount() {
  // With a filter handler, only fetching knows how many records pass. Without one, the engine's
  // count is used; -1 is passed on and anything lower raises.
  if (OnFilterRecord && Filtered()) return CountByFetching();
  const int32_t count = vdb::VdbTableGetRecordCount(FTableHdl);
  if (count < -1) RaiseStatus(msg::kFetchingRecords, count);
  return count;
}

// Counts by walking the whole table with a scratch buffer and caches the result until a post,
// delete, add, refresh or close resets it to -1. CursorPosChanged is called before and after,
// because the walk moves the engine cursor off the active record.
int TVdbDataSet::CountByFetching() {
  if (FFilteredRecordCount >= 0) return FFilteredRecordCount;
  TRecordBuffer scratch = AllocRecordBuffer();
  int count = 0;
  try {
    CursorPosChanged();
    InternalFirst();
    while (GetRecord(scratch, data::gmNext, true) == data::grOK) ++count;
  } catch (...) {
    FreeRecordBuffer(scratch);
    throw;
  }
  FreeRecordBuffer(scratch);
  CursorPosChanged();
  FFilteredRecordCount = count;
  return count;
}

// False with no open cursor; otherwise true only when the engine returns exactly 1.
bool TVdbDataSet::IsSequenced() const {
  return FTableHdl > 0 && vdb::VdbTableIsSequenced(FTableHdl) == 1;
}

// Runs only when some buffer has sequence number 0. Unsequenced tables reuse the record numbers.
// Sequenced ones take the active record's sequence number and number the others by their distance
// from it: active index 2 with sequence 10 gives buffers 0 to 4 the numbers 8 to 12. A
// non-positive answer from the engine leaves them unchanged.
void TVdbDataSet::RecomputeSequenceNumbers() {
  bool unknown = false;
  for (int i = 0; i < BufferedCount(); ++i)
    unknown = unknown || RecInfo(BufferAt(i)).SequenceNo == 0;
  if (!unknown) return;
  if (!IsSequenced()) {
    for (int i = 0; i < BufferedCount(); ++i) {
      TRecInfo& info = RecInfo(BufferAt(i));
      info.SequenceNo = info.RecordNo;
    }
    return;
  }
  UpdateCursorPos();
  const int32_t active = vdb::VdbTableGetSequenceNo(FTableHdl);
  if (active <= 0) return;
  for (int i = 0; i < BufferedCount(); ++i) {
    RecInfo(BufferAt(i)).SequenceNo = active + (i - ActiveIndex());
  }
}

int TVdbDataSet::GetRecNo() {
  if (State() == data::dsInsert || IsEmpty() || ActiveBuffer() == nullptr) return -1;
  // A record just posted is not read back yet (the state has changed, the window is still
  // to follow): its number is unknown, and going to it would move the cursor off the
  // record the window is about to show.
  if (RecInfo(ActiveBuffer()).RecordNo <= 0) return -1;
  RecomputeSequenceNumbers();
  const int32_t sequenceNo = RecInfo(ActiveBuffer()).SequenceNo;
  // A sequence number still unknown is reported as -1.
  return sequenceNo > 0 ? sequenceNo : -1;
}

bool TVdbDataSet::InternalSetRecNo(int recNo) {
  // False when the engine cannot reach that sequence number; the position state changes only on
  // success.
  if (vdb::VdbTableSetSequenceNo(FTableHdl, recNo) <= 0) return false;
  FOutOfTableState = ootNone;
  return true;
}

// ---- Key buffers -----------------------------------------------------------------------------

data::TRecordBuffer TVdbDataSet::GetStateBuffer() {
  // While a key is being set, fields read and write the current key buffer instead of a record
  // buffer.
  if (State() == data::dsSetKey) return FKeyBuffers[FCurrentKeyIndex];
  return data::TDataSet::GetStateBuffer();
}

void TVdbDataSet::ClearKeyBuffer(TKeyIndex index) {
  InternalInitRecord(FKeyBuffers[index]);
}

// Requires browse mode. A copy of the key is saved before entering dsSetKey so that
// InternalPostKey can restore it if the key is not committed.
void TVdbDataSet::SetKeyBuffer(TKeyIndex index, bool clear) {
  CheckBrowseMode();
  FCurrentKeyIndex = index;
  if (clear) ClearKeyBuffer(index);
  const TRecordBuffer key = FKeyBuffers[index];
  FSavedKey.assign(key, key + FRecordSize);
  SetState(data::dsSetKey);
  DataEvent(data::deDataSetChange, 0);
}

void TVdbDataSet::InternalPostKey(bool commit) {
  // A cancelled key is restored only when the saved copy has the current record size; the copy is
  // always discarded.
  if (!commit && FSavedKey.size() == static_cast<size_t>(FRecordSize)) {
    std::copy(FSavedKey.begin(), FSavedKey.end(), FKeyBuffers[FCurrentKeyIndex]);
  }
  FSavedKey.clear();
}

// ---- Fields ----------------------------------------------------------------------------------

std::unique_ptr<data::TField> TVdbDataSet::CreateFieldObject(const data::TFieldDef& def) {
  // Strings, wide strings, large integers and blobs get field classes of their own, sized from the
  // definition; every other type falls back to the base class.
  switch (def.DataType()) {
    case data::ftString:
      return std::make_unique<TVdbStringField>(def.Size());
    case data::ftWideString:
      return std::make_unique<TVdbWideStringField>(def.Size());
    case data::ftLargeint:
      return std::make_unique<TVdbLargeIntField>();
    case data::ftBlob:
      return std::make_unique<TVdbBlobField>();
    default:
      return data::TDataSet::CreateFieldObject(def);
  }
}

const TVdbFieldDefVdb& TVdbDataSet::ColumnOf(const data::TField& field) const {
  const int fieldNo = field.FieldNo();
  // FieldNo is 1-based. Fields with no column of their own, FieldNo 0 or below, or beyond the
  // columns, raise "field not found".
  if (fieldNo < 1 || fieldNo > static_cast<int>(FFieldDefsVdb.size())) {
    data::DatabaseErrorFmt(data::msg::kFieldNotFound, {field.FieldName()}, this);
  }
  return FFieldDefsVdb[static_cast<size_t>(fieldNo - 1)];
}

}  // namespace kx::dataset
