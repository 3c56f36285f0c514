#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/widgets/shell.h"

namespace kx::widgets {

enum TShellRequestKind { srOpenDocument, srOpenAddress, srComposeMail, srStartProgram };

// One request as it was made; arguments and workingDirectory only for srStartProgram.
struct TShellRequest {
  TShellRequestKind kind;
  QString target;  // the path, address or program
  QStringList arguments;
  QString workingDirectory;

  bool operator==(const TShellRequest&) const = default;
};

// A shell service for tests: it starts nothing, records every request and answers each
// with the result set (success unless told otherwise). It takes the place of the current
// service while it exists.
class TRecordingShellService : public TShellService {
 public:
  TRecordingShellService() : FScope(*this) {}

  bool OpenDocument(const QString& path) override;
  bool OpenAddress(const QString& address) override;
  bool ComposeMail(const QString& address) override;
  bool StartProgram(const QString& program, const QStringList& arguments,
                    const QString& workingDirectory) override;

  void SetResult(bool succeeds) { FResult = succeeds; }
  const std::vector<TShellRequest>& Requests() const { return FRequests; }
  void Clear() { FRequests.clear(); }

 private:
  bool Record(TShellRequest request);

  std::vector<TShellRequest> FRequests;
  bool FResult = true;
  TScopedShellService FScope;
};

}  // namespace kx::widgets
