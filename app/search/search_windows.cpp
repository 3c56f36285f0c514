/*
 * Connects the main window's search, filter and print buttons to a search window, a filter window
 * and a modal sheet preview of the current recipe.
 */
#include "app/search/search_windows.h"

#include "app/search/form145.h"
#include "app/search/form146.h"
#include "app/search/recipe_print.h"
#include "app/windows/form144.h"

namespace kx {

void ConnectSearchWindows(TForm144& mainWindow, TDataModule2& dataModule) {
  auto* const form145 = new TForm145(dataModule, &mainWindow);
  auto* const form146 = new TForm146(dataModule, mainWindow, &mainWindow);
  mainWindow.Actions.Search = [form145] { form145->exec(); };
  mainWindow.Actions.Filter = [form146] { form146->exec(); };
  // Both are captured by reference and used on every press, so each print narrows, previews and
  // restores anew.
  mainWindow.Actions.PrintPreview = [&mainWindow, &dataModule] {
    PrintCurrentRecipe(dataModule, [&mainWindow](const TRecipeSheet& sheet) {
      ShowSheetPreview(sheet, &mainWindow);
    });
  };
}

}  // namespace kx
