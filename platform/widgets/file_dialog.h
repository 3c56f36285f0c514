#pragma once

#include <QString>

class QWidget;

namespace kx::widgets {

// Every file dialog of the program goes through the one service that FileDialogs()
// answers, so that tests can put a double in its place, choose the files and read what
// was asked.
//
// A filter is written as the program's forms give it: pairs of a description and a
// pattern, all separated by bars ("ZIP állomány|*.zip"). Both dialogs open in the working
// directory and answer the full path of the file chosen, or an empty text when the dialog
// was cancelled.
class TFileDialogService {
 public:
  virtual ~TFileDialogService() = default;

  // Asks for the name of a file to write; the file need not exist. The dialog starts with
  // suggested (a name or a path; empty: no name).
  virtual QString GetSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                  const QString& suggested) = 0;
  // Asks for the name of an existing file to read.
  virtual QString GetOpenFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
};

// The service over QFileDialog.
class TQtFileDialogService : public TFileDialogService {
 public:
  QString GetSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                          const QString& suggested) override;
  QString GetOpenFileName(QWidget* parent, const QString& title, const QString& filter) override;
};

// "ZIP állomány|*.zip" as QFileDialog writes it: "ZIP állomány (*.zip)"; several pairs are
// separated by ";;". A description without a pattern stands alone.
QString QtFileDialogFilter(const QString& filter);

// The service in use: a TQtFileDialogService unless another has been set.
TFileDialogService& FileDialogs();

// Puts service in place of the current one (nullptr: the Qt service again) and answers the
// previous one (nullptr when that was the Qt service). The caller keeps ownership; the
// service must outlive its use.
TFileDialogService* SetFileDialogService(TFileDialogService* service);

// Puts a service in place for the lifetime of this object, then the previous one back.
class TScopedFileDialogService {
 public:
  explicit TScopedFileDialogService(TFileDialogService& service)
      : FPrevious(SetFileDialogService(&service)) {}
  ~TScopedFileDialogService() { SetFileDialogService(FPrevious); }
  TScopedFileDialogService(const TScopedFileDialogService&) = delete;
  TScopedFileDialogService& operator=(const TScopedFileDialogService&) = delete;

 private:
  TFileDialogService* const FPrevious;
};

}  // namespace kx::widgets
