/*
 * Runs the screenshot tool through RunScreenshotsTool in a temporary folder. The tests check which
 * pictures are written with and without a database, their sizes, that the README's picture list
 * equals PictureList, how Pictured rewrites paths, and the exit codes for arguments the tool
 * refuses.
 */
#include "tools/screenshots/window_shot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <vector>

#include "app/schema/recipe_database.h"
#include "platform/testing/temp_dir.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;

class ScreenshotsToolTest : public ::testing::Test {
 protected:
  QString Path(const char* name) const {
    return QString::fromStdString((FDir.Path() / name).string());
  }
  // A database with the pictured recipe in the folder db.
  QString MakeDatabase() const {
    TSampleRecipe recipe;
    recipe.Name = kPicturedRecipe;
    recipe.FoodType = u"Leves";
    recipe.Ingredients = {{u"Marhalábszár", 60, u"dkg", u""}};
    const std::vector<TSampleRecipe> recipes = {recipe};
    CreateRecipeDatabase(FDir.Path() / "db", &recipes);
    return Path("db");
  }

  testing::TempDir FDir;
};

TEST_F(ScreenshotsToolTest, WritesTheWindowUnderATitleBarAndTheSheetOnlyFromADatabase) {
  // Without --db, only pictures that need no database are made: the about box exists and the sheet
  // does not.
  ASSERT_EQ(RunScreenshotsTool({Path("shots")}), 0);
  const QImage box(Path("shots/TForm136.png"));
  ASSERT_FALSE(box.isNull());
  // The width equals the window's, because the title bar adds only height.
  EXPECT_EQ(box.width(), 520);
  EXPECT_GT(box.height(), 528);
  EXPECT_FALSE(FDir.Exists("shots/receptlap.png"));

  // With names given, only the named picture is written, so the about box is absent from this
  // folder.
  ASSERT_EQ(RunScreenshotsTool({Path("sheet"), u"--db"_s, MakeDatabase(), u"receptlap"_s}), 0);
  const QImage sheet(Path("sheet/receptlap.png"));
  ASSERT_FALSE(sheet.isNull());
  EXPECT_GT(sheet.height(), sheet.width());  // an A4 portrait page
  EXPECT_FALSE(FDir.Exists("sheet/TForm136.png"));
}

TEST_F(ScreenshotsToolTest, TheSearchAndFilterWindowsArePicturedFromADatabase) {
  // A database picture is skipped silently, not refused, when no name asks for it.
  ASSERT_EQ(RunScreenshotsTool({Path("a")}), 0);
  EXPECT_FALSE(FDir.Exists("a/TForm145.png"));
  ASSERT_EQ(
      RunScreenshotsTool({Path("b"), u"--db"_s, MakeDatabase(), u"TForm145"_s, u"TForm146"_s}), 0);
  for (const auto& [name, width] : {std::pair{"b/TForm145.png", 380}, {"b/TForm146.png", 470}}) {
    const QImage shot(Path(name));
    ASSERT_FALSE(shot.isNull()) << name;
    EXPECT_EQ(shot.width(), width) << name;
  }
}

// The README names the pictures as the tool lists them: the one list is ProgramWindows().
TEST_F(ScreenshotsToolTest, TheReadmeListsThePicturesTheToolMakes) {
  QFile readme(QStringLiteral(KX_README));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString text = QString::fromUtf8(readme.readAll());
  const qsizetype begin = text.indexOf(u"<!-- pictures: kulinex-screenshots --list -->"_s);
  const qsizetype end = text.indexOf(u"<!-- end of pictures -->"_s);
  ASSERT_GE(begin, 0);
  ASSERT_GT(end, begin);
  QStringList inReadme;
  static const QRegularExpression item(u"^- `([^`]+)`: (.*)$"_s,
                                       QRegularExpression::MultilineOption);
  // Each README line of the form - `file`: description between the two markers becomes file, tab,
  // description.
  for (auto match = item.globalMatch(text.mid(begin, end - begin)); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    inReadme << found.captured(1) + u'\t' + found.captured(2);
  }
  // The added trailing newline matches PictureList's last line, so order, wording and count must
  // all agree.
  EXPECT_EQ(inReadme.join(u'\n') + u'\n', PictureList());
}

// The pictures show the database in a cook's folder, never in the folder the tool was given
// (a build folder), however that folder was named.
TEST_F(ScreenshotsToolTest, PathsInTheDatabaseArePicturedInTheCooksFolder) {
  const QString db = MakeDatabase();
  // A relative database directory exercises the absolute-path comparison in Pictured.
  const QString relative = QDir::current().relativeFilePath(db);
  const struct Case {
    QString databaseDirectory, path, pictured;
  } cases[] = {
      {db, db + u"/Kulinex_mentes.zip"_s, u"/home/szakacs/Kulinex/Kulinex_mentes.zip"_s},
      {relative, db + u"/receptek.json"_s, u"/home/szakacs/Kulinex/receptek.json"_s},
      {db, db + u"x/receptek.json"_s, db + u"x/receptek.json"_s},
      {db, u"Mentés készítése"_s, u"Mentés készítése"_s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pictured(TShotContext{c.databaseDirectory}, c.path), c.pictured);
  }
}

TEST_F(ScreenshotsToolTest, RefusesWhatItCannotMake) {
  const struct Case {
    const char* what;
    QStringList arguments;
    int code;
  } cases[] = {
      {"no directory", {}, 2},
      {"unknown picture", {Path("a"), u"TForm999"_s}, 2},
      {"--db without a directory", {Path("a"), u"--db"_s}, 2},
      {"sheet without a database", {Path("a"), u"receptlap"_s}, 2},
      {"database without the recipe", {Path("a"), u"--db"_s, Path("a"), u"receptlap"_s}, 1},
  };
  // The unknown-picture and --db cases fail in ReadArguments. The last case uses the output folder
  // a as the database, so it fails while rendering with 1 rather than 2.
  for (const Case& c : cases) EXPECT_EQ(RunScreenshotsTool(c.arguments), c.code) << c.what;
  // The failed runs leave no sheet picture behind.
  EXPECT_FALSE(FDir.Exists("a/receptlap.png"));
}

}  // namespace
}  // namespace kx
