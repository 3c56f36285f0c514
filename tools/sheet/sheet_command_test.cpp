/*
 * Tests RunSheet on a one-recipe database in a temporary folder. It checks the PDF the tool writes
 * and, when pdftotext is installed, the order of the sheet's texts. It then checks each failure's
 * exit code and message, and that no file is left behind.
 */
#include "tools/sheet/sheet_command.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <sstream>
#include <vector>

#include "app/schema/recipe_database.h"
#include "platform/testing/temp_dir.h"

namespace kx {
namespace {

struct TResult {
  int code;
  std::string out;
  std::string err;
};

// Captures both streams, so each case can check which of them got text.
TResult RunTool(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = RunSheet(args, out, err);
  return {code, out.str(), err.str()};
}

class SheetCommandTest : public ::testing::Test {
 protected:
  // The recipe has three ingredients, one with a note, and a description; the text check below
  // looks for each of them.
  SheetCommandTest() {
    TSampleRecipe recipe;
    recipe.Name = u"Töltött paprika";
    recipe.FoodType = u"Főétel";
    recipe.Ingredients = {{u"Zöldpaprika", 8, u"darab", u""},
                          {u"Darált hús", 50, u"dkg", u"sertés"},
                          {u"Rizs", 10, u"dkg", u""}};
    recipe.Description = u"A paprikákat megtöltjük, és paradicsomszószban főzzük.";
    const std::vector<TSampleRecipe> recipes = {recipe};
    CreateRecipeDatabase(Db(), &recipes);
  }
  std::filesystem::path Db() const { return FDir.Path() / "db"; }
  std::string Out(const char* name) const { return (FDir.Path() / name).string(); }

  testing::TempDir FDir;
};

TEST_F(SheetCommandTest, WritesTheSheetOfTheNamedRecipeAsPdf) {
  const TResult result = RunTool({Db().string(), "Töltött paprika", Out("lap.pdf")});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::vector<uint8_t> pdf = FDir.ReadBytes("lap.pdf");
  ASSERT_GT(pdf.size(), 4u);
  // A PDF file begins with these five bytes.
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");

  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  // The skip comes after the file checks, which have already passed by then.
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed: the text is not checked";
  QProcess process;
  process.start(pdftotext, {QStringLiteral("-layout"), QString::fromStdString(Out("lap.pdf")),
                            QStringLiteral("-")});
  ASSERT_TRUE(process.waitForFinished(10000));
  const QString text = QString::fromUtf8(process.readAllStandardOutput());
  // Each text is searched for from where the previous one was found, so the sheet must show them
  // in this order. A text that is not found leaves the position unchanged, so the later ones are
  // still checked.
  qsizetype at = 0;
  for (const char* expected : {"Töltött paprika", "Zöldpaprika", "Darált hús", "sertés", "Rizs",
                               "Elkészítés:", "paradicsomszószban", ". oldal"}) {
    const qsizetype found = text.indexOf(QString::fromUtf8(expected), at);
    EXPECT_GE(found, 0) << expected << " not after position " << at << " in\n"
                        << text.toStdString();
    if (found >= 0) at = found;
  }
  // The moment of printing in the footer, in the Hungarian form.
  EXPECT_TRUE(
      text.contains(QRegularExpression(QStringLiteral(R"(\d{4}\.\d\d\.\d\d\. \d{1,2}:\d\d:\d\d)"))))
      << text.toStdString();
}

TEST_F(SheetCommandTest, MissingThingsAndWrongArgumentsAreReportedWithoutAFile) {
  // An existing folder with no recipe table; the failure comes as an exception from reading the
  // database.
  std::filesystem::create_directory(FDir.Path() / "empty");
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {"missing directory",
       {Out("nincs"), "Töltött paprika", Out("a.pdf")},
       1,
       "nincs ilyen könyvtár"},
      {"missing table", {Out("empty"), "Töltött paprika", Out("a.pdf")}, 1, "Recept tábla"},
      {"missing recipe",
       {Db().string(), "Töltött", Out("a.pdf")},
       1,
       "nincs ilyen nevű recept: Töltött"},
      {"output not writable",
       {Db().string(), "Töltött paprika", Out("nincs/a.pdf")},
       1,
       "kulinex-sheet: "},
      {"too few arguments", {Db().string(), "Töltött paprika"}, 2, "Használat:"},
      {"empty name", {Db().string(), "", Out("a.pdf")}, 2, "Használat:"},
  };
  // The missing-recipe case asks for a prefix of the stored name, which the exact lookup does not
  // match. The unwritable output has a missing parent folder.
  for (const Case& c : cases) {
    const TResult result = RunTool(c.args);
    EXPECT_EQ(result.code, c.code) << c.what;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
    // A failure writes nothing to out.
    EXPECT_TRUE(result.out.empty()) << c.what;
  }
  // No case leaves the output file.
  EXPECT_FALSE(FDir.Exists("a.pdf"));
}

}  // namespace
}  // namespace kx
