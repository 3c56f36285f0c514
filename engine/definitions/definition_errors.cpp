/*
 * Both overloads record the error's code and message in the sink, then answer the negated code, so
 * a definition operation can return the result directly.
 */
#include "engine/definitions/definition_errors.h"

#include "storage/errors/engine_error.h"

namespace vdb {

int VdbReportError(TVdbErrorSink& errors, int code, std::initializer_list<kx::FormatArg> args) {
  errors.SetLastError(code, VdbEngineMessage(code, args));
  return -code;
}

int VdbReportError(TVdbErrorSink& errors, const EVdbEngine& error) {
  errors.SetLastError(error.Code(), error.Message());
  return -error.Code();
}

}  // namespace vdb
