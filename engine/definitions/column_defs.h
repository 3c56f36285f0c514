#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/definitions/column_def.h"

namespace vdb {

// The columns of a table (or a query result) in record order, owned, for a table level.
//
// Positions count from 0 (Find, FindFirst, At); field numbers count from 1 (ByNo, and
// every interface that takes a field number). Each column's Position is kept as its byte
// offset in the record: the end of the previous column plus the column's gap (bytes of
// old unread columns, see TVdbColumnDef::GetGapBefore).
class TVdbColumnDefs {
 public:
  explicit TVdbColumnDefs(int16_t level = 6);
  TVdbColumnDefs(TVdbColumnDefs&&) noexcept = default;
  TVdbColumnDefs& operator=(TVdbColumnDefs&&) noexcept = default;
  TVdbColumnDefs(const TVdbColumnDefs&) = delete;
  TVdbColumnDefs& operator=(const TVdbColumnDefs&) = delete;

  int16_t GetLevel() const { return FLevel; }

  // Appends column (taken over) and answers its position.
  int Add(std::unique_ptr<TVdbColumnDef> column);
  void Delete(int position);
  // Puts column in the place of the one at position.
  void Replace(int position, std::unique_ptr<TVdbColumnDef> column);
  void Clear();
  // Recomputes the positions after a column's type or gap changed.
  void ColumnDefChanged();

  // The position of the column named name (VdbSameIdentifier), or -1.
  int Find(std::u16string_view name) const;
  // The position of the first column of the type code, or -1.
  int FindFirst(int16_t columnType) const;

  int Count() const { return static_cast<int>(FColumns.size()); }
  TVdbColumnDef& At(int position) { return *FColumns[static_cast<size_t>(position)]; }
  const TVdbColumnDef& At(int position) const { return *FColumns[static_cast<size_t>(position)]; }
  // The column with field number fieldNo (from 1), or nullptr outside 1..Count().
  const TVdbColumnDef* ByNo(int fieldNo) const;

  // Bytes after the last column that belong to old unread columns.
  uint16_t GetTrailingGap() const { return FTrailingGap; }
  void SetTrailingGap(uint16_t bytes) { FTrailingGap = bytes; }
  // The sum of the column sizes and gaps.
  int32_t GetRecordSize() const;

  TVdbColumnDefs Clone() const;

 private:
  int16_t FLevel;
  std::vector<std::unique_ptr<TVdbColumnDef>> FColumns;
  uint16_t FTrailingGap = 0;
};

}  // namespace vdb
