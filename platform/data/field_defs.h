#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/field_types.h"

namespace kx::data {

// The description of one column a dataset delivers: what its component reports when it
// opens. Field objects are made from these (TDataSet::CreateFields) and bound to them by
// name (TDataSet::BindFields).
class TFieldDef {
 public:
  TFieldDef(std::u16string name, TFieldType dataType, int size, bool required, int fieldNo)
      : FName(std::move(name)),
        FDataType(dataType),
        FSize(size),
        FRequired(required),
        FFieldNo(fieldNo) {}

  const std::u16string& Name() const { return FName; }
  TFieldType DataType() const { return FDataType; }
  // Text: the most characters; GUID 38; other types as the component defines (0 if none).
  int Size() const { return FSize; }
  void SetSize(int size) { FSize = size; }
  // Significant digits of a float, precision of a time, as the component defines.
  int Precision() const { return FPrecision; }
  void SetPrecision(int precision) { FPrecision = precision; }
  // A field made from a required definition must have a value when a record is posted.
  bool Required() const { return FRequired; }
  void SetRequired(bool required) { FRequired = required; }
  // A field made from a read-only definition (a calculated or auto-increment column)
  // starts read-only.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  // Position of the column among the definitions, from 1.
  int FieldNo() const { return FFieldNo; }

 private:
  std::u16string FName;
  TFieldType FDataType;
  int FSize;
  int FPrecision = 0;
  bool FRequired;
  bool FReadOnly = false;
  int FFieldNo;
};

// The field definitions of a dataset, in column order. Names are compared ignoring the
// case of ASCII letters.
class TFieldDefs {
 public:
  // Appends a definition numbered Count() + 1. Raises EDatabaseError "Duplicate field
  // name '%s'" when a definition of that name exists.
  TFieldDef& Add(std::u16string name, TFieldType dataType, int size = 0, bool required = false);
  void Clear() { FItems.clear(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  TFieldDef& operator[](int index) { return *FItems.at(index); }
  const TFieldDef& operator[](int index) const { return *FItems.at(index); }
  // The definition of that name, or nullptr / -1.
  const TFieldDef* Find(std::u16string_view name) const;
  int IndexOf(std::u16string_view name) const;

 private:
  std::vector<std::unique_ptr<TFieldDef>> FItems;
};

}  // namespace kx::data
