// The catalog's relations made by others (aliases, result sets) and its link model.
#include "engine/catalog/catalog.h"
#include "engine/catalog/catalog_run.h"
#include "engine/catalog/services.h"
#include "platform/os/format.h"

namespace vdb {
namespace {

constexpr int kTableAlreadyOpen = 35;
constexpr int kNoFreeSlot = 94;

}  // namespace

// Takes ownership of relation under a name that must be unused; when every slot is full it closes
// unneeded tables once and retries, then raises kNoFreeSlot. Errors come back as negative codes
// through Run.
int TVdbCatalog::AddRelation(std::unique_ptr<TVdbRelation> relation, std::u16string name,
                             bool temporary) {
  const std::lock_guard lock(FRelationListSync);
  return Run([&] {
    if (!relation) VdbRaise(kVdbInvalidAccess);
    if (FindRltnIdxLocked(name) != 0) VdbRaise(kTableAlreadyOpen, {name});
    int rltnIdx = GetFreeRltnIdxLocked();
    if (rltnIdx == 0) {
      CloseUnneededTables(false, false);
      rltnIdx = GetFreeRltnIdxLocked();
      if (rltnIdx == 0) VdbRaise(kNoFreeSlot);
    }
    TSlot& slot = FRelations[static_cast<size_t>(rltnIdx)];
    slot.Relation = std::move(relation);
    // Table stays null when the relation is no base table.
    slot.Table = dynamic_cast<TVdbBaseTable*>(slot.Relation.get());
    slot.Name = std::move(name);
    slot.Temporary = temporary;
    slot.Held = true;
    return rltnIdx;
  });
}

int TVdbCatalog::FreeRelation(int rltnIdx) {
  return CloseRelation(rltnIdx);
}

std::u16string TVdbCatalog::CalcAliasName() {
  const std::lock_guard lock(FRelationListSync);
  // Returns the first unused AliasN counting from 1, e.g. Alias3 when Alias1 and Alias2 are taken.
  for (int number = 1;; ++number) {
    std::u16string name = kx::Format(u"Alias%d", {number});
    if (FindRltnIdxLocked(name) == 0) return name;
  }
}

int TVdbCatalog::AddStaticLink(std::u16string_view text, TVdbStaticLink& link) {
  return Run([&] {
    link = FAdlModel.AddStaticLink(text);
    return 0;
  });
}

}  // namespace vdb
