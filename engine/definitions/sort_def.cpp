/*
 * Holds an index order either as a list of column parts (column number, byte size, type code,
 * direction) or as one column-0 part with a TVdbCalculation. SetCalculated and
 * AssignIndexDefinition end with CalcSize, which derives the key size from the parts and the
 * level. The state converts to and from TVdbIndexDefinition, and through it to and from the
 * 50-byte index vector, and it renders as specification text. Covers and Equals compare two
 * orders.
 */
#include "engine/definitions/sort_def.h"

#include "engine/definitions/column_defs.h"
#include "engine/types/data_type.h"
#include "platform/os/format.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// The calculation of a stored expression text: compiled when a factory and the columns are
// given, else kept as text.
std::unique_ptr<TVdbCalculation> StoredCalculation(std::u16string_view text,
                                                   TVdbExpressionFactory* factory, int16_t level,
                                                   const TVdbColumnDefs* columns) {
  // Falls back to an uncompiled calculation holding the split source and syntax when the factory
  // or the columns are missing, or when the factory answers null, so the result is never null.
  std::u16string source;
  TVdbExpressionSyntax syntax = tesVelmoraPL;
  VdbSplitExpressionText(text, source, syntax);
  std::unique_ptr<TVdbCalculation> calculation;
  if (factory != nullptr && columns != nullptr) {
    calculation = factory->CreateCalculation(source, syntax, level, *columns);
  }
  if (calculation == nullptr) calculation = std::make_unique<TVdbCalculation>(source, syntax);
  return calculation;
}

}  // namespace

TVdbSortDef::TVdbSortDef(std::u16string name) : TVdbNamedDef(std::move(name)) {}

TVdbSortDef::TVdbSortDef(std::u16string name, std::u16string source, bool unique, bool calculated)
    : TVdbNamedDef(std::move(name)),
      FSource(std::move(source)),
      FIsUnique(unique),
      FIsCalculated(calculated) {}

TVdbSortDef::TVdbSortDef(std::u16string name, std::unique_ptr<TVdbCalculation> calculation,
                         bool unique)
    : TVdbNamedDef(std::move(name)), FIsUnique(unique) {
  // calculation must not be null. The level comes from its result type, and a string result at
  // level 6 or above makes the key variable-sized.
  const TVdbDataType* result = calculation->GetResultType();
  const int16_t level = result->GetLevel();
  FSource = u"(" +
            VdbStoredExpressionText(calculation->GetSource(), calculation->GetSyntax(), level) +
            u")";
  FIsVarSize = level >= 6 && result->IsStringType();
  SetCalculated(std::move(calculation), result->GetColumnType(),
                static_cast<int16_t>(result->GetDataSize()), level);
}

// The calculation is cloned, so the copy and the original never share one.
TVdbSortDef::TVdbSortDef(const TVdbSortDef& other)
    : TVdbNamedDef(other),
      FSource(other.FSource),
      FIsUnique(other.FIsUnique),
      FIsVarSize(other.FIsVarSize),
      FIsCalculated(other.FIsCalculated),
      FItems(other.FItems),
      FCalculation(other.FCalculation ? other.FCalculation->Clone() : nullptr),
      FSize(other.FSize) {}

std::unique_ptr<TVdbSortDef> TVdbSortDef::Clone() const {
  return std::unique_ptr<TVdbSortDef>(new TVdbSortDef(*this));
}

void TVdbSortDef::Clear() {
  FSource.clear();
  FIsUnique = false;
  FIsVarSize = false;
  FIsCalculated = false;
  FItems.clear();
  FCalculation.reset();
  FSize = 0;
}

void TVdbSortDef::SetCalculated(std::unique_ptr<TVdbCalculation> calculation, int16_t resultType,
                                int16_t partSize, int16_t level) {
  FIsCalculated = true;
  FCalculation = std::move(calculation);
  // Any earlier parts are replaced by the single ascending column-0 part.
  FItems.assign(1, TVdbSortItem{0, partSize, resultType, false});
  CalcSize(level);
}

void TVdbSortDef::CalcSize(int16_t level) {
  if (FIsCalculated) {
    // From level 6 the calculated part's own size counts; below that the fixed legacy size does,
    // so a level-5 string expression of 41 bytes gives 4 + 256. A column list adds each part's
    // size to 4: parts of 2, 3 and 4 bytes give 13.
    FSize = 4 + (level >= 6 && !FItems.empty() ? FItems[0].Size : kLegacyCalculatedPartSize);
    return;
  }
  FSize = 4;
  for (const TVdbSortItem& item : FItems) FSize += item.Size;
}

// ---- Order comparison ----

bool TVdbSortDef::Covers(const TVdbSortDef& requested, bool allowReverse, bool& reverse) const {
  reverse = false;
  if (FIsCalculated || requested.FIsCalculated) {
    if (!FIsCalculated || !requested.FIsCalculated) return false;
    // Compiled calculations are compared with IsSame. When neither is compiled, the stored sources
    // must match as written, and a compiled one never covers an uncompiled one.
    if (FCalculation != nullptr && requested.FCalculation != nullptr) {
      return FCalculation->IsSame(*requested.FCalculation);
    }
    return FCalculation == nullptr && requested.FCalculation == nullptr &&
           FSource == requested.FSource;
  }
  // This order must begin with every requested part. The first parts decide reverse: for A, -B, C
  // against -A, B, reverse is true, and every part must then differ in direction. A part here may
  // be wider than the requested one.
  if (requested.FItems.empty() || FItems.size() < requested.FItems.size()) return false;
  reverse = FItems[0].Descending != requested.FItems[0].Descending;
  if (reverse && !allowReverse) return false;
  for (size_t i = 0; i < requested.FItems.size(); ++i) {
    const TVdbSortItem& mine = FItems[i];
    const TVdbSortItem& wanted = requested.FItems[i];
    if (mine.ColumnNo != wanted.ColumnNo || (mine.Descending != reverse) != wanted.Descending ||
        mine.Size < wanted.Size) {
      return false;
    }
  }
  return true;
}

bool TVdbSortDef::Equals(const TVdbSortDef& other, bool allowReverse, bool& reverse) const {
  reverse = false;
  // Covers already matched columns and directions. Equality also needs the same part count and,
  // for column lists, equal sizes rather than wider ones.
  if (FItems.size() != other.FItems.size() || !Covers(other, allowReverse, reverse)) return false;
  if (FIsCalculated) return true;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].Size != other.FItems[i].Size) return false;
  }
  return true;
}

// ---- Specification text ----

std::u16string TVdbSortDef::CalcSpecification(const TVdbColumnDefs& columns, bool readable,
                                              bool fieldNumbers, int withSize, bool reverse) const {
  if (FIsCalculated) {
    if (FCalculation == nullptr) return FSource;
    return u"(" +
           VdbStoredExpressionText(FCalculation->GetSource(), FCalculation->GetSyntax(),
                                   columns.GetLevel()) +
           u")";
  }
  std::u16string text;
  for (const TVdbSortItem& item : FItems) {
    if (!text.empty()) text += u", ";
    // "-" is written when a part's direction differs from the wanted one, so passing reverse
    // writes the order backwards.
    if (item.Descending != reverse) text += u'-';
    const TVdbColumnDef* column = columns.ByNo(item.ColumnNo);
    if (column == nullptr) {
      // A part whose column number is not found becomes "?" and gets no size.
      text += u'?';
      continue;
    }
    // Field numbers take precedence over readable names. The default form braces the name, so
    // VdbParseIndexSpec keeps commas and brackets inside it.
    if (fieldNumbers) {
      text += kx::Format(u"$%d", {item.ColumnNo});
    } else if (readable) {
      text += column->GetName();
    } else {
      text += u"${" + column->GetName() + u"}";
    }
    // withSize 2 always writes the size, and 1 writes it only when the part differs from its
    // column. Sizes are shown in characters: a 41-byte String gives ":40" and a 42-byte WideString
    // gives ":20".
    if (withSize == 2 || (withSize == 1 && item.Size != column->GetSize())) {
      int32_t characters = item.Size;
      if (item.ColumnType == dtString) characters = item.Size - 1;
      if (item.ColumnType == dtWideString) characters = item.Size / 2 - 1;
      text += kx::Format(u":%d", {characters});
    }
  }
  return text;
}

// ---- Stored forms ----

TVdbIndexDefinition TVdbSortDef::ToIndexDefinition(int16_t level) const {
  TVdbIndexDefinition stored;
  stored.IsUnique = FIsUnique;
  stored.IsCalculated = FIsCalculated;
  stored.IsVarSize = FIsVarSize;
  stored.ItemSize = FSize;
  // Only the first part's type and size are kept, narrowed to the stored widths. A compiled
  // calculation's text is rendered again for level.
  if (FIsCalculated) {
    if (!FItems.empty()) {
      stored.ResultType = static_cast<uint8_t>(FItems[0].ColumnType);
      stored.ResultSize = static_cast<uint16_t>(FItems[0].Size);
    }
    stored.Source =
        FCalculation == nullptr
            ? FSource
            : VdbStoredExpressionText(FCalculation->GetSource(), FCalculation->GetSyntax(), level);
    return stored;
  }
  for (const TVdbSortItem& item : FItems) {
    stored.Parts.push_back({static_cast<uint16_t>(item.ColumnNo), item.Descending,
                            static_cast<uint16_t>(item.Size),
                            static_cast<uint8_t>(item.ColumnType)});
  }
  return stored;
}

void TVdbSortDef::AssignIndexDefinition(const TVdbIndexDefinition& stored,
                                        TVdbExpressionFactory* factory, int16_t level,
                                        const TVdbColumnDefs* columns) {
  // The calculation is built before Clear, so the old definition stays untouched while it is being
  // made.
  std::unique_ptr<TVdbCalculation> calculation;
  if (stored.IsCalculated) calculation = StoredCalculation(stored.Source, factory, level, columns);
  Clear();
  FIsUnique = stored.IsUnique;
  FIsVarSize = stored.IsVarSize;
  if (stored.IsCalculated) {
    SetCalculated(std::move(calculation), stored.ResultType,
                  static_cast<int16_t>(stored.ResultSize), level);
    return;
  }
  for (const TVdbIndexPart& part : stored.Parts) {
    FItems.push_back(TVdbSortItem{static_cast<int16_t>(part.ColumnNo),
                                  static_cast<int16_t>(part.Size),
                                  static_cast<int16_t>(part.ColumnType), part.Descending});
  }
  CalcSize(level);
}

// ---- Index vector ----

TVdbIndexVector TVdbSortDef::GetVectorData(int16_t level) const {
  // A calculated definition must hold exactly its one part, and a column list may hold at most
  // kVdbIndexVectorMaxParts parts. Any definition the writer cannot lay out, such as an over-long
  // source, raises 98.
  if (FIsCalculated && FItems.size() != 1) VdbRaise(98, {GetName()});
  if (!FIsCalculated && FItems.size() > kVdbIndexVectorMaxParts) VdbRaise(61);
  TVdbIndexVector vector{};
  if (!VdbWriteIndexVector(ToIndexDefinition(level), vector)) VdbRaise(98, {GetName()});
  return vector;
}

void TVdbSortDef::SetVectorData(std::span<const uint8_t> vector, TVdbExpressionFactory* factory,
                                int16_t level, const TVdbColumnDefs* columns) {
  // Only the first kVdbIndexVectorSize bytes are read; a shorter vector raises 98.
  if (vector.size() < kVdbIndexVectorSize) VdbRaise(98, {GetName()});
  TVdbIndexDefinition stored;
  const bool sound = VdbReadIndexVector(vector.first<kVdbIndexVectorSize>(), stored);
  // A calculated item's part size is a positive 16-bit number.
  const bool sizeFits =
      !stored.IsCalculated || (stored.ResultSize > 0 && stored.ResultSize <= INT16_MAX);
  // The bound matters because AssignIndexDefinition narrows ResultSize to int16_t, where 40000
  // would turn negative.
  if (!sound || !sizeFits) VdbRaise(98, {GetName()});
  AssignIndexDefinition(stored, factory, level, columns);
}

}  // namespace vdb
