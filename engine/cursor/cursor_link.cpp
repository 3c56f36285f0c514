// A detail cursor's link to its master, and taking over changes.
#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor_set.h"
#include "engine/cursor/cursor.h"
#include "engine/cursor/cursor_run.h"
#include "engine/relation/virtual_relation.h"
#include "platform/locale/text_case.h"

namespace vdb {
namespace {

constexpr int kInvalidAccess = 87;
constexpr int kDifferentDatabases = 16;
constexpr int kTableNotFound = 88;
constexpr int kDataFieldNotFound = 83;
constexpr int kNoSuchIndex = -16;

bool SameName(std::u16string_view a, std::u16string_view b) {
  // Both names are upper-cased, so "recept" matches "RECEPT".
  return kx::locale::ToUpper(a) == kx::locale::ToUpper(b);
}

std::vector<int> ColumnNumbers(const TVdbBaseTable& table,
                               const std::vector<std::u16string>& names) {
  std::vector<int> numbers;
  for (const std::u16string& name : names) {
    // Find answers a 0-based position and columns count from 1: position 0 is column 1. An unknown
    // name raises 83 with that name.
    const int position = table.ColumnDefs().Find(name);
    if (position < 0) VdbRaise(kDataFieldNotFound, {name});
    numbers.push_back(position + 1);
  }
  return numbers;
}

}  // namespace

void TVdbCursor::DropLink() {
  if (!FLink) return;
  // The context goes first because one of its accessors reads the alias relation that is freed
  // next.
  FLink->Context.reset();
  if (FLink->AliasRltnIdx > 0) Catalog().FreeRelation(FLink->AliasRltnIdx);
  FLink.reset();
  FStaticLink.clear();
  FParentTableHdl = 0;
  FParentRecNo = 0;
  FLinkOrderFound = false;
  // Refresh then checks only the cursor's own table.
  FBaseFiles = {FRltnIdx};
}

void TVdbCursor::MakeLink(TVdbCursor& parent, const TVdbStaticLink& link) {
  // The old link is dropped before the columns are resolved, so an unknown column leaves the
  // cursor without a link.
  DropLink();
  auto state = std::make_unique<TLinkState>();
  state->Link = link;
  state->Equate.DetailRltnIdx = FRltnIdx;
  state->Equate.DetailColumns = ColumnNumbers(Table(), link.DetailColumns);
  state->Equate.MasterColumns = ColumnNumbers(parent.Table(), link.MasterColumns);
  state->MasterTableRltnIdx = parent.FRltnIdx;
  state->Equate.MasterRltnIdx = parent.FRltnIdx;
  state->Context = std::make_unique<TVdbAccessorSet>(Catalog());
  state->Context->AddNew(FRltnIdx, u"Link_Detail");
  // With one table on both sides, the master side reads an alias relation over it.
  // MasterTableRltnIdx keeps the real slot, which LinkedRecords locks.
  if (parent.FRltnIdx == FRltnIdx) {
    // One table on both sides: the master side reads it through an alias of its own.
    std::u16string name = Catalog().CalcAliasName();
    auto alias = std::make_unique<TVdbVirtualRelation>(Table(), name);
    const int aliasRltnIdx = Catalog().AddRelation(std::move(alias), std::move(name), true);
    // A failed AddRelation raises the session's last error; the half-built state is discarded.
    if (aliasRltnIdx < 0) throw FSession.Services().CreateLastErrorExc();
    state->AliasRltnIdx = aliasRltnIdx;
    state->Equate.MasterRltnIdx = aliasRltnIdx;
  }
  FLink = std::move(state);
  FLink->Context->AddNew(FLink->Equate.MasterRltnIdx, u"Link_Master");
  FStaticLink = link.Text;
  // For a link of a table to itself, the set holds a single slot.
  FBaseFiles = {FRltnIdx, parent.FRltnIdx};
}

int TVdbCursor::SetLink(int32_t parentHdl, int32_t parentRecNo, std::u16string_view staticLink,
                        std::u16string_view sortBy) {
  return Run([&] {
    RequireOpen();
    if (staticLink.empty()) {
      DropLink();
      RebuildAccess(true);
      return 0;
    }
    TVdbCursor* parent = FromHandle(parentHdl);
    if (parent == nullptr || !parent->IsOpen()) VdbRaise(kInvalidAccess);
    // Sessions are compared by identity.
    if (&parent->FSession != &FSession) {
      throw EVdbEngine(kDifferentDatabases, VdbEngineMessage(kDifferentDatabases) + u": " +
                                                Table().StdName() + u" <-> " +
                                                parent->Table().StdName());
    }
    TVdbStaticLink link;
    // This adds the link to the session's link model; on failure the recorded error is raised.
    if (Catalog().AddStaticLink(staticLink, link) < 0) {
      throw FSession.Services().CreateLastErrorExc();
    }
    if (!SameName(link.DetailTable, Table().StdName()))
      VdbRaise(kTableNotFound, {link.DetailTable});
    if (!SameName(link.MasterTable, parent->Table().StdName())) {
      VdbRaise(kTableNotFound, {link.MasterTable});
    }
    int indexNo = -1;
    bool reverse = false;
    // sortBy is tried first as an index name, then as a specification. The resolver's errors are
    // swallowed, so every failure records 36 and answers -16 before the link is touched.
    if (!sortBy.empty()) {
      indexNo = Table().FindIndex(sortBy);
      if (indexNo < 0) {
        try {
          indexNo = ResolveSortOrder(sortBy, reverse);
        } catch (const EVdbEngine&) {
          indexNo = -1;
        }
      }
      if (indexNo < 0) {
        FSession.Services().SetLastError(36, {sortBy});
        return kNoSuchIndex;
      }
    }
    // The link is rebuilt only for new text or a new parent. A master that merely moves passes the
    // same link, and the context and alias are kept.
    if (!FLink || FLink->Link.Text != link.Text || FParentTableHdl != parentHdl) {
      MakeLink(*parent, link);
    }
    FParentTableHdl = parentHdl;
    FParentRecNo = parentRecNo;
    // Without sortBy, the records stay in the order found, whatever order the cursor had.
    if (indexNo >= 0) {
      ChooseOrder(indexNo, reverse, false);
      FLinkOrderFound = false;
    } else {
      FLinkOrderFound = true;
    }
    RebuildAccess(true);
    FDirtyFlag = false;
    return 0;
  });
}

std::vector<int32_t> TVdbCursor::LinkedRecords() {
  std::vector<int32_t> records;
  // A master number of 0 or less gives an empty detail without taking any lock.
  if (FParentRecNo <= 0) return records;
  TVdbLinkExecutor* executor = QueryServices().LinkExecutor();
  if (executor == nullptr) VdbRaise(187, {u"links without a query executor"});
  const std::set<int> slots = {FRltnIdx, FLink->MasterTableRltnIdx};
  if (Catalog().WaitReadFiles(slots) < 0) throw FSession.Services().CreateLastErrorExc();
  // LockedFiles records what is held. TUnlock releases it on return and when the executor raises.
  LockedFiles = slots;
  struct TUnlock {
    TVdbCursor& Cursor;
    ~TUnlock() {
      Cursor.Catalog().EndReadFiles(Cursor.LockedFiles);
      Cursor.LockedFiles.clear();
    }
  } unlock{*this};
  executor->CollectLinkedRecords(*FLink->Context, FLink->Equate, FParentRecNo, records);
  return records;
}

int TVdbCursor::AppendLinked() {
  return Run([&] {
    RequireOpen();
    Check(FAccessor->Append());
    TVdbCursor* parent = FromHandle(FParentTableHdl);
    // The record is appended first; without a usable link or master it remains a plain append and
    // the call answers 0.
    if (!FLink || FParentRecNo <= 0 || parent == nullptr || !parent->IsOpen()) return 0;
    // The link columns take the master record's values.
    TVdbBaseTable& master = parent->Table();
    std::vector<uint8_t> record(static_cast<size_t>(master.RecordSize()));
    if (master.ReadRecord(FParentRecNo, record.data()) < 0) {
      throw EVdbEngine(master.LastError(), master.LastErrorMessage());
    }
    const TVdbColumnAccess from = master.ColumnAccess();
    const TVdbColumnAccess to = Table().ColumnAccess();
    // Detail column i takes master column i's value, read with the detail column's type. For
    // $Recept_hv[$NEV]=$Recept[$NEV], NEV is copied.
    for (size_t i = 0; i < FLink->Equate.DetailColumns.size(); ++i) {
      const int detailColumn = FLink->Equate.DetailColumns[i];
      const TVdbDataType& type = *to.Column(detailColumn).GetDataType();
      TVdbDataValue value;
      from.GetValue(record.data(), FLink->Equate.MasterColumns[i], value, type);
      to.SetValue(FAccessor->WorkRecord(), detailColumn, value, type);
    }
    return 0;
  });
}

int TVdbCursor::Refresh(bool checkNet) {
  return Run([&] {
    RequireOpen();
    if (checkNet) {
      // Each slot in FBaseFiles is checked; a slot without a base table is skipped, and the first
      // failure raises that table's error.
      for (const int rltnIdx : FBaseFiles) {
        TVdbBaseTable* table = Catalog().GetBaseTable(rltnIdx);
        if (table == nullptr) continue;
        if (table->CheckUpdate() < 0)
          throw EVdbEngine(table->LastError(), table->LastErrorMessage());
      }
    }
    // The cached bytes are dropped even when nothing changed.
    FAccessor->ForgetRecordBytes();
    if (!FDirtyFlag) return 0;
    // Only a cursor walking a record set (link or static filter) has its records collected again.
    if (UsesRecordSet()) RebuildAccess(false);
    FDirtyFlag = false;
    return 1;
  });
}

}  // namespace vdb
