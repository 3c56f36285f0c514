#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/field_types.h"

namespace kx::data {

// A named value handed to a statement: its kind (ftUnknown until set), a size for text
// parameters, and the value (null until set).
struct TParam {
  std::u16string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  TFieldValue Value;

  bool IsNull() const { return IsNullValue(Value); }
};

// The parameters of a statement, in the order they first appear in its text. Names are
// compared ignoring the case of ASCII letters.
class TParams {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TParam& operator[](int index) { return *FItems.at(index); }
  const TParam& operator[](int index) const { return *FItems.at(index); }
  // The parameter of that name; Add gives the existing one when there is one.
  TParam& Add(std::u16string_view name);
  TParam* Find(std::u16string_view name) const;
  // Raises EDatabaseError "Parameter '%s' not found".
  TParam& ParamByName(std::u16string_view name) const;
  void Clear() { FItems.clear(); }
  // Kind, size and value of every parameter that has a namesake in other.
  void AssignValues(const TParams& other);

  // The text with every parameter replaced by "?": a colon followed by a name (letters,
  // digits, "_") or by a name in double quotes. Text in single or double quotes and in
  // square brackets is left alone, and "::" stands for one colon that is not a parameter.
  // With create, the names found are added (each once).
  std::u16string ParseSQL(std::u16string_view sql, bool create);

 private:
  std::vector<std::unique_ptr<TParam>> FItems;
};

}  // namespace kx::data
