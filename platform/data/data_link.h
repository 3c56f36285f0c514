#pragma once

#include <cstdint>

#include "platform/data/dataset.h"

namespace kx::data {

class TDataSource;

// What a grid, a bound control or a detail dataset attaches to a data source to follow a
// dataset. Derived classes override the notices they care about; all are called on the
// dataset's thread, after the dataset has done what they announce (except
// CheckBrowseMode and UpdateData, which come before).
//
// The link's window: a link shows BufferCount consecutive records of the dataset's buffer
// window, always including the active record. ActiveRecord is the active record's row in
// the link's window (0 .. RecordCount()-1); setting it makes another row the dataset's
// active record for reading that row's fields (a grid painting its rows), and must be set
// back afterwards. DataSetScrolled tells how many rows the link's window moved.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  // Attaches to a data source (nullptr detaches); ActiveChanged follows when that changes
  // whether the link is active.
  virtual void SetDataSource(TDataSource* source);
  // The data source's dataset, or nullptr.
  TDataSet* DataSet() const;
  // The source is enabled and its dataset is open.
  bool Active() const { return FActive; }
  // Active, not read-only, and the dataset in dsEdit, dsInsert or dsSetKey.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);

  int BufferCount() const { return FBufferCount; }
  // At least 1; an active link makes its dataset keep at least that many buffers.
  void SetBufferCount(int count);
  int ActiveRecord() const;
  void SetActiveRecord(int row);
  // Rows of the link's window that hold records (0 on an inactive link).
  int RecordCount() const;

  // Puts the dataset into dsEdit through the source (when its AutoEdit allows); Editing().
  bool Edit();
  // Calls UpdateData (not again while it runs).
  void UpdateRecord();

 protected:
  // The link became active or inactive.
  virtual void ActiveChanged() {}
  // The dataset is about to leave dsEdit/dsInsert or move.
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) {
    (void)distance;
    DataSetChanged();
  }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField& field) { (void)field; }
  virtual void LayoutChanged() { DataSetChanged(); }
  // A field of the active record (field) or the active record as a whole (nullptr) changed.
  virtual void RecordChanged(TField* field) { (void)field; }
  // Write pending input into the fields now.
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;

  void DataEvent(TDataEvent event, intptr_t info);
  // Follows the source: whether the link is active and, unless only that is asked for
  // (controls are disabled), whether it is editing.
  void UpdateState(bool activityOnly = false);
  // Keeps the link's window inside the dataset's and around its active record; the number
  // of rows the window moved, given that the dataset's window moved by `shifted` buffers.
  int UpdateRange(int shifted);

  TDataSource* FDataSource = nullptr;
  int FFirstRecord = 0;
  int FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

}  // namespace kx::data
