/*
 * Runs RunUpdater end to end in a temporary working directory that holds a request written by
 * WriteUpdateRequest. Message boxes and program starts are recorded by the Boxes and Shell
 * services. Each test sets up the settings file and, when needed, an information file, runs the
 * updater with the program directory "/opt/kulinex", and checks the exit code, the shown texts and
 * the recorded start requests.
 */
#include "tools/update/updater.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/testing/window_test.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using widgets::mkShow;
using widgets::TRecordedMessage;

const QString kCaption = u"Programfrissítés:"_s;

// The register's working directory with its request, and the updater's settings beside it.
class UpdaterTest : public ::testing::Test {
 protected:
  // Every test therefore starts with a readable request in the working directory.
  UpdaterTest() { WriteUpdateRequest(DirPath()); }
  QString DirPath() const { return QString::fromStdString(FDir.Path().string()); }
  QString Settings() const { return DirPath() + u"/kulinex-update.conf"_s; }
  void WriteText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // Names folder as the update folder and writes its information file when given.
  QString UpdateFolder(const QByteArray& information) {
    const QString folder = DirPath() + u"/frissites"_s;
    QDir().mkpath(folder);
    // Each call overwrites the settings file, which names only this folder.
    WriteText(Settings(), "UpdateFolder=" + folder.toUtf8() + "\n");
    if (!information.isEmpty()) WriteText(folder + u"/kulinex_frissites.inf"_s, information);
    return folder;
  }
  int Run(const QStringList& arguments = {u"update.nfo"_s}) {
    return RunUpdater(arguments, u"/opt/kulinex"_s, Settings());
  }
  QString Shown() const {
    // The result is empty unless exactly one box was shown, so a check on it also fails when a
    // second box appears.
    return Boxes.Messages().size() == 1 ? Boxes.Messages()[0].text : QString();
  }

  testing::TempDir FDir;
  // Declared after FDir, so the temporary directory exists before it becomes the working
  // directory.
  testing::TScopedWorkingDirectory FWorking{FDir.Path()};
  widgets::TRecordingMessageBoxService Boxes;
  widgets::TRecordingShellService Shell;
};

// The updater says what it found and starts the program again, "AFTER RUN" beside itself,
// where the request lies.
TEST_F(UpdaterTest, SaysWhatItFoundAndStartsTheProgramAgain) {
  struct Case {
    const char* what;
    QByteArray information;  // of the update folder; none: no folder set
    QString says;
  } cases[] = {
      {"no folder", {}, u"Nincs megadva frissítési mappa"_s},
      {"newer", "PROGRAM NAME    : Kulinex\nPROGRAM VERSION : 2.1.0.0\n",
       u"Újabb programváltozat érhető el: V2.1.0.0 (a használt változat: V2.0.0.0)."_s},
      {"the same", "PROGRAM VERSION : 2.0.0.0\n",
       u"A program legfrissebb változata (V2.0.0.0) van használatban."_s},
      {"older", "PROGRAM VERSION : 1.9.9.9\n", u"legfrissebb változata"_s},
      {"another program", "PROGRAM NAME : Masik\nPROGRAM VERSION : 9.0\n",
       u"nem ennek a programnak"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The settings are removed each round, so the "no folder" case finds no file. The information
    // file left by an earlier round is overwritten by the next case that writes one.
    QFile::remove(Settings());
    if (!c.information.isEmpty()) UpdateFolder(c.information);
    Boxes.Clear();
    Shell.Clear();
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(Boxes.Messages().size(), 1u);
    EXPECT_EQ(Boxes.Messages()[0].caption, kCaption);
    EXPECT_TRUE(Shown().contains(c.says)) << Shown().toStdString();
    EXPECT_TRUE(Shown().endsWith(u"A program újraindul."_s));
    const widgets::TShellRequest restart = {
        widgets::srStartProgram, u"/opt/kulinex/kulinex"_s, {}, QDir::currentPath()};
    // Every case, even another program's information, still restarts the program, because "AFTER
    // RUN" comes from the request alone.
    EXPECT_EQ(Shell.Requests(), std::vector{restart});
  }
}

TEST_F(UpdaterTest, AFolderWithoutTheInformationFileIsSaidSo) {
  // With empty information, the settings name the folder but no information file is written, so
  // the text names both the folder and the missing file.
  const QString folder = UpdateFolder({});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Shown().contains(folder)) << Shown().toStdString();
  EXPECT_TRUE(Shown().contains(u"nincs meg a(z) kulinex_frissites.inf"_s)) << Shown().toStdString();
  EXPECT_EQ(Shell.Requests().size(), 1u);
}

TEST_F(UpdaterTest, WhatGoesWrongIsSaidAndEndsTheUpdater) {
  // A program that cannot be started.
  Shell.SetResult(false);
  EXPECT_EQ(Run(), 1);
  ASSERT_EQ(Boxes.Messages().size(), 2u);
  EXPECT_EQ(Boxes.Messages()[1],
            (TRecordedMessage{mkShow, kCaption,
                              u"A(z) /opt/kulinex/kulinex program nem indítható el !!!"_s}));

  // A request that cannot be read starts nothing.
  Boxes.Clear();
  Shell.Clear();
  // Overwriting the request with text it cannot be read as makes the updater stop before any
  // start.
  WriteText(DirPath() + u"/update.nfo"_s, "ez nem kérés\r\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(Shown().startsWith(u"A frissítési kérés nem olvasható"_s)) << Shown().toStdString();
  EXPECT_TRUE(Shell.Requests().empty());

  Boxes.Clear();
  // No argument gives only the usage text and exit code 2.
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(Shown(), u"Használat: kulinex-update update.nfo"_s);
}

TEST(UpdaterVersions, VersionsCompareAsNumbersPartByPart) {
  // The parts compare as numbers, not as text, and missing parts count as 0.
  EXPECT_GT(CompareVersions(u"2.10.0.0"_s, u"2.9.0.0"_s), 0);
  EXPECT_LT(CompareVersions(u"2.0"_s, u"2.0.0.1"_s), 0);
  EXPECT_EQ(CompareVersions(u"2.0"_s, u"2.0.0.0"_s), 0);
}

}  // namespace
}  // namespace kx
