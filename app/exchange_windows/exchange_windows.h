#pragma once

#include <QString>

#include "app/data_module/data_module2.h"
#include "app/windows/form144.h"

class QWidget;

namespace kx {

// Adds the recipe exchange to the end of the main window's "Archiválás" menu, after a
// separator: "Receptek exportálása …" (ExportRecipes) and "Receptek importálása …" (the
// import window TForm151, modally over the main window; afterwards the main window's
// counter shows the new number of recipes). The window and the data module must outlive
// the main window's use of the menu.
void ConnectExchangeWindows(TForm144& form, TDataModule2& data);

// "Receptek exportálása …": asks for the file with a save dialog ("Receptek exportálása:",
// "JSON-LD állomány|*.json"; a name without extension gets ".json") and writes every
// recipe of the data module's database into it as JSON-LD, whole or not at all. Says how
// it went in a box: "Eljárás:" with the number of recipes, or "Figyelem:" with the reason.
// A cancelled dialog does nothing.
void ExportRecipes(QWidget* parent, TDataModule2& data);

// The file name the export writes for the name chosen in the dialog.
QString ExportFileName(const QString& chosen);

}  // namespace kx
