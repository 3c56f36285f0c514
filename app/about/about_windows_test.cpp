#include "app/about/about_windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "app/about/about_box.h"
#include "app/about/user_manual.h"
#include "app/schema/recipe_schema.h"
#include "app/testing/window_test.h"
#include "platform/widgets/qt_text.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using widgets::mkShow;
using widgets::TRecordedMessage;

class AboutWindowsTest : public testing::TWindowTest {
 protected:
  void SetUp() override {
    ConnectAboutWindows(Main());
    Start();
  }
};

TEST_F(AboutWindowsTest, HelpOpensTheManualAndUpdateHandsOverToTheUpdater) {
  TForm144& form = Main();
  const QString dir = QDir::currentPath();

  // The manual of the working directory comes before the one installed with the program.
  QFile manual(dir + u"/Leírás.pdf"_s);
  ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
  manual.close();
  Shell.SetResult(false);
  form.Segitseg1->trigger();
  ASSERT_EQ(Shell.Requests().size(), 1u);
  EXPECT_EQ(Shell.Requests()[0].target, dir + u"/Leírás.pdf"_s);
  EXPECT_EQ(Boxes.Messages().back(),
            (TRecordedMessage{mkShow, u"Hiba történt:"_s, kManualErrorText}));

  // Without the program directory in Config nothing is written and the program stays.
  dataset::TVdbTable& config = Data().tbl_Config;
  config.First();
  config.Delete();
  form.Frissites1->trigger();
  EXPECT_EQ(
      Boxes.Messages().back(),
      (TRecordedMessage{mkShow, u"Hiba történt:"_s, u"Program könyvtár nem állítható be !!!"_s}));
  EXPECT_FALSE(QFile::exists(dir + u"/update.nfo"_s));
  EXPECT_EQ(P->Ended, 0);

  // With it, the request is written there and the updater installed beside the program is
  // started there; when it cannot be, the program says so and stays.
  config.Append();
  config.FieldByName(schema::kA).SetAsString(schema::kPRDIR);
  config.FieldByName(schema::kB).SetAsString(widgets::ToU16(dir));
  config.Post();
  form.Frissites1->trigger();
  EXPECT_TRUE(QFile::exists(dir + u"/update.nfo"_s));
  EXPECT_EQ(Boxes.Messages().back(),
            (TRecordedMessage{mkShow, u"Hiba történt:"_s, UpdaterNotStartedMessage()}));
  EXPECT_TRUE(UpdaterNotStartedMessage().contains(u"kulinex-update"_s));
  EXPECT_EQ(P->Ended, 0);

  Shell.SetResult(true);
  form.Frissites1->trigger();
  ASSERT_EQ(Shell.Requests().size(), 3u);
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(Shell.Requests()[i].target,
              QCoreApplication::applicationDirPath() + u"/kulinex-update"_s);
    EXPECT_EQ(Shell.Requests()[i].arguments, QStringList{u"update.nfo"_s});
    EXPECT_EQ(Shell.Requests()[i].workingDirectory, dir);
  }
  EXPECT_EQ(P->Ended, 1);
}

TEST_F(AboutWindowsTest, NevjegyShowsTheAboutBoxModallyOverTheMainWindow) {
  bool seen = false;
  QString title;
  QWidget* parent = nullptr;
  testing::WhenModalShown(
      [&](QWidget& modal) {
        title = modal.windowTitle();
        parent = modal.parentWidget();
      },
      seen);
  Main().Nevjegy1->trigger();
  EXPECT_TRUE(seen);
  EXPECT_EQ(title, u" Bemutatkozás:"_s);
  EXPECT_EQ(parent, &Main());
}

}  // namespace
}  // namespace kx
