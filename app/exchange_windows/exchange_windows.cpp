/*
 * Adds an export item and an import item to the form's Archivalas1 menu. Export asks for a file
 * name, adds ".json" when the name has no suffix, reads every stored recipe, and writes them as
 * JSON-LD. Any raised Exception becomes a warning message; otherwise a message gives the recipe
 * count and the file name. Import opens a TForm151 modally and refreshes the form's counter after
 * each import it reports.
 */
#include "app/exchange_windows/exchange_windows.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <filesystem>

#include "app/exchange/exchange_errors.h"
#include "app/exchange/recipe_file.h"
#include "app/exchange/recipe_jsonld.h"
#include "app/exchange/stored_recipes.h"
#include "app/exchange_windows/form151.h"
#include "platform/data/data_errors.h"
#include "platform/widgets/file_dialog.h"
#include "platform/widgets/hint.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"
#include "platform/widgets/wait_cursor.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

QAction* AddItem(QMenu& menu, const QString& name, const QString& caption, const QString& hint) {
  QAction* const action = menu.addAction(caption);
  // Each action gets its name and its hint along with its caption.
  action->setObjectName(name);
  widgets::ApplyHint(*action, hint);
  return action;
}

}  // namespace

QString ExportFileName(const QString& chosen) {
  // A name without a suffix gets ".json": "receptek" becomes "receptek.json", while "receptek.txt"
  // stays as it is.
  if (QFileInfo(chosen).suffix().isEmpty()) return chosen + u".json"_s;
  return chosen;
}

void ExportRecipes(QWidget* parent, TDataModule2& data) {
  const QString chosen = widgets::FileDialogs().GetSaveFileName(
      parent, u"Receptek exportálása:"_s, u"JSON-LD állomány|*.json"_s, QString());
  if (chosen.trimmed().isEmpty()) return;
  const QString file = ExportFileName(chosen);
  QString failure;
  size_t count = 0;
  {
    // The wait cursor lives only in this block, so it is gone before either message box appears.
    const widgets::TWaitCursor wait;
    try {
      const TStoredRecipes stored = ReadStoredRecipes(data.VdbDatabase1);
      WriteWholeFile(std::filesystem::path(file.toStdString()), RecipesJsonLd(stored.Recipes));
      // The count is set only after the file is written.
      count = stored.Recipes.size();
    } catch (const Exception& error) {  // database errors and EExchangeOutput
      failure = widgets::ToQString(error.Message());
    }
  }
  if (!failure.isEmpty()) {
    widgets::MessageBoxes().Show(u"Figyelem:"_s,
                                 u"A receptek exportálása nem sikerült !!!\n"_s + failure);
    return;
  }
  widgets::MessageBoxes().Show(
      u"Eljárás:"_s,
      u"Receptek exportálása véget ért, %1 recept került az állományba !!!\n%2"_s.arg(count).arg(
          file));
}

void ConnectExchangeWindows(TForm144& form, TDataModule2& data) {
  QMenu& menu = *form.Archivalas1;
  menu.addSeparator();
  QAction* const exportItem = AddItem(menu, u"ReceptekExportalasa1"_s, u"Receptek exportálása …"_s,
                                      u"Receptek kiírása JSON-LD állományba !"_s);
  QAction* const importItem =
      AddItem(menu, u"ReceptekImportalasa1"_s, u"Receptek importálása …"_s,
              u"Receptek beolvasása JSON-LD állományból vagy mentett weblapról !"_s);
  // form and data are captured by reference. Using form as the context ends the connection when
  // form is destroyed. data must stay alive as long as form can trigger the items.
  QObject::connect(exportItem, &QAction::triggered, &form, [&form, &data] {
    form.RunAction([&form, &data] { ExportRecipes(&form, data); }, false);
  });
  QObject::connect(importItem, &QAction::triggered, &form, [&form, &data] {
    form.RunAction(
        [&form, &data] {
          TForm151 window(data, &form);
          window.OnImported = [&form] { form.RefreshCounter(); };
          window.exec();
        },
        true);
  });
}

}  // namespace kx
