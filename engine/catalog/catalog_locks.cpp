// Locks on several relations at once, and transactions over the session's tables.
#include <algorithm>

#include "engine/catalog/catalog.h"
#include "engine/catalog/catalog_run.h"
#include "engine/catalog/services.h"

namespace vdb {
namespace {

// Returned through SetLastError when BeginTransaction is called while a transaction is already
// open.
constexpr int kTransactionRunning = 183;

}  // namespace

std::vector<int> TVdbCatalog::SortedSlots(std::span<const int> relations) {
  std::vector<int> slots;
  for (const int rltnIdx : relations) {
    // A negative entry ends the list, and zero entries are skipped. For example, {5,0,3,5,-1,2}
    // gives {3,5}.
    if (rltnIdx < 0) break;
    if (rltnIdx > 0) slots.push_back(rltnIdx);
  }
  // Sorting and removing duplicates means a slot is never locked twice. It also means every caller
  // takes locks in one ascending order, so two callers with overlapping sets cannot each wait on
  // the other.
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

int TVdbCatalog::LockAll(const std::vector<int>& slots, bool write) {
  return Run([&] {
    std::vector<TVdbBaseTable*> taken;
    for (const int rltnIdx : slots) {
      TSlot* slot = SlotOf(rltnIdx);
      // An unknown slot index releases the locks already taken before raising, so a failed call
      // holds no locks.
      if (slot == nullptr) {
        UnlockTables(taken, write);
        VdbRaise(kVdbInvalidAccess);
      }
      // Only stored tables take locks; other relations have none to take.
      if (slot->Table == nullptr) continue;
      try {
        if (write) {
          slot->Table->WaitWrite();
        } else {
          slot->Table->WaitRead();
        }
      } catch (const EVdbEngine&) {
        // A failed wait also releases what was taken before rethrowing.
        UnlockTables(taken, write);
        throw;
      }
      taken.push_back(slot->Table);
    }
    return 0;
  });
}

void TVdbCatalog::UnlockTables(const std::vector<TVdbBaseTable*>& tables, bool write) {
  // Locks are released in the reverse of the order they were taken.
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
    if (write) {
      (*it)->EndWrite();
    } else {
      (*it)->EndRead();
    }
  }
}

void TVdbCatalog::UnlockAll(const std::vector<int>& slots, bool write) {
  std::vector<TVdbBaseTable*> tables;
  for (const int rltnIdx : slots) {
    // Unknown slots and relations with no stored table are skipped silently here, whereas LockAll
    // raises on an unknown slot.
    if (TSlot* slot = SlotOf(rltnIdx); slot != nullptr && slot->Table != nullptr) {
      tables.push_back(slot->Table);
    }
  }
  UnlockTables(tables, write);
}

int TVdbCatalog::WaitReadFiles(const std::set<int>& slots) {
  // A std::set is already sorted and unique, so SortedSlots is not applied.
  return LockAll({slots.begin(), slots.end()}, false);
}

void TVdbCatalog::EndReadFiles(const std::set<int>& slots) {
  UnlockAll({slots.begin(), slots.end()}, false);
}

int TVdbCatalog::WaitWriteFiles(const std::set<int>& slots) {
  return LockAll({slots.begin(), slots.end()}, true);
}

void TVdbCatalog::EndWriteFiles(const std::set<int>& slots) {
  UnlockAll({slots.begin(), slots.end()}, true);
}

int TVdbCatalog::AcquireReadLocks(std::span<const int> relations) {
  return LockAll(SortedSlots(relations), false);
}

void TVdbCatalog::ReleaseReadLocks(std::span<const int> relations) {
  UnlockAll(SortedSlots(relations), false);
}

int TVdbCatalog::AcquireWriteLocks(std::span<const int> relations) {
  return LockAll(SortedSlots(relations), true);
}

void TVdbCatalog::ReleaseWriteLocks(std::span<const int> relations) {
  UnlockAll(SortedSlots(relations), true);
}

int TVdbCatalog::BeginTransaction() {
  const std::lock_guard lock(FRelationListSync);
  if (FInTransaction) return FServices.SetLastError(kTransactionRunning);
  FServices.ClearLastError();
  // Slots are numbered from 1 to FSlotCount. Every open stored table takes the session's isolation
  // level.
  for (int i = 1; i <= FSlotCount; ++i) {
    if (TSlot* slot = SlotOf(i); slot != nullptr && slot->Table != nullptr) {
      slot->Table->SetIsolationLevel(FServices.IsolationLevel());
    }
  }
  FInTransaction = true;
  return 0;
}

int TVdbCatalog::EndTransaction(bool commit) {
  const std::lock_guard lock(FRelationListSync);
  FServices.ClearLastError();
  // Ending when no transaction is open is not an error.
  if (!FInTransaction) return 0;
  int firstError = 0;
  for (int i = 1; i <= FSlotCount; ++i) {
    TSlot* slot = SlotOf(i);
    if (slot == nullptr || slot->Table == nullptr) continue;
    TVdbBaseTable& table = *slot->Table;
    // Every table is committed or rolled back even after an earlier one fails. Each table's
    // isolation level is reset to tilNone.
    const int result = commit ? table.CommitTransaction() : table.RollbackTransaction();
    table.SetIsolationLevel(tilNone);
    // Only the first failure is recorded and returned; later failures are not reported.
    if (result < 0 && firstError == 0) {
      firstError = FServices.SetLastError(EVdbEngine(-result, table.LastErrorMessage()));
    }
  }
  // The transaction counts as ended even when some tables failed.
  FInTransaction = false;
  return firstError;
}

}  // namespace vdb
