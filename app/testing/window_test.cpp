#include "app/testing/window_test.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <ostream>

#include "app/schema/recipe_database.h"
#include "app/schema/recipe_schema.h"

void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace kx::testing {

TScopedWorkingDirectory::TScopedWorkingDirectory(const std::filesystem::path& dir)
    : FPrevious(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

TScopedWorkingDirectory::~TScopedWorkingDirectory() {
  std::filesystem::current_path(FPrevious);
}

TRecipeDirectory::TRecipeDirectory(bool withSample) {
  CreateRecipeDatabase(FDir.Path(), withSample);
}

TRecipeDirectory::TRecipeDirectory(const std::vector<TSampleRecipe>& recipes) {
  CreateRecipeDatabase(FDir.Path(), &recipes);
}

TSampleRecipe TestRecipe(std::u16string name, std::u16string foodType,
                         std::u16string mainIngredient,
                         std::vector<TSampleIngredient> ingredients) {
  TSampleRecipe recipe;
  recipe.Name = std::move(name);
  recipe.FoodType = std::move(foodType);
  recipe.MainIngredient = std::move(mainIngredient);
  recipe.Ingredients = std::move(ingredients);
  recipe.Description = u"Összekeverjük, és megfőzzük.";
  return recipe;
}

TProgram::TProgram() {
  Form144.EndProgram = [this] { ++Ended; };
}

void TProgram::Start() {
  Form144.show();
  QApplication::setActiveWindow(&Form144);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form144));
}

std::u16string TProgram::CurrentName() {
  return DataModule2.tbl_Recept.FieldByName(schema::kNEV).AsString();
}

std::vector<std::u16string> TProgram::Names() {
  dataset::TVdbTable& recipes = DataModule2.tbl_Recept;
  const std::u16string current = CurrentName();
  std::vector<std::u16string> names;
  for (recipes.First(); !recipes.Eof(); recipes.Next()) {
    names.push_back(recipes.FieldByName(schema::kNEV).AsString());
  }
  recipes.Locate(schema::kNEV, {data::TFieldValue{current}}, {});
  return names;
}

TWindowTest::TWindowTest(TDatabaseContent content) {
  if (!content.recipes.empty()) {
    Dir.emplace(content.recipes);
  } else {
    Dir.emplace(content.sample);
  }
  P = std::make_unique<TProgram>();
}

// The program goes before its database directory.
TWindowTest::~TWindowTest() {
  P.reset();
  Dir.reset();
}

std::vector<widgets::TRecordedMessage> TWindowTest::TakeMessages() {
  std::vector<widgets::TRecordedMessage> messages = Boxes.Messages();
  Boxes.Clear();
  return messages;
}

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar letter : text) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, QString(letter));
      QApplication::sendEvent(widget, &event);
    }
  }
}

void WhenModalShown(std::function<void(QWidget&)> check, bool& seen) {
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
