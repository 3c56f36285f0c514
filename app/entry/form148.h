#pragma once

#include "app/entry/recipe_window.h"

class QPlainTextEdit;

namespace kx {

// The recipe entry window "Étel adatok felvétele:". The user types a new recipe and
// assembles its ingredients in the scratch list Recept_hv_tmp; "Tárol" checks the inputs
// (a name already stored first, then the name, the food type, the time, the energy and the
// difficulty) and stores the recipe with its ingredients and lookup values as one
// transaction, then empties the inputs and the scratch list. "Elvet" empties them without
// storing; closing the window by any means empties the scratch list.
class TForm148 : public TRecipeWindow {
 public:
  // The data module (its tables open) and the main window are borrowed and must outlive
  // the window.
  TForm148(TDataModule2& data, TForm144& mainWindow, QWidget* parent = nullptr);

  QLineEdit* Edit1 = nullptr;               // "Név"
  widgets::TMaskEdit* MaskEdit1 = nullptr;  // "Elk.-i idő"
  QComboBox* ComboBox3 = nullptr;           // "Nehézség"
  widgets::TMaskEdit* MaskEdit2 = nullptr;  // "Energia tart."
  QPlainTextEdit* Memo1 = nullptr;          // "Elkészítés"

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void StoreClick() override;
  void DropClick() override;
  void AddIngredient() override;
  void RemoveIngredient() override;

 private:
  // Builds the window's own controls (form148_layout.cpp).
  void BuildRecipeInputs();
  void FormShow();
  TRecipeInput RecipeInput() const;
  void ClearRecipeInputs();
  void EmptyScratchList();
};

}  // namespace kx
