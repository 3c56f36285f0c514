#pragma once

#include "app/entry/recipe_window.h"

namespace kx::widgets {
class TDBEdit;
class TDBMemo;
}  // namespace kx::widgets

namespace kx {

// The recipe modification window "Halételek módosítása:": the main window's current recipe
// in bound fields ("Név", "Elk.-i idő", "Nehézség", "Energia tart.", "Elkészítés") and two
// texts the window copies to and from the record (the food type and "Jellemző alapanyag").
// Typing puts the recipe into edit state; "Módosít" posts it, "Elvet" drops the changes.
// Ingredients are added to and removed from the recipe at once, each change posting the
// recipe with its new number of ingredients. A changed name is carried over to the
// ingredients and refused when empty or taken by another recipe. The window does not close
// while the recipe or an ingredient is being edited.
class TForm149 : public TRecipeWindow {
 public:
  // The data module (its tables open) and the main window are borrowed and must outlive
  // the window.
  TForm149(TDataModule2& data, TForm144& mainWindow, QWidget* parent = nullptr);

  widgets::TDBEdit* DBEdit1 = nullptr;  // NEV
  widgets::TDBEdit* DBEdit2 = nullptr;  // ELKIDO
  widgets::TDBEdit* DBEdit3 = nullptr;  // ELKNF
  widgets::TDBEdit* DBEdit4 = nullptr;  // ENERG
  widgets::TDBMemo* DBMemo1 = nullptr;  // LEIRAS

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void StoreClick() override;
  void DropClick() override;
  void AddIngredient() override;
  void RemoveIngredient() override;

 private:
  // Builds the window's own controls (form149_layout.cpp).
  void BuildRecipeFields();
  void FormShow();
  // The user changed one of the two texts: the recipe goes into edit state.
  void TextEdited();
  // The two texts from the record, and the name the recipe is stored under.
  void ShowRecord();
  TRecipeTexts Texts() const;
  // Runs a change of the recipe; a refused name is shown and changes nothing.
  bool Change(const std::function<TLookupChanges()>& change);

  QString FStoredName;
};

}  // namespace kx
