/*
 * Stands in for a table-backed dataset in tests. Stored rows live in FRows, and each cursor read
 * rebuilds View: the ids that pass the master restriction and the text filter, sorted by the index
 * column. GetRecord walks that view from the remembered cursor position, skips rows that
 * OnFilterRecord refuses, and copies row values into the TMemBuffer record buffers that the
 * framework allocates through this class. Posts, inserts and deletes write straight into FRows and
 * leave the cursor on the affected id. Both master-link callbacks count a notification and move an
 * open dataset to its first record, which re-reads the view.
 */
#pragma once

// A dataset over records kept in memory, for tests of the framework and of what is built
// on it (grids, bound controls). Header-only: the library does not contain it.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/master_data_link.h"

namespace kx::data::testing {

// GetFieldData reads a value at FieldNo minus one, which counts on field numbers following the
// order of these columns.
struct TColumn {
  std::u16string Name;
  TFieldType Type;
  int Size = 0;
  bool Required = false;
  bool ReadOnly = false;
};

// Records are rows of values, one per column (blob contents as TBytes), each with a
// stable id that is its bookmark. Optional: an order by one column (like an index), a
// "NAME=value" Filter (text compared with the field's AsString), OnFilterRecord, a master
// source whose current record restricts the rows, and failures injected into the changes.
class TMemoryDataSet : public TDataSet {
 public:
  // Id comes from FLastId, which only grows, so ids stay unique after rows are removed and none is
  // 0.
  struct TRow {
    int32_t Id;
    std::vector<TFieldValue> Values;
  };

  explicit TMemoryDataSet(std::vector<TColumn> columns) : FColumns(std::move(columns)) {
    // A moved master and a lost master are handled alike; with the link inactive PassesMaster lets
    // every row through, so First then offers all rows.
    FMasterLink.OnMasterChange = [this] { FollowMaster(); };
    FMasterLink.OnMasterDisable = [this] { FollowMaster(); };
  }
  // Closing here, while the object is still a TMemoryDataSet, runs the close through this class's
  // overrides, which free its buffers before the members go.
  ~TMemoryDataSet() override { Close(); }

  // ---- Stored rows (what a table would hold), changed behind the cursor's back ----
  void AddRow(std::vector<TFieldValue> values) {
    // Missing trailing values become null and extra ones are dropped, so every row holds exactly
    // one value per column.
    values.resize(FColumns.size());
    FRows.push_back({++FLastId, std::move(values)});
  }
  const std::vector<TRow>& Rows() const { return FRows; }
  // The index counts storage order, not the cursor's order, and the cursor is not told: its next
  // read finds the id missing from the view and treats it as past the end.
  void RemoveRowAt(size_t index) { FRows.erase(FRows.begin() + static_cast<ptrdiff_t>(index)); }
  // The value of a column in the row with that id.
  TFieldValue StoredValue(int32_t id, const std::u16string& column) const {
    for (const TRow& row : FRows) {
      // An id with no row gives a null value; an unknown column name reads column 0, because
      // ColumnIndex falls back to it.
      if (row.Id == id) return row.Values[ColumnIndex(column)];
    }
    return {};
  }

  // ---- Settings ----
  void SetIndexField(std::u16string name) { FIndexField = std::move(name); }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  void SetMasterSource(TDataSource* source, std::u16string masterFields,
                       std::u16string detailFields) {
    // Both name lists are in place before the source is attached, so when the link becomes active
    // PassesMaster can already pair its fields with detail names.
    FDetailFields = std::move(detailFields);
    FMasterLink.SetFieldNames(masterFields);
    FMasterLink.SetDataSource(source);
  }
  TDataSource* GetDataSource() const override { return FMasterLink.DataSource(); }
  TMasterDataLink& MasterLink() { return FMasterLink; }

  // Each flag makes the matching operation raise a database error before it changes anything;
  // FailPost covers both InternalPost and InternalAddRecord.
  bool FailOpen = false;
  bool FailEdit = false;
  bool FailPost = false;
  bool FailDelete = false;
  // Buffers allocated and not yet freed.
  int LiveBuffers() const { return FLiveBuffers; }
  int MasterChanges() const { return FMasterChanges; }
  // The id of the record in the active buffer (0 for none or a new record).
  int32_t ActiveId() {
    // Ids start at 1, so 0 marks an empty dataset or a buffer cleared by InternalInitRecord.
    return ActiveBuffer() == nullptr || IsEmpty() ? 0 : Buf(ActiveBuffer())->Id;
  }
  // Exposed for tests of the window.
  using TDataSet::ActiveIndex;
  using TDataSet::BufferedCount;
  int32_t BufferedId(int index) const { return Buf(BufferAt(index))->Id; }

 protected:
  // What the framework's opaque record buffers point to: a copy of one row's values, the id it
  // came from, its bookmark flag and the calculated-field bytes.
  struct TMemBuffer {
    int32_t Id = 0;
    TBookmarkFlag Flag = bfCurrent;
    std::vector<TFieldValue> Values;
    std::vector<uint8_t> Calc;
  };
  // Only buffers made by AllocRecordBuffer, or the local scratch in GetRecordCount, may pass
  // through this cast.
  static TMemBuffer* Buf(TRecordBuffer buffer) { return reinterpret_cast<TMemBuffer*>(buffer); }

  void InternalOpen() override {
    if (FailOpen) DatabaseError(u"Cannot open the records", this);
    // Cleared first so that reopening does not define the columns twice.
    FieldDefs().Clear();
    for (const TColumn& column : FColumns) {
      TFieldDef& def = FieldDefs().Add(column.Name, column.Type, column.Size, column.Required);
      def.SetReadOnly(column.ReadOnly);
    }
    CreateAndBindFields();
    FCursor = kBOF;
  }
  void InternalClose() override { FCursor = kBOF; }

  TRecordBuffer AllocRecordBuffer() override {
    auto* buffer = new TMemBuffer;
    buffer->Values.resize(FColumns.size());
    buffer->Calc.resize(static_cast<size_t>(CalcFieldsSize()));
    // The count lets tests check that every allocated buffer is freed again.
    ++FLiveBuffers;
    return reinterpret_cast<TRecordBuffer>(buffer);
  }
  void FreeRecordBuffer(TRecordBuffer buffer) override {
    delete Buf(buffer);
    --FLiveBuffers;
  }
  uint8_t* CalcFieldsArea(TRecordBuffer buffer) override { return Buf(buffer)->Calc.data(); }
  void InternalInitRecord(TRecordBuffer buffer) override {
    TMemBuffer& b = *Buf(buffer);
    // Id 0 matches no stored row, which StoreNew takes as "add at the end" and InternalEdit would
    // refuse.
    b.Id = 0;
    std::fill(b.Values.begin(), b.Values.end(), TFieldValue{});
  }

  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override {
    // Rebuilt on every read, so rows added or removed behind the cursor, a moved master and a
    // changed filter take effect at once.
    const std::vector<int32_t> view = View();
    const auto found = std::find(view.begin(), view.end(), FCursorId);
    // Position in the view: -1 before the first row, and the view size past the last or when the
    // remembered id has left the view, so gmNext then gives EOF and gmPrior the last row.
    const int here = FCursor == kBOF       ? -1
                     : FCursor == kEOF     ? static_cast<int>(view.size())
                     : found == view.end() ? static_cast<int>(view.size())
                                           : static_cast<int>(found - view.begin());
    // The current record is not checked against OnFilterRecord; only moves skip refused rows.
    if (mode == gmCurrent) {
      if (here < 0) return grBOF;
      if (here >= static_cast<int>(view.size())) return grEOF;
      Fill(buffer, view[here]);
      return grOK;
    }
    const int step = mode == gmNext ? 1 : -1;
    // Example: Gulyás's view is [3, 1]; from kBOF, gmNext starts at index 0 and returns id 3 if
    // the filter event accepts it, otherwise it tries id 1.
    for (int i = here + step; i >= 0 && i < static_cast<int>(view.size()); i += step) {
      Fill(buffer, view[i]);
      if (!RecordPassesFilter(buffer)) continue;
      FCursor = kOn;
      FCursorId = view[i];
      return grOK;
    }
    // Running off either end parks the cursor there, so a move back in the other direction starts
    // from the outermost row.
    FCursor = step > 0 ? kEOF : kBOF;
    return step > 0 ? grEOF : grBOF;
  }
  void InternalFirst() override { FCursor = kBOF; }
  void InternalLast() override { FCursor = kEOF; }
  void InternalGotoBookmark(const TBookmark& bookmark) override {
    int32_t id = 0;
    // A bookmark of another size leaves id 0, which no row has, so it fails as not found; the
    // lookup searches all stored rows, not just the view.
    if (bookmark.size() == sizeof id) std::memcpy(&id, bookmark.data(), sizeof id);
    if (RowIndex(id) < 0) DatabaseError(msg::kBookmarkNotFound, this);
    FCursor = kOn;
    FCursorId = id;
  }
  void GetBookmarkData(TRecordBuffer buffer, TBookmark& bookmark) const override {
    bookmark.resize(sizeof(int32_t));
    std::memcpy(bookmark.data(), &Buf(buffer)->Id, sizeof(int32_t));
  }
  void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override {
    if (bookmark.size() == sizeof(int32_t))
      std::memcpy(&Buf(buffer)->Id, bookmark.data(), sizeof(int32_t));
  }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override { return Buf(buffer)->Flag; }
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override {
    Buf(buffer)->Flag = flag;
  }

  TFieldValue GetFieldData(const TField& field, TRecordBuffer buffer) override {
    return Buf(buffer)->Values[field.FieldNo() - 1];
  }
  void SetFieldData(const TField& field, TRecordBuffer buffer, const TFieldValue& value) override {
    Buf(buffer)->Values[field.FieldNo() - 1] = value;
  }
  std::unique_ptr<TStream> InternalCreateBlobStream(TField& field, TRecordBuffer buffer,
                                                    TBlobStreamMode mode) override {
    TFieldValue& value = Buf(buffer)->Values[field.FieldNo() - 1];
    // Writing always starts from empty bytes, and a non-blob value is replaced by empty bytes
    // before reading; the stream refers to the buffer's own value, so it must not outlive that
    // buffer.
    if (!std::holds_alternative<TBytes>(value) || mode == bmWrite) value = TBytes();
    return std::make_unique<TBytesStream>(std::get<TBytes>(value));
  }

  void InternalEdit() override {
    if (FailEdit) DatabaseError(u"Cannot edit", this);
    // Refuses a record whose row was removed behind the cursor, for example by RemoveRowAt.
    if (RowIndex(Buf(ActiveBuffer())->Id) < 0) DatabaseError(u"This record has been deleted", this);
  }
  void InternalPost() override {
    if (FailPost) DatabaseError(u"Cannot post", this);
    TMemBuffer& buffer = *Buf(ActiveBuffer());
    // An edit replaces the stored values wholesale and keeps the cursor on that row; an insert
    // goes through StoreNew, appending when the buffer's flag marks the end.
    if (State() == dsEdit) {
      FRows[RowIndex(buffer.Id)].Values = buffer.Values;
      FCursor = kOn;
      FCursorId = buffer.Id;
    } else {
      StoreNew(buffer, buffer.Flag == bfEOF);
    }
  }
  void InternalDelete() override {
    if (FailDelete) DatabaseError(u"Cannot delete", this);
    const std::vector<int32_t> view = View();
    const auto here = std::find(view.begin(), view.end(), FCursorId);
    const int32_t deleted = FCursorId;
    // The cursor moves to the next id in the view: deleting 4 from [2, 4, 6] leaves it on 6, and
    // deleting 6 parks it past the end.
    if (here != view.end() && here + 1 != view.end()) {
      FCursorId = *(here + 1);
    } else {
      FCursor = kEOF;
    }
    FRows.erase(FRows.begin() + RowIndex(deleted));
  }
  void InternalAddRecord(TRecordBuffer buffer, bool append) override {
    if (FailPost) DatabaseError(u"Cannot post", this);
    StoreNew(*Buf(buffer), append);
  }

  int GetRecordCount() override {
    int count = 0;
    // A local scratch buffer keeps the active record buffers untouched while each view row is
    // tested against OnFilterRecord.
    TMemBuffer scratch;
    scratch.Values.resize(FColumns.size());
    scratch.Calc.resize(static_cast<size_t>(CalcFieldsSize()));
    for (int32_t id : View()) {
      Fill(reinterpret_cast<TRecordBuffer>(&scratch), id);
      if (RecordPassesFilter(reinterpret_cast<TRecordBuffer>(&scratch))) ++count;
    }
    return count;
  }
  int GetRecNo() override {
    // Positions count view rows from 1; -1 for an empty dataset, while inserting, or when the
    // active id is no longer shown.
    if (IsEmpty() || State() == dsInsert) return -1;
    const std::vector<int32_t> view = View();
    const auto here = std::find(view.begin(), view.end(), Buf(ActiveBuffer())->Id);
    return here == view.end() ? -1 : static_cast<int>(here - view.begin()) + 1;
  }
  bool InternalSetRecNo(int recNo) override {
    const std::vector<int32_t> view = View();
    // Counts view rows without skipping those OnFilterRecord would refuse.
    if (recNo < 1 || recNo > static_cast<int>(view.size())) return false;
    FCursor = kOn;
    FCursorId = view[recNo - 1];
    return true;
  }
  bool GetCanModify() const override { return !FReadOnly; }

 private:
  // FCursorId names a row only while FCursor is kOn.
  enum TCursorKind { kBOF, kOn, kEOF };

  // A stream over a buffer's bytes.
  class TBytesStream : public TStream {
   public:
    explicit TBytesStream(TBytes& bytes) : FBytes(bytes) {}
    int64_t Read(void* buffer, int64_t count) override {
      // Reading at or past the end gives 0 bytes; with size 10, position 8 and count 5 it reads 2.
      const int64_t n = std::clamp<int64_t>(Size() - FPosition, 0, count);
      if (n > 0) std::memcpy(buffer, FBytes.data() + FPosition, static_cast<size_t>(n));
      FPosition += n;
      return n;
    }
    int64_t Write(const void* buffer, int64_t count) override {
      if (count <= 0) return 0;
      // Writing past the end grows the bytes, and any gap left by a far Seek is filled with zeros.
      if (FPosition + count > Size()) FBytes.resize(static_cast<size_t>(FPosition + count));
      std::memcpy(FBytes.data() + FPosition, buffer, static_cast<size_t>(count));
      FPosition += count;
      return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
      // Seeking before the start stops at 0; seeking past the end is allowed.
      FPosition = std::max<int64_t>(0, (origin == soBeginning ? 0
                                        : origin == soCurrent ? FPosition
                                                              : Size()) +
                                           offset);
      return FPosition;
    }
    void SetSize(int64_t size) override { FBytes.resize(static_cast<size_t>(size)); }
    int64_t Size() override { return static_cast<int64_t>(FBytes.size()); }

   private:
    TBytes& FBytes;
    int64_t FPosition = 0;
  };

  size_t ColumnIndex(const std::u16string& name) const {
    for (size_t i = 0; i < FColumns.size(); ++i) {
      if (FColumns[i].Name == name) return i;
    }
    return 0;
  }
  int RowIndex(int32_t id) const {
    for (size_t i = 0; i < FRows.size(); ++i) {
      if (FRows[i].Id == id) return static_cast<int>(i);
    }
    return -1;
  }
  void Fill(TRecordBuffer buffer, int32_t id) {
    TMemBuffer& b = *Buf(buffer);
    b.Id = id;
    b.Flag = bfCurrent;
    // The id must belong to a stored row; callers pass ids taken from the view or a checked
    // cursor.
    b.Values = FRows[RowIndex(id)].Values;
  }
  void StoreNew(TMemBuffer& buffer, bool append) {
    TRow row{++FLastId, buffer.Values};
    // An insert goes before the stored row whose id the buffer carries; id 0 or a removed row puts
    // it at the end. The row always gets a fresh id, and the cursor moves to it.
    const int before = buffer.Flag == bfInserted && !append ? RowIndex(buffer.Id) : -1;
    if (before < 0) {
      FRows.push_back(std::move(row));
    } else {
      FRows.insert(FRows.begin() + before, std::move(row));
    }
    FCursor = kOn;
    FCursorId = FLastId;
  }
  bool PassesMaster(const TRow& row) const {
    // Every row passes while the link is inactive or has no fields.
    if (!FMasterLink.Active() || FMasterLink.Fields().empty()) return true;
    const std::vector<TField*>& master = FMasterLink.Fields();
    size_t pos = 0;
    for (TField* field : master) {
      // The i-th master field pairs with the i-th ";"-separated detail name; for "NEV" find gives
      // npos, so end is the size and the name is the whole text.
      const size_t end = std::min(FDetailFields.find(u';', pos), FDetailFields.size());
      const std::u16string name = FDetailFields.substr(pos, end - pos);
      pos = end + 1;
      const TFieldValue value = field->Value();
      // A null master value matches nothing, and values compare exactly, so "gulyás" does not
      // follow "Gulyás".
      if (IsNullValue(value) || row.Values[ColumnIndex(name)] != value) return false;
    }
    return true;
  }
  bool PassesFilterText(const TRow& row) const {
    if (!Filtered() || Filter().empty()) return true;
    // Only text values can pass; the part before "=" names the column and the rest is compared
    // with the whole stored text.
    const size_t equals = Filter().find(u'=');
    const TFieldValue& value = row.Values[ColumnIndex(Filter().substr(0, equals))];
    const auto* text = std::get_if<std::u16string>(&value);
    return text != nullptr && *text == Filter().substr(equals + 1);
  }
  // The ids of the rows the cursor shows, in its order (without OnFilterRecord).
  std::vector<int32_t> View() const {
    std::vector<const TRow*> rows;
    for (const TRow& row : FRows) {
      if (PassesMaster(row) && PassesFilterText(row)) rows.push_back(&row);
    }
    if (!FIndexField.empty()) {
      const size_t column = ColumnIndex(FIndexField);
      // stable_sort keeps storage order among rows with equal keys.
      std::stable_sort(rows.begin(), rows.end(), [column](const TRow* a, const TRow* b) {
        return a->Values[column] < b->Values[column];
      });
    }
    std::vector<int32_t> ids;
    for (const TRow* row : rows) ids.push_back(row->Id);
    return ids;
  }
  void FollowMaster() {
    // Counted even while closed, which is how tests see notifications that moved nothing.
    ++FMasterChanges;
    if (Active()) First();
  }

  std::vector<TColumn> FColumns;
  std::vector<TRow> FRows;
  int32_t FLastId = 0;
  TCursorKind FCursor = kBOF;
  int32_t FCursorId = 0;
  std::u16string FIndexField;
  bool FReadOnly = false;
  std::u16string FDetailFields;
  TMasterDataLink FMasterLink{*this};
  int FLiveBuffers = 0;
  int FMasterChanges = 0;
};

}  // namespace kx::data::testing
