#include "app/backup/form123.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QGroupBox>
#include <QLabel>
#include <algorithm>
#include <filesystem>

#include "app/backup/backup_test_support.h"
#include "app/backup/database_restore.h"
#include "platform/archive/zip_reader.h"
#include "platform/testing/child_process.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using namespace Qt::StringLiterals;
using testing::TBackupFixture;
using testing::TDatabaseFiles;
using testing::TLogLine;
using widgets::mkShow;
using widgets::TRecordedMessage;

const TRecordedMessage kRestoreDone{mkShow, u"Eljárás:"_s, u"Adatvisszaállítás véget ért !!!"_s};
const TRecordedMessage kRestoreFailed{mkShow, u"Eljárás:"_s,
                                      u"Hiba történt adatvisszaállítás közben !!!"_s};
const QString kNotArchive = u"Nem elérhető, vagy hibás a megadott fájl !!!"_s;
const QString kUnpack = u"Hiba az állományok kicsomagolásakor !!!"_s;

// Every record of the register's tables but the log, in the order of each of their
// indexes, each as the text of its fields.
std::vector<std::u16string> DumpTables() {
  std::vector<std::u16string> lines;
  for (const std::u16string_view name :
       {u"Eteltip", u"Jalapa", u"Recept", u"Recept_hv", u"Recept_hv_tmp", u"Config"}) {
    dataset::TVdbTable table;
    table.SetDatabaseName(u"VdbDatabase1");
    table.SetTableName(std::u16string(name));
    table.Open();
    std::vector<std::u16string> indexes;
    table.GetIndexNames(indexes);
    for (const std::u16string& index : indexes) {
      table.SetIndexName(index);
      lines.push_back(std::u16string(name) + u" by " + index);
      for (table.First(); !table.Eof(); table.Next()) {
        std::u16string line;
        for (int i = 0; i < table.FieldCount(); ++i) line += table.Fields()[i].AsString() + u"|";
        lines.push_back(line);
      }
    }
  }
  return lines;
}

// The files of the database without the log, whose files a failed restore's record changes.
TDatabaseFiles FilesButLog(const testing::TempDir& dir) {
  TDatabaseFiles files = testing::ReadDatabaseFiles(dir);
  files.erase("M_Naplo.vdbt");
  files.erase("M_Naplo!DAT.vdbi");
  return files;
}

// Writes an archive with the library directly: each member's content, stored uncompressed.
void WriteArchive(const fs::path& path,
                  const std::vector<std::pair<std::string, std::string>>& members) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, content] : members) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
    ASSERT_GE(index, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

class Form123Test : public TBackupFixture {
 protected:
  // The database's files as archive members, with changes: a name mapped to "" is left out.
  std::vector<std::pair<std::string, std::string>> Members(
      const std::map<std::string, std::string>& changes = {}) {
    std::vector<std::pair<std::string, std::string>> members;
    for (const auto& [name, bytes] : testing::ReadDatabaseFiles(Dir->Dir())) {
      const auto change = changes.find(name);
      if (change == changes.end()) {
        members.emplace_back(name, std::string(bytes.begin(), bytes.end()));
      } else if (!change->second.empty()) {
        members.emplace_back(name, change->second);
      }
    }
    return members;
  }
  // Nothing of a restore is left in the database's directory.
  void ExpectNoLeftovers() {
    for (const auto& entry : fs::directory_iterator(Dir->Path())) {
      EXPECT_FALSE(entry.is_directory()) << entry.path();
    }
  }
};

TEST_F(Form123Test, ShowsItsCaptionsAndAsksForAnExistingArchive) {
  TForm123 window(Data());
  window.show();
  EXPECT_EQ(window.windowTitle(), u" Mentett adatállományok visszaállítása:"_s);
  EXPECT_EQ(window.GroupBox1->title(), u" Archív állomány "_s);
  EXPECT_EQ(
      window.SpeedButton1->toolTip(),
      u"Visszaállítandó állományokat tartalmazó tömörítvény nevének és típusának megadása !"_s);
  EXPECT_EQ(window.BitBtn2->text(), u"Indul"_s);
  EXPECT_EQ(window.BitBtn2->toolTip(), u"Visszaállítási eljárás indítása !"_s);
  EXPECT_EQ(window.BitBtn3->toolTip(), u"Adatok és értékek alaphelyzetbe állítása !"_s);
  EXPECT_EQ(window.BitBtn1->text(), u"Befejezés"_s);
  EXPECT_EQ(window.Label2->text(), u"Nem megadott."_s);
  EXPECT_FALSE(window.BitBtn2->isEnabled());

  // A cancelled dialog and a file that is not there change nothing.
  const TRecordedMessage notFound{mkShow, u"Hiba:"_s, u"A megadott állomány nem található !!!"_s};
  for (const QString& answer : {QString(), PathOf("nincs.zip")}) {
    Boxes.Clear();
    Choose(window, answer);
    EXPECT_EQ(Boxes.Messages(), std::vector<TRecordedMessage>{notFound});
    EXPECT_EQ(window.Label2->text(), u"Nem megadott."_s);
    EXPECT_FALSE(window.BitBtn2->isEnabled());
  }
  EXPECT_EQ(Dialogs.Dialogs()[0],
            (widgets::TRecordedFileDialog{widgets::fdkOpen, u"Tömörítvény kiválasztása:"_s,
                                          u"ZIP állomány|*.zip"_s}));

  Outside.WriteBytes("mentes.bak", {1});
  Choose(window, PathOf("mentes.bak"));
  EXPECT_EQ(window.Label2->text(), PathOf("mentes.bak"));
  EXPECT_EQ(window.Label4->text(), u"BAK állomány."_s);
  EXPECT_TRUE(window.BitBtn2->isEnabled());
}

// Back up, change, delete and add recipes, restore: every table is as it was at the
// backup, in every index's order, and the log is the log of that moment plus the restore.
TEST_F(Form123Test, ARestoreBringsBackTheDatabaseOfTheBackup) {
  BackUp(PathOf("elso.zip"));
  BackUp(PathOf("masodik.zip"));
  const std::vector<std::u16string> atBackup = DumpTables();
  const std::vector<TLogLine> logAtBackup = Log();
  ASSERT_EQ(logAtBackup.size(), 2u);

  dataset::TVdbTable& recipes = Data().tbl_Recept;
  recipes.First();
  recipes.Edit();
  recipes.FieldByName(u"ETELTIP").SetAsString(u"Más");
  recipes.FieldByName(u"ELKIDO").SetAsInteger(1);
  recipes.Post();
  recipes.Next();
  Data().tbl_Recept_hv.First();
  Data().tbl_Recept_hv.Delete();
  recipes.Next();
  recipes.Delete();
  recipes.Insert();
  recipes.FieldByName(u"NEV").SetAsString(u"Új étel");
  recipes.Post();
  Data().tbl_T_Eteltip.Insert();
  Data().tbl_T_Eteltip.FieldByName(u"ETELTIP").SetAsString(u"Más");
  Data().tbl_T_Eteltip.Post();
  ASSERT_NE(DumpTables(), atBackup);

  Boxes.Clear();
  Restore(PathOf("elso.zip").replace(u"elso"_s, u"masodik"_s));
  EXPECT_EQ(Boxes.Messages(), std::vector<TRecordedMessage>{kRestoreDone});
  EXPECT_EQ(DumpTables(), atBackup);
  const std::vector<TLogLine> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].result, u"18 állomány tömörítve !"_s);
  EXPECT_EQ(log[0].archive, PathOf("elso.zip"));
  EXPECT_EQ(log[1].operation, u"Mentés visszaállítása"_s);
  EXPECT_EQ(log[1].archive, PathOf("masodik.zip"));
  EXPECT_EQ(log[1].result, u"Adatállományok visszaállítva !"_s);
  EXPECT_EQ(log[1].size, static_cast<int64_t>(fs::file_size(Outside.Path() / "masodik.zip")));
  EXPECT_TRUE(Data().tbl_Recept_hv_tmp.Active());
  ExpectNoLeftovers();
}

// A damaged, hostile or foreign archive is refused before the database is touched.
TEST_F(Form123Test, AnArchiveThatIsNotAWholeBackupLeavesTheDatabaseAsItWas) {
  BackUp(PathOf("jo.zip"));
  const std::vector<uint8_t> good = Outside.ReadBytes("jo.zip");
  const archive::TZipReader reader(widgets::ToU16(PathOf("jo.zip")));
  const uint32_t crc = reader.Members()[7].crc;  // Recept.vdbt

  struct Case {
    const char* archive;
    QString message;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"ures.zip", kNotArchive, [&](const fs::path&) { Outside.WriteBytes("ures.zip", {}); }},
      {"csonka.zip", kNotArchive,
       [&](const fs::path&) {
         Outside.WriteBytes("csonka.zip", {good.begin(), good.begin() + good.size() / 2});
       }},
      {"ellenorzo.zip", kUnpack,
       [&](const fs::path&) {
         // The member's checksum, in its local header and in the directory, no longer fits.
         std::vector<uint8_t> bytes = good;
         const uint8_t from[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16),
                                  uint8_t(crc >> 24)};
         int patched = 0;
         for (auto it = bytes.begin();
              (it = std::search(it, bytes.end(), from, from + 4)) != bytes.end(); ++patched) {
           *it ^= 0x01;
         }
         ASSERT_EQ(patched, 2);
         Outside.WriteBytes("ellenorzo.zip", bytes);
       }},
      {"kifele.zip", kNotArchive,
       [&](const fs::path& path) {
         auto members = Members();
         members.emplace_back("../x", "kifelé");
         WriteArchive(path, members);
       }},
      {"abszolut.zip", kNotArchive,
       [&](const fs::path& path) {
         auto members = Members();
         members.emplace_back((Dir->Path() / "x").string(), "kívül");
         WriteArchive(path, members);
       }},
      {"hianyos.zip", kNotArchive,
       [&](const fs::path& path) {
         WriteArchive(path, Members({{"Config.vdbt", ""}}));
       }},
      {"idegen.zip", kNotArchive,
       [&](const fs::path& path) {
         WriteArchive(path, {{"level.txt", "Kedves ..."}});
       }},
      {"tobblet.zip", kNotArchive,
       [&](const fs::path& path) {
         auto members = Members();
         members.emplace_back("Recept.bak", "régi");
         WriteArchive(path, members);
       }},
      {"nemtabla.zip", kUnpack,
       [&](const fs::path& path) {
         WriteArchive(path, Members({{"Recept.vdbt", std::string(4096, 'x')}}));
       }},
  };
  const TDatabaseFiles before = FilesButLog(Dir->Dir());
  const int recipes = Data().tbl_Recept.RecordCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    c.make(Outside.Path() / c.archive);
    Boxes.Clear();
    Restore(PathOf(c.archive));
    EXPECT_EQ(Boxes.Messages(),
              (std::vector<TRecordedMessage>{{mkShow, u"Figyelem:"_s, c.message}, kRestoreFailed}));
    EXPECT_EQ(FilesButLog(Dir->Dir()), before);
    EXPECT_EQ(Data().tbl_Recept.RecordCount(), recipes);
    const TLogLine line = Log().back();
    EXPECT_EQ(line.operation, u"Mentés visszaállítása"_s);
    EXPECT_EQ(line.result, u"Hiba történt adatvisszaállítás közben !!!"_s);
    ExpectNoLeftovers();
  }
  EXPECT_FALSE(fs::exists(Dir->Path().parent_path() / "x"));
  EXPECT_FALSE(fs::exists(Dir->Path() / "x"));
}

// A failure at any rename while the files are being replaced puts every file back.
TEST_F(Form123Test, AFailureWhileReplacingTheFilesPutsTheDatabaseBack) {
  BackUp(PathOf("jo.zip"));
  Data().tbl_Recept.First();
  Data().tbl_Recept.Delete();
  const TDatabaseFiles before = FilesButLog(Dir->Dir());
  const int recipes = Data().tbl_Recept.RecordCount();
  // Every rename in turn fails, until a restore makes fewer renames than that and succeeds.
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    int renames = 0;
    Boxes.Clear();
    Restore(PathOf("jo.zip"), [&](const fs::path& from, const fs::path& to) {
      if (++renames == failAt) return false;
      fs::rename(from, to);
      return true;
    });
    if (renames < failAt) {
      EXPECT_GE(renames, 2 * static_cast<int>(kRecipeDatabaseFiles.size()));
      EXPECT_EQ(Boxes.Messages(), std::vector<TRecordedMessage>{kRestoreDone});
      EXPECT_EQ(Data().tbl_Recept.RecordCount(), recipes + 1);
      break;
    }
    EXPECT_EQ(Boxes.Messages(),
              (std::vector<TRecordedMessage>{{mkShow, u"Figyelem:"_s, kUnpack}, kRestoreFailed}));
    EXPECT_EQ(FilesButLog(Dir->Dir()), before);
    EXPECT_EQ(Data().tbl_Recept.RecordCount(), recipes);
    ExpectNoLeftovers();
  }
}

// A restore whose tables turn out not to open in their place is rolled back whole. The
// state files of the old tables (a journal, a lock file) leave with them and come back
// with them: written into the restored files they would damage them.
TEST_F(Form123Test, ARollBackAfterTheFilesAreReplacedPutsTheOwnFilesBack) {
  BackUp(PathOf("jo.zip"));
  const int recipesAtBackup = Data().tbl_Recept.RecordCount();
  Data().tbl_Recept.First();
  Data().tbl_Recept.Delete();
  CloseForArchiving(Data());
  const std::vector<uint8_t> state = {1, 2, 3};
  for (const char* name : {"Recept.vdbj", "Config.vdbl"}) Dir->Dir().WriteBytes(name, state);
  const TDatabaseFiles before = testing::ReadDatabaseFiles(Dir->Dir());
  for (const bool rollBack : {true, false}) {
    TDatabaseRestore restore(Dir->Path(), Outside.Path() / "jo.zip");
    restore.Prepare();
    restore.Replace();
    EXPECT_NE(testing::ReadDatabaseFiles(Dir->Dir()), before);
    EXPECT_FALSE(Dir->Dir().Exists("Recept.vdbj"));
    EXPECT_FALSE(Dir->Dir().Exists("Config.vdbl"));
    if (!rollBack) {
      restore.Finish();
      break;
    }
    restore.RollBack();
    EXPECT_EQ(testing::ReadDatabaseFiles(Dir->Dir()), before);
    EXPECT_EQ(Dir->Dir().ReadBytes("Recept.vdbj"), state);
    EXPECT_EQ(Dir->Dir().ReadBytes("Config.vdbl"), state);
  }
  ExpectNoLeftovers();
  EXPECT_FALSE(Dir->Dir().Exists("Recept.vdbj"));
  OpenAfterArchiving(Data());
  EXPECT_EQ(Data().tbl_Recept.RecordCount(), recipesAtBackup);
}

// A restore killed while it replaces the files: the next start puts the database's own
// files back; one killed after the last file was replaced keeps the restored files.
TEST_F(Form123Test, ARestoreCutOffByAKillIsUndoneAtTheNextStart) {
  BackUp(PathOf("jo.zip"));
  const int recipesAtBackup = Data().tbl_Recept.RecordCount();
  Data().tbl_Recept.First();
  Data().tbl_Recept.Delete();
  CloseForArchiving(Data());
  const TDatabaseFiles before = testing::ReadDatabaseFiles(Dir->Dir());
  const fs::path archive = Outside.Path() / "jo.zip";
  // Two renames a file of the database, one a state file left beside the tables.
  int kRenames = 2 * static_cast<int>(kRecipeDatabaseFiles.size());
  for (const auto& entry : fs::directory_iterator(Dir->Path())) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".vdbl" || extension == ".vdbj" || extension == ".vdbv" ||
        extension == ".vdbr") {
      ++kRenames;
    }
  }
  for (const int killAt : {1, 2, 17, kRenames, kRenames + 1}) {
    SCOPED_TRACE(killAt);
    const int exitCode = testing::RunInChild([&] {
      TDatabaseRestore restore(Dir->Path(), archive);
      int renames = 0;
      restore.RenameFile = [&](const fs::path& from, const fs::path& to) {
        if (++renames == killAt) _exit(3);
        fs::rename(from, to);
        return true;
      };
      restore.Prepare();
      restore.Replace();
      return 0;  // killed before the folder is cleared away
    });
    ASSERT_EQ(exitCode, killAt <= kRenames ? 3 : 0);
    TDatabaseRestore::RecoverInterrupted(Dir->Path());
    ExpectNoLeftovers();
    if (killAt <= kRenames) {
      EXPECT_EQ(testing::ReadDatabaseFiles(Dir->Dir()), before);
    } else {
      EXPECT_NE(testing::ReadDatabaseFiles(Dir->Dir()), before);
    }
  }
  OpenAfterArchiving(Data());
  EXPECT_EQ(Data().tbl_Recept.RecordCount(), recipesAtBackup);
}

// The folder of a restore that is still running is not touched.
TEST_F(Form123Test, ARunningRestoreIsNotTakenForADeadOne) {
  BackUp(PathOf("jo.zip"));
  CloseForArchiving(Data());
  const TDatabaseFiles before = testing::ReadDatabaseFiles(Dir->Dir());
  TDatabaseRestore restore(Dir->Path(), Outside.Path() / "jo.zip");
  restore.Prepare();
  TDatabaseRestore::RecoverInterrupted(Dir->Path());
  EXPECT_NO_THROW(restore.Replace());
  restore.Finish();
  EXPECT_NE(testing::ReadDatabaseFiles(Dir->Dir()), before);
}

TEST_F(Form123Test, ARestoreIsRefusedWhileAnotherProgramHasATableOpen) {
  BackUp(PathOf("jo.zip"));
  const TDatabaseFiles before = FilesButLog(Dir->Dir());
  const testing::TOtherProgram other(Dir->Path(), u"Recept_hv");

  Boxes.Clear();
  Restore(PathOf("jo.zip"));
  EXPECT_EQ(Boxes.Messages(),
            (std::vector<TRecordedMessage>{
                {mkShow, u"Figyelem:"_s,
                 u"Az adatállományokat egy másik program használja, a visszaállítás most nem "
                 u"végezhető el !!!"_s},
                kRestoreFailed}));
  EXPECT_EQ(FilesButLog(Dir->Dir()), before);
}

}  // namespace
}  // namespace kx
