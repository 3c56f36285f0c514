/*
 * Prepares one index of an open table: the key layout and key order its file compares by, and the
 * keys of table records in that layout. The constructor maps each index part to its column's data
 * type and record position. A calculated index instead compiles its expression and uses the result
 * as its single key part. Either way the layout's maximum key size must equal the file's stored
 * item size, and the order is then handed to the file. BuildKey points the prepared column
 * pointers at a record, or at the expression's value, and lets the layout write the key.
 */
#include "engine/relation/table_index.h"

#include <algorithm>

#include "engine/types/data_type.h"
#include "storage/errors/engine_error.h"

namespace vdb {

TVdbTableIndex::TVdbTableIndex(std::unique_ptr<TVdbIndexFile> file, const TVdbColumnDefs& columns,
                               TVdbExpressionFactory* factory)
    : FFile(std::move(file)) {
  const TVdbIndexDefinition& def = FFile->IndexDef();
  if (def.IsCalculated) {
    SetUpCalculated(columns, factory);
    return;
  }
  std::vector<TVdbKeyPart> parts;
  for (const TVdbIndexPart& part : def.Parts) {
    const TVdbColumnDef* column = columns.ByNo(part.ColumnNo);
    // An unknown column number and a size mismatch both raise 98 with the index file's name.
    if (column == nullptr) VdbRaise(98, {FFile->Name()});
    parts.push_back({column->GetDataType(), part.Size, part.Descending, false});
    FPositions.push_back(column->GetPosition());
  }
  FLayout = std::make_unique<TVdbKeyLayout>(std::move(parts), def.IsVarSize);
  // A layout whose largest key differs from the stored item size would not match the keys already
  // in the file, so it is refused.
  if (FLayout->MaxKeySize() != def.ItemSize) VdbRaise(98, {FFile->Name()});
  // FColumns gets one slot per part here, so BuildKey only has to set pointers.
  FColumns.resize(FPositions.size());
  FOrder = std::make_unique<TVdbKeyOrder>(*FLayout);
  FFile->SetCompareFunction(FOrder.get());
}

void TVdbTableIndex::SetUpCalculated(const TVdbColumnDefs& columns,
                                     TVdbExpressionFactory* factory) {
  const TVdbIndexDefinition& def = FFile->IndexDef();
  if (factory == nullptr || columns.GetLevel() < 6) VdbRaise(98, {FFile->Name()});
  std::u16string source;
  TVdbExpressionSyntax syntax = tesVelmoraPL;
  VdbSplitExpressionText(def.Source, source, syntax);
  FCalculation = factory->CreateCalculation(source, syntax, columns.GetLevel(), columns);
  const TVdbDataType* type = FCalculation != nullptr ? FCalculation->GetResultType() : nullptr;
  // The compiled result's column type and data size must both match the stored ones; a missing
  // calculation or result type fails the same check.
  if (type == nullptr || type->GetColumnType() != def.ResultType ||
      type->GetDataSize() != def.ResultSize) {
    VdbRaise(98, {FFile->Name()});
  }
  FLayout = std::make_unique<TVdbKeyLayout>(
      std::vector<TVdbKeyPart>{{type, type->GetDataSize(), false, true}}, def.IsVarSize);
  if (FLayout->MaxKeySize() != def.ItemSize) VdbRaise(98, {FFile->Name()});
  // FPart is the one column the key is built from, and FColumns points at it once here, so
  // BuildKey only rewrites FPart's bytes.
  FPart.assign(static_cast<size_t>(type->GetDataSize()), 0);
  FColumns.assign(1, FPart.data());
  FOrder = std::make_unique<TVdbKeyOrder>(*FLayout);
  FFile->SetCompareFunction(FOrder.get());
}

TVdbTableIndex::~TVdbTableIndex() {
  // The file may still be open; it must not outlive its order.
  FFile.reset();
}

TVdbIndexDefinition TVdbTableIndex::FileDefinition(const TVdbSortDef& def) {
  // The level only decides how a calculated index's text is stored: with the query mark.
  return def.ToIndexDefinition(kVdbMaxLevel);
}

std::unique_ptr<TVdbSortDef> TVdbTableIndex::SortDefinition(const TVdbIndexDefinition& def,
                                                            std::u16string name, int16_t level) {
  auto result = std::make_unique<TVdbSortDef>(std::move(name));
  result->AssignIndexDefinition(def, nullptr, level, nullptr);
  return result;
}

std::unique_ptr<TVdbSortDef> TVdbTableIndex::SortDefinition(const TVdbIndexDefinition& def,
                                                            std::u16string name, int16_t level,
                                                            TVdbExpressionFactory* factory,
                                                            const TVdbColumnDefs& columns) {
  auto result = std::make_unique<TVdbSortDef>(std::move(name));
  result->AssignIndexDefinition(def, factory, level, &columns);
  return result;
}

int32_t TVdbTableIndex::BuildKey(int32_t recordNo, const uint8_t* record, uint8_t* key) const {
  if (FCalculation) {
    const TVdbDataType& type = *FCalculation->GetResultType();
    FCalculation->CalculateRecord(record, FValue);
    // The part is zeroed before each copy so no bytes of the previous record's value remain behind
    // a shorter one.
    std::fill(FPart.begin(), FPart.end(), uint8_t{0});
    type.CopyTo(FValue, FPart.data());
    return FLayout->BuildKey(recordNo, FColumns, key);
  }
  // The pointers are set again on each call, since each record comes in its own buffer.
  for (size_t i = 0; i < FPositions.size(); ++i) FColumns[i] = record + FPositions[i];
  return FLayout->BuildKey(recordNo, FColumns, key);
}

}  // namespace vdb
