#pragma once

#include <QString>

namespace kx::widgets {

// Every message box of the program goes through the one service that MessageBoxes()
// answers, so that tests can put a double in its place, answer the questions and read
// what was shown.
//
// The program's own boxes are modal, carry no icon, show the caption exactly as given and
// have either a single OK button or Yes and No. The default error box reports an error
// that no window handled itself, the way the platform reports an exception that reaches
// the message loop.
class TMessageBoxService {
 public:
  virtual ~TMessageBoxService() = default;

  // Shows text with an OK button and returns when the box is closed.
  virtual void Show(const QString& caption, const QString& text) = 0;
  // Asks with Yes and No; answers true for Yes. Closing the box any other way (Escape,
  // the window frame) answers No.
  virtual bool Ask(const QString& caption, const QString& text) = 0;
  // The default error box: the message of an error, under the application's name.
  virtual void ShowError(const QString& text) = 0;
};

// The service over QMessageBox. The box is parented to the active window, so that it is
// centred on it and blocks the whole application until it is answered.
class TQtMessageBoxService : public TMessageBoxService {
 public:
  void Show(const QString& caption, const QString& text) override;
  bool Ask(const QString& caption, const QString& text) override;
  void ShowError(const QString& text) override;
};

// The service in use: a TQtMessageBoxService unless another has been set.
TMessageBoxService& MessageBoxes();

// Puts service in place of the current one (nullptr: the Qt service again) and answers
// the previous one (nullptr when that was the Qt service). The caller keeps ownership; the service
// must outlive its use.
TMessageBoxService* SetMessageBoxService(TMessageBoxService* service);

// Puts a service in place for the lifetime of this object, then the previous one back.
class TScopedMessageBoxService {
 public:
  explicit TScopedMessageBoxService(TMessageBoxService& service)
      : FPrevious(SetMessageBoxService(&service)) {}
  ~TScopedMessageBoxService() { SetMessageBoxService(FPrevious); }
  TScopedMessageBoxService(const TScopedMessageBoxService&) = delete;
  TScopedMessageBoxService& operator=(const TScopedMessageBoxService&) = delete;

 private:
  TMessageBoxService* const FPrevious;
};

}  // namespace kx::widgets
