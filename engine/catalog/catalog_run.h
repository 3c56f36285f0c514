#pragma once

// How the catalog's operations turn engine errors into status codes; shared by the files
// that implement the catalog.
#include <exception>
#include <memory>

#include "engine/catalog/catalog.h"
#include "engine/catalog/services.h"
#include "engine/definitions/table_creation.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {

constexpr int kVdbInvalidAccess = 87;

template <typename Op>
int TVdbCatalog::Run(Op&& op) {
  try {
    FServices.ClearLastError();
    return op();
  } catch (const EVdbEngine& e) {
    return FServices.SetLastError(e);
  } catch (const std::exception& e) {
    return FServices.SetLastError(52, {kx::FromUtf8(e.what())});
  }
}

// The definition of a new table without expressions to compile; raises its error.
inline std::unique_ptr<TVdbTableDefinition> VdbDefineTableOrRaise(TVdbTableCreation& creation) {
  TVdbLastError errors;
  std::unique_ptr<TVdbTableDefinition> definition;
  if (VdbDefineTable(creation, nullptr, errors, definition) < 0) {
    throw EVdbEngine(errors.Code(), errors.Message());
  }
  return definition;
}

}  // namespace vdb
