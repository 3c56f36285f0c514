#pragma once

#include "app/backup/archive_window.h"

class QProgressBar;

namespace kx {

// The backup window " Mentés készítése az adatállományokról:": the archive to create
// (asked with a save dialog "Létrehozandó archív állomány:", "ZIP állomány|*.zip"), the
// file being added and a progress bar of the eighteen files.
//
// "Indul" closes the data module's tables and database, writes the eighteen files of the
// database in v_prdir into the archive (BackUpDatabase, holding the tables in exclusive
// use until the archive is written), opens everything again, says how it went and appends
// a record to the log: "18 állomány tömörítve !" or "Hiba történt !!! - N állomány
// tömörítve !".
class TForm122 : public TArchiveWindow {
 public:
  // The data module is borrowed and must outlive the window.
  explicit TForm122(TDataModule2& data, QWidget* parent = nullptr);

  QLabel* Label5 = nullptr;              // "Akt. állomány:"
  QLabel* Label6 = nullptr;              // the file being added
  QLabel* Label7 = nullptr;              // "Teljes eljárás:"
  QProgressBar* ProgressBar1 = nullptr;  // files added, of 18

 protected:
  std::optional<QString> AskForArchive() override;
  void Run() override;
  void Reset() override;

 private:
  // The height of the group "Eljárás" between the archive and the buttons.
  static constexpr int kProgressHeight = 84;
  // Builds the group "Eljárás" (form122_layout.cpp).
  void CreateControls();
};

}  // namespace kx
