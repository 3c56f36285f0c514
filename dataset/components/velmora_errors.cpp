/*
 * Turns a negative call status into an exception. Codes in WithoutEngineReason raise the
 * platform's database error at once. Other codes ask the session for its last engine error, build
 * the message from the context, the status text and the engine text, and raise EVelmoraError. A
 * bad expression or bad search condition code raises EVelmoraExpressionError instead, when an
 * expression is given.
 */
#include "dataset/components/velmora_errors.h"

#include "dataset/calls/engine_calls.h"
#include "dataset/calls/status.h"

namespace kx::dataset {
namespace {

// Codes for which the session's last error is never asked.
bool WithoutEngineReason(int code) {
  switch (code) {
    case vdb::vsInvalidTableHandle:
    case vdb::vsEngineFailure:
    case vdb::vsInvalidStatementHandle:
    case vdb::vsInvalidSessionHandle:
    case vdb::vsServerTimeout:
    case vdb::vsNotSupportedRemotely:
    case vdb::vsCommunicationError:
    case vdb::vsUnspecifiedError:
      return true;
    default:
      return false;
  }
}

}  // namespace

void VdbRaiseStatus(int16_t sessionHdl, std::u16string_view context, int code,
                    std::u16string_view expression) {
  const std::u16string& status = vdb::VdbStatusMessage(code);
  if (WithoutEngineReason(code)) {
    throw data::EDatabaseError(Format(u"%s: %s", {context, status}));
  }
  int reason = 0;
  std::u16string engineMessage;
  // A failed lookup of the last error counts as no engine reason.
  if (vdb::VdbSessGetLastError(sessionHdl, reason, engineMessage) < 0) reason = 0;
  std::u16string message;
  // With reason set and another code: "context: status. engine message". With vsEngineError and a
  // reason: "context: engine message". With no reason: "context: status".
  if (reason != 0 && code != vdb::vsEngineError) {
    message = Format(u"%s: %s. %s", {context, status, engineMessage});
  } else {
    message = Format(u"%s: %s", {context, reason != 0 ? engineMessage : status});
  }
  // Both values are narrowed to 16 bits to fit the exception's fields.
  const auto vdbError = static_cast<int16_t>(code);
  const auto engineReason = static_cast<int16_t>(reason);
  if (!expression.empty() &&
      (code == vdb::vsInvalidExpression || code == vdb::vsInvalidSearchCondition)) {
    // The whole expression is passed both as the expression and as the error line.
    throw EVelmoraExpressionError(std::move(message), vdbError, engineReason,
                                  std::u16string(expression), std::u16string(expression),
                                  engineMessage);
  }
  throw EVelmoraError(std::move(message), vdbError, engineReason);
}

}  // namespace kx::dataset
