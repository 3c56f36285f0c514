#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdb {

class TVdbAccessor;
class TVdbCatalog;

// The accessors of the tables in reach of a condition, a calculation or a query: one per
// relation slot of a catalog, and the slots in the order of a join.
//
// An accessor is either owned by the set (AddNew) or borrowed (Add: it must outlive its
// place in the set, or be removed first). The catalog's own set (IsDefault) holds the
// default accessors of its open relations. Used by the session's thread only.
class TVdbAccessorSet {
 public:
  explicit TVdbAccessorSet(TVdbCatalog& catalog, bool isDefault = false);
  ~TVdbAccessorSet();
  TVdbAccessorSet(const TVdbAccessorSet&) = delete;
  TVdbAccessorSet& operator=(const TVdbAccessorSet&) = delete;

  TVdbCatalog& Catalog() const { return FCatalog; }
  bool IsDefault() const { return FDefault; }

  // Puts a borrowed accessor in slot rltnIdx (replacing what was there) and appends the
  // slot to the join order when it is new.
  void Add(int rltnIdx, TVdbAccessor& accessor);
  // Makes a new accessor named `name` on the stored table of slot rltnIdx (for an alias
  // relation, on the stored table it names) and keeps it. Raises EVdbEngine 87 when the
  // slot holds neither.
  TVdbAccessor& AddNew(int rltnIdx, std::u16string name);
  // Drops slot rltnIdx from the set (an owned accessor is destroyed).
  void Remove(int rltnIdx);
  void Clear();

  // The accessor of slot rltnIdx, or null.
  TVdbAccessor* Get(int rltnIdx) const;
  // The slots in join order (the order they were added in, unless set).
  const std::vector<int>& RltnIdxVector() const { return FRltnIdxVector; }
  void SetRltnIdxVector(std::vector<int> slots);
  int Count() const { return static_cast<int>(FRltnIdxVector.size()); }
  // The slot whose table a bare column name belongs to first; 0 when none is set (the
  // first slot of the join order then counts).
  int PrimaryRltnIdx() const { return FPrimaryRltnIdx; }
  void SetPrimaryRltnIdx(int rltnIdx) { FPrimaryRltnIdx = rltnIdx; }
  // The slot of accessor in the set, or 0.
  int RltnIdxOf(const TVdbAccessor& accessor) const;
  // The slot of the set whose table is named `tableName` (compared case-insensitively),
  // or 0.
  int FindRltnIdx(std::u16string_view tableName) const;

 private:
  struct TEntry {
    TVdbAccessor* Accessor = nullptr;
    std::unique_ptr<TVdbAccessor> Owned;
  };

  TVdbCatalog& FCatalog;
  const bool FDefault;
  std::map<int, TEntry> FAccessors;
  std::vector<int> FRltnIdxVector;
  int FPrimaryRltnIdx = 0;
};

}  // namespace vdb
