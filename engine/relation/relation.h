#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

  int LastError() const { return FLastError; }
  const std::u16string& LastErrorMessage() const { return FLastErrorMessage; }

 protected:
  TVdbRelation() = default;
  // Records a failure and answers its negated code.
  int SetLastError(int code, std::u16string message);
  void ClearLastError();

 private:
  int FLastError = 0;
  std::u16string FLastErrorMessage;
};

}  // namespace vdb
