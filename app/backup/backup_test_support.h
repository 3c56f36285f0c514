#pragma once

// Test helpers of the backup windows: the window-test harness with the data module open on
// the sample database (the main window made but not shown), and the bytes of the
// database's files. Header-only: no library contains it.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/backup/archive_operations.h"
#include "app/backup/form122.h"
#include "app/backup/form123.h"
#include "app/schema/recipe_schema.h"
#include "app/testing/window_test.h"
#include "platform/os/text.h"
#include "platform/widgets/qt_text.h"

namespace kx::testing {

// The bytes of every file of the database, by name.
using TDatabaseFiles = std::map<std::string, std::vector<uint8_t>>;

inline TDatabaseFiles ReadDatabaseFiles(const TempDir& dir) {
  TDatabaseFiles files;
  for (const std::u16string_view name : kRecipeDatabaseFiles) {
    files[ToUtf8(name)] = dir.ReadBytes(ToUtf8(name));
  }
  return files;
}

// Another program with a table of the database open: a session of its own on the same
// directory.
class TOtherProgram {
 public:
  TOtherProgram(const std::filesystem::path& dir, std::u16string_view table) {
    FDatabase.SetDatabaseName(u"Other");
    FDatabase.SetLocation(FromUtf8(dir.string()));
    FTable.SetDatabaseName(u"Other");
    FTable.SetTableName(std::u16string(table));
    FTable.Open();
  }
  // Closes the table and the session, as the other program ending would.
  void End() {
    FTable.Close();
    FDatabase.Close();
  }

 private:
  dataset::TVdbDatabase FDatabase;
  dataset::TVdbTable FTable;
};

// One record of the log, as the tests look at it.
struct TLogLine {
  QString operation, archive, result;
  int64_t size = 0;
  bool protection = true;
};

class TBackupFixture : public TWindowTest {
 protected:
  TBackupFixture() { OpenAfterArchiving(Data()); }

  std::vector<TLogLine> Log() {
    std::vector<TLogLine> lines;
    dataset::TVdbTable& log = Data().tbl_M_Naplo;
    for (log.First(); !log.Eof(); log.Next()) {
      lines.push_back({widgets::ToQString(log.FieldByName(u"MUC").AsString()),
                       widgets::ToQString(log.FieldByName(u"CFALL").AsString()),
                       widgets::ToQString(log.FieldByName(u"EREDM").AsString()),
                       log.FieldByName(u"MERET").AsLargeInt(),
                       log.FieldByName(u"VEDELEM").AsBoolean()});
    }
    return lines;
  }

  QString PathOf(const std::string& name) const {
    return QString::fromStdString((Outside.Path() / name).string());
  }

  // Chooses the archive in the window's dialog.
  void Choose(TArchiveWindow& window, const QString& answer) {
    Dialogs.QueueAnswers({answer});
    window.SpeedButton1->click();
  }

  // Backs the database up into an archive as a user would: the file chosen, "Indul".
  void BackUp(const QString& archive) {
    TForm122 window(Data());
    window.show();
    Choose(window, archive);
    window.BitBtn2->click();
  }

  // Restores the database from an archive as a user would.
  void Restore(const QString& archive, TDatabaseRestore::TRenameFile rename = {}) {
    TForm123 window(Data());
    window.RenameFile = std::move(rename);
    window.show();
    Choose(window, archive);
    window.BitBtn2->click();
  }

  TempDir Outside;  // where the archives go
};

}  // namespace kx::testing
