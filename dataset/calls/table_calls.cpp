// Tables: cursors on relations, moving, records, editing and large values.
#include <cstring>

#include "dataset/calls/call_registry.h"
#include "engine/catalog/catalog.h"
#include "engine/types/string_type.h"

namespace vdb {
namespace {

using calls::RunSession;
using calls::RunTable;
using calls::TCallRegistry;

// The cursor's answer when a move finds no record. Reached turns it into -11.
constexpr int32_t kNoRecord = -19;
// Raised by VdbTableEmpty on a cursor that cannot modify. VdbStatusOfEngineError groups this code
// with the read-only status -30.
constexpr int kNoWritePermission = 160;

// Moving answers -11 when the order has no (further) record.
int32_t Reached(int32_t result) {
  // Every other answer, positive positions and other failures alike, passes through unchanged.
  return result == kNoRecord ? vsRecordDoesNotExist : result;
}

// Reports the cursor's lost and renumbered records to its session's change-notice callback.
void ForwardChanges(int16_t sessionHdl, int32_t tableHdl, int32_t recordA, int32_t recordB) {
  // The callback is looked up at each notice rather than when it is registered, so a later change
  // of the session's callback takes effect. An empty callback means no notice is sent.
  const TVdbChangeNoticeProc callback = TCallRegistry::Instance().State(sessionHdl).ChangeNotice;
  if (callback) callback(sessionHdl, tableHdl, recordA, recordB);
}

// Field numbers count from 1. A number out of range raises engine error 83 with that number, and a
// column that is not memo, wide memo or blob raises 168. The returned column decides how the value
// is converted.
const TVdbColumnDef& LargeValueColumn(const TVdbCursor& cursor, int fieldNo) {
  const TVdbColumnDefs& columns = cursor.Table().ColumnDefs();
  if (fieldNo < 1 || fieldNo > columns.Count()) VdbRaise(83, {fieldNo});
  const TVdbColumnDef& column = columns.At(fieldNo - 1);
  const int16_t type = column.GetColumnType();
  if (type != dtMemo && type != dtWideMemo && type != dtBlob) VdbRaise(168);
  return column;
}

// Columns that are not string types, such as blobs, fall back to the engine collation.
const TVdbCollation& CollationOf(const TVdbColumnDef& column) {
  const auto* type = dynamic_cast<const TVdbStringType*>(column.GetDataType());
  return type != nullptr ? type->GetCollation() : TVdbCollation::Engine();
}

// Writes each UTF-16 unit as two bytes, low byte first, whatever the host byte order. For example,
// 0x0150 becomes 0x50 then 0x01.
std::vector<uint8_t> WideBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return bytes;
}

// The reverse of WideBytes. An odd trailing byte is dropped, so 3 bytes give 1 character.
std::u16string WideText(std::span<const uint8_t> bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return text;
}

// A read request on a table for the life of the object (others' changes are taken over
// when it is granted).
class TReadRequest {
 public:
  // WaitRead runs in the constructor and EndRead in the destructor, so the request ends on every
  // return or throw. Copying is deleted so that EndRead cannot run twice for one request.
  explicit TReadRequest(TVdbBaseTable& table) : FTable(table) { FTable.WaitRead(); }
  ~TReadRequest() { FTable.EndRead(); }
  TReadRequest(const TReadRequest&) = delete;
  TReadRequest& operator=(const TReadRequest&) = delete;

 private:
  TVdbBaseTable& FTable;
};

}  // namespace

// ---- Opening and describing ----------------------------------------------------------------

int32_t VdbTableCreate(int16_t sessionHdl, int16_t rltnHdl, std::u16string_view name) {
  return RunSession(sessionHdl, vsEngineError, [&](TVdbLocalSession& session) -> int32_t {
    // An unknown relation answers -17 before any cursor is built. A failed Open returns its own
    // status, the local cursor is destroyed, and only opened cursors are registered.
    if (session.Catalog().GetBaseTable(rltnHdl) == nullptr) return vsInvalidRelationHandle;
    auto cursor = std::make_unique<TVdbCursor>(session);
    const int32_t handle = cursor->Open(rltnHdl, std::u16string(name));
    if (handle <= 0) return handle;
    TCallRegistry::Instance().AddCursor(sessionHdl, std::move(cursor));
    return handle;
  });
}

int VdbTableDelete(int32_t tableHdl) {
  // Taking the cursor out of the registry first makes the handle invalid before Close runs. The
  // cursor is destroyed when this function returns.
  std::unique_ptr<TVdbCursor> cursor = TCallRegistry::Instance().TakeCursor(tableHdl);
  if (!cursor) return vsInvalidTableHandle;
  cursor->Close();
  return 0;
}

int VdbTableGetSession(int32_t tableHdl) {
  int16_t sessionHdl = 0;
  if (TCallRegistry::Instance().Cursor(tableHdl, &sessionHdl) == nullptr) {
    return vsInvalidTableHandle;
  }
  // Answers the positive handle of the session the cursor was registered under.
  return sessionHdl;
}

int VdbTableGetNumFields(int32_t tableHdl) {
  return RunTable(tableHdl, vsEngineError,
                  [&](TVdbCursor& cursor) { return cursor.Table().ColumnDefs().Count(); });
}

int VdbTableGetFieldSpecs(int32_t tableHdl, std::vector<TVdbFieldSpec>& specs) {
  return RunTable(tableHdl, vsEngineError, [&](TVdbCursor& cursor) -> int32_t {
    // The specs are cleared, then filled with one entry per column in column order. On a failing
    // column, the entries up to and including that column remain.
    specs.clear();
    const int count = cursor.Table().ColumnDefs().Count();
    for (int no = 1; no <= count; ++no) {
      const int result = cursor.GetFieldSpec(no, specs.emplace_back());
      if (result < 0) return result;
    }
    return 0;
  });
}

int VdbTableGetDataType(int32_t tableHdl, int fieldNo, const TVdbDataType*& type) {
  return RunTable(tableHdl, vsUnknownColumn, [&](TVdbCursor& cursor) {
    // Field numbers count from 1. A failure here answers -10 unless it has a closer status.
    type = cursor.Table().ColumnAccess().Column(fieldNo).GetDataType();
    return 0;
  });
}

int VdbTableGetRecordSize(int32_t tableHdl) {
  // This is the buffer size that GetRecord and SetRecord require.
  return RunTable(tableHdl, vsEngineError, [&](TVdbCursor& cursor) { return cursor.RecordSize(); });
}

int VdbTableGetVersion(int32_t tableHdl) {
  return RunTable(tableHdl, vsEngineError,
                  [&](TVdbCursor& cursor) { return static_cast<int>(cursor.Table().Level()); });
}

int VdbTableCanModify(int32_t tableHdl) {
  return RunTable(tableHdl, vsEngineError,
                  [&](TVdbCursor& cursor) { return cursor.CanModify() ? 1 : 0; });
}

int VdbTableIsSequenced(int32_t tableHdl) {
  return RunTable(tableHdl, vsEngineError, [&](TVdbCursor& cursor) {
    // The cursor counts as sequenced whenever its access type is anything other than record-number
    // order.
    return cursor.Accessor().AccessType() != tatRecordNo ? 1 : 0;
  });
}

int VdbTableRegisterChangeNotice(int32_t tableHdl) {
  int16_t sessionHdl = 0;
  TVdbCursor* cursor = TCallRegistry::Instance().Cursor(tableHdl, &sessionHdl);
  if (cursor == nullptr) return vsInvalidTableHandle;
  // The session handle is captured by value, and the cursor passes its own handle as an argument
  // at each notice.
  cursor->SetOnChangeProc([sessionHdl](int32_t handle, int32_t recordA, int32_t recordB) {
    ForwardChanges(sessionHdl, handle, recordA, recordB);
  });
  return 0;
}

// ---- Moving ---------------------------------------------------------------------------------

int32_t VdbTableFirst(int32_t tableHdl) {
  return RunTable(tableHdl, vsReadError,
                  [&](TVdbCursor& cursor) { return Reached(cursor.First()); });
}

int32_t VdbTableLast(int32_t tableHdl) {
  return RunTable(tableHdl, vsReadError,
                  [&](TVdbCursor& cursor) { return Reached(cursor.Last()); });
}

int32_t VdbTableMoveBy(int32_t tableHdl, int32_t delta) {
  return RunTable(tableHdl, vsReadError,
                  [&](TVdbCursor& cursor) { return Reached(cursor.MoveBy(delta)); });
}

int32_t VdbTableSetRecNo(int32_t tableHdl, int32_t recNo) {
  return RunTable(tableHdl, vsReadError,
                  [&](TVdbCursor& cursor) { return Reached(cursor.SetRecordNo(recNo)); });
}

int32_t VdbTableGetRecNo(int32_t tableHdl) {
  // There is no Reached here: the cursor's answer passes straight through.
  return RunTable(tableHdl, vsEngineError,
                  [&](TVdbCursor& cursor) { return cursor.GetRecordNo(); });
}

int32_t VdbTableGetSequenceNo(int32_t tableHdl) {
  return RunTable(tableHdl, vsEngineError,
                  [&](TVdbCursor& cursor) { return cursor.GetSequenceNo(); });
}

int32_t VdbTableSetSequenceNo(int32_t tableHdl, int32_t sequenceNo) {
  return RunTable(tableHdl, vsReadError,
                  [&](TVdbCursor& cursor) { return Reached(cursor.SetSequenceNo(sequenceNo)); });
}

int32_t VdbTableGetRecordCount(int32_t tableHdl) {
  // -1 (unknown) is an answer, not a failure.
  TVdbCursor* cursor = TCallRegistry::Instance().Cursor(tableHdl);
  // This call skips RunTable and also checks IsOpen. A closed cursor answers -101, like an unknown
  // handle.
  if (cursor == nullptr || !cursor->IsOpen()) return vsInvalidTableHandle;
  const int32_t count = cursor->RecordCount();
  // For example, 5 answers 5 and -1 answers -1. Only values below -1 go through calls::Status,
  // with -201 as the fallback.
  if (count >= -1) return count;
  return calls::Status(cursor->Session().Services(), count, vsReadError);
}

int VdbTableRefresh(int32_t tableHdl, bool checkNet) {
  return RunTable(tableHdl, vsReadError,
                  [&](TVdbCursor& cursor) { return cursor.Refresh(checkNet); });
}

// ---- Records --------------------------------------------------------------------------------

int VdbTableGetRecord(int32_t tableHdl, std::span<uint8_t> buffer) {
  return RunTable(tableHdl, vsReadError, [&](TVdbCursor& cursor) -> int32_t {
    // A buffer shorter than the record answers -103 before the cursor is touched. A longer buffer
    // is accepted.
    if (buffer.size() < static_cast<size_t>(cursor.RecordSize())) return vsBufferTooSmall;
    return cursor.GetRecord(buffer);
  });
}

int VdbTableSetRecord(int32_t tableHdl, std::span<const uint8_t> buffer) {
  return RunTable(tableHdl, vsCannotWriteRecord, [&](TVdbCursor& cursor) -> int32_t {
    if (buffer.size() < static_cast<size_t>(cursor.RecordSize())) return vsBufferTooSmall;
    return cursor.SetRecord(buffer);
  });
}

// ---- Editing --------------------------------------------------------------------------------

int VdbTableAppend(int32_t tableHdl) {
  return RunTable(tableHdl, vsCannotWriteRecord, [&](TVdbCursor& cursor) {
    // A cursor with a link appends through AppendLinked instead of Append.
    return cursor.HasLink() ? cursor.AppendLinked() : cursor.Append();
  });
}

int VdbTableAppendDuplicate(int32_t tableHdl) {
  return RunTable(tableHdl, vsCannotWriteRecord,
                  [&](TVdbCursor& cursor) { return cursor.AppendDuplicate(); });
}

int32_t VdbTableAppendConfirm(int32_t tableHdl) {
  // On success this answers a positive value, as the test fixture expects.
  return RunTable(tableHdl, vsCannotWriteRecord,
                  [&](TVdbCursor& cursor) { return cursor.AppendConfirm(); });
}

int VdbTableAppendCancel(int32_t tableHdl) {
  return RunTable(tableHdl, vsEngineError,
                  [&](TVdbCursor& cursor) { return cursor.AppendCancel(); });
}

int VdbTableEdit(int32_t tableHdl) {
  return RunTable(tableHdl, vsCannotWriteRecord, [&](TVdbCursor& cursor) { return cursor.Edit(); });
}

int32_t VdbTableEditConfirm(int32_t tableHdl) {
  return RunTable(tableHdl, vsCannotWriteRecord,
                  [&](TVdbCursor& cursor) { return cursor.EditConfirm(); });
}

int VdbTableEditCancel(int32_t tableHdl) {
  return RunTable(tableHdl, vsEngineError, [&](TVdbCursor& cursor) { return cursor.EditCancel(); });
}

int VdbTableDeleteRecord(int32_t tableHdl) {
  return RunTable(tableHdl, vsCannotDeleteRecord,
                  [&](TVdbCursor& cursor) { return cursor.DeleteRecord(); });
}

int VdbTableEmpty(int32_t tableHdl) {
  return RunTable(tableHdl, vsCannotDeleteRecord, [&](TVdbCursor& cursor) -> int32_t {
    // Permission is checked before anything is cleared. The raised error carries the table's name.
    if (!cursor.CanModify()) {
      VdbRaise(kNoWritePermission, {cursor.Table().StdName()});
    }
    TVdbBaseTable& table = cursor.Table();
    const int32_t result = table.ClearDat();
    if (result < 0) throw EVdbEngine(table.LastError(), table.LastErrorMessage());
    // The cursor's link or filter records were those of the records now gone.
    const int refreshed = cursor.Refresh(false);
    // Only a negative refresh result is passed on; any other refresh answer becomes 0.
    return refreshed < 0 ? refreshed : 0;
  });
}

// ---- Large values ---------------------------------------------------------------------------

int VdbTableGetBlob(int32_t tableHdl, int32_t recNo, int fieldNo, std::vector<uint8_t>& content) {
  return RunTable(tableHdl, vsReadError, [&](TVdbCursor& cursor) -> int32_t {
    // Clearing first means a failure, or a record number of 0 or below, leaves the content empty.
    content.clear();
    // The column is checked before the record number, so a wrong field fails even when recNo is 0.
    const TVdbColumnDef& column = LargeValueColumn(cursor, fieldNo);
    if (recNo <= 0) return 0;
    TVdbBaseTable& table = cursor.Table();
    // The read request is held for as long as the record and its large value are being read.
    const TReadRequest read(table);
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    // Turns any negative table result into an EVdbEngine carrying the table's own error code and
    // message.
    auto require = [&](int result) {
      if (result < 0) throw EVdbEngine(table.LastError(), table.LastErrorMessage());
    };
    require(table.ReadRecord(recNo, record.data()));
    switch (column.GetColumnType()) {
      case dtMemo: {
        std::u16string text;
        require(table.ReadMemo(record.data(), fieldNo, text));
        // Memo text is converted to single-byte text through the column's collation.
        const std::string bytes = CollationOf(column).ToAnsi(text);
        content.assign(bytes.begin(), bytes.end());
        break;
      }
      case dtWideMemo: {
        std::u16string text;
        require(table.ReadWideMemo(record.data(), fieldNo, text));
        content = WideBytes(text);
        break;
      }
      default: {
        std::string bytes;
        require(table.ReadBlob(record.data(), fieldNo, bytes));
        content.assign(bytes.begin(), bytes.end());
        break;
      }
    }
    return 0;
  });
}

// Unlike VdbTableGetBlob, this call takes no record number and no read request: the value goes
// into the cursor's accessor for the record it currently holds. Each case reverses the matching
// conversion in VdbTableGetBlob, and a wide memo drops an odd trailing byte.
int VdbTableSetBlob(int32_t tableHdl, int fieldNo, std::span<const uint8_t> content) {
  return RunTable(tableHdl, vsCannotWriteRecord, [&](TVdbCursor& cursor) -> int32_t {
    const TVdbColumnDef& column = LargeValueColumn(cursor, fieldNo);
    TVdbAccessor& accessor = cursor.Accessor();
    int result = 0;
    switch (column.GetColumnType()) {
      case dtMemo: {
        const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
        result = accessor.SetMemo(fieldNo, CollationOf(column).ToWide(bytes));
        break;
      }
      case dtWideMemo:
        result = accessor.SetWideMemo(fieldNo, WideText(content));
        break;
      default:
        result = accessor.SetBlob(
            fieldNo,
            std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
        break;
    }
    // A negative result from any of the three setters becomes an EVdbEngine carrying the
    // accessor's error code and message.
    if (result < 0) throw EVdbEngine(accessor.LastError(), accessor.LastErrorMessage());
    return 0;
  });
}

}  // namespace vdb
