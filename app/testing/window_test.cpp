/*
 * Implements the window-test harness. The fixture makes a recipe directory, which becomes the
 * working directory, then the program on it, and tears the two down in reverse order. TProgram
 * counts EndProgram calls instead of ending. TForkedProgram opens its own database component and
 * recipe tables in a forked child and reports failures back through a pipe. The helpers type text
 * a key at a time and inspect the next modal window from a zero timer.
 */
#include "app/testing/window_test.h"

#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <ostream>
#include <stdexcept>

#include "app/schema/recipe_database.h"
#include "app/schema/recipe_schema.h"
#include "platform/os/text.h"
#include "platform/testing/child_process.h"

// Prints the text quoted as UTF-8, so gtest shows QString values readably in failures.
void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace kx::testing {

// The previous directory is saved before the change, so the destructor can restore it.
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
  // EndProgram only increments Ended, so ending the program leaves the test process running.
  Form144.EndProgram = [this] { ++Ended; };
}

void TProgram::Start() {
  Form144.show();
  QApplication::setActiveWindow(&Form144);
  // An ASSERT in a void function returns from Start, and the failure is fatal for the test.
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
  // Walking the table moved the cursor, so it is returned by name to the recipe that was current.
  recipes.Locate(schema::kNEV, {data::TFieldValue{current}}, {});
  return names;
}

TWindowTest::TWindowTest(TDatabaseContent content) {
  // Given recipes take precedence; the sample flag is read only when none are given.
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

TForkedProgram::TForkedProgram(const std::filesystem::path& dir) {
  FDatabase.SetName(u"Masik");
  // The database named "Masik" points at the given directory. The tables open by that name with
  // NEV as their index, so FindKey searches by name.
  FDatabase.SetLocation(FromUtf8(dir.string()));
  for (dataset::TVdbTable* table : {&FRecipes, &FIngredients}) {
    table->SetDatabaseName(u"Masik");
    table->SetIndexName(schema::kNEV);
  }
  FRecipes.SetTableName(schema::kRecept);
  FIngredients.SetTableName(schema::kRecept_hv);
  FRecipes.Open();
  FIngredients.Open();
}

std::string TForkedProgram::Run(const std::filesystem::path& dir,
                                const std::function<void(TForkedProgram&)>& body) {
  // The child writes its message into a pipe: its own memory goes with it.
  int ends[2];
  // Without a pipe the child is never started.
  if (pipe(ends) != 0) return "no pipe";
  const int result = kx::testing::RunInChild([&] {
    // The child closes its read end and the parent closes the write end after RunInChild returns,
    // so read reaches end of file once the child is done.
    close(ends[0]);
    std::string failure;
    try {
      TForkedProgram other(dir);
      body(other);
      other.FIngredients.Close();
      other.FRecipes.Close();
      other.FDatabase.Close();
    } catch (const std::exception& error) {
      failure = error.what();
      // An exception with an empty what() still counts as a failure.
      if (failure.empty()) failure = "error";
    }
    // The exit code is 0 on success, 1 on a failure with a message, and 2 if the message could not
    // be written.
    if (!failure.empty() && write(ends[1], failure.data(), failure.size()) < 0) return 2;
    close(ends[1]);
    return failure.empty() ? 0 : 1;
  });
  close(ends[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  if (result == 0) return {};
  // A non-zero result without a message, such as a crash, is reported by its code, for example
  // "the other program ended with 2".
  return message.empty() ? "the other program ended with " + std::to_string(result) : message;
}

void TForkedProgram::FindRecipe(const std::u16string& name) {
  if (!FRecipes.FindKey({data::TFieldValue{name}})) {
    throw std::runtime_error("no recipe " + ToUtf8(name));
  }
}

void TForkedProgram::SetRecipeInteger(const std::u16string& name, const char16_t* column,
                                      int value) {
  FindRecipe(name);
  FRecipes.Edit();
  FRecipes.FieldByName(column).SetAsInteger(value);
  FRecipes.Post();
}

void TForkedProgram::DeleteRecipe(const std::u16string& name) {
  // The recipe's ingredients are the range name..name on their index. Deleting the current row
  // until the range is empty removes them all, and then the recipe itself goes.
  FIngredients.SetRange({data::TFieldValue{name}}, {data::TFieldValue{name}});
  while (!FIngredients.IsEmpty()) FIngredients.Delete();
  FIngredients.CancelRange();
  FindRecipe(name);
  FRecipes.Delete();
}

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar letter : text) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      // Key_unknown carries the letter as the event's text, so any character reaches the widget.
      QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, QString(letter));
      QApplication::sendEvent(widget, &event);
    }
  }
}

void WhenModalShown(std::function<void(QWidget&)> check, bool& seen) {
  seen = false;
  // The zero-delay timer fires inside the event loop the next action's modal dialog runs; if no
  // modal widget is there, seen stays false.
  QTimer::singleShot(0, [check = std::move(check), &seen] {
    QWidget* const modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    seen = true;
    check(*modal);
    // Closing ends the modal loop so that the triggering call returns.
    modal->close();
  });
}

}  // namespace kx::testing
