#pragma once

#include <QDialog>

#include "app/data_module/data_module2.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kx {

// The search window "Étel keresése:": the number of recipes and "Befejezés" at the top, a
// name field below. Every change of the name (each key, deleting too) makes the first
// recipe of tbl_Recept whose name is not below the text, as typed, in the order of the
// NEV index, the current one (FindNearest), so that the main window's list follows at
// once; a text after every name makes the last recipe current, an empty text the first.
// A database error of the search shows "Hiba történt !!!" ("Étel recept keresés:").
//
// Showing it writes the record count of tbl_Recept into its counter. The window keeps
// the name typed between showings. Controls carry the names of the form's components.
class TForm145 : public QDialog {
 public:
  // The data module is borrowed and must outlive the window.
  explicit TForm145(TDataModule2& dataModule, QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;        // "Étel receptek száma"
  QLabel* Label2 = nullptr;        // the number of recipes
  QPushButton* BitBtn1 = nullptr;  // "Befejezés"
  QLabel* Label3 = nullptr;        // "Név"
  QLineEdit* Edit1 = nullptr;      // the name, at most 25 characters

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Builds the window's controls (form145_layout.cpp).
  void CreateControls();
  void FormShow();
  void Edit1Change();

  TDataModule2& FData;
};

}  // namespace kx
