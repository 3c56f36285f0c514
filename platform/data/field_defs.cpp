/*
 * Holds a dataset's column definitions in order and finds them by name with a linear search that
 * ignores ASCII case. Add refuses a second definition whose name matches an existing one in that
 * way.
 */
#include "platform/data/field_defs.h"

#include "platform/data/data_errors.h"
#include "platform/os/text.h"

namespace kx::data {

TFieldDef& TFieldDefs::Add(std::u16string name, TFieldType dataType, int size, bool required) {
  if (IndexOf(name) >= 0) DatabaseErrorFmt(msg::kDuplicateFieldName, {name});
  FItems.push_back(
      std::make_unique<TFieldDef>(std::move(name), dataType, size, required, Count() + 1));
  return *FItems.back();
}

const TFieldDef* TFieldDefs::Find(std::u16string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : FItems[index].get();
}

int TFieldDefs::IndexOf(std::u16string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (SameTextAscii(FItems[i]->Name(), name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace kx::data
