#pragma once

// The engine call layer: handle-based operations on sessions, relations and cursors, as the
// dataset components use them. Every call answers 0, a positive handle or count on success
// and a negative status code (dataset/calls/status.h) on failure; none raises. When the
// engine reports a failure, the reason (its error code and message) is the session's last
// error, which VdbSessGetLastError gives.
//
// Handles: a session handle is a positive 16-bit number (its place in the process's session
// list); a relation handle a positive 16-bit number (the relation's slot in its session's
// catalog); a table handle a positive 32-bit number (a cursor on a relation). Zero and
// negative values are never handles: an unknown session handle answers -105, an unknown
// relation handle -17, an unknown table handle -101.
//
// A location containing "@" names a remote server; remote sessions are not supported and
// every call for one answers -107.
//
// Calls for one session are expected from one thread at a time; different sessions may be
// used from different threads. Callbacks run on the thread of the call that causes them.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/services.h"
#include "engine/definitions/field_spec.h"
#include "engine/relation/table_locks.h"

namespace vdb {

class TVdbDataType;

// ---- Sessions ----------------------------------------------------------------------------

// What a session is told about its user: the private directory (temporary tables, the log;
// at most 255 characters), the station name in lock files (at most 255), the station number
// the session reports, and the timeout of remote calls in milliseconds.
struct TVdbSessionParams {
  std::u16string PrivateDir;
  std::u16string StationName;
  uint32_t StationNumber = 0;
  int32_t ServerTimeout = 0;
};

// Attributes of VdbSessOpenDb (a set of these bits).
enum TVdbOpenDbAttribute : uint16_t {
  odaReadOnly = 1,
  odaExclusive = 2,
  odaSecureFlush = 4,
  odaSharedReadOnly = 8,
};

// What an opened database reports.
struct TVdbDatabaseInfo {
  uint8_t ManagementLevel = 0;  // 0 unmanaged (a directory of table files), 1 managed
  uint8_t EncryptionMethod = 0;
  bool SingleFile = false;
};

// The engine asks for the password of an encrypted table (again: a password given before
// was wrong too): answer true with the password (the engine uses at most 80 characters), or
// false when nobody supplies one (the engine's request then fails).
using TVdbPasswordProc = TVdbPasswordCallback;
// Record recordA of the cursor tableHdl was deleted and the record numbered recordB now
// stands at number recordA (recordB 0: nothing moved).
using TVdbChangeNoticeProc =
    std::function<void(int16_t sessionHdl, int32_t tableHdl, int32_t recordA, int32_t recordB)>;

// A new session for a database location, with the query layer installed (filters, searches
// by condition, links). The session handle; -53 when no session can be added, -107 for a
// remote location.
int VdbCreateSession(std::u16string_view location);
// Ends a session: its cursors are closed, its database closed, its handle freed.
int VdbSessDelete(int16_t sessionHdl);
int VdbSessGetParams(int16_t sessionHdl, TVdbSessionParams& params);
// Takes the private directory, station name and server timeout (the station number is the
// session's own).
int VdbSessSetParams(int16_t sessionHdl, const TVdbSessionParams& params);
int VdbSessSetPasswordCallback(int16_t sessionHdl, TVdbPasswordProc callback);
int VdbSessSetChangeNoticeCallback(int16_t sessionHdl, TVdbChangeNoticeProc callback);
// Page size of new index files and block size of new memo and blob files.
int VdbSessSetSystemSettings(int16_t sessionHdl, int32_t indexPageSize, int32_t blobBlockSize);
// Opens the database at location: password is the default key of its tables, cacheSizeKB
// the page cache the session registers, attributes a TVdbOpenDbAttribute set. -58 when the
// location is no database directory, or when it cannot be written and neither read-only
// nor exclusive use was asked for (a shared database needs lock files beside its tables).
int VdbSessOpenDb(int16_t sessionHdl, std::u16string_view location, std::u16string_view userName,
                  std::u16string_view password, int64_t cacheSizeKB, uint16_t attributes);
int VdbSessCloseDb(int16_t sessionHdl);
int VdbSessGetDbInfo(int16_t sessionHdl, TVdbDatabaseInfo& info);
int VdbSessSetSettings(int16_t sessionHdl, bool caseSensitive, bool caretSwitch,
                       bool autoCreateIndexes, int32_t lockingTimeout);
int VdbSessSetLogLevel(int16_t sessionHdl, int level);
// The session's last error: the engine error code (0 when none) and its message, cut to
// 255 characters.
int VdbSessGetLastError(int16_t sessionHdl, int& engineCode, std::u16string& message);
// The relation handle of a table the session has open, or 0.
int VdbSessFindRltnHdl(int16_t sessionHdl, std::u16string_view tableName);
// Opens a table of the database as a relation with the access word (see the dataset
// components). The relation handle; -2 when the session cannot open more tables, -12 for a
// wrong password, -1 for any other failure.
int VdbSessOpenTable(int16_t sessionHdl, std::u16string_view tableName,
                     std::u16string_view password, uint16_t access, bool withRelatedTables,
                     bool force);
// Closes the relations no cursor uses; answers how many.
int VdbSessCloseUnneededTables(int16_t sessionHdl);
// A transaction over the session's tables at the isolation level given: every change of a
// stored table is also logged until VdbSessEndTransaction commits it (commit true) or
// undoes it (commit false). -63 when one is running already or it cannot be begun or
// ended (the reason is the session's last error); ending without one answers 0.
int VdbSessBeginTransaction(int16_t sessionHdl, TVdbIsolationLevel isolation);
int VdbSessEndTransaction(int16_t sessionHdl, bool commit);

// ---- Relations ---------------------------------------------------------------------------

struct TVdbTableInfo {
  std::u16string Collation;  // at most 40 characters
  uint8_t EncryptionMethod = 0;
  int32_t Capacity = 0;
  int16_t Level = 0;
};

// One index of a relation: its name, its readable specification ("NEV", "ETELTIP, -NEV"),
// the numbers of its key columns (from 1) and whether its keys are unique.
struct TVdbIndexDesc {
  std::u16string Name;
  std::u16string Specification;
  std::vector<int> ColumnNos;
  bool Unique = false;
};

int VdbRltnGetTableInfo(int16_t sessionHdl, int16_t rltnHdl, TVdbTableInfo& info);
int VdbRltnActivateEditLocks(int16_t sessionHdl, int16_t rltnHdl, bool active);
// The number of the relation's indexes; VdbRltnGetIndexDesc describes index number
// indexNo (from 0) or the index of a name (letter case aside; -16 when there is none).
int VdbRltnGetNumIndexes(int16_t sessionHdl, int16_t rltnHdl);
int VdbRltnGetIndexDesc(int16_t sessionHdl, int16_t rltnHdl, int indexNo, TVdbIndexDesc& desc);
int VdbRltnGetIndexDesc(int16_t sessionHdl, int16_t rltnHdl, std::u16string_view indexName,
                        TVdbIndexDesc& desc);
// The name of the index an index name or a column list ("ETELTIP;NEV" or "ETELTIP, NEV")
// stands for; -16 when no index serves it.
int VdbRltnGetRealIndexName(int16_t sessionHdl, int16_t rltnHdl, std::u16string_view name,
                            std::u16string& realName);

// ---- Tables (cursors on relations) -----------------------------------------------------------

// Opens a cursor on a relation, before its first record in record-number order; its table
// handle.
int32_t VdbTableCreate(int16_t sessionHdl, int16_t rltnHdl, std::u16string_view name);
int VdbTableDelete(int32_t tableHdl);
// The session handle of a cursor.
int VdbTableGetSession(int32_t tableHdl);

int VdbTableGetNumFields(int32_t tableHdl);
// The descriptions of every column, in column order.
int VdbTableGetFieldSpecs(int32_t tableHdl, std::vector<TVdbFieldSpec>& specs);
// The data type of column fieldNo (from 1): it reads and writes the column's value in a
// record image (the engine's type objects live as long as the process).
int VdbTableGetDataType(int32_t tableHdl, int fieldNo, const TVdbDataType*& type);
int VdbTableGetRecordSize(int32_t tableHdl);
// The table's level (its format generation).
int VdbTableGetVersion(int32_t tableHdl);
// 1 when records can be changed through the cursor, else 0.
int VdbTableCanModify(int32_t tableHdl);
// 1 when the cursor numbers its records by their place in an order other than the record
// numbers (an index, a link, a static filter), else 0.
int VdbTableIsSequenced(int32_t tableHdl);
// From now on, records this cursor's table loses or renumbers are reported to the session's
// change-notice callback.
int VdbTableRegisterChangeNotice(int32_t tableHdl);

// Moving: the record number reached; -11 when there is no (further) record.
int32_t VdbTableFirst(int32_t tableHdl);
int32_t VdbTableLast(int32_t tableHdl);
int32_t VdbTableMoveBy(int32_t tableHdl, int32_t delta);
// -1 goes before the first record, 0 forgets the position; -11 for no such record.
int32_t VdbTableSetRecNo(int32_t tableHdl, int32_t recNo);
int32_t VdbTableGetRecNo(int32_t tableHdl);
// The current record's place in the order (from 1; 0 before the first record).
int32_t VdbTableGetSequenceNo(int32_t tableHdl);
int32_t VdbTableSetSequenceNo(int32_t tableHdl, int32_t sequenceNo);
// The records visible through the cursor (within link, range and filter); -1 when only a
// walk could tell and the table is too large for one.
int32_t VdbTableGetRecordCount(int32_t tableHdl);
// Takes over changes of other programs (with checkNet) and rebuilds the cursor's record set
// when its table changed; 1 when something was refreshed.
int VdbTableRefresh(int32_t tableHdl, bool checkNet);

// The record image (VdbTableGetRecordSize bytes) of the record being edited or appended,
// else of the current record.
int VdbTableGetRecord(int32_t tableHdl, std::span<uint8_t> buffer);
// Puts an image into the record being edited or appended (-57 otherwise).
int VdbTableSetRecord(int32_t tableHdl, std::span<const uint8_t> buffer);

// Editing. Append starts a new record (a detail linked to a master gets its link columns
// from the master's record), AppendDuplicate one holding the current record's values;
// AppendConfirm writes it (its record number), AppendCancel drops it. Edit starts editing
// the current record, EditConfirm writes it (its record number), EditCancel drops the
// edit. DeleteRecord deletes the current record; the cursor moves on.
int VdbTableAppend(int32_t tableHdl);
int VdbTableAppendDuplicate(int32_t tableHdl);
int32_t VdbTableAppendConfirm(int32_t tableHdl);
int VdbTableAppendCancel(int32_t tableHdl);
int VdbTableEdit(int32_t tableHdl);
int32_t VdbTableEditConfirm(int32_t tableHdl);
int VdbTableEditCancel(int32_t tableHdl);
int VdbTableDeleteRecord(int32_t tableHdl);
// Removes every record of the cursor's table (-30 when the cursor cannot change it).
int VdbTableEmpty(int32_t tableHdl);

// The content of a memo, wide memo or blob column of record recNo: a memo as bytes in its
// collation's code page, a wide memo as UTF-16 (little-endian), a blob as it is. Empty for
// no content. Record number 0 (a record not stored yet) has none.
int VdbTableGetBlob(int32_t tableHdl, int32_t recNo, int fieldNo, std::vector<uint8_t>& content);
// The new content of such a column of the record being edited or appended (same forms),
// written with it.
int VdbTableSetBlob(int32_t tableHdl, int fieldNo, std::span<const uint8_t> content);

// ---- Order, searches, ranges, filters, links -------------------------------------------

// The order of an index (an empty name: record-number order); -16 for an unknown index.
// The current record stays current.
int VdbTableSetIndex(int32_t tableHdl, std::u16string_view indexName, bool reverse);
// The order of an index specification ("ETELTIP, NEV"); -16 when no index serves it.
int VdbTableSetSortOrder(int32_t tableHdl, std::u16string_view specification);
// A field list as datasets write it, the names separated by ";" ("ETELTIP;NEV"), in the
// form of an index specification ("ETELTIP, NEV").
std::u16string VdbFieldListSpecification(std::u16string_view names);
// Key search in an index for the key values in keyRecord (a record image), matching the
// first `levels` key items (0: all): exact, or the first record whose key is not below.
// The record number found (it becomes current), or 0 with the position kept.
int32_t VdbTableLocateRec2(int32_t tableHdl, std::u16string_view indexName,
                           std::span<const uint8_t> keyRecord, int levels, bool exact);
// The first record in the cursor's order for which the condition is true (mode: 5 locate,
// 4 lookup, plus 16 case-insensitive, 32 partial match); 1 found (it becomes current), 0 not.
int VdbTableLocateRec3(int32_t tableHdl, std::u16string_view condition, uint16_t mode);
// The cursor's filter condition in the query syntax with its mode word (1 static, 15
// incremental; 16 case-insensitive, 32 jokers, 64 local formats); empty removes it.
int VdbTableSetSQLFilter(int32_t tableHdl, std::u16string_view condition, uint16_t mode,
                         bool background);
int VdbTableActivateFilter(int32_t tableHdl);
int VdbTableDeactivateFilter(int32_t tableHdl);
// A range on the index of the order: two record images with the bounds' values and the
// number of key items each bound fixes (0: all). -15 without an index order.
int VdbTableSetRange(int32_t tableHdl, std::span<const uint8_t> startRecord,
                     std::span<const uint8_t> endRecord, int recordSize, int startLevels,
                     int endLevels);
int VdbTableClearRange(int32_t tableHdl);
// Makes the cursor a detail of masterHdl's record masterRecNo through the link text
// ("$Detail[$COL]=$Master[$COL]"), in the order sortBy names (an index name; empty: the
// order found). An empty link text drops the link.
int VdbTableLink(int32_t tableHdl, int32_t masterHdl, int32_t masterRecNo,
                 std::u16string_view linkText, std::u16string_view sortBy);

// ---- Statements ----
//
// A statement of a session runs SQL text (see TVdbStatement). Handles are the place in one
// process-wide list plus 1; -104 for an unknown handle. Results are the statement's and
// these: an exception inside SetText or Execute is recorded as error 123 "Exception: %s"
// and answers -102; a failed Prepare answers -64.

int32_t VdbSessCreateStatement(int16_t sessionHdl);
int VdbStmtSetSqlText(int32_t stmtHdl, std::u16string_view text);
int VdbStmtSetCompat(int32_t stmtHdl, int16_t compat);
int VdbStmtAddParam(int32_t stmtHdl, std::u16string_view name, int16_t paramType,
                    int32_t paramSpec);
// The value as text, size -1 for NULL (a blob's or fixed binary's bytes: the other form).
int VdbStmtSetParam(int32_t stmtHdl, std::u16string_view name, std::u16string_view text,
                    int32_t size);
int VdbStmtSetParam(int32_t stmtHdl, std::u16string_view name, std::span<const uint8_t> bytes);
int VdbStmtClearParams(int32_t stmtHdl);
// cursorKind 0 a static, 1 a key-set, 2 a live result (other values keep the kind).
int VdbStmtPrepare(int32_t stmtHdl, int cursorKind);
// 1 when prepared, 0 when not.
int VdbStmtIsPrepared(int32_t stmtHdl);
// The number of records inserted, changed or deleted (0 for queries), or an error.
int VdbStmtExecute(int32_t stmtHdl);
// A cursor named "ResultTable" on the last query's answer, in the answer's order: its
// table handle, or 0 when the text holds no query.
int32_t VdbStmtCreateResultTableHdl(int32_t stmtHdl);
int VdbStmtGetErrorPos(int32_t stmtHdl, int32_t& row, int32_t& column);
int VdbStmtUnprepare(int32_t stmtHdl);
int VdbStmtDelete(int32_t stmtHdl);

}  // namespace vdb
