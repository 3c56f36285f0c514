#pragma once

#include <QDialog>
#include <QString>
#include <initializer_list>

#include "app/entry/recipe_input.h"
#include "app/entry/recipe_store.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kx::widgets {
class TDBGrid;
class TMaskEdit;
}  // namespace kx::widgets

namespace kx {

class TDataModule2;
class TForm144;

// What the recipe entry and modification windows share: the toolbar with the counter of
// stored recipes and the buttons "Befejezés", the store button and "Elvet"; the food-type
// and characteristic-ingredient drop-downs; the ingredient inputs with the button that adds
// an ingredient; the ingredient count and grid, whose context menu "Törlés" removes the
// selected ingredient. Fixed size; Enter moves to the next control.
//
// The window is modal over the main window, whose counter it updates where the window's
// operations say. Every operation is run as the user's action: a database error is shown
// in the default error box and ends the operation (recipe_store.h says what is undone).
class TRecipeWindow : public QDialog {
 public:
  // ---- Controls (object names are the component names) ----
  QLabel* Label1 = nullptr;                 // "Tárolt halételek száma"
  QLabel* Label2 = nullptr;                 // the counter's number
  QPushButton* BitBtn1 = nullptr;           // "Befejezés"
  QPushButton* BitBtn2 = nullptr;           // "Tárol" or "Módosít"
  QPushButton* BitBtn3 = nullptr;           // "Elvet"
  QComboBox* ComboBox1 = nullptr;           // the food type
  QComboBox* ComboBox2 = nullptr;           // the characteristic ingredient
  QLineEdit* Edit2 = nullptr;               // "Hozzávaló neve"
  widgets::TMaskEdit* MaskEdit3 = nullptr;  // "Mennyiség"
  QComboBox* ComboBox4 = nullptr;           // "Menny. egység"
  QLineEdit* Edit3 = nullptr;               // "Egyéb"
  QToolButton* SpeedButton1 = nullptr;      // adds the ingredient
  QLabel* Label14 = nullptr;                // the ingredient count
  widgets::TDBGrid* DBGrid1 = nullptr;      // the ingredients
  QAction* Torles1 = nullptr;               // "Törlés" in the grid's context menu

  // The store the window writes through (tests reach its BeforeWrite).
  TRecipeStore& Store() { return FStore; }

 protected:
  struct TCaptions {
    QString title;
    QString storeCaption, storeHint, dropHint;
    QString mainIngredientCaption;
  };
  // The data module and the main window are borrowed and must outlive the window.
  TRecipeWindow(TDataModule2& data, TForm144& mainWindow, data::TDataSource& ingredients,
                const TCaptions& captions, QWidget* parent);

  // Sets the tab order of the whole window: the window's own recipe inputs as given, then
  // the ingredient inputs (name, quantity, unit, remark), the button that adds an
  // ingredient, the grid and the toolbar's buttons.
  void SetTabOrder(std::initializer_list<QWidget*> recipeInputs);
  // Sets the window's counter, and the main window's too when asked.
  void ShowCounter(bool mainWindowToo);
  void ShowIngredientCount(int count);
  // Fills the drop-downs from the lookup lists (those that hold anything), keeping texts.
  void RefillLookups(TLookupChanges which = {true, true});
  TIngredientInput IngredientInput() const;
  void ClearIngredientInputs();
  static void Warn(const QString& text);
  // Runs an operation of the user: an error is shown in the default error box.
  static void Run(const std::function<void()>& action);

  virtual void StoreClick() = 0;
  virtual void DropClick() = 0;
  virtual void AddIngredient() = 0;
  virtual void RemoveIngredient() = 0;

  TDataModule2& FData;
  TForm144& FMainWindow;
  TRecipeStore FStore;

 private:
  // Builds the shared controls with their captions, hints and places
  // (recipe_window_layout.cpp); the windows add their own.
  void CreateControls(const TCaptions& captions, data::TDataSource& ingredients);
  void BuildToolbar(const TCaptions& captions);
  void BuildLookupInputs(const TCaptions& captions);
  void BuildIngredients(data::TDataSource& ingredients);
  void ConnectHandlers();
};

}  // namespace kx
