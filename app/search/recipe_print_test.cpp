/*
 * Tests PrintCurrentRecipe and TSheetPreview on a seven-recipe database whose names contain
 * quotes, one name that begins another, and a "Pite"/"Pite*" pair. The fixture's Print hands in a
 * previewer that only records the sheet, the table's Filter and the listed names at the moment of
 * preview. Each test can then compare the narrowing during the preview with the state restored
 * afterwards. Further tests cover a failing preview, an empty register, saving the sheet as a PDF
 * through the recorded file dialog (read back with pdftotext when it is installed), and the main
 * window's three buttons once ConnectSearchWindows has set their actions.
 */
#include "app/search/recipe_print.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <stdexcept>

#include "app/search/form145.h"
#include "app/search/form146.h"
#include "app/search/search_windows.h"
#include "app/sheet/recipe_sheet_source.h"
#include "app/testing/window_test.h"
#include "platform/widgets/message_box_recorder.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TestRecipe;
using testing::TProgram;
using testing::TRecipeDirectory;

// "Nagyi" is the beginning of the pie's name, and "Pite" is the beginning of "Pite*". A partial or
// wildcard comparison would therefore let two recipes through, which
// TheRecipeOfTheWholeNamePrintsAlone rules out. The pie's description has two paragraphs, checked
// in the PDF text.
std::vector<TSampleRecipe> PrintRecipes() {
  TSampleRecipe pie =
      TestRecipe(u"Nagyi 'titkos' pitéje", u"Desszert", u"Liszt",
                 {{u"Liszt", 25, u"dkg", u"finomliszt"}, {u"Vaj", 12.5, u"dkg", u""}});
  pie.Description = u"Összegyúrjuk.\r\n\r\nKisütjük.";
  return {
      TestRecipe(u"Gulyásleves", u"Leves", u"Hús", {{u"Marhahús", 60, u"dkg", u""}}),
      TestRecipe(u"Nagyi", u"Desszert", u"Liszt", {{u"Tojás", 2, u"darab", u""}}),
      pie,
      TestRecipe(u"Pirítós", u"Reggeli", u"Kenyér"),
      TestRecipe(u"Pite", u"Desszert", u"Alma", {{u"Alma", 1, u"kg", u""}}),
      TestRecipe(u"Pite*", u"Desszert", u"Alma", {{u"Körte", 1, u"kg", u""}}),
      TestRecipe(u"Zöldségleves", u"Leves", u"Zöldség", {{u"Répa", 2, u"darab", u""}}),
  };
}

// What the preview was given and what tbl_Recept showed meanwhile.
struct TPreviewed {
  // These three fields are filled inside the previewer, that is, while tbl_Recept is narrowed to
  // the printed recipe.
  TRecipeSheet sheet;
  std::u16string filter;
  std::vector<std::u16string> recipes;
};

class RecipePrintTest : public testing::TWindowTest {
 protected:
  RecipePrintTest() : TWindowTest(testing::TDatabaseContent::Of(PrintRecipes())) {}
  void SetUp() override { P->Start(); }

  dataset::TVdbTable& Recipes() { return P->DataModule2.tbl_Recept; }
  void GoTo(std::u16string_view name) {
    ASSERT_TRUE(Recipes().Locate(u"NEV", {data::TFieldValue{std::u16string(name)}}, {}));
  }
  // Prints the current recipe into a preview that only records.
  TPreviewed Print() {
    TPreviewed seen;
    // The callback runs while the table is narrowed, so Filter and Names read here show the
    // narrowing, not the state restored afterwards.
    PrintCurrentRecipe(P->DataModule2, [&](const TRecipeSheet& sheet) {
      seen.sheet = sheet;
      seen.filter = Recipes().Filter();
      seen.recipes = P->Names();
    });
    return seen;
  }
};

// With "JALAPA>='Liszt'", Nagyi, the pie and Zöldségleves pass. After printing, the first of them,
// Nagyi, becomes current instead of the printed Zöldségleves. "ETELTIP=" is a condition the table
// refuses when applied. It is stored with Filtered off, and it must come back stored and still
// off.
TEST_F(RecipePrintTest, PrintingNarrowsToTheRecipeAndPutsTheFilterBack) {
  const struct {
    const char* what;
    std::u16string filter;
    bool filtered;
    std::u16string first;  // the first recipe of the list afterwards
  } cases[] = {
      {"no filter", u"", false, u"Gulyásleves"},
      {"a filter in force", u"ETELTIP='Leves'", true, u"Gulyásleves"},
      {"a filter in force, current not first", u"JALAPA>='Liszt'", true, u"Nagyi"},
      {"a condition switched off", u"ETELTIP='Reggeli'", false, u"Gulyásleves"},
      {"a condition the table refused", u"ETELTIP=", false, u"Gulyásleves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Filtering is switched off before the condition is set, so a condition the table would refuse
    // is only stored; it is switched on afterwards just for the cases that want it.
    Recipes().SetFiltered(false);
    Recipes().SetFilter(c.filter);
    if (c.filtered) Recipes().SetFiltered(true);
    GoTo(u"Zöldségleves");
    const TPreviewed seen = Print();
    EXPECT_EQ(seen.filter, u"NEV = 'Zöldségleves'");
    EXPECT_EQ(seen.recipes, std::vector<std::u16string>{u"Zöldségleves"});
    EXPECT_EQ(seen.sheet.title, u"Zöldségleves"_s);
    ASSERT_EQ(seen.sheet.ingredients.size(), 1u);
    EXPECT_EQ(seen.sheet.ingredients[0].name, u"Répa"_s);

    EXPECT_EQ(Recipes().Filter(), c.filter);
    EXPECT_EQ(Recipes().Filtered(), c.filtered);
    // Afterwards the first recipe of the restored list is current, not the one that was printed.
    EXPECT_EQ(P->CurrentName(), c.first);
  }
  EXPECT_TRUE(Boxes.Messages().empty());
}

TEST_F(RecipePrintTest, TheRecipeOfTheWholeNamePrintsAlone) {
  // A quote is doubled in the condition, and a trailing "*" (which compares a beginning in
  // the table's filters) is taken as a letter: each recipe prints alone with its own list.
  const struct {
    std::u16string name;
    std::u16string filter;
    QStringList ingredients;
  } cases[] = {
      {u"Nagyi 'titkos' pitéje", u"NEV = 'Nagyi ''titkos'' pitéje'", {u"Liszt"_s, u"Vaj"_s}},
      {u"Nagyi", u"NEV = 'Nagyi'", {u"Tojás"_s}},
      {u"Pite*", u"NEV = 'Pite*'", {u"Körte"_s}},
      {u"Pite", u"NEV = 'Pite'", {u"Alma"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(widgets::ToQString(c.name).toStdString());
    GoTo(c.name);
    const TPreviewed seen = Print();
    EXPECT_EQ(seen.filter, c.filter);
    EXPECT_EQ(seen.recipes, std::vector<std::u16string>{c.name});
    EXPECT_EQ(seen.sheet.name, widgets::ToQString(c.name));
    QStringList ingredients;
    for (const auto& ingredient : seen.sheet.ingredients) ingredients << ingredient.name;
    EXPECT_EQ(ingredients, c.ingredients);
  }
  // After four prints the options are back to none, so the whole-name compare does not linger in
  // later filtering.
  EXPECT_EQ(Recipes().FilterOptions(), data::TFilterOptions{0});
}

TEST_F(RecipePrintTest, ARecipeWithoutIngredientsPrintsAnEmptyList) {
  GoTo(u"Pirítós");
  const TPreviewed seen = Print();
  EXPECT_EQ(seen.sheet.name, u"Pirítós"_s);
  // The count is the text "0", not an empty text, when the recipe has no ingredients.
  EXPECT_EQ(seen.sheet.ingredientCount, u"0"_s);
  EXPECT_TRUE(seen.sheet.ingredients.empty());
}

// The previewer's exception must reach the caller unchanged while the table still gets its Leves
// filter back.
TEST_F(RecipePrintTest, APreviewThatFailsStillPutsTheFilterBack) {
  Recipes().SetFilter(u"ETELTIP='Leves'");
  Recipes().SetFiltered(true);
  EXPECT_THROW(PrintCurrentRecipe(
                   P->DataModule2,
                   [](const TRecipeSheet&) { throw std::runtime_error("the printer is on fire"); }),
               std::runtime_error);
  EXPECT_EQ(Recipes().Filter(), u"ETELTIP='Leves'");
  EXPECT_TRUE(Recipes().Filtered());
  EXPECT_EQ(P->Names(), (std::vector<std::u16string>{u"Gulyásleves", u"Zöldségleves"}));
}

class RecipePrintEmptyTest : public testing::TWindowTest {
 protected:
  RecipePrintEmptyTest() : TWindowTest(testing::TDatabaseContent::Empty()) {}
};

TEST_F(RecipePrintEmptyTest, AnEmptyRegisterPrintsAnEmptySheet) {
  Start();
  bool previewed = false;
  // Even with no recipes, the previewer is called once, with an empty name and no ingredients, and
  // the table is left unfiltered with an empty condition.
  PrintCurrentRecipe(Data(), [&](const TRecipeSheet& sheet) {
    previewed = true;
    EXPECT_EQ(sheet.name, QString());
    EXPECT_TRUE(sheet.ingredients.empty());
  });
  EXPECT_TRUE(previewed);
  EXPECT_EQ(Data().tbl_Recept.Filter(), u"");
  EXPECT_FALSE(Data().tbl_Recept.Filtered());
  EXPECT_TRUE(Boxes.Messages().empty());
}

// The text of a PDF file, or nothing (the test is skipped) without pdftotext.
std::optional<QString> PdfText(const QString& path) {
  const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
  // With no pdftotext on the path the caller gets nullopt and skips the rest of the test instead
  // of failing.
  if (pdftotext.isEmpty()) return std::nullopt;
  QProcess process;
  // "-raw" keeps the text in content-stream order, and "-" sends it to standard output.
  // simplified() then folds line breaks into single spaces, so multi-word parts can be matched
  // across lines.
  process.start(pdftotext, {u"-raw"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
  EXPECT_TRUE(process.waitForFinished(10000));
  return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

TEST_F(RecipePrintTest, ThePreviewShowsTheSheetAndSavesItAsPdf) {
  GoTo(u"Nagyi 'titkos' pitéje");
  const TPreviewed seen = Print();
  // A fixed print time makes the stamp in the footer predictable, so it can be searched for in the
  // PDF text.
  TSheetPreview preview(
      seen.sheet, SheetPrintInfo(QDateTime(QDate(2026, 12, 13), QTime(14, 24, 6))), &P->Form144);
  preview.show();
  QApplication::processEvents();
  EXPECT_EQ(preview.PageCount(), 1);
  ASSERT_NE(preview.findChild<QToolBar*>(), nullptr);
  EXPECT_TRUE(preview.findChild<QToolBar*>()->actions().contains(preview.SavePdfAction));

  // The file is asked for through the file-dialog service, starting with the recipe's name.
  const QString path = QString::fromStdString((Dir->Path() / "pite.pdf").string());
  Dialogs.QueueAnswers({path});
  preview.SavePdfAction->trigger();
  ASSERT_EQ(Dialogs.Dialogs().size(), 1u);
  EXPECT_EQ(
      Dialogs.Dialogs()[0],
      (widgets::TRecordedFileDialog{
          widgets::fdkSave, u"A recept lapjának mentése PDF állományba:"_s, u"PDF állomány|*.pdf"_s,
          QDir::current().filePath(u"Nagyi 'titkos' pitéje.pdf"_s)}));
  const std::optional<QString> text = PdfText(path);
  if (!text) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  qsizetype at = 0;
  // The parts must appear in this order: at moves past each part found. "Vaj 12,5 dkg" shows the
  // quantity 12.5 printed with a decimal comma, and the empty note adds nothing after the unit.
  for (const QString& part :
       {u"Nagyi 'titkos' pitéje"_s, u"Név: Nagyi 'titkos' pitéje"_s, u"Liszt 25 dkg finomliszt"_s,
        u"Vaj 12,5 dkg"_s, u"Elkészítés:"_s, u"Összegyúrjuk."_s, u"Kisütjük."_s,
        u"2026.12.13. 14:24:06"_s, u"1. oldal"_s}) {
    const qsizetype found = text->indexOf(part, at);
    EXPECT_GE(found, 0) << part.toStdString() << " not after " << at << " in "
                        << text->toStdString();
    if (found >= 0) at = found + part.size();
  }

  // A place that cannot be written is told, and nothing else happens.
  Dialogs.QueueAnswers({QString::fromStdString((Dir->Path() / "no" / "x.pdf").string())});
  preview.SavePdfAction->trigger();
  ASSERT_EQ(Boxes.Messages().size(), 1u);
  EXPECT_EQ(Boxes.Messages()[0].caption, u"PDF mentése:"_s);
  EXPECT_TRUE(Boxes.Messages()[0].text.startsWith(u"A PDF állomány nem írható: "_s));
  // With no answer queued the dialog counts as cancelled, so the message count stays at one.
  preview.SavePdfAction->trigger();  // given up (no answer): nothing is written
  EXPECT_EQ(Boxes.Messages().size(), 1u);
}

TEST_F(RecipePrintTest, TheMainWindowsKSAndNOpenTheirWindows) {
  // Without this call the three buttons would have no actions to run.
  ConnectSearchWindows(P->Form144, P->DataModule2);
  Recipes().SetFilter(u"ETELTIP='Leves'");
  Recipes().SetFiltered(true);
  GoTo(u"Zöldségleves");
  const struct {
    QToolButton* button;
    std::function<bool(QWidget&)> isTheWindow;
  } buttons[] = {
      {P->Form144.SpeedButton1, [](QWidget& w) { return dynamic_cast<TForm145*>(&w) != nullptr; }},
      {P->Form144.SpeedButton2, [](QWidget& w) { return dynamic_cast<TForm146*>(&w) != nullptr; }},
      {P->Form144.SpeedButton3,
       [this](QWidget& w) {
         auto* const preview = dynamic_cast<TSheetPreview*>(&w);
         return preview != nullptr && preview->windowTitle().endsWith(u"Zöldségleves"_s) &&
                P->Names() == std::vector<std::u16string>{u"Zöldségleves"};
       }},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button->text().toStdString());
    bool seen = false;
    bool right = false;
    // The zero-delay timer fires inside the modal window's own event loop once exec has started.
    // The check then closes the window, which lets mouseClick return.
    testing::WhenModalShown([&](QWidget& modal) { right = b.isTheWindow(modal); }, seen);
    QTest::mouseClick(b.button, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(right);
  }
  // Printing left the filter of before in force.
  EXPECT_EQ(Recipes().Filter(), u"ETELTIP='Leves'");
  EXPECT_EQ(P->Names(), (std::vector<std::u16string>{u"Gulyásleves", u"Zöldségleves"}));
  EXPECT_TRUE(Boxes.Messages().empty());
}

}  // namespace
}  // namespace kx
