#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vdb {

// Whether two identifiers (column, index, key, constraint names) name the same thing:
// compared with the engine collation, ignoring case and accents.
bool VdbSameIdentifier(std::u16string_view a, std::u16string_view b);

// The base of every named definition.
class TVdbNamedDef {
 public:
  explicit TVdbNamedDef(std::u16string name = {}) : FName(std::move(name)) {}
  virtual ~TVdbNamedDef() = default;

  const std::u16string& GetName() const { return FName; }
  void SetName(std::u16string name) { FName = std::move(name); }

 protected:
  TVdbNamedDef(const TVdbNamedDef&) = default;
  TVdbNamedDef& operator=(const TVdbNamedDef&) = default;

 private:
  std::u16string FName;
};

// An owning, ordered list of named definitions of one kind. T derives from TVdbNamedDef
// and has `std::unique_ptr<T> Clone() const`. Positions count from 0.
template <typename T>
class TVdbNamedDefs {
 public:
  TVdbNamedDefs() = default;
  TVdbNamedDefs(TVdbNamedDefs&&) noexcept = default;
  TVdbNamedDefs& operator=(TVdbNamedDefs&&) noexcept = default;
  TVdbNamedDefs(const TVdbNamedDefs&) = delete;
  TVdbNamedDefs& operator=(const TVdbNamedDefs&) = delete;

  // Appends def (taking it over) and answers its position.
  int Add(std::unique_ptr<T> def) {
    FItems.push_back(std::move(def));
    return static_cast<int>(FItems.size()) - 1;
  }
  // The position of the definition named name (VdbSameIdentifier), or -1.
  int FindByName(std::u16string_view name) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
      if (VdbSameIdentifier(FItems[i]->GetName(), name)) return static_cast<int>(i);
    }
    return -1;
  }
  // Removes the definition named name; false when there is none.
  bool DeleteByName(std::u16string_view name) {
    const int position = FindByName(name);
    if (position < 0) return false;
    FItems.erase(FItems.begin() + position);
    return true;
  }
  void Delete(int position) { FItems.erase(FItems.begin() + position); }
  void Clear() { FItems.clear(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // Position 0 .. Count() - 1.
  T& operator[](int position) { return *FItems[static_cast<size_t>(position)]; }
  const T& operator[](int position) const { return *FItems[static_cast<size_t>(position)]; }

  // A deep copy.
  TVdbNamedDefs Clone() const {
    TVdbNamedDefs copy;
    for (const std::unique_ptr<T>& item : FItems) copy.Add(item->Clone());
    return copy;
  }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

}  // namespace vdb
