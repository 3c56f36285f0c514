/*
 * Records each shell request in arrival order and answers it with the result set, starting
 * nothing. Only StartProgram fills the arguments and working directory; the other requests leave
 * them empty.
 */
#include "platform/widgets/shell_recorder.h"

#include <utility>

namespace kx::widgets {

bool TRecordingShellService::Record(TShellRequest request) {
  FRequests.push_back(std::move(request));
  // A request is recorded even when the answer is false.
  return FResult;
}

bool TRecordingShellService::OpenDocument(const QString& path) {
  return Record({srOpenDocument, path, {}, {}});
}

bool TRecordingShellService::OpenAddress(const QString& address) {
  return Record({srOpenAddress, address, {}, {}});
}

bool TRecordingShellService::ComposeMail(const QString& address) {
  return Record({srComposeMail, address, {}, {}});
}

bool TRecordingShellService::StartProgram(const QString& program, const QStringList& arguments,
                                          const QString& workingDirectory) {
  return Record({srStartProgram, program, arguments, workingDirectory});
}

}  // namespace kx::widgets
