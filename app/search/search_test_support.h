#pragma once

// Test helpers of the search, filter and print windows: the program's main window opened
// on a recipe database of the test's own. Header-only: no library contains it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/data_module/data_module_test_support.h"
#include "app/windows/form144.h"
#include "platform/widgets/qt_text.h"

namespace kx::testing {

// A recipe of the small databases of these tests.
inline TSampleRecipe TestRecipe(std::u16string name, std::u16string foodType,
                                std::u16string mainIngredient,
                                std::vector<TSampleIngredient> ingredients = {}) {
  TSampleRecipe recipe;
  recipe.Name = std::move(name);
  recipe.FoodType = std::move(foodType);
  recipe.MainIngredient = std::move(mainIngredient);
  recipe.Ingredients = std::move(ingredients);
  recipe.Description = u"Összekeverjük, és megfőzzük.";
  return recipe;
}

// A recipe database in a directory that is the working directory while the object lives:
// the sample recipes, or the recipes given.
class TTestDirectory {
 public:
  TTestDirectory() { CreateRecipeDatabase(FDir.Path(), true); }
  explicit TTestDirectory(const std::vector<TSampleRecipe>& recipes) {
    CreateRecipeDatabase(FDir.Path(), &recipes);
  }
  const std::filesystem::path& Path() const { return FDir.Path(); }

 private:
  TempDir FDir;
  TScopedWorkingDirectory FWorking{FDir.Path()};
};

// The data module and the main window as the program makes them; Start shows the window,
// which opens the database and the tables.
class TMainWindowProgram {
 public:
  TMainWindowProgram() {
    Form144.EndProgram = [] {};
  }
  void Start() {
    Form144.show();
    QApplication::setActiveWindow(&Form144);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form144));
  }
  // The name of the current recipe.
  std::u16string CurrentName() { return DataModule2.tbl_Recept.FieldByName(u"NEV").AsString(); }
  // The names of the recipes tbl_Recept shows, in its order; the current record stays.
  std::vector<std::u16string> Names() {
    dataset::TVdbTable& recipes = DataModule2.tbl_Recept;
    const std::u16string current = CurrentName();
    std::vector<std::u16string> names;
    for (recipes.First(); !recipes.Eof(); recipes.Next()) {
      names.push_back(recipes.FieldByName(u"NEV").AsString());
    }
    recipes.Locate(u"NEV", {data::TFieldValue{current}}, {});
    return names;
  }

  TDataModule2 DataModule2;
  TForm144 Form144{DataModule2};
};

// Types text into widget a key at a time, as a keyboard would: any letter, accented too.
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar letter : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(widget, &release);
  }
}

// Runs check on the modal window the next action opens, once it is shown, then closes
// that window; answers whether a modal window was seen.
inline void WhenModalShown(std::function<void(QWidget&)> check, bool& seen) {
  seen = false;
  QTimer::singleShot(0, [check = std::move(check), &seen] {
    QWidget* const modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    seen = true;
    check(*modal);
    modal->close();
  });
}

}  // namespace kx::testing
