#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "app/data_module/data_module2.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace kx {

// "Név:" and "Típus:" before an archive is chosen.
inline const QString kNotGiven = QStringLiteral("Nem megadott.");
// The captions of the boxes that say what failed during a run, and how the run ended.
inline const QString kWarningCaption = QStringLiteral("Figyelem:");
inline const QString kRunCaption = QStringLiteral("Eljárás:");

// What the windows show for a file chosen in a dialog: a name without extension gets
// ".zip" and the type "ZIP állomány."; otherwise the type is the extension without its
// dot, in capitals, followed by " állomány.". Nothing for a name that is empty after
// trimming.
struct TArchiveChoice {
  QString name;
  QString type;
};
std::optional<TArchiveChoice> ArchiveChoice(const QString& chosen);

// What the backup and the restore window have in common: a group with a small button that
// asks for the archive and shows its name ("Név:") and type ("Típus:"), and the buttons
// "Befejezés" (closes), "Indul" (starts the run; enabled once an archive is chosen) and
// "Alaphelyzet" (back to nothing chosen). Fixed size; shown modally over the main window.
//
// v_prdir is the directory of the open database with a trailing separator: the files of
// the database are read from and restored into it.
class TArchiveWindow : public QDialog {
 public:
  QString v_prdir;

  QGroupBox* GroupBox1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // asks for the archive
  QLabel* Label1 = nullptr;             // "Név:"
  QLabel* Label2 = nullptr;             // the name
  QLabel* Label3 = nullptr;             // "Típus:"
  QLabel* Label4 = nullptr;             // the type
  QPushButton* BitBtn1 = nullptr;       // "Befejezés"
  QPushButton* BitBtn2 = nullptr;       // "Indul"
  QPushButton* BitBtn3 = nullptr;       // "Alaphelyzet"

 protected:
  // Builds the window; startHint is the hint of "Indul". The window's own controls go
  // between the archive group and the buttons, in the height given.
  TArchiveWindow(TDataModule2& data, QWidget* parent, const QString& title,
                 const QString& groupTitle, const QString& chooseHint, const QString& startHint,
                 int middleHeight);

  // Asks for the archive's name; empty when the dialog was cancelled. The restore window
  // also refuses a file that does not exist.
  virtual std::optional<QString> AskForArchive() = 0;
  // "Indul".
  virtual void Run() = 0;
  // Sets the window back to nothing chosen ("Alaphelyzet" and showing).
  virtual void Reset();

  void showEvent(QShowEvent* event) override;

  // The top of the space for the window's own controls, and the window's width.
  int MiddleTop() const;
  static int Width();

  TDataModule2& FData;

 private:
  // Builds the archive group and the buttons (archive_window_layout.cpp).
  void CreateControls(const QString& title, const QString& groupTitle, const QString& chooseHint,
                      const QString& startHint, int middleHeight);
  void ConnectHandlers();
  void ChooseArchive();
};

}  // namespace kx
