/*
 * Keeps an owned, ordered list of column definitions and their byte layout in the record. Add,
 * Delete and Replace each rerun ColumnDefChanged, which walks the columns adding gaps and sizes to
 * set each Position. A change made to a column in place, such as its type or gap, needs an
 * explicit ColumnDefChanged call. GetRecordSize sums the same gaps and sizes plus the trailing
 * gap.
 */
#include "engine/definitions/column_defs.h"

namespace vdb {

TVdbColumnDefs::TVdbColumnDefs(int16_t level) : FLevel(level) {}

int TVdbColumnDefs::Add(std::unique_ptr<TVdbColumnDef> column) {
  FColumns.push_back(std::move(column));
  ColumnDefChanged();
  // The appended column is last, so its position is Count() - 1.
  return Count() - 1;
}

void TVdbColumnDefs::Delete(int position) {
  // The position is not checked, so it must lie within 0..Count()-1.
  FColumns.erase(FColumns.begin() + position);
  ColumnDefChanged();
}

void TVdbColumnDefs::Replace(int position, std::unique_ptr<TVdbColumnDef> column) {
  FColumns[static_cast<size_t>(position)] = std::move(column);
  ColumnDefChanged();
}

void TVdbColumnDefs::Clear() {
  FColumns.clear();
  // Nothing is left to reposition, and the level is kept.
  FTrailingGap = 0;
}

void TVdbColumnDefs::ColumnDefChanged() {
  int32_t position = 0;
  for (const std::unique_ptr<TVdbColumnDef>& column : FColumns) {
    position += column->GetGapBefore();
    column->SetPosition(position);
    // For example, sizes 4 and 8 with a gap of 2 before the second column give positions 0 and 6.
    position += column->GetSize();
  }
}

int TVdbColumnDefs::Find(std::u16string_view name) const {
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (VdbSameIdentifier(FColumns[i]->GetName(), name)) return static_cast<int>(i);
  }
  return -1;
}

int TVdbColumnDefs::FindFirst(int16_t columnType) const {
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (FColumns[i]->GetColumnType() == columnType) return static_cast<int>(i);
  }
  return -1;
}

const TVdbColumnDef* TVdbColumnDefs::ByNo(int fieldNo) const {
  if (fieldNo < 1 || fieldNo > Count()) return nullptr;
  // Field numbers count from 1, so ByNo(1) is FColumns[0].
  return FColumns[static_cast<size_t>(fieldNo - 1)].get();
}

int32_t TVdbColumnDefs::GetRecordSize() const {
  int32_t size = FTrailingGap;
  for (const std::unique_ptr<TVdbColumnDef>& column : FColumns) {
    size += column->GetGapBefore() + column->GetSize();
  }
  return size;
}

TVdbColumnDefs TVdbColumnDefs::Clone() const {
  TVdbColumnDefs copy(FLevel);
  for (const std::unique_ptr<TVdbColumnDef>& column : FColumns)
    copy.FColumns.push_back(column->Clone());
  copy.FTrailingGap = FTrailingGap;
  // Positions are recomputed so the copy's layout matches its own columns and gaps.
  copy.ColumnDefChanged();
  return copy;
}

}  // namespace vdb
