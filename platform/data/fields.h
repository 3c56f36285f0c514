#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/data/field.h"

namespace kx::data {

// The fields of a dataset in their order; the dataset owns them (TDataSet::AddField,
// TDataSet::CreateAndBindFields).
class TFields {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TField& operator[](int index) const { return *FItems.at(index); }
  // The field of that name (ASCII letters compared without case), or nullptr.
  TField* Find(std::u16string_view name) const;

 private:
  friend class TDataSet;
  void Add(std::unique_ptr<TField> field);
  void RemoveIf(bool (*predicate)(const TField&));

  std::vector<std::unique_ptr<TField>> FItems;
};

// A new field of the framework's class for a type (TStringField for ftString and
// ftFixedChar, ...; see TFieldType), with the size where the type has one; nullptr for a
// type that has no field class.
std::unique_ptr<TField> CreateStandardField(TFieldType type, int size = 0);

}  // namespace kx::data
