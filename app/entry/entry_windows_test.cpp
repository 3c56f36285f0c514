/*
 * Exercises ConnectEntryWindows through the main window's buttons over an empty database. Each
 * click blocks in the modal window's event loop, so a zero-delay timer queued just before the
 * click inspects the active modal window, acts in it and closes it. The checks after the click
 * read what the timer recorded. The second test first has another process change the stored
 * recipes, then checks that the windows show the data as stored.
 */
#include "app/entry/entry_windows.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/entry/entry_test_support.h"
#include "app/entry/form148.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TEntryFixture;

class EntryWindowsTest : public TEntryFixture {};

TEST_F(EntryWindowsTest, TheMainWindowsButtonsOpenTheWindowsModally) {
  ConnectEntryWindows(Main(), Data());
  AddRecipe(u"Gulyás"_s, u"Leves"_s);
  struct Case {
    QPushButton* button;
    QString window, title;
  };
  const Case cases[] = {{Main().BitBtn1, u"Form148"_s, u"Étel adatok felvétele:"_s},
                        {Main().BitBtn2, u"Form149"_s, u"Halételek módosítása:"_s},
                        {Main().BitBtn3, u"Form150"_s, u"Étel adatok törlése:"_s}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.toStdString());
    QString shown;
    // Fires once the modal window's event loop runs; if no modal window is active, shown stays
    // empty and the check after the click fails.
    QTimer::singleShot(0, [&] {
      QWidget* const window = QApplication::activeModalWidget();
      if (window == nullptr) return;
      shown = window->objectName();
      EXPECT_EQ(window->windowTitle(), c.title);
      EXPECT_EQ(window->parentWidget(), &Main());
      // The entry window stores a recipe before it closes: the main window counts it.
      if (auto* const entry = qobject_cast<QDialog*>(window); entry && shown == u"Form148"_s) {
        // The object name has identified the entry window, so the cast reaches TForm148's own
        // inputs.
        auto* const form = static_cast<TForm148*>(entry);
        Type(form->Edit1, u"Lecsó"_s);
        Type(form->ComboBox1, u"Főzelék"_s);
        // Clicking BitBtn2 stores Lecsó as a Főzelék, which is why the counter ends at 2 together
        // with Gulyás.
        Click(form->BitBtn2);
      }
      window->close();
    });
    Click(c.button);
    EXPECT_EQ(shown, c.window);
  }
  EXPECT_EQ(Main().Counter(), 2);
  EXPECT_TRUE(TakeMessages().empty());
}

// Another program deletes the recipe the main window shows and changes the one after it:
// the deletion and modification windows open on that next recipe as stored, each with its
// own ingredients, never with another recipe's.
TEST_F(EntryWindowsTest, TheWindowsOpenOnTheRecipesAsAnotherProgramLeftThem) {
  ConnectEntryWindows(Main(), Data());
  AddRecipe(u"Gulyás"_s, u"Leves"_s, {{u"Hús"_s, u"1"_s, u"kg"_s, {}}});
  AddRecipe(u"Lecsó"_s, u"Főzelék"_s,
            {{u"Paprika"_s, u"5"_s, u"darab"_s, {}}, {u"Hagyma"_s, {}, {}, {}}});
  AddRecipe(u"Bableves"_s, u"Leves"_s, {{u"Bab"_s, u"50"_s, u"dkg"_s, {}}});
  // Makes Gulyás the current recipe, the one the other program then deletes.
  ASSERT_TRUE(Data().tbl_Recept.FindKey({data::TFieldValue{std::u16string(u"Gulyás")}}));
  // Runs the changes in a separate process over the same directory; the test expects it to answer
  // an empty string.
  ASSERT_EQ(testing::TForkedProgram::Run(Dir->Path(),
                                         [](testing::TForkedProgram& other) {
                                           other.SetRecipeInteger(u"Lecsó", u"ELKIDO", 45);
                                           other.DeleteRecipe(u"Gulyás");
                                         }),
            "");
  for (QPushButton* button : {Main().BitBtn3, Main().BitBtn2}) {
    QString name, time;
    QStringList ingredients;
    QTimer::singleShot(0, [&] {
      QWidget* const window = QApplication::activeModalWidget();
      if (window == nullptr) return;
      name = window->findChild<QLineEdit*>(u"DBEdit1"_s)->text();
      // The preparation time is in DBEdit3 in the deletion window and in DBEdit2 in the
      // modification window.
      time = window->findChild<QLineEdit*>(button == Main().BitBtn3 ? u"DBEdit3"_s : u"DBEdit2"_s)
                 ->text();
      dataset::TVdbTable& shown = Data().tbl_Recept_hv;
      for (shown.First(); !shown.Eof(); shown.Next()) {
        ingredients << widgets::ToQString(shown.FieldByName(u"NEV").AsString() + u"|" +
                                          shown.FieldByName(u"HV_NEV").AsString());
      }
      window->close();
    });
    Click(button);
    EXPECT_EQ(name, u"Lecsó"_s);
    EXPECT_EQ(time, u"45"_s);
    EXPECT_EQ(ingredients, (QStringList{u"Lecsó|Paprika"_s, u"Lecsó|Hagyma"_s}));
  }
  // Three recipes were added and the other program deleted one, so the main window must count 2.
  EXPECT_EQ(Main().Counter(), 2);
  EXPECT_TRUE(TakeMessages().empty());
}

}  // namespace
}  // namespace kx
