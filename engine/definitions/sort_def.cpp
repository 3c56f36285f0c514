#include "engine/definitions/sort_def.h"

#include "engine/definitions/column_defs.h"
#include "engine/types/collation.h"
#include "engine/types/data_type.h"
#include "platform/os/format.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

constexpr uint16_t kCalculatedMark = 0xFFFF;
constexpr uint16_t kDescendingBit = 0x8000;
constexpr size_t kEntrySize = 5;

void PutU16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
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
  const TVdbDataType* result = calculation->GetResultType();
  const int16_t level = result->GetLevel();
  FSource = u"(" +
            VdbStoredExpressionText(calculation->GetSource(), calculation->GetSyntax(), level) +
            u")";
  FIsVarSize = level >= 6 && result->IsStringType();
  SetCalculated(std::move(calculation), result->GetColumnType(),
                static_cast<int16_t>(result->GetDataSize()), level);
}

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
  FItems.assign(1, TVdbSortItem{0, partSize, resultType, false});
  CalcSize(level);
}

void TVdbSortDef::CalcSize(int16_t level) {
  if (FIsCalculated) {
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
    if (FCalculation != nullptr && requested.FCalculation != nullptr) {
      return FCalculation->IsSame(*requested.FCalculation);
    }
    return FCalculation == nullptr && requested.FCalculation == nullptr &&
           FSource == requested.FSource;
  }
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
    if (item.Descending != reverse) text += u'-';
    const TVdbColumnDef* column = columns.ByNo(item.ColumnNo);
    if (column == nullptr) {
      text += u'?';
      continue;
    }
    if (fieldNumbers) {
      text += kx::Format(u"$%d", {item.ColumnNo});
    } else if (readable) {
      text += column->GetName();
    } else {
      text += u"${" + column->GetName() + u"}";
    }
    if (withSize == 2 || (withSize == 1 && item.Size != column->GetSize())) {
      int32_t characters = item.Size;
      if (item.ColumnType == dtString) characters = item.Size - 1;
      if (item.ColumnType == dtWideString) characters = item.Size / 2 - 1;
      text += kx::Format(u":%d", {characters});
    }
  }
  return text;
}

// ---- Index vector ----

TVdbIndexVector TVdbSortDef::GetVectorData(int16_t level) const {
  TVdbIndexVector vector{};
  uint8_t* p = vector.data();
  if (FIsCalculated) {
    std::u16string text = FSource;
    if (FCalculation != nullptr) {
      text = VdbStoredExpressionText(FCalculation->GetSource(), FCalculation->GetSyntax(), level);
    }
    const TVdbCollation& engine = TVdbCollation::Engine();
    const std::string bytes = engine.ToAnsi(text);
    if (bytes.size() > static_cast<size_t>(kMaxVectorExpressionLength) ||
        engine.ToWide(bytes) != text || FItems.size() != 1) {
      VdbRaise(98, {GetName()});
    }
    PutU16(p, kCalculatedMark);
    PutU16(p + 2, static_cast<uint16_t>(FItems[0].Size));
    p[4] = static_cast<uint8_t>(FItems[0].ColumnType);
    p[5] = static_cast<uint8_t>(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) p[6 + i] = static_cast<uint8_t>(bytes[i]);
    return vector;
  }
  if (FItems.size() > static_cast<size_t>(kMaxVectorItems)) VdbRaise(61);
  for (const TVdbSortItem& item : FItems) {
    PutU16(p, static_cast<uint16_t>(item.ColumnNo | (item.Descending ? kDescendingBit : 0)));
    PutU16(p + 2, static_cast<uint16_t>(item.Size));
    p[4] = static_cast<uint8_t>(item.ColumnType);
    p += kEntrySize;
  }
  if (FItems.size() < static_cast<size_t>(kMaxVectorItems)) p[4] = FIsUnique ? 0xFF : 0;
  return vector;
}

void TVdbSortDef::SetVectorData(std::span<const uint8_t> vector, TVdbExpressionFactory* factory,
                                int16_t level, const TVdbColumnDefs* columns) {
  if (vector.size() < kVdbIndexVectorSize) VdbRaise(98, {GetName()});
  Clear();
  const uint8_t* p = vector.data();
  if (GetU16(p) == kCalculatedMark) {
    const int16_t partSize = static_cast<int16_t>(GetU16(p + 2));
    const int16_t resultType = static_cast<int8_t>(p[4]);
    const size_t length = p[5];
    if (length == 0 || length > static_cast<size_t>(kMaxVectorExpressionLength) || partSize <= 0) {
      VdbRaise(98, {GetName()});
    }
    const std::string bytes(reinterpret_cast<const char*>(p + 6), length);
    std::u16string source;
    TVdbExpressionSyntax syntax = tesVelmoraPL;
    VdbSplitExpressionText(TVdbCollation::Engine().ToWide(bytes), source, syntax);
    std::unique_ptr<TVdbCalculation> calculation;
    if (factory != nullptr && columns != nullptr) {
      calculation = factory->CreateCalculation(source, syntax, level, *columns);
    }
    if (calculation == nullptr) calculation = std::make_unique<TVdbCalculation>(source, syntax);
    SetCalculated(std::move(calculation), resultType, partSize, level);
    return;
  }
  for (int i = 0; i < kMaxVectorItems; ++i, p += kEntrySize) {
    const uint16_t number = GetU16(p);
    if (number == 0) {
      FIsUnique = p[4] != 0;
      break;
    }
    const int16_t columnNo = static_cast<int16_t>(number & ~kDescendingBit);
    if (columnNo == 0) VdbRaise(98, {GetName()});
    FItems.push_back(TVdbSortItem{columnNo, static_cast<int16_t>(GetU16(p + 2)),
                                  static_cast<int16_t>(p[4]), (number & kDescendingBit) != 0});
  }
  CalcSize(level);
}

}  // namespace vdb
