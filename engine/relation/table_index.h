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
// A calculated index has one key part, the value of its expression on the record (strings
// compared by the engine collation); the expression is compiled through the table's
// expression factory.
class TVdbTableIndex {
 public:
  // Takes over `file`, which holds the index's definition (set or read back by Open), and
  // sets its compare function. Raises EVdbEngine 98 (with the index name) for a part whose
  // column does not exist, and for a calculated index without a factory, whose expression
  // does not compile to the stored result type, or which is stored below level 6 (its key
  // part then has a size of its own); and the factory's errors.
  TVdbTableIndex(std::unique_ptr<TVdbIndexFile> file, const TVdbColumnDefs& columns,
                 TVdbExpressionFactory* factory = nullptr);
  ~TVdbTableIndex();
  TVdbTableIndex(const TVdbTableIndex&) = delete;
  TVdbTableIndex& operator=(const TVdbTableIndex&) = delete;

  // The definition an index file records for `def` (a resolved column index).
  static TVdbIndexDefinition FileDefinition(const TVdbSortDef& def);
  // The definition of the engine read back from an index file's, for checking it against
  // the table (TVdbIndexResolver::CheckIndexDefinition).
  static std::unique_ptr<TVdbSortDef> SortDefinition(const TVdbIndexDefinition& def,
                                                     std::u16string name, int16_t level);
  // The same with a calculated index's expression compiled through factory over columns.
  static std::unique_ptr<TVdbSortDef> SortDefinition(const TVdbIndexDefinition& def,
                                                     std::u16string name, int16_t level,
                                                     TVdbExpressionFactory* factory,
                                                     const TVdbColumnDefs& columns);

  TVdbIndexFile& File() const { return *FFile; }
  const std::u16string& Name() const { return FFile->Name(); }
  const TVdbKeyLayout& Layout() const { return *FLayout; }
  int32_t MaxKeySize() const { return FLayout->MaxKeySize(); }

  // Writes the key of `record` under recordNo into key (MaxKeySize() bytes); answers its
  // length. A calculated index raises the errors of its expression.
  int32_t BuildKey(int32_t recordNo, const uint8_t* record, uint8_t* key) const;
  bool IsCalculated() const { return FCalculation != nullptr; }

 private:
  void SetUpCalculated(const TVdbColumnDefs& columns, TVdbExpressionFactory* factory);

  std::unique_ptr<TVdbIndexFile> FFile;
  std::unique_ptr<TVdbKeyLayout> FLayout;
  std::unique_ptr<TVdbKeyOrder> FOrder;
  // The byte position of each part's column in a record.
  std::vector<int32_t> FPositions;
  // Where BuildKey points the parts at; kept so that building a key allocates nothing.
  mutable std::vector<const uint8_t*> FColumns;
  // A calculated index: its expression, and the value and column bytes of the key part.
  std::unique_ptr<TVdbCalculation> FCalculation;
  mutable TVdbDataValue FValue;
  mutable std::vector<uint8_t> FPart;
};

}  // namespace vdb
