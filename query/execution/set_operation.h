#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/definitions/column_def.h"
#include "engine/definitions/column_validation.h"
#include "engine/relation/relation.h"
#include "engine/types/index_key.h"

namespace vdb {

class TVdbBaseTable;

// The pieces of a set operation (UNION, EXCEPT, INTERSECT) between two relations.

// The result column made from a corresponding pair, and the pair: the column of the left
// and of the right operand (numbers from 1).
struct TVdbSetColumn {
  TVdbColumnRequest Column;
  int LeftColumn = 0;
  int RightColumn = 0;
};

// Whether a value of type `other` fits a column of type `target`: an enumeration only an
// enumeration with the same values, a record id a small integer, byte, record id or
// integer, a link or relation anything, a blob only a blob, any other type what converts.
bool VdbSetTypeFits(const TVdbColumnDef& target, const TVdbColumnDef& other);

// The result column of a corresponding pair: derived from the left column when the right
// fits it, else from the right when the left fits that, else error 44 with both SQL type
// names joined by "<->" (the right's first). Strings take the larger length, floats the
// larger scale, times the larger precision; a record id becomes an integer, a relation a
// wide string of 255. The result may be NULL when either column may.
TVdbColumnRequest VdbSetResultColumn(const TVdbColumnDef& left, const TVdbColumnDef& right);

// Calls fn with the number and bytes of every record of a relation: a stored table in
// record order, any other relation row by row.
void VdbForEachRecord(TVdbRelation& relation,
                      const std::function<void(int32_t recNo, const uint8_t* record)>& fn);

// Builds records of an answer table from records of an operand: each answer column takes
// the value of its operand column, converted (large values as the record's new large
// values).
class TVdbSetRowCopier {
 public:
  // columns[i]: the operand column (from 1) answer column i + 1 takes.
  TVdbSetRowCopier(TVdbRelation& operand, TVdbBaseTable& answer, std::vector<int> columns);

  // Fills the answer record and its large values from an operand record.
  void Build(const uint8_t* operandRecord, std::vector<uint8_t>& record,
             std::vector<TVdbBlobData>& blobs);

 private:
  TVdbRelation& FOperand;
  TVdbBaseTable& FAnswer;
  std::vector<int> FColumns;
};

// The keys that tell rows of an answer table apart: its indexable columns, ascending.
class TVdbSetRowKeys {
 public:
  explicit TVdbSetRowKeys(const TVdbColumnDefs& columns);

  bool Empty() const { return FPositions.empty(); }
  std::vector<uint8_t> Key(const uint8_t* record, int32_t number) const;
  // Equal in every column (the numbers aside).
  bool Same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const;
  bool Less(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const;

 private:
  std::vector<int32_t> FPositions;
  std::unique_ptr<TVdbKeyLayout> FLayout;
};

}  // namespace vdb
