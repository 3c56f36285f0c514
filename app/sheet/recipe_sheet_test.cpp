/*
 * Tests the printed sheet by writing it as PDF and reading the text back with the external
 * pdftotext tool, so the fixture skips every PDF test when that tool cannot be run. PdfPages
 * splits the output into one string per page with white space collapsed, and ExpectInOrder checks
 * that expected texts follow one another in that order. The cases cover band order, the title
 * placeholder, long lists and text that run onto more pages, the caption kept with its first line,
 * an empty list, quoted names, the page count being equal for a printer and for images, and a PDF
 * path that cannot be written.
 */
#include "app/sheet/recipe_sheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPrinter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace kx {
namespace {

using report::EReportError;

bool HavePdfToText() {
  // Runs the tool through the shell and treats a zero exit status as present.
  return std::system("pdftotext -v >/dev/null 2>&1") == 0;
}

// The text of a PDF file in the order it was painted, one string per page, with every
// run of white space made one space.
std::vector<std::string> PdfPages(const std::filesystem::path& pdf) {
  // -raw keeps the text in the order it was painted rather than regrouping it by position on the
  // page.
  const std::string command = "pdftotext -raw -enc UTF-8 '" + pdf.string() + "' -";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << "pdftotext failed on " << pdf;

  // Starts with one page; each form feed opens the next. A space is written only before the next
  // visible character on a non-empty page, so leading and trailing white space vanish: "a \n b\f"
  // becomes the page "a b".
  std::vector<std::string> pages(1);
  bool space = false;
  for (const char c : output) {
    if (c == '\f') {
      pages.emplace_back();
      space = false;
    } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = !pages.back().empty();
    } else {
      if (space) pages.back() += ' ';
      space = false;
      pages.back() += c;
    }
  }
  // That final form feed would otherwise leave an empty page at the end.
  if (pages.back().empty()) pages.pop_back();  // pdftotext ends every page with a form feed
  return pages;
}

// Expects the texts to appear in text in this order; answers where the last one ends.
size_t ExpectInOrder(const std::string& text, const std::vector<std::string>& parts,
                     size_t from = 0) {
  for (const std::string& part : parts) {
    // Each part is searched from where the previous one ended, so a part found only earlier in the
    // text fails.
    const size_t at = text.find(part, from);
    if (at == std::string::npos) {
      ADD_FAILURE() << "\"" << part << "\" missing after position " << from << " in: " << text;
      // After a miss the remaining parts are not checked, to avoid a cascade of follow-on
      // failures.
      return from;
    }
    from = at + part.size();
  }
  return from;
}

std::string Str(const QString& text) {
  // UTF-8, the same encoding pdftotext is asked to write.
  return text.toStdString();
}

TRecipeSheet SampleSheet() {
  TRecipeSheet sheet;
  sheet.name = QStringLiteral("Töltött káposzta");
  sheet.title = sheet.name;
  sheet.characteristicIngredient = QStringLiteral("savanyú káposzta");
  sheet.preparationTime = QStringLiteral("180");
  sheet.difficulty = QStringLiteral("3");
  sheet.energy = QStringLiteral("950");
  sheet.ingredientCount = QStringLiteral("3");
  // The second row has an empty remark, so its line in the PDF ends at the unit.
  sheet.ingredients = {
      {QStringLiteral("darált sertéshús"), QStringLiteral("0,5"), QStringLiteral("kg"),
       QStringLiteral("nem túl sovány")},
      {QStringLiteral("rizs"), QStringLiteral("10"), QStringLiteral("dkg"), QString()},
      {QStringLiteral("füstölt csülök"), QStringLiteral("1"), QStringLiteral("db"),
       QStringLiteral("a káposzta közé")},
  };
  sheet.preparation = QStringLiteral(
      "A húst a rizzsel és a fűszerekkel összegyúrjuk.\n"
      "A leveleket megtöltjük, és a káposzta közé rakva lassú tűzön főzzük.");
  return sheet;
}

TSheetPrintInfo FixedInfo() {
  TSheetPrintInfo info;
  // A fixed moment keeps the footer text the same on every run.
  info.printedAt = QStringLiteral("2024.03.15. 14:05:09");
  return info;
}

class RecipeSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipped rather than failed, since the PDF checks cannot run without the tool.
    if (!HavePdfToText()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }

  // Writes the sheet as a PDF and answers its pages' texts.
  std::vector<std::string> Print(const TRecipeSheet& sheet) {
    const std::filesystem::path pdf = Dir.Path() / "sheet.pdf";
    WriteRecipeSheetPdf(QString::fromStdString(pdf.string()), sheet, FixedInfo());
    return PdfPages(pdf);
  }

  testing::TempDir Dir;
};

TEST_F(RecipeSheetTest, SheetShowsEveryBandInOrder) {
  const TRecipeSheet sheet = SampleSheet();
  const auto pages = Print(sheet);
  ASSERT_EQ(pages.size(), 1u);
  ExpectInOrder(pages[0], {
                              "Töltött káposzta",
                              "/Tárolt étel adatai/",
                              "Név: Töltött káposzta",
                              "Jellemző hozzávaló: savanyú káposzta",
                              "Elkészítési idő [perc]: 180",
                              "Nehézségi fok: 3",
                              "Energia tartalom [kal.]: 950",
                              "Hozzávalók - 3",
                              "Név Menny. Menny. egys. Egyéb",
                              "darált sertéshús 0,5 kg nem túl sovány",
                              "rizs 10 dkg",
                              "füstölt csülök 1 db a káposzta közé",
                              "Elkészítés:",
                              "A húst a rizzsel és a fűszerekkel összegyúrjuk.",
                              "lassú tűzön főzzük.",
                              "2024.03.15. 14:05:09",
                              Str(kSheetProgramName),
                              "1. oldal",
                              Str(kSheetCreditLine),
                          });
  // The title was set to the name, so the placeholder must not appear anywhere.
  EXPECT_THAT(pages[0], ::testing::Not(::testing::HasSubstr("Tárolt címtár adat")));
}

TEST_F(RecipeSheetTest, TitleShowsThePlaceholderUntilSet) {
  TRecipeSheet sheet = SampleSheet();
  sheet.title = kSheetTitlePlaceholder;
  ExpectInOrder(Print(sheet).at(0), {"Tárolt címtár adat", "/Tárolt étel adatai/"});
}

TEST_F(RecipeSheetTest, LongListAndTextFlowOntoFurtherPages) {
  TRecipeSheet sheet = SampleSheet();
  sheet.ingredients.clear();
  std::vector<std::string> rows;
  // 70 rows cannot fit on one page. Row 7's remark is 100 'x's with a space at index 20, giving
  // one 20-letter word and one 79-letter word that must wrap inside the remark column.
  for (int i = 1; i <= 70; ++i) {
    const QString name = QStringLiteral("Hozzávaló %1").arg(i, 2, 10, QLatin1Char('0'));
    sheet.ingredients.push_back({name, QStringLiteral("1,25"), QStringLiteral("dkg"),
                                 i == 7 ? QString(100, u'x').replace(20, 1, u' ')
                                        : QStringLiteral("megjegyzés %1").arg(i)});
    rows.push_back(Str(name) + " 1,25 dkg");
  }
  sheet.ingredientCount = QStringLiteral("70");
  QStringList steps;
  std::vector<std::string> stepTexts;
  for (int i = 1; i <= 120; ++i) {
    steps << QStringLiteral(
                 "Lépés %1: a hozzávalókat lassan, folyamatosan kevergetve "
                 "összeforraljuk, majd pihentetjük.")
                 .arg(i, 3, 10, QLatin1Char('0'));
    // Zero-padding via 1000 + i: for i = 7, "1007" becomes "007", matching the arg(i, 3, …) above.
    stepTexts.push_back("Lépés " + std::to_string(1000 + i).substr(1) + ":");
  }
  sheet.preparation = steps.join(u'\n');

  const auto pages = Print(sheet);
  ASSERT_GE(pages.size(), 3u);
  std::string all;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    // Every page: the header first, the footer with its own number last.
    ExpectInOrder(pages[p], {"Töltött káposzta", "/Tárolt étel adatai/"});
    // The footer's last line holds the program name, the page number and then the credit line, so
    // each page's text must end with them in that order.
    EXPECT_TRUE(pages[p].ends_with(Str(kSheetProgramName) + " " + std::to_string(p + 1) +
                                   ". oldal " + Str(kSheetCreditLine)))
        << pages[p];
    // The recipe's data only on the first page.
    EXPECT_EQ(pages[p].find("Jellemző hozzávaló:") != std::string::npos, p == 0);
    all += pages[p] + " ";
  }
  // Every ingredient and every step once, in order; the caption only once.
  size_t at = ExpectInOrder(all, rows);
  at = ExpectInOrder(all, {"Elkészítés:"}, at);
  ExpectInOrder(all, stepTexts, at);
  // A row repeated across a page break would show up twice here.
  EXPECT_EQ(all.find("Hozzávaló 01"), all.rfind("Hozzávaló 01"));
  EXPECT_EQ(all.find("Elkészítés:"), all.rfind("Elkészítés:"));
  // The long remark wraps within its column and loses nothing.
  const size_t remarkStart = all.find("Hozzávaló 07 1,25 dkg");
  const std::string remark = all.substr(remarkStart, all.find("Hozzávaló 08") - remarkStart);
  // 100 minus the one character replaced by a space leaves 99 'x's, all of which must print
  // between rows 07 and 08.
  EXPECT_EQ(std::count(remark.begin(), remark.end(), 'x'), 99) << remark;

  // A page that continues the list repeats the column headings above its rows.
  ASSERT_THAT(pages[1], ::testing::HasSubstr("Hozzávaló"));
  ExpectInOrder(pages[1], {"/Tárolt étel adatai/", "Név Menny. Menny. egys. Egyéb", "Hozzávaló"});
}

TEST_F(RecipeSheetTest, TheCaptionOfThePreparationStaysWithItsFirstLine) {
  // However long the list, "Elkészítés:" never ends a page with its text on the next.
  TRecipeSheet sheet = SampleSheet();
  bool brokeAcrossPages = false;
  // Row counts of 36 to 56 move the end of the list across the first page's bottom, so at least
  // one count must push the caption onto a later page.
  for (int rows = 36; rows <= 56; ++rows) {
    SCOPED_TRACE(std::to_string(rows) + " ingredients");
    sheet.ingredients.assign(
        rows, {QStringLiteral("liszt"), QStringLiteral("1"), QStringLiteral("dkg"), QString()});
    const auto pages = Print(sheet);
    // pages.size() means not found; the last page with the caption is kept.
    size_t withCaption = pages.size();
    for (size_t p = 0; p < pages.size(); ++p) {
      if (pages[p].find("Elkészítés:") != std::string::npos) withCaption = p;
    }
    ASSERT_LT(withCaption, pages.size());
    // The caption must be followed directly by the start of the text on the same page.
    ExpectInOrder(pages[withCaption], {"Elkészítés: A húst a rizzsel"});
    brokeAcrossPages |= withCaption > 0;
  }
  EXPECT_TRUE(brokeAcrossPages) << "no list long enough to push the caption to page 2";
}

TEST_F(RecipeSheetTest, RecipeWithoutIngredientsPrintsAnEmptyList) {
  TRecipeSheet sheet = SampleSheet();
  sheet.ingredients.clear();
  sheet.ingredientCount = QStringLiteral("0");
  const auto pages = Print(sheet);
  ASSERT_EQ(pages.size(), 1u);
  // With no rows, the column headings are followed directly by the preparation caption.
  ExpectInOrder(pages[0], {"Hozzávalók - 0", "Név Menny. Menny. egys. Egyéb Elkészítés: A húst"});
}

TEST_F(RecipeSheetTest, NamesWithQuotesPrint) {
  for (const QString& name :
       {QStringLiteral("Nagyi 'titkos' pogácsája"), QStringLiteral("Anyu \"kedvenc\" rétese")}) {
    TRecipeSheet sheet = SampleSheet();
    sheet.name = name;
    sheet.title = name;
    ExpectInOrder(Print(sheet).at(0), {Str(name), "Név: " + Str(name)});
  }
}

TEST_F(RecipeSheetTest, PrinterAndImageGetTheSamePages) {
  TRecipeSheet sheet = SampleSheet();
  sheet.preparation =
      QString(QStringLiteral("Hosszú szöveg, amely több oldalra folyik. ")).repeated(400);
  const size_t pdfPages = Print(sheet).size();
  ASSERT_GE(pdfPages, 2u);

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((Dir.Path() / "printer.pdf").string()));
  // A high-resolution printer must get the same page count that PaintRecipeSheet answers and the
  // same number of pages in its file.
  EXPECT_EQ(PaintRecipeSheet(printer, sheet, FixedInfo()), static_cast<int>(pdfPages));
  const auto printed = PdfPages(Dir.Path() / "printer.pdf");
  ASSERT_EQ(printed.size(), pdfPages);
  ExpectInOrder(printed.back(), {"/Tárolt étel adatai/", std::to_string(pdfPages) + ". oldal"});

  // Counts pixels darker than mid-grey in the rows [fromRow, toRow) across the full width.
  const auto darkRows = [](const QImage& image, int fromRow, int toRow) {
    int dark = 0;
    for (int y = fromRow; y < toRow; ++y) {
      for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    }
    return dark;
  };
  const QImage first = RenderRecipeSheetPage(sheet, 0, FixedInfo());
  // 210 mm and 297 mm at 96 dpi are 793.7 and 1122.5 dots, so 794 by 1123 pixels.
  ASSERT_EQ(first.size(), QSize(794, 1123));  // A4 at 96 dots per inch
  EXPECT_GT(darkRows(first, 40, 80), 0);      // the title
  EXPECT_GT(darkRows(first, 1025, 1060), 0);  // the footer
  // The last index still gives an image and the next one gives a null image; these calls use the
  // default info.
  EXPECT_FALSE(RenderRecipeSheetPage(sheet, static_cast<int>(pdfPages) - 1).isNull());
  EXPECT_TRUE(RenderRecipeSheetPage(sheet, static_cast<int>(pdfPages)).isNull());
}

TEST_F(RecipeSheetTest, UnwritablePdfIsReportedAndLeavesNoFile) {
  const QString path = QString::fromStdString((Dir.Path() / "missing" / "sheet.pdf").string());
  EXPECT_THROW(WriteRecipeSheetPdf(path, SampleSheet()), EReportError);
  // The write must fail and must not create the missing directory either.
  EXPECT_FALSE(Dir.Exists("missing"));
}

}  // namespace
}  // namespace kx
