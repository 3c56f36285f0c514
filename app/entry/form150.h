#pragma once

#include <QDialog>

#include "app/entry/recipe_store.h"

class QLabel;
class QPushButton;

namespace kx::widgets {
class TDBEdit;
class TDBGrid;
class TDBLookupComboBox;
class TDBMemo;
}  // namespace kx::widgets

namespace kx {

class TDataModule2;
class TForm144;

// The recipe deletion window "Étel adatok törlése:": the main window's current recipe and
// its ingredients, read-only. "Törlés" asks first, then deletes the recipe with every one
// of its ingredients as one transaction, updates both counters, says so and closes the
// window; the main window's current recipe is then the one after it in name order (the
// one before when it was the last). A database error is shown in the default error box,
// nothing is deleted and the window stays open.
class TForm150 : public QDialog {
 public:
  // The data module (its tables open) and the main window are borrowed and must outlive
  // the window.
  TForm150(TDataModule2& data, TForm144& mainWindow, QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;                                 // "Tárolt halételek száma"
  QLabel* Label2 = nullptr;                                 // the counter's number
  QPushButton* BitBtn1 = nullptr;                           // "Befejezés"
  QPushButton* BitBtn2 = nullptr;                           // "Törlés"
  widgets::TDBEdit* DBEdit1 = nullptr;                      // NEV
  widgets::TDBEdit* DBEdit2 = nullptr;                      // ETELTIP
  widgets::TDBLookupComboBox* DBLookupComboBox1 = nullptr;  // JALAPA
  widgets::TDBEdit* DBEdit3 = nullptr;                      // ELKIDO
  widgets::TDBEdit* DBEdit4 = nullptr;                      // ELKNF
  widgets::TDBEdit* DBEdit5 = nullptr;                      // ENERG
  widgets::TDBMemo* DBMemo1 = nullptr;                      // LEIRAS
  QLabel* Label14 = nullptr;                                // the ingredient count
  widgets::TDBGrid* DBGrid1 = nullptr;                      // the ingredients

  TRecipeStore& Store() { return FStore; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Builds the window's controls (form150_layout.cpp).
  void CreateControls();
  void ShowCounter(bool mainWindowToo);
  void BitBtn2Click();

  TDataModule2& FData;
  TForm144& FMainWindow;
  TRecipeStore FStore;
};

}  // namespace kx
