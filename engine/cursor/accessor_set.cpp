/*
 * Holds accessors by relation slot in a map, and keeps a separate vector of the slots in join
 * order. Each entry points at its accessor and, when the set made it, owns it through a
 * unique_ptr. AddNew resolves a slot to its stored table, through an alias relation when needed,
 * makes the accessor, registers it with Add and only then takes ownership. Remove and Clear keep
 * the map, the join order and the primary slot in step; lookups go by slot, by accessor or by
 * table name.
 */
#include "engine/cursor/accessor_set.h"

#include <algorithm>

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor.h"
#include "engine/relation/virtual_relation.h"
#include "platform/locale/text_case.h"

namespace vdb {

TVdbAccessorSet::TVdbAccessorSet(TVdbCatalog& catalog, bool isDefault)
    : FCatalog(catalog), FDefault(isDefault) {}

// Owned accessors unregister from their tables before the set goes.
TVdbAccessorSet::~TVdbAccessorSet() {
  Clear();
}

void TVdbAccessorSet::Add(int rltnIdx, TVdbAccessor& accessor) {
  // operator[] makes the entry when the slot is new. Resetting Owned destroys any accessor the set
  // owned in that slot before the borrowed one replaces it.
  TEntry& entry = FAccessors[rltnIdx];
  entry.Owned.reset();
  entry.Accessor = &accessor;
  if (std::find(FRltnIdxVector.begin(), FRltnIdxVector.end(), rltnIdx) == FRltnIdxVector.end()) {
    FRltnIdxVector.push_back(rltnIdx);
  }
}

TVdbAccessor& TVdbAccessorSet::AddNew(int rltnIdx, std::u16string name) {
  TVdbBaseTable* table = FCatalog.GetBaseTable(rltnIdx);
  if (table == nullptr) {
    auto* alias = dynamic_cast<TVdbVirtualRelation*>(FCatalog.GetRelation(rltnIdx));
    if (alias != nullptr) table = dynamic_cast<TVdbBaseTable*>(&alias->Base());
  }
  if (table == nullptr) VdbRaise(87);
  auto accessor = std::make_unique<TVdbAccessor>(*table, std::move(name));
  TVdbAccessor& result = *accessor;
  // Add resets Owned, so ownership is taken only after it.
  Add(rltnIdx, result);
  FAccessors[rltnIdx].Owned = std::move(accessor);
  return result;
}

void TVdbAccessorSet::Remove(int rltnIdx) {
  // Erasing the entry destroys an owned accessor, and an unknown slot changes nothing. std::erase
  // drops every copy of the slot from the join order.
  FAccessors.erase(rltnIdx);
  std::erase(FRltnIdxVector, rltnIdx);
  if (FPrimaryRltnIdx == rltnIdx) FPrimaryRltnIdx = 0;
}

void TVdbAccessorSet::Clear() {
  // Reverse order of acquisition.
  while (!FRltnIdxVector.empty()) Remove(FRltnIdxVector.back());
  // This drops entries whose slots are missing from the join order, as can happen after
  // SetRltnIdxVector.
  FAccessors.clear();
}

TVdbAccessor* TVdbAccessorSet::Get(int rltnIdx) const {
  auto it = FAccessors.find(rltnIdx);
  // find is used rather than operator[], so asking for an unknown slot adds no entry.
  return it == FAccessors.end() ? nullptr : it->second.Accessor;
}

void TVdbAccessorSet::SetRltnIdxVector(std::vector<int> slots) {
  // The order is taken as given and is not checked against the slots that hold accessors.
  FRltnIdxVector = std::move(slots);
}

int TVdbAccessorSet::RltnIdxOf(const TVdbAccessor& accessor) const {
  for (const auto& [rltnIdx, entry] : FAccessors) {
    if (entry.Accessor == &accessor) return rltnIdx;
  }
  return 0;
}

int TVdbAccessorSet::FindRltnIdx(std::u16string_view tableName) const {
  const std::u16string wanted = kx::locale::ToUpper(tableName);
  // Slots are tried in join order, so with two equal names the earlier slot wins. Slots without an
  // accessor are passed over.
  for (int rltnIdx : FRltnIdxVector) {
    const TVdbAccessor* accessor = Get(rltnIdx);
    if (accessor == nullptr) continue;
    // An alias relation is found by its own name, a table by its standard name.
    const auto* alias = dynamic_cast<TVdbVirtualRelation*>(FCatalog.GetRelation(rltnIdx));
    const std::u16string name = alias != nullptr ? alias->Name() : accessor->Relation().StdName();
    if (kx::locale::ToUpper(name) == wanted) return rltnIdx;
  }
  return 0;
}

}  // namespace vdb
