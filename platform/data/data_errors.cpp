/*
 * Builds the text of an EDatabaseError and raises it; both functions always end in a throw.
 */
#include "platform/data/data_errors.h"

#include "platform/data/component.h"

namespace kx::data {

void DatabaseError(std::u16string_view message, const TComponent* component) {
  // A null component, or one with an empty name, gives the bare message.
  if (component != nullptr && !component->Name().empty()) {
    throw EDatabaseError(Format(u"%s: %s", {component->Name(), message}));
  }
  throw EDatabaseError(std::u16string(message));
}

void DatabaseErrorFmt(std::u16string_view format, std::initializer_list<FormatArg> args,
                      const TComponent* component) {
  DatabaseError(Format(format, args), component);
}

}  // namespace kx::data
