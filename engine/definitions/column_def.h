#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/definitions/calculation.h"
#include "engine/definitions/named_def.h"
#include "engine/types/collation.h"
#include "engine/types/data_type.h"

namespace vdb {

struct TVdbStoredColumn;

// Option bits of a column. They are stored in the table file.
enum TVdbColumnOption : uint32_t {
  // The expression is a calculation (a calculated column); without it a default value.
  coCalculated = 0x01,
  // The expression text was passed through without being compiled. Transient: it is
  // cleared once it has been reported (VdbGetFieldSpec).
  coUncompiled = 0x02,
  // With coCalculated: the calculation runs only when a record is appended.
  coOnAppendOnly = 0x04,
  // The column has a null byte. Follows the data type; never set by hand.
  coNullByte = 0x08,
  // The column is nullable. Follows the data type.
  coNullable = 0x20,
  // A Link column that gets no system index.
  coNoLinkIndex = 0x40,
};

// When a column's expression is computed.
enum TVdbCalculationPurpose : uint8_t {
  clpInitialization = 0x01,  // a default value, set when a record is made
  clpAppending = 0x02,       // a calculation run when a record is appended
  clpUpdating = 0x04,        // a calculation run on every update
};
using TVdbCalculationPurposes = uint8_t;

// Whether a column of the type code may be nullable at the table level (the rule of the
// data types: from level 4 every type but RecordId and Relation; below it neither Char,
// String nor WideString).
bool MayBeNullable(int16_t columnType, int16_t level);

// The definition of one column of a table or of a query's result.
//
// The data type is a shared registry type (never owned); Size is its data size, and the
// option bits coNullable and coNullByte always follow it. Position is the byte offset in
// the record, set by the owning TVdbColumnDefs. BaseRltnIdx and BaseFieldNo name the
// relation and column a query result column is copied from (0 for table columns).
//
// Subclasses by column type code: TVdbTextColumnDef (0, 1, 7, 18, 19),
// TVdbNumberColumnDef (3), TVdbTimeColumnDef (13), TVdbEnumColumnDef (8),
// TVdbRecordIdColumnDef (9), TVdbAdlColumnDef (10, 12); every other code uses this class.
// Make them with CreateColumnDef. Copying is Clone.
class TVdbColumnDef : public TVdbNamedDef {
 public:
  // dataType must not be nullptr. Options are taken as given apart from coNullable and
  // coNullByte, which follow the type.
  TVdbColumnDef(std::u16string name, const TVdbDataType* dataType, uint32_t options);
  ~TVdbColumnDef() override;
  TVdbColumnDef& operator=(const TVdbColumnDef&) = delete;

  // An independent copy of the same subclass, calculation included.
  virtual std::unique_ptr<TVdbColumnDef> Clone() const;
  // Makes the column one of a table of `level`: the data type becomes its sibling at that
  // level (losing nullability the level does not allow), Size and the null bits follow.
  virtual void SetTableLevel(int16_t level);
  // Writes the column's stored descriptor (the table file's form): type code, name,
  // options, size, the expression source and language, the legacy range, and the
  // subclass's fields. SkippedBytesBefore is left alone.
  virtual void SaveToStored(TVdbStoredColumn& stored) const;
  // Takes the legacy range and the subclass's own fields from a stored descriptor of the
  // same type code (data type, name and options are set on construction; the expression
  // and the gap are the reader's).
  virtual void LoadFromStored(const TVdbStoredColumn& stored);

  const TVdbDataType* GetDataType() const { return FDataType; }
  int16_t GetColumnType() const { return FDataType->GetColumnType(); }
  int16_t GetSize() const { return FSize; }
  uint32_t GetOptions() const { return FOptions; }
  int32_t GetPosition() const { return FPosition; }
  void SetPosition(int32_t position) { FPosition = position; }
  int16_t GetBaseRltnIdx() const { return FBaseRltnIdx; }
  int16_t GetBaseFieldNo() const { return FBaseFieldNo; }
  void SetBase(int16_t rltnIdx, int16_t fieldNo) {
    FBaseRltnIdx = rltnIdx;
    FBaseFieldNo = fieldNo;
  }
  // Record bytes of unread old columns (legacy types 14 and 15) just before this column;
  // kept so that a table read from such a file is written back with the same layout.
  uint16_t GetGapBefore() const { return FGapBefore; }
  void SetGapBefore(uint16_t bytes) { FGapBefore = bytes; }
  // The 16 bytes old table files keep for a column whose coUncompiled bit is set there
  // (levels 2 to 4 read that bit as "has a range entry"); written back unchanged.
  const std::vector<uint8_t>& GetLegacyRange() const { return FLegacyRange; }
  void SetLegacyRange(std::vector<uint8_t> bytes) { FLegacyRange = std::move(bytes); }

  bool GetHasNullByte() const { return (FOptions & coNullByte) != 0; }
  bool GetNullable() const { return (FOptions & coNullable) != 0; }
  // Swaps the data type for its nullable or non-nullable sibling at `level` (nullable
  // only where MayBeNullable allows it) and recomputes coNullable and coNullByte.
  void SetNullable(bool value, int16_t level);

  // Options other than coNullable and coNullByte; those two keep following the type.
  void SetOptions(uint32_t options);
  // Clears coUncompiled, unless the column holds a legacy range entry that the bit
  // stands for.
  void ClearUncompiled() {
    if (FLegacyRange.empty()) FOptions &= ~uint32_t{coUncompiled};
  }

  // The default value or calculation, or nullptr. The column owns it.
  const TVdbCalculation* GetCalculation() const { return FCalculation.get(); }
  void SetCalculation(std::unique_ptr<TVdbCalculation> calculation) {
    FCalculation = std::move(calculation);
  }
  bool IsCalculated() const { return FCalculation != nullptr && (FOptions & coCalculated) != 0; }
  bool HasDefaultValue() const { return FCalculation != nullptr && (FOptions & coCalculated) == 0; }
  // {clpInitialization} for a default value, {clpAppending} for a calculation with
  // coOnAppendOnly, {clpUpdating} for one without; empty without an expression.
  TVdbCalculationPurposes GetCalculationPurposes() const;

  // The locale and comparison options of a string column's collation; 0 for others.
  uint32_t GetLocaleId() const;
  TStrCmpOptions GetStrCmpOptions() const;

 protected:
  TVdbColumnDef(const TVdbColumnDef& other);
  // Replaces the data type; Size and the null bits follow it.
  void SetDataType(const TVdbDataType* dataType);

 private:
  std::unique_ptr<TVdbCalculation> FCalculation;
  const TVdbDataType* FDataType;
  int16_t FSize = 0;
  uint32_t FOptions = 0;
  int32_t FPosition = 0;
  int16_t FBaseRltnIdx = 0;
  int16_t FBaseFieldNo = 0;
  uint16_t FGapBefore = 0;
  std::vector<uint8_t> FLegacyRange;
};

// Char (0), String (1), Memo (7), WideString (18) and WideMemo (19). FCollationName is
// the column's own collation as defined ("" for the default); the data type carries it.
class TVdbTextColumnDef : public TVdbColumnDef {
 public:
  TVdbTextColumnDef(std::u16string name, const TVdbDataType* dataType, uint32_t options,
                    std::u16string collationName = {});

  std::unique_ptr<TVdbColumnDef> Clone() const override;
  void SaveToStored(TVdbStoredColumn& stored) const override;
  void LoadFromStored(const TVdbStoredColumn& stored) override;

  const std::u16string& GetCollationName() const { return FCollationName; }
  // MaxLength in characters: 1 for Char, unlimited for the memo types.
  int32_t GetMaxLength() const;

 private:
  std::u16string FCollationName;
};

// Float (3) with its number of decimals shown.
class TVdbNumberColumnDef : public TVdbColumnDef {
 public:
  TVdbNumberColumnDef(std::u16string name, const TVdbDataType* dataType, uint32_t options);

  std::unique_ptr<TVdbColumnDef> Clone() const override;
  void SaveToStored(TVdbStoredColumn& stored) const override;

  int16_t GetScale() const;
  // Swaps the data type for the float type with that scale.
  void SetScale(int16_t scale);
};

// Time (13) with its precision (1 hours, 2 minutes, 3 seconds, 4 milliseconds).
class TVdbTimeColumnDef : public TVdbColumnDef {
 public:
  TVdbTimeColumnDef(std::u16string name, const TVdbDataType* dataType, uint32_t options);

  std::unique_ptr<TVdbColumnDef> Clone() const override;
  void SaveToStored(TVdbStoredColumn& stored) const override;

  int16_t GetPrecision() const;
};

// Enumeration (8): item names and values come from the enumeration type.
class TVdbEnumColumnDef : public TVdbColumnDef {
 public:
  TVdbEnumColumnDef(std::u16string name, const TVdbDataType* dataType, uint32_t options);

  std::unique_ptr<TVdbColumnDef> Clone() const override;
  void SaveToStored(TVdbStoredColumn& stored) const override;

  const std::vector<TVdbEnumItem>& GetItems() const;
  std::vector<std::u16string> GetItemNames() const;
};

// RecordId (9): the index text of the table's display index and the first id.
class TVdbRecordIdColumnDef : public TVdbColumnDef {
 public:
  TVdbRecordIdColumnDef(std::u16string name, const TVdbDataType* dataType, uint32_t options);

  std::unique_ptr<TVdbColumnDef> Clone() const override;

  const std::u16string& GetIndexSpec() const { return FIndexSpec; }
  void SetIndexSpec(std::u16string spec) { FIndexSpec = std::move(spec); }
  int32_t GetStartValue() const { return FStartValue; }
  void SetStartValue(int32_t value) { FStartValue = value; }

 private:
  std::u16string FIndexSpec;
  int32_t FStartValue = 1;
};

// What the relation layer resolves for a Link or Relation column when the tables are
// opened: the linked table's relation slot, the relation table's slot, and the index and
// column used to follow the link. -1 / 0 until then.
struct TVdbLinkResolution {
  int16_t LinkedRltnIdx = -1;
  int16_t RelatedRltnIdx = -1;
  int16_t LinkIndexNo = 0;
  int16_t LinkColumnNo = 0;
};

// Link (10) and Relation (12): the linked table by name and its resolution.
class TVdbAdlColumnDef : public TVdbColumnDef {
 public:
  TVdbAdlColumnDef(std::u16string name, const TVdbDataType* dataType, uint32_t options,
                   std::u16string linkedTable = {});

  std::unique_ptr<TVdbColumnDef> Clone() const override;
  void SaveToStored(TVdbStoredColumn& stored) const override;
  void LoadFromStored(const TVdbStoredColumn& stored) override;

  const std::u16string& GetLinkedTable() const { return FLinkedTable; }
  void SetLinkedTable(std::u16string name) { FLinkedTable = std::move(name); }

  TVdbLinkResolution& Resolution() { return FResolution; }
  const TVdbLinkResolution& Resolution() const { return FResolution; }

 private:
  std::u16string FLinkedTable;
  TVdbLinkResolution FResolution;
};

// The definition of the subclass that fits dataType's column type code, or nullptr for
// codes above 21, 14, 15 and the null type (and for a nullptr type).
std::unique_ptr<TVdbColumnDef> CreateColumnDef(std::u16string name, const TVdbDataType* dataType,
                                               uint32_t options);
// The same for a text type with the column's own collation name.
std::unique_ptr<TVdbColumnDef> CreateStringColumnDef(std::u16string name,
                                                     const TVdbDataType* dataType, uint32_t options,
                                                     std::u16string collationName);

}  // namespace vdb
