/*
 * Tests the backup window against a real database directory, recorded file dialogs and message
 * boxes, and a readable log. They cover the captions, hints and starting state, how a chosen name
 * gets its type and extension, a successful backup's archive members and log record, the order in
 * which the tables and the database are closed and reopened, and the log's moment format. They
 * also cover failed and refused backups, which must leave the database files and an existing
 * archive as they were.
 */
#include "app/backup/form122.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

#include "app/backup/backup_test_support.h"
#include "platform/archive/zip_reader.h"
#include "platform/widgets/hint.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using testing::TBackupFixture;
using testing::TLogLine;
using widgets::mkShow;
using widgets::TRecordedMessage;

// The only message box a successful run shows.
const TRecordedMessage kBackupDone{mkShow, u"Eljárás:"_s,
                                   u"Adatmentés véget ért, az archív állomány elkészült !!!"_s};
const TRecordedMessage kBackupFailed{mkShow, u"Eljárás:"_s,
                                     u"Hiba történt adatmentés közben !!!"_s};

// Tests each member's data while reading the archive back and checks that every member is
// compressed; returns the names in archive order, so the caller compares them with the database
// file list in order.
std::vector<std::u16string> MemberNames(const QString& archive) {
  const archive::TZipReader reader(widgets::ToU16(archive));
  reader.Test();
  std::vector<std::u16string> names;
  for (const archive::TZipMember& member : reader.Members()) {
    EXPECT_EQ(member.method, 8) << ToUtf8(member.name);  // Deflate
    names.push_back(member.name);
  }
  return names;
}

using Form122Test = TBackupFixture;

// v_prdir is expected to be the test directory with a trailing slash, and the progress bar's
// maximum the database's file count.
TEST_F(Form122Test, ShowsItsCaptionsHintsAndNothingChosen) {
  TForm122 window(Data());
  window.show();
  EXPECT_EQ(window.windowTitle(), u" Mentés készítése az adatállományokról:"_s);
  EXPECT_EQ(window.GroupBox1->title(), u" Létrehozandó állomány "_s);
  EXPECT_EQ(window.findChild<QGroupBox*>(u"GroupBox2"_s)->title(), u" Eljárás "_s);
  EXPECT_EQ(window.SpeedButton1->toolTip(),
            u"Létrehozandó állomány nevének és típusának megadása !"_s);
  struct Button {
    QPushButton* button;
    QString caption, hint;
  };
  for (const Button& b : {Button{window.BitBtn1, u"Befejezés"_s, u"Befejezés !"_s},
                          Button{window.BitBtn2, u"Indul"_s, u"Mentési eljárás indítása !"_s},
                          Button{window.BitBtn3, u"Alaphelyzet"_s,
                                 u"Adatok és értékek alaphelyzetbe állítása !"_s}}) {
    EXPECT_EQ(b.button->text(), b.caption);
    EXPECT_EQ(b.button->toolTip(), b.hint);
  }
  EXPECT_EQ(window.Label1->text(), u"Név:"_s);
  EXPECT_EQ(window.Label3->text(), u"Típus:"_s);
  EXPECT_EQ(window.Label2->text(), u"Nem megadott."_s);
  EXPECT_EQ(window.Label4->text(), u"Nem megadott."_s);
  EXPECT_EQ(window.Label5->text(), u"Akt. állomány:"_s);
  EXPECT_EQ(window.Label6->text(), u"0%"_s);
  EXPECT_EQ(window.Label7->text(), u"Teljes eljárás:"_s);
  EXPECT_EQ(window.ProgressBar1->maximum(), 18);
  EXPECT_EQ(window.ProgressBar1->value(), 0);
  EXPECT_FALSE(window.BitBtn2->isEnabled());
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(window.v_prdir, QString::fromStdString(Dir->Path().string()) + u'/');
}

// Each case goes through the recorded dialog: a name without an extension gets .zip, an existing
// extension is kept and shown as the type, and a dot in a folder name does not count as an
// extension, as the fourth case shows.
TEST_F(Form122Test, TheChosenNameGetsItsTypeAndAZipExtensionWhenItHasNone) {
  struct Case {
    QString chosen, name, type;
  };
  const Case cases[] = {
      {u"/tmp/mentes"_s, u"/tmp/mentes.zip"_s, u"ZIP állomány."_s},
      {u"/tmp/mentes.zip"_s, u"/tmp/mentes.zip"_s, u"ZIP állomány."_s},
      {u"/tmp/mentes.bak"_s, u"/tmp/mentes.bak"_s, u"BAK állomány."_s},
      {u"/tmp/a.b/mentes"_s, u"/tmp/a.b/mentes.zip"_s, u"ZIP állomány."_s},
  };
  TForm122 window(Data());
  window.show();
  for (const Case& c : cases) {
    Choose(window, c.chosen);
    EXPECT_EQ(window.Label2->text(), c.name) << c.chosen.toStdString();
    EXPECT_EQ(window.Label4->text(), c.type) << c.chosen.toStdString();
    EXPECT_TRUE(window.BitBtn2->isEnabled());
  }
  // Only the first recorded dialog is compared; it must be a save dialog with the window's prompt
  // and filter.
  ASSERT_FALSE(Dialogs.Dialogs().empty());
  EXPECT_EQ(Dialogs.Dialogs()[0],
            (widgets::TRecordedFileDialog{widgets::fdkSave, u"Létrehozandó archív állomány:"_s,
                                          u"ZIP állomány|*.zip"_s}));

  // A cancelled dialog and a blank name change nothing; "Alaphelyzet" forgets the choice.
  for (const QString& answer : {QString(), u"   "_s}) {
    // A name of spaces is treated like a cancel, so the last chosen name stays.
    Choose(window, answer);
    EXPECT_EQ(window.Label2->text(), u"/tmp/a.b/mentes.zip"_s);
  }
  window.BitBtn3->click();
  EXPECT_EQ(window.Label2->text(), u"Nem megadott."_s);
  EXPECT_EQ(window.Label4->text(), u"Nem megadott."_s);
  EXPECT_FALSE(window.BitBtn2->isEnabled());
  EXPECT_TRUE(Boxes.Messages().empty());
}

TEST_F(Form122Test, ABackupArchivesTheEighteenFilesAndLogsItAfterwards) {
  // One name gets .zip added and one keeps .bak; each run uses a fresh window and must produce the
  // same members.
  for (const char* name : {"mentes", "mentes.bak"}) {
    Boxes.Clear();
    const std::vector<TLogLine> before = Log();
    TForm122 window(Data());
    window.show();
    Choose(window, PathOf(name));
    const QString archive = window.Label2->text();
    window.BitBtn2->click();

    EXPECT_EQ(Boxes.Messages(), std::vector<TRecordedMessage>{kBackupDone});
    const std::vector<std::u16string> members = MemberNames(archive);
    EXPECT_EQ(members, std::vector<std::u16string>(kRecipeDatabaseFiles.begin(),
                                                   kRecipeDatabaseFiles.end()));
    // The bar ends at the file count, and the label on the last file added, which belongs to the
    // log table.
    EXPECT_EQ(window.ProgressBar1->value(), 18);
    EXPECT_EQ(window.Label6->text(), u"M_Naplo.vdbt"_s);

    // Everything is open again, and the log has one record more.
    EXPECT_TRUE(Data().tbl_Recept.Active());
    EXPECT_TRUE(Data().tbl_Recept_hv_tmp.Active());
    const std::vector<TLogLine> after = Log();
    // Exactly one record is added, after the archive is finished, so its size matches the archive
    // on disk.
    ASSERT_EQ(after.size(), before.size() + 1);
    const TLogLine& line = after.back();
    EXPECT_EQ(line.operation, u"Mentés készítése"_s);
    EXPECT_EQ(line.archive, archive);
    EXPECT_EQ(line.result, u"18 állomány tömörítve !"_s);
    EXPECT_EQ(line.size, QFileInfo(archive).size());
    EXPECT_FALSE(line.protection);
  }
}

// A run closes the tables in their order and then the database, and opens the database
// and then the tables in the same order, before it says how it went.
TEST_F(Form122Test, ARunClosesAndReopensTheTablesInTheirOrder) {
  std::vector<std::string> events;
  // Every close and open of the database and the tables is recorded as a minus or plus event.
  Data().VdbDatabase1.AfterDisconnect = [&](data::TCustomConnection&) {
    events.push_back("-VdbDatabase1");
  };
  Data().VdbDatabase1.AfterConnect = [&](data::TCustomConnection&) {
    events.push_back("+VdbDatabase1");
  };
  for (dataset::TVdbTable* table : Data().TablesInOpeningOrder()) {
    table->AfterClose = [&](data::TDataSet& t) { events.push_back("-" + ToUtf8(t.Name())); };
    table->AfterOpen = [&](data::TDataSet& t) { events.push_back("+" + ToUtf8(t.Name())); };
  }
  BackUp(PathOf("mentes.zip"));
  const std::vector<std::string> order = {"tbl_T_Eteltip", "tbl_T_Jalapa",      "tbl_Recept",
                                          "tbl_Recept_hv", "tbl_Recept_hv_tmp", "tbl_Config",
                                          "tbl_M_Naplo"};
  std::vector<std::string> expected;
  for (const std::string& name : order) expected.push_back("-" + name);
  expected.push_back("-VdbDatabase1");
  expected.push_back("+VdbDatabase1");
  for (const std::string& name : order) expected.push_back("+" + name);
  // Tables close in opening order, not in reverse; then the database closes and opens again, and
  // the tables open in that same order.
  EXPECT_EQ(events, expected);

  // The data module outlives the events.
  Data().VdbDatabase1.AfterDisconnect = Data().VdbDatabase1.AfterConnect = nullptr;
  for (dataset::TVdbTable* table : Data().TablesInOpeningOrder()) {
    table->AfterClose = table->AfterOpen = nullptr;
  }
}

// Each date field is zero-padded to two digits, and the time uses a 24-hour clock with seconds.
TEST_F(Form122Test, LogMomentsAreTheShortDateAndLongTime) {
  EXPECT_EQ(LogMomentText(QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0))), u"2024.03.05. 00:00:00");
  EXPECT_EQ(LogMomentText(QDateTime(QDate(2024, 11, 25), QTime(9, 7, 3))), u"2024.11.25. 09:07:03");
}

// A failed backup says so twice (what failed, then that the run failed), opens
// everything again and logs how many files it had added.
TEST_F(Form122Test, AFailedBackupIsReportedAndLogged) {
  struct Case {
    const char* what;
    QString archive;
    QString message;
  };
  // Neither archive can be created: one lies in a missing folder, the other sits at the path of a
  // database table file.
  const Case cases[] = {
      {"a folder that does not exist", PathOf("nincs/mentes.zip"),
       u"Tömörítvény nem hozható létre !!!"_s},
      {"a file of the database itself",
       QString::fromStdString((Dir->Path() / "Recept.vdbt").string()),
       u"Tömörítvény nem hozható létre !!!"_s},
  };
  // The files and the recipe count are taken before the failing runs, so both can be compared
  // afterwards.
  const testing::TDatabaseFiles files = testing::ReadDatabaseFiles(Dir->Dir());
  const int recipes = Data().tbl_Recept.RecordCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boxes.Clear();
    BackUp(c.archive);
    // Each failure shows two boxes: the specific warning under the warning caption, then the
    // general failure under the run caption.
    EXPECT_EQ(Boxes.Messages(),
              (std::vector<TRecordedMessage>{{mkShow, u"Figyelem:"_s, c.message}, kBackupFailed}));
    EXPECT_TRUE(Data().tbl_M_Naplo.Active());
    const TLogLine line = Log().back();
    EXPECT_EQ(line.result, u"Hiba történt !!! - 0 állomány tömörítve !"_s);
  }
  EXPECT_EQ(Data().tbl_Recept.RecordCount(), recipes);
  // The log's files took the records; every other file is as it was.
  testing::TDatabaseFiles now = testing::ReadDatabaseFiles(Dir->Dir());
  // The log files changed because each failed run appended a record, so they are taken from the
  // snapshot and only the other files are compared.
  for (const char* log : {"M_Naplo.vdbt", "M_Naplo!DAT.vdbi"}) now[log] = files.at(log);
  EXPECT_EQ(now, files);
}

// While another program has a table open, a backup could catch it half-written: it is
// refused, and an archive of the same name is left as it was.
TEST_F(Form122Test, ABackupIsRefusedWhileAnotherProgramHasATableOpen) {
  // An existing archive with three known bytes shows whether the refused run wrote to it.
  Outside.WriteBytes("regi.zip", {1, 2, 3});
  // Holds the Recept table open from outside the data module until End is called.
  testing::TOtherProgram other(Dir->Path(), u"Recept");

  BackUp(PathOf("regi.zip"));
  EXPECT_EQ(
      Boxes.Messages(),
      (std::vector<TRecordedMessage>{
          {mkShow, u"Figyelem:"_s,
           u"Az adatállományokat egy másik program használja, a mentés most nem készíthető el !!!"_s},
          kBackupFailed}));
  EXPECT_EQ(Outside.ReadBytes("regi.zip"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Log().back().result, u"Hiba történt !!! - 0 állomány tömörítve !"_s);

  // Once the other program has closed it, the backup goes through.
  other.End();
  Boxes.Clear();
  // The same archive name is accepted once the table is free.
  BackUp(PathOf("regi.zip"));
  EXPECT_EQ(Boxes.Messages(), std::vector<TRecordedMessage>{kBackupDone});
}

}  // namespace
}  // namespace kx
