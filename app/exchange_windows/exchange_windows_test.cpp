/*
 * Checks the recipe exchange from the main window's menu down to the database. The fixture wires
 * the exchange into the main window, writes the files to read into its own temporary directory,
 * and chooses files by queueing the answers the recorded file dialogs return. Each test then
 * compares what the recorded message boxes, the report memo, the main window's counter and the
 * data module's tables show. The import tests build TForm151 over the main window directly and set
 * OnImported to refresh the counter.
 */
#include "app/exchange_windows/exchange_windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <stdexcept>

#include "app/exchange/recipe_file.h"
#include "app/exchange_windows/form151.h"
#include "app/schema/recipe_schema.h"
#include "app/schema/sample_recipes.h"
#include "app/testing/window_test.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using widgets::mkShow;
using widgets::TRecordedMessage;

// A recipe the sample database lacks, and one it has.
constexpr char kTwoRecipes[] = R"([
  {"@type": "Recipe", "name": "Sajtos pogácsa", "recipeCategory": "Pogácsa",
   "kulinex:mainIngredient": "Sajt", "recipeIngredient": ["50 dkg liszt", "20 dkg sajt"]},
  {"@type": "Recipe", "name": "Gulyásleves", "recipeCategory": "Leves"}])";

class ExchangeWindowsTest : public testing::TWindowTest {
 protected:
  // The exchange is connected before Start(). The empty record then shows that starting raised no
  // box, so later comparisons of Boxes.Messages() see only what the test itself triggers.
  void SetUp() override {
    ConnectExchangeWindows(Main(), Data());
    Start();
    ASSERT_TRUE(Boxes.Messages().empty());
  }

  QString PathOf(const std::string& name) const {
    return QString::fromStdString((Outside.Path() / name).string());
  }
  // The temporary ofstream is flushed and closed at the end of its statement, before the path is
  // returned. Binary mode writes the text byte for byte.
  QString Write(const std::string& name, const std::string& text) const {
    std::ofstream(Outside.Path() / name, std::ios::binary) << text;
    return PathOf(name);
  }
  // Looks the action up by object name among the children of the "Archiválás" menu.
  QAction* Item(const char* name) { return Main().Archivalas1->findChild<QAction*>(name); }

  // The import window with the file chosen.
  void Choose(TForm151& window, const QString& file) {
    // The answer must be queued before the click, because the click opens the dialog at once and
    // it takes the next queued answer. An empty QString is a cancelled dialog.
    Dialogs.QueueAnswers({file});
    QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
  }

  bool HasRecipe(const std::u16string& name) {
    return Data().tbl_Recept.Locate(schema::kNEV, {data::TFieldValue{name}}, 0);
  }

  testing::TempDir Outside;  // where the files written and read lie
};

// The exchange items are checked by position from the end, so items other families of windows add
// earlier do not matter.
TEST_F(ExchangeWindowsTest, TheTwoItemsEndTheArchiveMenu) {
  const QList<QAction*> actions = Main().Archivalas1->actions();
  ASSERT_GE(actions.size(), 3);
  EXPECT_TRUE(actions[actions.size() - 3]->isSeparator());
  QAction* const exportItem = actions[actions.size() - 2];
  QAction* const importItem = actions.back();
  EXPECT_EQ(exportItem, Item("ReceptekExportalasa1"));
  EXPECT_EQ(importItem, Item("ReceptekImportalasa1"));
  EXPECT_EQ(exportItem->text(), u"Receptek exportálása …"_s);
  EXPECT_EQ(exportItem->statusTip(), u"Receptek kiírása JSON-LD állományba !"_s);
  EXPECT_EQ(importItem->text(), u"Receptek importálása …"_s);
  EXPECT_EQ(importItem->statusTip(),
            u"Receptek beolvasása JSON-LD állományból vagy mentett weblapról !"_s);
}

TEST_F(ExchangeWindowsTest, ExportWritesEveryRecipeIntoTheChosenFile) {
  // The export count is compared with the sample file's count, so the test relies on the fixture's
  // database holding exactly the sample recipes.
  const size_t samples = ReadSampleRecipes(SampleRecipesBesideExecutable()).size();
  // A name without extension: the message and the file read back both use "receptek.json".
  Dialogs.QueueAnswers({PathOf("receptek")});
  Item("ReceptekExportalasa1")->trigger();
  EXPECT_EQ(Dialogs.Dialogs().at(0),
            (widgets::TRecordedFileDialog{widgets::fdkSave, u"Receptek exportálása:"_s,
                                          u"JSON-LD állomány|*.json"_s}));
  const TRecordedMessage done{
      mkShow, u"Eljárás:"_s,
      u"Receptek exportálása véget ért, %1 recept került az állományba !!!\n%2"_s.arg(samples).arg(
          PathOf("receptek.json"))};
  EXPECT_EQ(Boxes.Messages(), std::vector<TRecordedMessage>{done});
  EXPECT_EQ(ReadRecipeFile(PathOf("receptek.json").toStdString()).size(), samples);

  // A cancelled dialog does nothing; a file that cannot be written is reported, and no
  // file is left.
  Boxes.Clear();
  // With no answer queued, the dialog counts as cancelled.
  Item("ReceptekExportalasa1")->trigger();
  EXPECT_TRUE(Boxes.Messages().empty());
  // The directory "nincs" does not exist, so the write fails, and the check below shows it is not
  // created either.
  Dialogs.QueueAnswers({PathOf("nincs/receptek.json")});
  Item("ReceptekExportalasa1")->trigger();
  ASSERT_EQ(Boxes.Messages().size(), 1u);
  EXPECT_EQ(Boxes.Messages()[0].caption, u"Figyelem:"_s);
  EXPECT_TRUE(Boxes.Messages()[0].text.startsWith(u"A receptek exportálása nem sikerült !!!\n"_s));
  EXPECT_FALSE(std::filesystem::exists(Outside.Path() / "nincs"));
}

TEST_F(ExchangeWindowsTest, TheImportMenuItemOpensTheImportWindow) {
  QString title;
  bool seen = false;
  testing::WhenModalShown([&title](QWidget& window) { title = window.windowTitle(); }, seen);
  Item("ReceptekImportalasa1")->trigger();
  ASSERT_TRUE(seen);
  EXPECT_EQ(title, u"Receptek importálása:"_s);
}

// The sample database already has "Gulyásleves" and lacks "Sajtos pogácsa", so the two recipes
// take different paths under "Kihagyás" and "Átnevezés".
TEST_F(ExchangeWindowsTest, ATrialShowsTheReportAndTheImportStoresTheRecipes) {
  const int before = Main().Counter();
  const QString file = Write("ket_recept.json", kTwoRecipes);
  TForm151 window(Data(), &Main());
  window.OnImported = [this] { Main().RefreshCounter(); };
  window.show();
  EXPECT_EQ(window.GroupBox1->title(), u" Importálandó állomány "_s);
  EXPECT_EQ(window.Label2->text(), u"Nem megadott."_s);
  EXPECT_FALSE(window.BitBtn2->isEnabled());
  EXPECT_EQ(window.BitBtn2->toolTip(), u"Importálási eljárás indítása !"_s);
  EXPECT_TRUE(window.RadioButton1->isChecked());

  // Cancelling before any file is chosen leaves "Indul" disabled.
  Choose(window, QString());  // cancelled
  EXPECT_FALSE(window.BitBtn2->isEnabled());
  Choose(window, file);
  EXPECT_EQ(Dialogs.Dialogs().back().title, u"Importálandó recept állomány:"_s);
  EXPECT_EQ(window.Label2->text(), file);
  ASSERT_TRUE(window.BitBtn2->isEnabled());

  QTest::mouseClick(window.BitBtn3, Qt::LeftButton);  // "Próba"
  EXPECT_EQ(
      window.Memo1->toPlainText(),
      u"„Sajtos pogácsa”: importálható\n„Gulyásleves”: kihagyva, már van ilyen nevű recept\n\n"
      "Összesen 2 recept: 1 importálható, 1 kihagyva, 0 nem importálható. Próba volt: az "
      "adatbázis nem változott."_s);
  // A trial leaves both the counter and the recipe table as they were.
  EXPECT_EQ(Main().Counter(), before);
  EXPECT_FALSE(HasRecipe(u"Sajtos pogácsa"));

  window.RadioButton2->setChecked(true);  // "Átnevezés"
  QTest::mouseClick(window.BitBtn2, Qt::LeftButton);
  EXPECT_EQ(window.Memo1->toPlainText(),
            u"„Sajtos pogácsa”: importálva\n„Gulyásleves”: importálva „Gulyásleves (2)” néven\n\n"
            "Összesen 2 recept: 2 importálva, 0 kihagyva, 0 nem importálva."_s);
  EXPECT_TRUE(Boxes.Messages().empty());
  // The main window shows the new recipes, their ingredients and lookup values.
  EXPECT_EQ(Main().Counter(), before + 2);
  ASSERT_TRUE(HasRecipe(u"Sajtos pogácsa"));
  // Two is the number of recipeIngredient entries of "Sajtos pogácsa" in kTwoRecipes;
  // "Gulyásleves" has none.
  EXPECT_EQ(Data().tbl_Recept_hv.RecordCount(), 2);
  // The mainIngredient "Sajt" has become a lookup value of the main ingredient table.
  EXPECT_TRUE(
      Data().tbl_T_Jalapa.Locate(schema::kJALAPA, {data::TFieldValue{std::u16string(u"Sajt")}}, 0));
  EXPECT_TRUE(HasRecipe(u"Gulyásleves (2)"));
}

TEST_F(ExchangeWindowsTest, AFileThatCannotBeReadIsShownAndNothingIsStored) {
  const int before = Main().Counter();
  TForm151 window(Data(), &Main());
  window.show();
  Choose(window, Write("hibas.json", "{\"@type\": \"Recipe\", "));
  QTest::mouseClick(window.BitBtn2, Qt::LeftButton);
  const QString message = PathOf("hibas.json") + u": nem érvényes JSON (1. sor, 21. oszlop)"_s;
  const TRecordedMessage refused{mkShow, u"Figyelem:"_s, message};
  EXPECT_EQ(Boxes.Messages(), std::vector<TRecordedMessage>{refused});
  EXPECT_EQ(window.Memo1->toPlainText(), message);
  // Nothing is stored, so the counter is unchanged even though OnImported is not set here.
  EXPECT_EQ(Main().Counter(), before);
}

TEST_F(ExchangeWindowsTest, AFailedWriteIsReportedAndTheRecipesBeforeItAreShown) {
  const int before = Main().Counter();
  TForm151 window(Data(), &Main());
  window.OnImported = [this] { Main().RefreshCounter(); };
  int writes = 0;
  // The first recipe takes its record, two ingredients, two lookup values and the commit.
  window.BeforeWrite = [&writes] {
    // The seventh call is the second recipe's first write, so "Első" is stored whole and "Második"
    // fails before anything of it is written.
    if (++writes == 7) throw std::runtime_error("a lemez megtelt");
  };
  window.show();
  Choose(window, Write("ket_recept.json",
                       R"([{"@type": "Recipe", "name": "Első", "recipeCategory": "Tészta",
                            "kulinex:mainIngredient": "Túró",
                            "recipeIngredient": ["1 kg liszt", "2 tojás"]},
                           {"@type": "Recipe", "name": "Második"}])"));
  QTest::mouseClick(window.BitBtn2, Qt::LeftButton);
  EXPECT_EQ(window.Memo1->toPlainText(),
            u"„Első”: importálva\n„Második”: nem importálva, adatbázis-hiba: a lemez megtelt\n\n"
            "Összesen 2 recept: 1 importálva, 0 kihagyva, 1 nem importálva. Az importálás "
            "adatbázis-hiba miatt leállt."_s);
  // The one stored recipe is enough for OnImported to run and raise the counter by one.
  EXPECT_EQ(Main().Counter(), before + 1);
  EXPECT_TRUE(HasRecipe(u"Első"));
  EXPECT_FALSE(HasRecipe(u"Második"));
}

}  // namespace
}  // namespace kx
