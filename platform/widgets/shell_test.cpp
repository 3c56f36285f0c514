/*
 * Tests the Qt shell service against a real process and files in a temporary directory. It also
 * tests the recording service, reached through Shell(), which stands in only while it exists.
 */
#include "platform/widgets/shell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "platform/testing/temp_dir.h"
#include "platform/widgets/shell_recorder.h"

namespace kx::widgets {
namespace {

using namespace Qt::StringLiterals;

// TempDir paths are std::filesystem paths, but the Qt calls take a QString.
QString QPath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

TEST(QtShellTest, StartsAProgramWithItsArgumentsInItsDirectoryWithoutWaiting) {
  testing::TempDir dir;
  // The script writes its working directory and its one argument after a pause that the
  // caller does not wait for; the file appears whole.
  const QString script =
      u"sleep 0.2; pwd -P > started.tmp; echo \"$0\" >> started.tmp; mv started.tmp started.txt"_s;
  TQtShellService shell;
  // With /bin/sh -c, the argument after the script becomes $0, so the script echoes update.nfo.
  // This shows that the arguments arrive in order.
  ASSERT_TRUE(
      shell.StartProgram(u"/bin/sh"_s, {u"-c"_s, script, u"update.nfo"_s}, QPath(dir.Path())));
  // The script sleeps before writing, so the file is missing here only if StartProgram returned
  // without waiting.
  EXPECT_FALSE(dir.Exists("started.txt"));

  // qWaitFor keeps processing events and polls for up to 10000 ms.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dir.Exists("started.txt"); }, 10000));
  QFile started(QPath(dir.Path() / "started.txt"));
  ASSERT_TRUE(started.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(started.readAll()).split(u'\n', Qt::SkipEmptyParts);
  // pwd -P prints the physical directory, so it is compared with the canonical path, which
  // resolves any links in the temporary directory's path.
  EXPECT_EQ(lines, (QStringList{QDir(QPath(dir.Path())).canonicalPath(), u"update.nfo"_s}));
}

TEST(QtShellTest, ReportsWhatCannotBeOpenedOrStarted) {
  testing::TempDir dir;
  TQtShellService shell;
  EXPECT_FALSE(shell.OpenDocument(QPath(dir.Path() / "Leírás.pdf")));
  EXPECT_FALSE(shell.OpenDocument(QPath(dir.Path())));  // a directory is no document
  // No program exists at this path, so it cannot be started and the call answers false.
  EXPECT_FALSE(shell.StartProgram(QPath(dir.Path() / "kulinex-update"), {u"update.nfo"_s},
                                  QPath(dir.Path())));
}

TEST(RecordingShellTest, RecordsEveryRequestAndAnswersTheResultSet) {
  TRecordingShellService shell;
  EXPECT_TRUE(Shell().OpenDocument(u"Leírás.pdf"_s));
  shell.SetResult(false);
  EXPECT_FALSE(Shell().ComposeMail(u"info@kulinex.example"_s));
  EXPECT_FALSE(Shell().OpenAddress(u"www.kulinex.example"_s));
  EXPECT_FALSE(
      Shell().StartProgram(u"/opt/kulinex/kulinex-update"_s, {u"update.nfo"_s}, u"/opt/kulinex"_s));

  const std::vector<TShellRequest> expected = {
      {srOpenDocument, u"Leírás.pdf"_s, {}, {}},
      {srComposeMail, u"info@kulinex.example"_s, {}, {}},
      {srOpenAddress, u"www.kulinex.example"_s, {}, {}},
      {srStartProgram, u"/opt/kulinex/kulinex-update"_s, {u"update.nfo"_s}, u"/opt/kulinex"_s}};
  EXPECT_EQ(shell.Requests(), expected);
}

TEST(RecordingShellTest, TheServiceBeforeItComesBackWhenItGoes) {
  TShellService* const before = &Shell();
  EXPECT_NE(dynamic_cast<TQtShellService*>(before), nullptr);
  {
    TRecordingShellService shell;
    EXPECT_EQ(&Shell(), &shell);
  }
  EXPECT_EQ(&Shell(), before);
}

}  // namespace
}  // namespace kx::widgets
