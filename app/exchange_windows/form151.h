#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "app/data_module/data_module2.h"
#include "app/exchange/recipe_import.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kx {

// The recipe import window "Receptek importálása:", opened by the main menu's "Receptek
// importálása …": the file to read (asked with an open dialog "Importálandó recept
// állomány:", a JSON-LD file or a saved web page), what to do with a recipe whose name is
// stored already ("Kihagyás", "Átnevezés", "Csere") and whether values too long are cut
// ("Túl hosszú adatok levágása").
//
// "Indul" imports the file's recipes into the data module's database (TRecipeImport, one
// transaction per recipe) and shows the report, a line per recipe and the summary, in the
// window; the tables of the data module then show the new recipes and lookup values, and
// OnImported runs. "Próba" does the same without storing anything. A file that cannot be
// read is shown in a "Figyelem:" box and in the report, and nothing is stored.
class TForm151 : public QDialog {
 public:
  // The data module is borrowed and must outlive the window.
  explicit TForm151(TDataModule2& data, QWidget* parent = nullptr);

  // Runs after an import that stored a recipe (the main window refreshes its counter).
  std::function<void()> OnImported;
  // Handed to the import (TRecipeImport::BeforeWrite); tests put failures in its place.
  std::function<void()> BeforeWrite;

  QGroupBox* GroupBox1 = nullptr;        // the file
  QToolButton* SpeedButton1 = nullptr;   // asks for the file
  QLabel* Label1 = nullptr;              // "Név:"
  QLabel* Label2 = nullptr;              // the file's name
  QGroupBox* GroupBox2 = nullptr;        // a name already stored
  QRadioButton* RadioButton1 = nullptr;  // "Kihagyás"
  QRadioButton* RadioButton2 = nullptr;  // "Átnevezés"
  QRadioButton* RadioButton3 = nullptr;  // "Csere"
  QGroupBox* GroupBox3 = nullptr;        // values too long
  QCheckBox* CheckBox1 = nullptr;        // "Túl hosszú adatok levágása"
  QLabel* Label3 = nullptr;              // "Eredmény:"
  QPlainTextEdit* Memo1 = nullptr;       // the report
  QPushButton* BitBtn1 = nullptr;        // "Befejezés"
  QPushButton* BitBtn2 = nullptr;        // "Indul"
  QPushButton* BitBtn3 = nullptr;        // "Próba"

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // What Label2 shows while no file is chosen.
  inline static const QString kNotGiven = QStringLiteral("Nem megadott.");

  // Builds the window: the file, the two groups of options, the report and the buttons
  // (form151_layout.cpp).
  void CreateControls();
  void SpeedButton1Click();
  void Run(bool dryRun);
  TImportOptions Options(bool dryRun) const;
  // The data module's tables read their records again, so that the windows show the
  // recipes and lookup values stored.
  void RefreshTables();

  TDataModule2& FData;
};

}  // namespace kx
