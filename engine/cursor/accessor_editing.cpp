// Record editing and value access of the accessor.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_run.h"

namespace vdb {

namespace {
// The pause between two attempts to protect a record being edited elsewhere.
constexpr auto kEditRetryPause = std::chrono::milliseconds(20);
}  // namespace

// True only while an edit, not an append, holds this record number in the work buffer. An append
// keeps FWorkRecordNo at 0 until Post, so it never matches a real record.
bool TVdbAccessor::EditsRecord(int32_t recNo) const {
  return FCurrentEditState == esEdit && FWorkRecordNo == recNo;
}

// Raises when the relation lacks the right bit or is read-only. Code 160 is raised with the
// relation's standard name as its argument; any other code is raised bare.
void TVdbAccessor::RequireRight(uint16_t right, int code) {
  if ((FRelation.Rights() & right) == 0 || FRelation.ReadOnly()) {
    if (code == 160) VdbRaise(160, {FRelation.StdName()});
    VdbRaise(code);
  }
}

// Any open edit or append is dropped before a new one starts, so its work buffer, pending large
// values and edit protection do not carry over.
void TVdbAccessor::CancelPending() {
  if (FCurrentEditState != esBrowse) Cancel();
}

// Resets the work buffer to RecordSize zero bytes and drops pending large values, then lets the
// relation fill it. The relation's InitRecord gets preset only when the relation has a record id.
// The id it wrote is read back into FWorkRecordId, which stays 0 without an id column.
int TVdbAccessor::InitRecord(bool preset) {
  return Run([&] {
    FWorkRecBuf.assign(static_cast<size_t>(FRelation.RecordSize()), 0);
    FPendingBlobs.clear();
    Require(FRelation.InitRecord(FWorkRecBuf.data(), preset && FRelation.HasRecordId()));
    FWorkRecordId = 0;
    if (FRelation.HasRecordId()) {
      FRelation.ColumnAccess().GetRecordId(FWorkRecBuf.data(), FRelation.RecordIdFieldNo(),
                                           FWorkRecordId);
    }
    return 0;
  });
}

// The order matters: rights, then cancel, then init, then save the position that Cancel returns
// to. FWorkRecordNo 0 marks that no stored record exists yet; Post fills it from the relation.
int TVdbAccessor::Append(bool newRecordId) {
  return Run([&] {
    RequireRight(rrAppend, 34);
    CancelPending();
    Require(InitRecord(newRecordId));
    FSavedPosition = CurrentPosition();
    FWorkRecordNo = 0;
    FCurrentEditState = esAppend;
    return 0;
  });
}

// The large values of the current record go with the copy as pending values: a block
// number is never shared between two records.
void TVdbAccessor::CopyLargeValuesOfCurrent() {
  const TVdbColumnDefs& columns = FRelation.ColumnDefs();
  // Positions are 0-based and column numbers 1-based, so position 2 is column 3. Memo and wide
  // memo text both go to Wide, blob bytes to Data, and every other type is skipped by the
  // continue.
  for (int position = 0; position < columns.Count(); ++position) {
    const int columnNo = position + 1;
    const int16_t type = columns.At(position).GetDataType()->GetColumnType();
    TVdbBlobData blob{static_cast<int16_t>(columnNo), {}, {}};
    if (type == dtMemo) {
      Require(FRelation.ReadMemo(FCurrentRecBuf.data(), columnNo, blob.Wide));
    } else if (type == dtWideMemo) {
      Require(FRelation.ReadWideMemo(FCurrentRecBuf.data(), columnNo, blob.Wide));
    } else if (type == dtBlob) {
      Require(FRelation.ReadBlob(FCurrentRecBuf.data(), columnNo, blob.Data));
    } else {
      continue;
    }
    SetPendingBlob(std::move(blob));
  }
}

int TVdbAccessor::AppendDuplicate() {
  return Run([&] {
    if (CurrentRecord() == nullptr) VdbRaise(182);
    // The bytes are copied before Append, because the Cancel of a pending append inside it can
    // move the current record.
    const std::vector<uint8_t> source = FCurrentRecBuf;
    Require(Append());
    // The id from InitRecord is kept because the copy overwrites the whole work buffer, id column
    // included. Writing it back keeps the duplicate from carrying the source's id.
    const int32_t id = FWorkRecordId;
    FWorkRecBuf = source;
    if (FRelation.HasRecordId()) {
      FRelation.ColumnAccess().SetRecordId(FWorkRecBuf.data(), FRelation.RecordIdFieldNo(), id);
    }
    CopyLargeValuesOfCurrent();
    return 0;
  });
}

void TVdbAccessor::WaitForEditProtection(int32_t recNo) {
  // A negative timeout counts as zero, which leaves one check and then the raise.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(FLockingTimeout, 0));
  for (;;) {
    const int result = FRelation.CheckEdit(recNo, this);
    if (result == 0) return;
    // Only result -105 is retried; any other nonzero result is raised at once. With a timeout of
    // 50, checks run at about 0, 20, 40 and 60 ms, and the one at 60 raises.
    if (result != -105 || std::chrono::steady_clock::now() >= deadline) Require(result);
    std::this_thread::sleep_for(kEditRetryPause);
  }
}

int TVdbAccessor::Edit() {
  return Run([&] {
    RequireRight(rrEdit, 160);
    CancelPending();
    if (FCurrentRecordNo <= 0 || FCurrentRecordNo > TableCount()) VdbRaise(182);
    const int32_t recNo = FCurrentRecordNo;
    // Protection is taken before the read, so the bytes read belong to a record already held for
    // this accessor.
    WaitForEditProtection(recNo);
    FWorkRecBuf.assign(static_cast<size_t>(FRelation.RecordSize()), 0);
    const int read = FRelation.ReadRecord(recNo, FWorkRecBuf.data());
    if (read < 0) {
      // A failed read releases the protection before the error is raised.
      FRelation.EndEdit(recNo);
      Require(read);
    }
    // The bytes as read are kept and handed to ReplaceRecord at Post next to the changed ones.
    FOrigRecBuf = FWorkRecBuf;
    FPendingBlobs.clear();
    FWorkRecordNo = recNo;
    FCurrentEditState = esEdit;
    return 0;
  });
}

int32_t TVdbAccessor::Post() {
  return Run([&]() -> int32_t {
    switch (FCurrentEditState) {
      case esBrowse:
        return 0;
      case esEdit: {
        // Raises if the current record moved away from the edited one or now lies beyond the
        // table.
        if (FWorkRecordNo != FCurrentRecordNo || FWorkRecordNo > TableCount()) VdbRaise(19);
        Require(FRelation.ReplaceRecord(FWorkRecBuf.data(), FOrigRecBuf.data(), FPendingBlobs,
                                        FWorkRecordNo));
        // If ReplaceRecord raises, the state stays esEdit with the protection held, so Cancel can
        // still release it.
        FCurrentEditState = esBrowse;
        FRelation.EndEdit(FWorkRecordNo);
        break;
      }
      case esAppend: {
        const int32_t recNo = Require(FRelation.AppendRecord(FWorkRecBuf.data(), FPendingBlobs));
        FCurrentEditState = esBrowse;
        FWorkRecordNo = recNo;
        break;
      }
    }
    FPendingBlobs.clear();
    // The record may stand elsewhere in the order now.
    TPosition position{FWorkRecordNo, -1, {}, -1};
    LocateCurrentInOrder(position);
    SetCurrent(std::move(position));
    FCurrentRecBufUpdated = false;
    // Returns the posted record's number, or 0 from browse state.
    return FCurrentRecordNo;
  });
}

void TVdbAccessor::Cancel() {
  switch (FCurrentEditState) {
    case esBrowse:
      return;
    case esEdit:
      FRelation.EndEdit(FWorkRecordNo);
      break;
    case esAppend:
      if (FWorkRecordId > 0) FRelation.CancelAutoNum(FWorkRecordId);
      // FSavedPosition is moved from here, so it serves one Cancel only. A record id taken by
      // InitRecord is handed back first.
      SetCurrent(std::move(FSavedPosition));
      break;
  }
  FCurrentEditState = esBrowse;
  FPendingBlobs.clear();
  FWorkRecordNo = 0;
  FWorkRecordId = 0;
}

int32_t TVdbAccessor::AppendRecord(uint8_t* record, const std::vector<TVdbBlobData>& blobs) {
  return Run([&] {
    // This path skips the work buffer and edit state. The new record becomes current at its place
    // in the order.
    const int32_t recNo = Require(FRelation.AppendRecord(record, blobs));
    TPosition position{recNo, -1, {}, -1};
    LocateCurrentInOrder(position);
    SetCurrent(std::move(position));
    return recNo;
  });
}

int TVdbAccessor::ReplaceRecord(uint8_t* record, const std::vector<TVdbBlobData>& blobs) {
  return Run([&] {
    const uint8_t* stored = CurrentRecord();
    if (stored == nullptr) VdbRaise(182);
    // The stored bytes are copied so the relation receives the record as it stood before the
    // replace.
    const std::vector<uint8_t> original(stored, stored + FRelation.RecordSize());
    Require(FRelation.ReplaceRecord(record, original.data(), blobs, FCurrentRecordNo));
    TPosition position{FCurrentRecordNo, -1, {}, -1};
    LocateCurrentInOrder(position);
    SetCurrent(std::move(position));
    FCurrentRecBufUpdated = false;
    return 0;
  });
}

int TVdbAccessor::DeleteRecord() {
  return Run([&] {
    const uint8_t* stored = CurrentRecord();
    if (stored == nullptr) VdbRaise(182);
    const std::vector<uint8_t> record(stored, stored + FRelation.RecordSize());
    // The table tells every accessor (this one too) where to go from here.
    Require(FRelation.DeleteRecord(record.data(), FCurrentRecordNo));
    return 0;
  });
}

// ---- values ---------------------------------------------------------------------------

uint8_t* TVdbAccessor::ValueRecord() {
  // During an edit or append, reads come from the work buffer, so unposted changes are visible.
  if (FCurrentEditState != esBrowse) return FWorkRecBuf.data();
  if (CurrentRecord() == nullptr) VdbRaise(182);
  return FCurrentRecBuf.data();
}

uint8_t* TVdbAccessor::EditedRecord() {
  // Raises in browse state. Setters call this first so nothing is written outside an edit or
  // append.
  if (FCurrentEditState == esBrowse) VdbRaise(181);
  return FWorkRecBuf.data();
}

int TVdbAccessor::GetValue(int columnNo, TVdbDataValue& value, const TVdbDataType& type) {
  return Run([&] {
    // Returns 1 when the column access reports a value, else 0.
    return FRelation.ColumnAccess().GetValue(ValueRecord(), columnNo, value, type) ? 1 : 0;
  });
}

int TVdbAccessor::SetValue(int columnNo, const TVdbDataValue& value, const TVdbDataType& type) {
  return Run([&] {
    FRelation.ColumnAccess().SetValue(EditedRecord(), columnNo, value, type);
    return 0;
  });
}

int TVdbAccessor::GetAsString(int columnNo, std::u16string& text) {
  return Run([&] { return FRelation.ColumnAccess().GetAsStringW(ValueRecord(), columnNo, text); });
}

int TVdbAccessor::SetAsStringA(int columnNo, std::string_view text) {
  return Run([&] {
    FRelation.ColumnAccess().SetAsStringA(EditedRecord(), columnNo, text);
    return 0;
  });
}

int TVdbAccessor::SetAsStringW(int columnNo, std::u16string_view text) {
  return Run([&] {
    FRelation.ColumnAccess().SetAsStringW(EditedRecord(), columnNo, text);
    return 0;
  });
}

const TVdbColumnDef& TVdbAccessor::LargeValueColumn(int columnNo, int16_t type, int code) const {
  const TVdbColumnDef& column = FRelation.ColumnAccess().Column(columnNo);
  // Raises the given code when the column's type differs from the one asked for.
  if (column.GetDataType()->GetColumnType() != type) VdbRaise(code);
  return column;
}

TVdbBlobData* TVdbAccessor::PendingBlob(int columnNo) {
  // Pending values exist only between an edit or append and its Post or Cancel. SetPendingBlob
  // keeps at most one per column, so the first match is the only one.
  if (FCurrentEditState == esBrowse) return nullptr;
  const auto found = std::find_if(FPendingBlobs.begin(), FPendingBlobs.end(),
                                  [&](const TVdbBlobData& b) { return b.ColumnNo == columnNo; });
  return found == FPendingBlobs.end() ? nullptr : &*found;
}

void TVdbAccessor::SetPendingBlob(TVdbBlobData blob) {
  if (TVdbBlobData* pending = PendingBlob(blob.ColumnNo)) {
    *pending = std::move(blob);
  } else {
    FPendingBlobs.push_back(std::move(blob));
  }
}

int TVdbAccessor::GetMemo(int columnNo, std::u16string& text) {
  return Run([&] {
    LargeValueColumn(columnNo, dtMemo, 169);
    // A pending value wins over the stored one, so a read after SetMemo in the same edit sees the
    // new text.
    if (const TVdbBlobData* pending = PendingBlob(columnNo)) {
      text = pending->Wide;
      return 0;
    }
    return Require(FRelation.ReadMemo(ValueRecord(), columnNo, text));
  });
}

int TVdbAccessor::SetMemo(int columnNo, std::u16string_view text) {
  return Run([&] {
    LargeValueColumn(columnNo, dtMemo, 169);
    // The result is unused; the call only raises outside an edit or append.
    EditedRecord();
    SetPendingBlob({static_cast<int16_t>(columnNo), {}, std::u16string(text)});
    return 0;
  });
}

int TVdbAccessor::GetWideMemo(int columnNo, std::u16string& text) {
  return Run([&] {
    LargeValueColumn(columnNo, dtWideMemo, 169);
    if (const TVdbBlobData* pending = PendingBlob(columnNo)) {
      text = pending->Wide;
      return 0;
    }
    return Require(FRelation.ReadWideMemo(ValueRecord(), columnNo, text));
  });
}

int TVdbAccessor::SetWideMemo(int columnNo, std::u16string_view text) {
  return Run([&] {
    LargeValueColumn(columnNo, dtWideMemo, 169);
    EditedRecord();
    SetPendingBlob({static_cast<int16_t>(columnNo), {}, std::u16string(text)});
    return 0;
  });
}

int TVdbAccessor::GetBlob(int columnNo, std::string& data) {
  return Run([&] {
    LargeValueColumn(columnNo, dtBlob, 168);
    if (const TVdbBlobData* pending = PendingBlob(columnNo)) {
      data = pending->Data;
      return 0;
    }
    return Require(FRelation.ReadBlob(ValueRecord(), columnNo, data));
  });
}

int TVdbAccessor::SetBlob(int columnNo, std::string_view data) {
  return Run([&] {
    LargeValueColumn(columnNo, dtBlob, 168);
    EditedRecord();
    SetPendingBlob({static_cast<int16_t>(columnNo), std::string(data), {}});
    return 0;
  });
}

int32_t TVdbAccessor::InitGetBlob(int columnNo) {
  return Run([&] {
    std::string data;
    Require(GetBlob(columnNo, data));
    // The whole value, pending or stored, is read once; the chunks are served from this copy.
    FBlobTransfer = std::move(data);
    FBlobTransferFieldNo = columnNo;
    FBlobTransferWriting = false;
    return static_cast<int32_t>(FBlobTransfer.size());
  });
}

int32_t TVdbAccessor::GetBlobChunk(int32_t offset, std::span<uint8_t> chunk) {
  // Returns 0 when no read transfer is open or the offset is negative.
  if (FBlobTransferFieldNo == 0 || FBlobTransferWriting || offset < 0) return 0;
  // The offset is clamped. With a size of 100 and a 32-byte chunk, offset 90 copies 10 bytes and
  // offset 150 copies 0.
  const size_t from = std::min(static_cast<size_t>(offset), FBlobTransfer.size());
  const size_t count = std::min(chunk.size(), FBlobTransfer.size() - from);
  std::copy_n(FBlobTransfer.begin() + static_cast<std::ptrdiff_t>(from), count, chunk.begin());
  return static_cast<int32_t>(count);
}

void TVdbAccessor::DoneGetBlob() {
  FBlobTransfer.clear();
  FBlobTransferFieldNo = 0;
}

int TVdbAccessor::InitSetBlob(int columnNo) {
  return Run([&] {
    LargeValueColumn(columnNo, dtBlob, 168);
    EditedRecord();
    // Chunks are only collected here; nothing reaches the record until DoneSetBlob.
    FBlobTransfer.clear();
    FBlobTransferFieldNo = columnNo;
    FBlobTransferWriting = true;
    return 0;
  });
}

int TVdbAccessor::SetBlobChunk(std::span<const uint8_t> chunk) {
  return Run([&] {
    if (FBlobTransferFieldNo == 0 || !FBlobTransferWriting) VdbRaise(181);
    FBlobTransfer.append(chunk.begin(), chunk.end());
    return 0;
  });
}

int TVdbAccessor::DoneSetBlob() {
  // With no write transfer open, the empty SetBlobChunk raises 181 inside Run and that result is
  // returned.
  if (FBlobTransferFieldNo == 0 || !FBlobTransferWriting) return SetBlobChunk({});
  // The gathered bytes become a pending blob value. The transfer state is reset whatever SetBlob
  // returns.
  const int result = SetBlob(FBlobTransferFieldNo, FBlobTransfer);
  FBlobTransfer.clear();
  FBlobTransferFieldNo = 0;
  FBlobTransferWriting = false;
  return result;
}

}  // namespace vdb
