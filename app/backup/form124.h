#pragma once

#include <QDialog>

#include "app/data_module/data_module2.h"

class QLabel;
class QPushButton;

namespace kx::widgets {
class TDBGrid;
}

namespace kx {

// The log window " Mentési napló megtekintése:": the number of log records ("Napló sorainak
// száma", counted when the window is shown), "Befejezés", and a read-only grid over
// tbl_M_Naplo in the order of its DAT index. It only displays.
class TForm124 : public QDialog {
 public:
  // The data module is borrowed and must outlive the window.
  explicit TForm124(TDataModule2& data, QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;             // "Napló sorainak száma"
  QLabel* Label2 = nullptr;             // the number
  QPushButton* BitBtn1 = nullptr;       // "Befejezés"
  widgets::TDBGrid* DBGrid1 = nullptr;  // the log

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Builds the window: the counter, the button and the grid (form124_layout.cpp).
  void CreateControls();
  void FormShow();

  TDataModule2& FData;
};

}  // namespace kx
