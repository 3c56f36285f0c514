/*
 * Decides how the columns of two operands line up and combine their rows into an answer table.
 * VdbSetTypeFits and VdbSetResultColumn pick each answer column's type from a pair of operand
 * columns. VdbForEachRecord walks any relation's records. TVdbSetRowCopier turns an operand record
 * into an answer record plus its large values. TVdbSetRowKeys builds comparable keys so rows can
 * be found equal or ordered.
 */
#include "query/execution/set_operation.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/accessor.h"
#include "engine/relation/base_table.h"
#include "engine/types/enum_type.h"
#include "query/execution/result_columns.h"
#include "query/execution/result_set.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// Large values are not converted in place. Build reads them through the relation's memo and blob
// readers and hands them on as separate blob data.
bool IsLarge(int16_t code) {
  return code == dtMemo || code == dtBlob || code == dtWideMemo;
}

// Columns failing this test are left out of row keys, so two rows differing only in them compare
// as the same.
bool IsIndexable(int16_t code) {
  return !IsLarge(code) && code != dtRelation && code != dtLink;
}

[[noreturn]] void RaiseRelationError(const TVdbRelation& relation) {
  throw EVdbEngine(relation.LastError(), relation.LastErrorMessage());
}

}  // namespace

// Tells whether values of other can go into a column of target's type. Enums need identical item
// lists. An auto-increment target takes only the small integer kinds and auto-increment. Link and
// relation targets take anything. Blob takes only blob. Every other type falls to a non-strict
// CanConvert.
bool VdbSetTypeFits(const TVdbColumnDef& target, const TVdbColumnDef& other) {
  const TVdbDataType& to = *target.GetDataType();
  const TVdbDataType& from = *other.GetDataType();
  switch (to.GetColumnType()) {
    case dtEnum: {
      const auto* a = dynamic_cast<const TVdbEnumType*>(&to);
      const auto* b = dynamic_cast<const TVdbEnumType*>(&from);
      return a != nullptr && b != nullptr && a->GetEnumItems() == b->GetEnumItems();
    }
    case dtAutoInc: {
      const int16_t code = from.GetColumnType();
      return code == dtSmallInt || code == dtByte || code == dtAutoInc || code == dtInteger;
    }
    case dtLink:
    case dtRelation:
      return true;
    case dtBlob:
      return from.GetColumnType() == dtBlob;
    default:
      return TVdbDataType::CanConvert(from, to, false);
  }
}

// Left is the target unless right's values do not fit left's type. Then right becomes the target
// if left fits it, else error 44 names both types. The name always comes from left. Sizes are
// widened to the larger side: strings of length 10 and 30 give 30.
TVdbColumnRequest VdbSetResultColumn(const TVdbColumnDef& left, const TVdbColumnDef& right) {
  const TVdbColumnDef* target = &left;
  const TVdbColumnDef* other = &right;
  if (!VdbSetTypeFits(left, right)) {
    if (!VdbSetTypeFits(right, left)) {
      VdbRaise(44, {right.GetDataType()->GetSqlName() + u"<->" + left.GetDataType()->GetSqlName()});
    }
    std::swap(target, other);
  }
  TVdbColumnRequest column = VdbColumnRequestOf(*target);
  column.Name = left.GetName();
  const TVdbColumnRequest from = VdbColumnRequestOf(*other);
  const int16_t code = target->GetColumnType();
  if ((code == dtString || code == dtWideString) &&
      (from.ColumnType == dtString || from.ColumnType == dtWideString)) {
    column.MaxLength = std::max(column.MaxLength, from.MaxLength);
  } else if (code == dtFloat && from.ColumnType == dtFloat) {
    column.Scale = std::max(column.Scale, from.Scale);
  } else if (code == dtTime && from.ColumnType == dtTime) {
    column.Precision = std::max(column.Precision, from.Precision);
  } else if (code == dtAutoInc) {
    column.ColumnType = dtInteger;
    column.IndexSpec.clear();
  } else if (code == dtRelation) {
    column.ColumnType = dtWideString;
    column.MaxLength = 255;
    column.LinkedTable.clear();
  }
  // Nullable when either side is; the former auto-increment is always nullable.
  if (left.GetNullable() || right.GetNullable() || code == dtAutoInc) column.Options |= coNullable;
  return column;
}

// A base table is walked by a fresh accessor in its order and passes its own record numbers. Any
// other relation is read row 1..RecordCount into one buffer reused per row, so fn must not keep
// the pointer. Read failures raise EVdbEngine.
void VdbForEachRecord(TVdbRelation& relation,
                      const std::function<void(int32_t recNo, const uint8_t* record)>& fn) {
  if (auto* table = dynamic_cast<TVdbBaseTable*>(&relation)) {
    TVdbAccessor walk(*table, u"SetOperand");
    for (int32_t recNo = walk.First(); recNo > 0; recNo = walk.Next()) {
      const uint8_t* record = walk.CurrentRecord();
      if (record == nullptr) RaiseRelationError(*table);
      fn(recNo, record);
    }
    // First and Next end the loop with a value below 1 both at the end and on failure; only
    // LastError tells them apart.
    if (walk.LastError() != 0) throw EVdbEngine(walk.LastError(), walk.LastErrorMessage());
    return;
  }
  std::vector<uint8_t> record(static_cast<size_t>(relation.RecordSize()));
  const int32_t count = relation.RecordCount();
  for (int32_t row = 1; row <= count; ++row) {
    if (relation.ReadRecord(row, record.data()) < 0) RaiseRelationError(relation);
    fn(row, record.data());
  }
}

// ---- copying rows ----

TVdbSetRowCopier::TVdbSetRowCopier(TVdbRelation& operand, TVdbBaseTable& answer,
                                   std::vector<int> columns)
    : FOperand(operand), FAnswer(answer), FColumns(std::move(columns)) {}

// Answer column i receives operand column FColumns[i]. The record is zeroed and preset by
// InitRecord first, so uncopied bytes hold the answer table's defaults. Large values go to blobs
// numbered i+1.
void TVdbSetRowCopier::Build(const uint8_t* operandRecord, std::vector<uint8_t>& record,
                             std::vector<TVdbBlobData>& blobs) {
  record.assign(static_cast<size_t>(FAnswer.RecordSize()), 0);
  blobs.clear();
  if (FAnswer.InitRecord(record.data(), true) < 0) RaiseRelationError(FAnswer);
  const TVdbColumnDefs& to = FAnswer.ColumnDefs();
  const TVdbColumnDefs& from = FOperand.ColumnDefs();
  auto* set = dynamic_cast<TVdbResultSet*>(&FOperand);
  auto* table = dynamic_cast<TVdbBaseTable*>(&FOperand);
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const TVdbColumnDef& target = to.At(static_cast<int>(i));
    const TVdbColumnDef& source = *from.ByNo(FColumns[i]);
    const TVdbDataType& targetType = *target.GetDataType();
    const TVdbDataType& sourceType = *source.GetDataType();
    if (IsLarge(targetType.GetColumnType())) {
      TVdbBlobData blob;
      blob.ColumnNo = static_cast<int16_t>(i + 1);
      int result = 0;
      const int16_t code = sourceType.GetColumnType();
      // An operand that is neither a result set nor a base table leaves result 0 and an empty
      // blob, so the column gets no large value.
      if (code == dtBlob) {
        result = set != nullptr     ? set->ReadBlob(operandRecord, FColumns[i], blob.Data)
                 : table != nullptr ? table->ReadBlob(operandRecord, FColumns[i], blob.Data)
                                    : 0;
      } else if (code == dtMemo || code == dtWideMemo) {
        const bool wide = code == dtWideMemo;
        result = set != nullptr ? (wide ? set->ReadWideMemo(operandRecord, FColumns[i], blob.Wide)
                                        : set->ReadMemo(operandRecord, FColumns[i], blob.Wide))
                 : table != nullptr
                     ? (wide ? table->ReadWideMemo(operandRecord, FColumns[i], blob.Wide)
                             : table->ReadMemo(operandRecord, FColumns[i], blob.Wide))
                     : 0;
      } else {
        TVdbDataValue value;
        sourceType.SetReference(value, const_cast<uint8_t*>(operandRecord + source.GetPosition()));
        if (!sourceType.IsNull(value)) blob.Wide = sourceType.GetWideString(value);
      }
      if (result < 0) RaiseRelationError(FOperand);
      // Empty large values get no blob entry.
      if (!blob.Data.empty() || !blob.Wide.empty()) blobs.push_back(std::move(blob));
      continue;
    }
    TVdbDataValue value;
    sourceType.SetReference(value, const_cast<uint8_t*>(operandRecord + source.GetPosition()));
    TVdbDataValue targetValue;
    targetType.SetReference(targetValue, record.data() + target.GetPosition());
    // Other columns are converted from the operand's type to the answer's type directly into the
    // record bytes.
    TVdbDataType::Convert(value, targetValue, sourceType, targetType, false);
  }
}

// ---- telling rows apart ----

TVdbSetRowKeys::TVdbSetRowKeys(const TVdbColumnDefs& columns) {
  // Each kept column's data type becomes one key part. Its record position is stored in the same
  // order, so Key can hand BuildKey the columns part by part.
  std::vector<TVdbKeyPart> parts;
  for (int i = 0; i < columns.Count(); ++i) {
    const TVdbColumnDef& column = columns.At(i);
    if (!IsIndexable(column.GetColumnType())) continue;
    TVdbKeyPart part;
    part.DataType = column.GetDataType();
    parts.push_back(part);
    FPositions.push_back(column.GetPosition());
  }
  FLayout = std::make_unique<TVdbKeyLayout>(std::move(parts), false);
}

// The key buffer has the layout's maximum size, zero-filled, with number built into it alongside
// the column parts.
std::vector<uint8_t> TVdbSetRowKeys::Key(const uint8_t* record, int32_t number) const {
  std::vector<const uint8_t*> columns;
  for (const int32_t position : FPositions) columns.push_back(record + position);
  std::vector<uint8_t> key(static_cast<size_t>(FLayout->MaxKeySize()), 0);
  FLayout->BuildKey(number, columns, key.data());
  return key;
}

// Only the flag for equal column parts is used, so keys of equal values but different numbers
// count as the same row.
bool TVdbSetRowKeys::Same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
  bool partsEqual = false;
  FLayout->Compare(a.data(), b.data(), 0, &partsEqual);
  return partsEqual;
}

// Uses the full comparison, so keys whose column parts are equal can still be ordered by what the
// layout compares beyond them.
bool TVdbSetRowKeys::Less(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
  return FLayout->Compare(a.data(), b.data()) < 0;
}

}  // namespace vdb
