#pragma once

#include <QString>
#include <QStringList>

namespace kx::widgets {

// What the program asks of the desktop: documents and addresses opened in the programs
// the user chose for them, a mail composed, another program started. Every such request
// goes through the one service that Shell() answers, so that tests can record the
// requests instead of starting anything. None of the calls waits for the started program.
class TShellService {
 public:
  virtual ~TShellService() = default;

  // Opens the document at path (relative to the current directory, or absolute) with
  // its associated viewer. Answers false when the file does not exist or no viewer could
  // be started.
  virtual bool OpenDocument(const QString& path) = 0;
  // Opens a web address in the browser; an address without a scheme is taken as http.
  // Answers false when no browser could be started.
  virtual bool OpenAddress(const QString& address) = 0;
  // Opens the mail program with a new mail to address. Answers false when none could be
  // started.
  virtual bool ComposeMail(const QString& address) = 0;
  // Starts program (a path; a bare name is looked up in PATH) with arguments in
  // workingDirectory, without waiting for it. Answers false when it could not be started.
  virtual bool StartProgram(const QString& program, const QStringList& arguments,
                            const QString& workingDirectory) = 0;
};

// The service over QDesktopServices::openUrl and QProcess::startDetached.
class TQtShellService : public TShellService {
 public:
  bool OpenDocument(const QString& path) override;
  bool OpenAddress(const QString& address) override;
  bool ComposeMail(const QString& address) override;
  bool StartProgram(const QString& program, const QStringList& arguments,
                    const QString& workingDirectory) override;
};

// The service in use: a TQtShellService unless another has been set.
TShellService& Shell();

// Puts service in place of the current one (nullptr: the Qt service again) and answers
// the previous one (nullptr when that was the Qt service). The caller keeps ownership.
TShellService* SetShellService(TShellService* service);

// Puts a service in place for the lifetime of this object, then the previous one back.
class TScopedShellService {
 public:
  explicit TScopedShellService(TShellService& service) : FPrevious(SetShellService(&service)) {}
  ~TScopedShellService() { SetShellService(FPrevious); }
  TScopedShellService(const TScopedShellService&) = delete;
  TScopedShellService& operator=(const TScopedShellService&) = delete;

 private:
  TShellService* const FPrevious;
};

}  // namespace kx::widgets
