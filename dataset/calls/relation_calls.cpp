// Relations: what a table is, its indexes and its edit locks.
#include <algorithm>

#include "dataset/calls/call_registry.h"
#include "engine/definitions/index_resolver.h"
#include "engine/relation/table_index.h"
#include "platform/os/text.h"

namespace vdb {
namespace {

using calls::RunRelation;

// VdbRltnGetTableInfo cuts collation names to this length, the limit the header states.
constexpr size_t kMaxCollationName = 40;

// Builds the index's sort definition from its index file, name and table level, then takes from it
// the readable specification, the key column numbers in key order and uniqueness. indexNo must be
// a valid index number; both callers check that before calling.
TVdbIndexDesc Describe(const TVdbBaseTable& table, int indexNo) {
  const TVdbTableIndex& index = table.Index(indexNo);
  const std::unique_ptr<TVdbSortDef> def =
      TVdbTableIndex::SortDefinition(index.File().IndexDef(), index.Name(), table.Level());
  TVdbIndexDesc desc;
  desc.Name = index.Name();
  desc.Specification = def->CalcSpecification(table.ColumnDefs(), true, false, 0, false);
  for (const TVdbSortItem& item : def->Items()) desc.ColumnNos.push_back(item.ColumnNo);
  desc.Unique = def->IsUnique();
  return desc;
}

}  // namespace

// Each ";" becomes ", " and every other character is copied as is; for example "ETELTIP;NEV" gives
// "ETELTIP, NEV". Spaces are not trimmed, so "A; B" gives "A,  B", and an empty list gives an
// empty text.
std::u16string VdbFieldListSpecification(std::u16string_view names) {
  std::u16string specification;
  for (const char16_t c : names) {
    if (c == u';') {
      specification += u", ";
    } else {
      specification += c;
    }
  }
  return specification;
}

int VdbRltnGetTableInfo(int16_t sessionHdl, int16_t rltnHdl, TVdbTableInfo& info) {
  return RunRelation(
      sessionHdl, rltnHdl, vsEngineError, [&](TVdbLocalSession&, TVdbBaseTable& table) {
        const TVdbTableDefinition& definition = table.Definition();
        // Resetting first leaves EncryptionMethod at 0 and keeps nothing from an earlier use of
        // info.
        info = TVdbTableInfo{};
        const std::u16string& collation = definition.GetCollationName();
        // A collation name of 45 characters, for example, keeps its first 40.
        info.Collation = collation.substr(0, std::min(collation.size(), kMaxCollationName));
        info.Capacity = definition.GetCapacity();
        info.Level = table.Level();
        return 0;
      });
}

int VdbRltnActivateEditLocks(int16_t sessionHdl, int16_t rltnHdl, bool active) {
  return RunRelation(sessionHdl, rltnHdl, vsEngineError,
                     [&](TVdbLocalSession&, TVdbBaseTable& table) {
                       // Only sets the table's flag; nothing here fails, so the answer is 0.
                       table.SetUseEditLocks(active);
                       return 0;
                     });
}

// The count itself is the result, so a positive answer here is a count and not an error.
int VdbRltnGetNumIndexes(int16_t sessionHdl, int16_t rltnHdl) {
  return RunRelation(sessionHdl, rltnHdl, vsEngineError,
                     [&](TVdbLocalSession&, TVdbBaseTable& table) { return table.IndexCount(); });
}

int VdbRltnGetIndexDesc(int16_t sessionHdl, int16_t rltnHdl, int indexNo, TVdbIndexDesc& desc) {
  return RunRelation(sessionHdl, rltnHdl, vsEngineError,
                     [&](TVdbLocalSession&, TVdbBaseTable& table) -> int32_t {
                       // Number and range are checked here because Describe needs a valid number;
                       // unlike the lookup by name, this path records no last error.
                       if (indexNo < 0 || indexNo >= table.IndexCount()) return vsIndexDoesNotExist;
                       desc = Describe(table, indexNo);
                       return 0;
                     });
}

int VdbRltnGetIndexDesc(int16_t sessionHdl, int16_t rltnHdl, std::u16string_view indexName,
                        TVdbIndexDesc& desc) {
  return RunRelation(sessionHdl, rltnHdl, vsEngineError,
                     [&](TVdbLocalSession& session, TVdbBaseTable& table) -> int32_t {
                       // FindIndex answers a negative number when no index has that name; engine
                       // error 36 is recorded with the name so the last error explains the -16, as
                       // for the engine's own failures.
                       const int indexNo = table.FindIndex(indexName);
                       if (indexNo < 0) {
                         session.Services().SetLastError(36, {indexName});
                         return vsIndexDoesNotExist;
                       }
                       desc = Describe(table, indexNo);
                       return 0;
                     });
}

int VdbRltnGetRealIndexName(int16_t sessionHdl, int16_t rltnHdl, std::u16string_view name,
                            std::u16string& realName) {
  return RunRelation(sessionHdl, rltnHdl, vsEngineError,
                     [&](TVdbLocalSession& session, TVdbBaseTable& table) -> int32_t {
                       // The text is tried as an index name first and is read as a column list
                       // only when that fails.
                       int indexNo = table.FindIndex(name);
                       if (indexNo < 0) {
                         // A column list: the first index whose leading columns are those, in that
                         // order.
                         TVdbIndexResolver resolver(table.ColumnDefs(), nullptr,
                                                    session.Services().CaseSensitive());
                         TVdbSortDef requested;
                         TVdbLastError errors;
                         if (resolver.CalcIndexDefinition(VdbFieldListSpecification(name), false,
                                                          requested, errors) >= 0) {
                           // The loop stops at the first index that covers the request, so when
                           // several do, the lowest index number wins.
                           for (int i = 0; i < table.IndexCount() && indexNo < 0; ++i) {
                             const TVdbTableIndex& index = table.Index(i);
                             const std::unique_ptr<TVdbSortDef> def =
                                 TVdbTableIndex::SortDefinition(index.File().IndexDef(),
                                                                index.Name(), table.Level());
                             bool reverse = false;
                             if (def->Covers(requested, false, reverse)) indexNo = i;
                           }
                         }
                       }
                       if (indexNo < 0) {
                         session.Services().SetLastError(36, {name});
                         return vsIndexDoesNotExist;
                       }
                       // Answers the index's stored name, so a name in other letter case or a
                       // column list both resolve to it.
                       realName = table.Index(indexNo).Name();
                       return 0;
                     });
}

}  // namespace vdb
