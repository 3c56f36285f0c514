#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/relation/column_access.h"

namespace vdb {

// The new value of a memo, blob or wide memo column, carried beside the record buffer
// into AppendRecord and ReplaceRecord. ColumnNo counts from 1. A memo takes Wide
// (converted to the column's code page) or, when empty, Data; a blob takes Data; a wide
// memo takes Wide.
struct TVdbBlobData {
  int16_t ColumnNo = 0;
  std::string Data;
  std::u16string Wide;
};

// Rights a relation is opened with (they match the dataset's access rights).
enum TVdbRelationRight : uint16_t {
  rrAppend = 0x01,
  rrEdit = 0x02,
  rrDelete = 0x04,
  rrIndex = 0x08,
  rrAll = 0x0F,
};

// What happened to the records of a relation, as its listeners are told after the change
// has been committed. RecNo is the record concerned; for rcMoved the record formerly
// numbered MovedFrom is now number RecNo (a delete in a table that keeps numbers dense).
// rcRefreshed: another program changed the table, which was taken over.
enum TVdbRecordChange : uint8_t {
  rcInserted,
  rcChanged,
  rcDeleted,
  rcMoved,
  rcCleared,
  rcRefreshed
};

class TVdbRelation;

// Told of every committed change of the relation it listens to (cursors, datasets).
class TVdbRecordListener {
 public:
  virtual ~TVdbRecordListener() = default;
  virtual void RecordChanged(TVdbRelation& relation, TVdbRecordChange change, int32_t recNo,
                             int32_t movedFrom) = 0;
  // Whether the listener is editing record recNo (which may then be neither edited by
  // another nor deleted).
  virtual bool EditsRecord(int32_t /*recNo*/) const { return false; }
};

// Foreign-key rules across tables are carried out by handlers the catalog sets: each
// is asked first to check a change ("check", before anything is written) and then to
// carry out its consequences in other tables ("execute", after the change). A handler
// refuses by raising EVdbEngine (179 for a missing parent row).
enum TVdbIntegrityPhase : uint8_t { ipCheck, ipExecute };
using TVdbReferentialCheck = std::function<void(TVdbRelation& relation, const uint8_t* record)>;
// oldRecord is null for an insert, newRecord for a delete.
using TVdbIntegrityRules = std::function<void(TVdbRelation& relation, TVdbIntegrityPhase phase,
                                              const uint8_t* oldRecord, const uint8_t* newRecord)>;

// An open table as the engine sees it: records addressed by their number (1..count),
// read and changed with every index and large value kept in step.
//
// Results: operations answer 0 (or the documented positive value) on success and the
// negated engine error code on failure, with the message kept as LastErrorMessage. They
// never raise.
class TVdbRelation {
 public:
  virtual ~TVdbRelation();
  TVdbRelation(const TVdbRelation&) = delete;
  TVdbRelation& operator=(const TVdbRelation&) = delete;

  // The exact number of records.
  virtual int32_t RecordCount() = 0;
  // The columns of the relation's records (valid while it is open).
  virtual const TVdbColumnDefs& ColumnDefs() const = 0;
  virtual int32_t RecordSize() const = 0;
  // Reads record recNo into buffer (RecordSize bytes). 0, or -19 for no such record.
  virtual int ReadRecord(int32_t recNo, uint8_t* buffer) = 0;
  // An empty record: zeros, with non-nullable dates and time stamps at 0001-01-01; with
  // `preset` and a RecordId column it already carries a new record id.
  virtual int InitRecord(uint8_t* buffer, bool preset) = 0;
  // Stores buffer as a new record with the large values of `blobs`. The new record's
  // number, or an error; nothing of the table changes on failure.
  virtual int32_t AppendRecord(uint8_t* buffer, const std::vector<TVdbBlobData>& blobs) = 0;
  // Replaces record recNo, whose stored form is origBuffer, by buffer. 0 or an error;
  // nothing of the table changes on failure.
  virtual int ReplaceRecord(uint8_t* buffer, const uint8_t* origBuffer,
                            const std::vector<TVdbBlobData>& blobs, int32_t recNo) = 0;
  // Deletes record recNo, whose stored form is buffer. 0 or an error; nothing of the
  // table changes on failure.
  virtual int DeleteRecord(const uint8_t* buffer, int32_t recNo) = 0;
  // Removes every record; answers how many there were, or an error.
  virtual int32_t ClearDat() = 0;
  // Brings the table's files to the disk. 0 or an error.
  virtual int Flush() = 0;
  virtual void Close() = 0;

  // Typed access to the columns of this relation's record buffers; raises EVdbEngine.
  TVdbColumnAccess ColumnAccess() const { return TVdbColumnAccess(ColumnDefs()); }
  // Text into a column (the import and query conversions): 0 or an error, 55 "Number
  // expected" with the text and the column type in LastErrorArgument.
  int SetAsStringA(uint8_t* record, int columnNo, std::string_view text);
  int SetAsStringW(uint8_t* record, int columnNo, std::u16string_view text);
  // A column's text form: 1 for a value, 0 for null, or an error.
  int GetAsStringW(const uint8_t* record, int columnNo, std::u16string& text);

  int LastError() const { return FLastError; }
  const std::u16string& LastErrorMessage() const { return FLastErrorMessage; }
  // Detail kept beside some errors (for 55, the text and the column type it did not fit).
  const std::u16string& LastErrorArgument() const { return FLastErrorArgument; }

  // The rights (TVdbRelationRight) changes are checked against; all by default.
  uint16_t Rights() const { return FRights; }
  void SetRights(uint16_t rights) { FRights = rights; }

  // Listeners are borrowed: each must be removed before it goes away.
  void AddListener(TVdbRecordListener* listener);
  void RemoveListener(TVdbRecordListener* listener);
  int ListenerCount() const { return static_cast<int>(FListeners.size()); }
  // While disabled (counted), listeners are not told of changes.
  void DisableNotifications() { ++FNotificationDisableCount; }
  void EnableNotifications() { --FNotificationDisableCount; }

  void SetOnCheckReferentialIntegrity(TVdbReferentialCheck handler) {
    FOnCheckReferentialIntegrity = std::move(handler);
  }
  void SetOnExecuteUpdateIntegrityRules(TVdbIntegrityRules handler) {
    FOnExecuteUpdateIntegrityRules = std::move(handler);
  }
  void SetOnExecuteDeleteIntegrityRules(TVdbIntegrityRules handler) {
    FOnExecuteDeleteIntegrityRules = std::move(handler);
  }

 protected:
  TVdbRelation() = default;
  // Records a failure and answers its negated code.
  int SetLastError(int code, std::u16string message, std::u16string argument = {});
  void ClearLastError();
  void Notify(TVdbRecordChange change, int32_t recNo, int32_t movedFrom = 0);
  // Whether a listener other than `excluded` edits record recNo.
  bool EditedByListener(int32_t recNo, const TVdbRecordListener* excluded) const;
  template <typename Op>
  int RunColumnAccess(Op&& op);

  TVdbReferentialCheck FOnCheckReferentialIntegrity;
  TVdbIntegrityRules FOnExecuteUpdateIntegrityRules;
  TVdbIntegrityRules FOnExecuteDeleteIntegrityRules;

 private:
  int FLastError = 0;
  std::u16string FLastErrorMessage;
  std::u16string FLastErrorArgument;
  uint16_t FRights = rrAll;
  int32_t FNotificationDisableCount = 0;
  std::vector<TVdbRecordListener*> FListeners;
};

}  // namespace vdb
