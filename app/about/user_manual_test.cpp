/*
 * Tests how the manual is chosen and opened, with the shell and message boxes replaced by
 * recording services held in the fixture. Each test gets a fresh temporary directory with empty db
 * and bin folders. These act as the working directory and the program directory.
 */
#include "app/about/user_manual.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "platform/widgets/message_box_recorder.h"
#include "platform/widgets/shell_recorder.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;

QString QPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

class UserManualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(FDir.Path() / "db");
    std::filesystem::create_directory(FDir.Path() / "bin");
  }
  // Writes a one-byte file under the manual's name into folder, which is enough for
  // QFileInfo::isFile to hold.
  void Put(const char* folder) {
    FDir.WriteBytes(std::string(folder) + "/" + kManualFileName.toStdString(), {'%'});
  }
  QString Db() const { return QPath(FDir.Path() / "db"); }
  QString Bin() const { return QPath(FDir.Path() / "bin"); }

  testing::TempDir FDir;
  widgets::TRecordingShellService FShell;
  widgets::TRecordingMessageBoxService FBoxes;
};

// The Put calls trace ManualPath's choice: with neither file present it gives db, with bin only it
// gives bin, and with both it gives db.
TEST_F(UserManualTest, TheWorkingDirectorysManualComesBeforeTheInstalledOne) {
  EXPECT_EQ(ManualPath(Db(), Bin()), Db() + u"/Leírás.pdf"_s);  // neither: reported missing
  Put("bin");
  EXPECT_EQ(ManualPath(Db(), Bin()), Bin() + u"/Leírás.pdf"_s);
  Put("db");
  EXPECT_EQ(ManualPath(Db(), Bin()), Db() + u"/Leírás.pdf"_s);
}

TEST_F(UserManualTest, OpensTheManualAndReportsOnlyWhatTheShellCouldNotOpen) {
  Put("bin");
  OpenManual(Db(), Bin());
  ASSERT_EQ(FShell.Requests().size(), 1u);
  EXPECT_EQ(FShell.Requests()[0].kind, widgets::srOpenDocument);
  EXPECT_EQ(FShell.Requests()[0].target, Bin() + u"/Leírás.pdf"_s);
  EXPECT_TRUE(FBoxes.Messages().empty());

  // A failing shell must yield exactly one message with the fixed caption and text. The first call
  // succeeded and left no message.
  FShell.SetResult(false);
  OpenManual(Db(), Bin());
  const std::vector<widgets::TRecordedMessage> expected = {
      {widgets::mkShow, u"Hiba történt:"_s,
       u"Leírás.pdf állomány nem található vagy nincs telepítve Acrobat olvasó program !!!"_s}};
  EXPECT_EQ(FBoxes.Messages(), expected);
}

}  // namespace
}  // namespace kx
