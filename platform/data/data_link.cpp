/*
 * Keeps a link attached to a source, tracks whether it is active and editing, and holds its own
 * window of BufferCount rows inside the dataset's buffers. FFirstRecord is the dataset buffer
 * index of the link's first row, so ActiveRecord and RecordCount are offsets from the dataset's
 * FActiveRecord and FRecordCount.
 */
#include "platform/data/data_link.h"

#include <algorithm>

#include "platform/data/data_source.h"

namespace kx::data {

TDataLink::~TDataLink() {
  if (FDataSource != nullptr) FDataSource->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  // Leaving the old source before joining the new one keeps each source's link list and its
  // dataset's buffer count in step.
  if (FDataSource != nullptr) FDataSource->RemoveLink(this);
  FDataSource = source;
  if (FDataSource != nullptr) FDataSource->AddLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const {
  return FDataSource != nullptr ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly) {
  if (readOnly == FReadOnly) return;
  FReadOnly = readOnly;
  UpdateState();
}

void TDataLink::SetBufferCount(int count) {
  count = std::max(count, 1);
  if (count == FBufferCount) return;
  FBufferCount = count;
  TDataSet* dataSet = DataSet();
  // The dataset resizes its buffers first, and then the link refits its window to them.
  if (dataSet != nullptr && FDataSource->Enabled()) dataSet->UpdateBufferCount();
  if (FActive) UpdateRange(0);
}

int TDataLink::ActiveRecord() const {
  return FActive ? DataSet()->FActiveRecord - FFirstRecord : 0;
}

void TDataLink::SetActiveRecord(int row) {
  if (row < 0 || row >= RecordCount()) return;
  // Moves the dataset's active buffer directly, with no notice to any link.
  DataSet()->FActiveRecord = FFirstRecord + row;
}

int TDataLink::RecordCount() const {
  if (!FActive) return 0;
  return std::clamp(DataSet()->FRecordCount - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource != nullptr) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // The flag also guards DataEvent: field changes made by UpdateData itself don't come back as
  // RecordChanged.
  if (FUpdating) return;
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::UpdateState(bool activityOnly) {
  TDataSet* dataSet = DataSet();
  const bool active = dataSet != nullptr && FDataSource->Enabled() && dataSet->Active();
  if (active != FActive) {
    FActive = active;
    FFirstRecord = 0;
    if (active) UpdateRange(0);
    ActiveChanged();
  }
  // While controls are disabled only activity is followed; when the link has just gone inactive,
  // editing is still turned off below.
  if (activityOnly && FActive) return;
  const TDataSetState state = FActive ? dataSet->State() : dsInactive;
  const bool editing =
      FActive && !FReadOnly && (state == dsEdit || state == dsInsert || state == dsSetKey);
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

int TDataLink::UpdateRange(int shifted) {
  const TDataSet& dataSet = *DataSet();
  const int active = dataSet.FActiveRecord;
  // lowest keeps the active record within the window's bottom row; highest keeps the window at or
  // before the active record and inside the filled buffers. Example: BufferCount 2, four filled
  // buffers, FFirstRecord 0, and the active record moving from 1 to 2 with no shift give lowest 1
  // and highest 2, so the window starts at 1 and 1 is returned.
  const int lowest = std::max(0, active - FBufferCount + 1);
  const int highest = std::min(active, std::max(0, dataSet.FRecordCount - FBufferCount));
  const int before = FFirstRecord - shifted;
  // The max keeps std::clamp's bounds in order when lowest exceeds highest.
  FFirstRecord = std::clamp(before, lowest, std::max(lowest, highest));
  return FFirstRecord - before;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (!FActive) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating)
        RecordChanged(event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int moved = 0;
      // In dsSetKey the window stays where it was.
      if (DataSet()->State() != dsSetKey) {
        moved = UpdateRange(event == deDataSetScroll ? static_cast<int>(info) : 0);
      }
      if (event == deDataSetScroll) {
        DataSetScrolled(moved);
      } else if (event == deLayoutChange) {
        LayoutChanged();
      } else {
        DataSetChanged();
      }
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(*reinterpret_cast<TField*>(info));
      break;
    case deUpdateState:
      break;
  }
}

}  // namespace kx::data
