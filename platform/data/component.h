#pragma once

#include <string>

namespace kx::data {

// The common base of connections, datasets and data sources: a named object. The name is
// the one the program gives the object ("tbl_Recept"); messages of the framework and of
// the components built on it start with it.
//
// Components are neither copied nor moved: links and registrations refer to them by
// address.
class TComponent {
 public:
  TComponent() = default;
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::u16string& Name() const { return FName; }
  // Overridable so that a component can react to its naming (a connection takes its
  // name as its database name while that is empty).
  virtual void SetName(const std::u16string& name) { FName = name; }

 private:
  std::u16string FName;
};

}  // namespace kx::data
