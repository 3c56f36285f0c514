#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/definitions/column_defs.h"
#include "engine/definitions/sort_def.h"
#include "engine/relation/key_order.h"
#include "engine/types/index_key.h"
#include "storage/index/index_definition.h"
#include "storage/index/index_file.h"

namespace vdb {

// One index of an open table: its file, the layout of its keys over the table's records
// and the order the file compares them by. Builds the key of a record in the layout the
// file stores.
//
// Only column indexes are kept this way; a calculated index needs the expression
// evaluator, which the table does not have yet.
class TVdbTableIndex {
 public:
  // Takes over `file`, which holds the index's definition (set or read back by Open), and
  // sets its compare function. Raises EVdbEngine 98 (with the index name) for a
  // calculated index or a part whose column does not exist.
  TVdbTableIndex(std::unique_ptr<TVdbIndexFile> file, const TVdbColumnDefs& columns);
  ~TVdbTableIndex();
  TVdbTableIndex(const TVdbTableIndex&) = delete;
  TVdbTableIndex& operator=(const TVdbTableIndex&) = delete;

  // The definition an index file records for `def` (a resolved column index).
  static TVdbIndexDefinition FileDefinition(const TVdbSortDef& def);
  // The definition of the engine read back from an index file's, for checking it against
  // the table (TVdbIndexResolver::CheckIndexDefinition).
  static std::unique_ptr<TVdbSortDef> SortDefinition(const TVdbIndexDefinition& def,
                                                     std::u16string name, int16_t level);

  TVdbIndexFile& File() const { return *FFile; }
  const std::u16string& Name() const { return FFile->Name(); }
  const TVdbKeyLayout& Layout() const { return *FLayout; }
  int32_t MaxKeySize() const { return FLayout->MaxKeySize(); }

  // Writes the key of `record` under recordNo into key (MaxKeySize() bytes); answers its
  // length.
  int32_t BuildKey(int32_t recordNo, const uint8_t* record, uint8_t* key) const;

 private:
  std::unique_ptr<TVdbIndexFile> FFile;
  std::unique_ptr<TVdbKeyLayout> FLayout;
  std::unique_ptr<TVdbKeyOrder> FOrder;
  // The byte position of each part's column in a record.
  std::vector<int32_t> FPositions;
  // Where BuildKey points the parts at; kept so that building a key allocates nothing.
  mutable std::vector<const uint8_t*> FColumns;
};

}  // namespace vdb
