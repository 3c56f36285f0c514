#pragma once

#include <QDialog>

#include "app/data_module/data_module2.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kx::widgets {
class TDBLookupComboBox;
}

namespace kx {

class TForm144;

// What the window says of the restriction, in its status text and its radio buttons.
inline const QString kFilteringOn = QStringLiteral("Bekapcsolva");
inline const QString kFilteringOff = QStringLiteral("Kikapcsolva");

// The filter window "Étel receptek szűrése:". Its first line restricts the recipes by
// characteristic ingredient (JALAPA), its second by food type (ETELTIP): each has a check
// box, a comparison ("=", "<", ">", "<=", ">=", "<>" to choose, or typed) and a list of
// the values of Jalapa or Eteltip. "Bekapcsolva" and "Kikapcsolva" choose whether the
// restriction is in force.
//
// "Beállít" with "Bekapcsolva": a ticked line whose comparison is not one of the six
// shows "Hibás a reláció !!!" ("Figyelem:") and changes nothing; otherwise the lines'
// condition (filter_condition.h) becomes the Filter of tbl_Recept — a condition refused
// there shows "Hibás a szűrési feltétel !!!" ("Szűrő beállítása:") and the one before
// stays — and filtering is switched on; a condition refused only then is shown in the
// default error box and filtering stays off. With "Kikapcsolva" filtering is switched off
// and the condition kept, so switching on again brings the same restriction back. Either
// way the status text says which is in force, and the main window's counter shows the
// number of recipes that pass.
//
// Showing it reads whether tbl_Recept is filtered into the status text and the radio
// buttons; the lines keep what they had when the window was last closed. Controls carry
// the names of the form's components.
class TForm146 : public QDialog {
 public:
  // The data module and the main window are borrowed and must outlive the window.
  TForm146(TDataModule2& dataModule, TForm144& mainWindow, QWidget* parent = nullptr);

  QPushButton* BitBtn1 = nullptr;                           // "Beállít"
  QLabel* Label1 = nullptr;                                 // "Szűrés"
  QLabel* Label2 = nullptr;                                 // "Bekapcsolva" or "Kikapcsolva"
  QPushButton* BitBtn2 = nullptr;                           // "Befejezés"
  QCheckBox* CheckBox1 = nullptr;                           // "Jellemző hozzávaló - >"
  QComboBox* ComboBox1 = nullptr;                           // its comparison
  widgets::TDBLookupComboBox* DBLookupComboBox1 = nullptr;  // JALAPA of Jalapa
  QCheckBox* CheckBox2 = nullptr;                           // "Étel típus - >"
  QComboBox* ComboBox2 = nullptr;                           // its comparison
  widgets::TDBLookupComboBox* DBLookupComboBox2 = nullptr;  // ETELTIP of Eteltip
  QRadioButton* RadioButton1 = nullptr;                     // "Bekapcsolva"
  QRadioButton* RadioButton2 = nullptr;                     // "Kikapcsolva"

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Builds the window's controls (form146_layout.cpp): the toolbar, the two lines and the
  // radio buttons.
  void CreateControls();
  void BuildLine(int top, const QString& caption, QCheckBox*& check, QComboBox*& comparison,
                 widgets::TDBLookupComboBox*& values, data::TDataSource& listSource,
                 const QString& keyField, int number);
  void FormShow();
  void BitBtn1Click();
  // Sets the condition of the lines; false when a comparison was refused.
  bool SetCondition();
  void ShowFiltering(bool on);

  TDataModule2& FData;
  TForm144& FMainWindow;
};

}  // namespace kx
