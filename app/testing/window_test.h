#pragma once

// The one harness of the register's window tests: a recipe database of the test's own in a
// temporary working directory, the program's data module and main window made on it, and
// the services a window asks the user through (message boxes, file dialogs, the shell)
// answered by the test. The window tests' programs link it (kx_add_window_tests).

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data_module/data_module2.h"
#include "app/schema/sample_recipes.h"
#include "app/windows/form144.h"
#include "platform/testing/temp_dir.h"
#include "platform/widgets/file_dialog_recorder.h"
#include "platform/widgets/message_box_recorder.h"
#include "platform/widgets/qt_text.h"
#include "platform/widgets/shell_recorder.h"

// How a failing test shows a text.
void PrintTo(const QString& text, std::ostream* out);

namespace kx::testing {

// Makes dir the process's working directory for the lifetime of the object, then the
// previous one again.
class TScopedWorkingDirectory {
 public:
  explicit TScopedWorkingDirectory(const std::filesystem::path& dir);
  ~TScopedWorkingDirectory();
  TScopedWorkingDirectory(const TScopedWorkingDirectory&) = delete;
  TScopedWorkingDirectory& operator=(const TScopedWorkingDirectory&) = delete;

 private:
  const std::filesystem::path FPrevious;
};

// A temporary directory holding a recipe database, with the sample recipes, empty, or with
// the recipes given, that is the working directory while the object lives.
class TRecipeDirectory {
 public:
  explicit TRecipeDirectory(bool withSample = true);
  explicit TRecipeDirectory(const std::vector<TSampleRecipe>& recipes);
  const std::filesystem::path& Path() const { return FDir.Path(); }
  TempDir& Dir() { return FDir; }

 private:
  TempDir FDir;
  TScopedWorkingDirectory FWorking{FDir.Path()};
};

// A recipe of the small databases of the tests.
TSampleRecipe TestRecipe(std::u16string name, std::u16string foodType,
                         std::u16string mainIngredient,
                         std::vector<TSampleIngredient> ingredients = {});

// The program as kulinex makes it: the data module (naming the working directory's
// database) and the main window over it, with the end of the program counted instead of
// done. Start shows the main window, which opens the database and the tables.
class TProgram {
 public:
  TProgram();
  // Shows the main window and makes it the active one; a failure is a fatal test failure.
  void Start();
  // The name of the current recipe.
  std::u16string CurrentName();
  // The names of the recipes tbl_Recept shows, in its order; the current record stays.
  std::vector<std::u16string> Names();

  TDataModule2 DataModule2;
  TForm144 Form144{DataModule2};
  int Ended = 0;  // how often the program was ended
};

// What the database the fixture makes holds.
struct TDatabaseContent {
  static TDatabaseContent Sample() { return {true, {}}; }
  static TDatabaseContent Empty() { return {false, {}}; }
  static TDatabaseContent Of(std::vector<TSampleRecipe> recipes) {
    return {false, std::move(recipes)};
  }

  bool sample;                         // the sample recipes, when no recipes are given
  std::vector<TSampleRecipe> recipes;  // these instead
};

// The fixture of every window test: the services answered by the test, the recipe database
// of the test's own as the working directory, and the program made on it, not yet started.
// A fixture of a family of windows derives from it and passes the content of its database.
class TWindowTest : public ::testing::Test {
 protected:
  explicit TWindowTest(TDatabaseContent content = TDatabaseContent::Sample());
  ~TWindowTest() override;

  TDataModule2& Data() { return P->DataModule2; }
  TForm144& Main() { return P->Form144; }
  // Shows the main window, which opens everything, as the program starts.
  void Start() { P->Start(); }

  // The boxes shown since the last call, and forgets them.
  std::vector<widgets::TRecordedMessage> TakeMessages();

  widgets::TRecordingMessageBoxService Boxes;
  widgets::TRecordingFileDialogService Dialogs;
  widgets::TRecordingShellService Shell;
  std::optional<TRecipeDirectory> Dir;
  std::unique_ptr<TProgram> P;
};

// Another program on the test's database: Run runs body in a forked child process with a
// database component and the recipe tables of its own, opened shared as a second kulinex
// opens them, while the test's windows stay as they are. Answers an empty text when body
// got through, else what went wrong.
class TForkedProgram {
 public:
  static std::string Run(const std::filesystem::path& dir,
                         const std::function<void(TForkedProgram&)>& body);

  // Sets an integer column of the recipe of that name.
  void SetRecipeInteger(const std::u16string& name, const char16_t* column, int value);
  // Deletes the recipe of that name with its ingredients.
  void DeleteRecipe(const std::u16string& name);

 private:
  explicit TForkedProgram(const std::filesystem::path& dir);
  void FindRecipe(const std::u16string& name);

  dataset::TVdbDatabase FDatabase;
  dataset::TVdbTable FRecipes;
  dataset::TVdbTable FIngredients;
};

// Sends text to widget a key at a time, as a keyboard would: any letter, accented too
// (QTest's own typing knows only ASCII keys).
void TypeText(QWidget* widget, const QString& text);

// Runs check on the modal window the next action opens, once it is shown, then closes that
// window; seen tells whether a modal window was there.
void WhenModalShown(std::function<void(QWidget&)> check, bool& seen);

}  // namespace kx::testing
