/*
 * Makes the tool's pictures of the program's windows and its printed sheet, and runs the tool's
 * command line. ProgramWindows is the one table of pictures. Each entry's render either grabs a
 * window on its own through WindowShot, or first opens the program's objects on the database.
 * ShotOfProgram opens the data module and main window, and BackupFamilyShot opens only the data
 * module; both switch the working directory to the database directory and record message boxes, so
 * that an unexpected box fails the picture. Pictured and ShowPicturedFolder show paths in the
 * database directory as kPicturedFolder. RunScreenshotsTool reads the arguments, takes entries
 * from the table in its order and saves each as a PNG, stopping at the first failure.
 */
#include "tools/screenshots/window_shot.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextStream>
#include <QToolButton>
#include <QWidget>
#include <optional>

#include "app/about/about_box.h"
#include "app/backup/archive_operations.h"
#include "app/backup/form122.h"
#include "app/backup/form123.h"
#include "app/backup/form124.h"
#include "app/data_module/data_module2.h"
#include "app/schema/recipe_schema.h"
#include "app/search/form145.h"
#include "app/search/form146.h"
#include "app/sheet/recipe_sheet.h"
#include "app/sheet/recipe_sheet_source.h"
#include "app/statistics/form3.h"
#include "app/statistics/form4.h"
#include "app/windows/form144.h"
#include "platform/os/exceptions.h"
#include "platform/os/text.h"
#include "platform/widgets/db_lookup_combo_box.h"
#include "platform/widgets/file_dialog_recorder.h"
#include "platform/widgets/message_box_recorder.h"
#include "platform/widgets/qt_text.h"
#include "tools/screenshots/entry_shots.h"
#include "tools/screenshots/exchange_shots.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

// Pixel height of the title bar that WindowShot paints above the grabbed client area. A picture is
// as wide as its window and this much taller.
constexpr int kTitleHeight = 24;

// The picture's command-line name is the file name without its last suffix, so TForm136.png gives
// TForm136.
QString NameOf(const TWindowShot& shot) {
  return QFileInfo(shot.fileName).completeBaseName();
}

// Every picture's name in table order. ReadArguments accepts only these, and the usage message
// lists them.
QStringList Names() {
  QStringList names;
  for (const TWindowShot& shot : ProgramWindows()) names << NameOf(shot);
  return names;
}

// Page 0 is the first page. A database without the recipe throws, and the tool reports that with
// exit code 1.
QImage FirstSheetPage(const TShotContext& context) {
  const std::optional<TRecipeSheet> sheet =
      ReadRecipeSheet(context.databaseDirectory.toStdString(), kPicturedRecipe);
  if (!sheet) {
    throw Exception(u"No recipe named " + std::u16string(kPicturedRecipe) + u" in the database");
  }
  return RenderRecipeSheetPage(*sheet, 0, SheetPrintInfo());
}

// A picture made while the main window is open on the database as the program opens it:
// the data module takes the working directory. A message box a window would show makes the
// picture fail.
QImage WithMainWindow(const TShotContext& context,
                      const std::function<QImage(TDataModule2&, TForm144&)>& render) {
  return ShotOfProgram(context, u"Window"_s, render);
}

QImage MainWindow(const TShotContext& context) {
  // ShotOfProgram has already shown the main window, so the grab is of the window as it was
  // opened.
  return WithMainWindow(context,
                        [](TDataModule2&, TForm144& form144) { return WindowShot(form144); });
}

// The search window with the beginning of a name typed.
QImage SearchWindow(const TShotContext& context) {
  return WithMainWindow(context, [](TDataModule2& dataModule2, TForm144& form144) {
    form144.show();
    // The search window is a child of the main window and is destroyed when the lambda returns.
    // That happens before ShotOfProgram destroys the main window and the data module.
    TForm145 form145(dataModule2, &form144);
    form145.Edit1->setText(QStringLiteral("Töltött"));
    return WindowShot(form145);
  });
}

// The filter window with its first line ticked and a characteristic ingredient chosen.
QImage FilterWindow(const TShotContext& context) {
  return WithMainWindow(context, [](TDataModule2& dataModule2, TForm144& form144) {
    form144.show();
    // Takes the main window both as an argument and as parent. Like the search window, it lives
    // only for this lambda.
    TForm146 form146(dataModule2, form144, &form144);
    form146.CheckBox1->setChecked(true);
    form146.DBLookupComboBox1->SetKeyValue(QStringLiteral("Marhahús"));
    return WindowShot(form146);
  });
}

// The log's archive paths and the window's texts (the chosen archive) as the pictures show
// them.
void ShowPicturedFolder(const TShotContext& context, TDataModule2& data, QWidget* window) {
  // Rewrites each log row whose path field lies in the database directory and posts the pictured
  // path. Rows that are already pictured, or lie elsewhere, are not edited, so a second call
  // changes nothing.
  dataset::TVdbTable& log = data.tbl_M_Naplo;
  for (log.First(); !log.Eof(); log.Next()) {
    const QString path = widgets::ToQString(log.FieldByName(schema::kCFALL).AsString());
    if (Pictured(context, path) == path) continue;
    log.Edit();
    log.FieldByName(schema::kCFALL).SetAsString(widgets::ToU16(Pictured(context, path)));
    log.Post();
  }
  // The loop leaves the log past its last row, so this returns it to the first row.
  log.First();
  // With no window, only the log is rewritten. A label whose text is not a path in the database
  // directory keeps that text, because Pictured answers such text unchanged.
  if (window == nullptr) return;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    label->setText(Pictured(context, label->text()));
  }
}

// A statistics window over the main window, counting the sample recipes.
template <typename TWindow>
QImage StatisticsWindow(const TShotContext& context) {
  return WithMainWindow(context, [](TDataModule2&, TForm144& form144) {
    form144.show();
    // The statistics window gets only its parent; no data module is passed to it.
    TWindow window(&form144);
    return WindowShot(window);
  });
}

// The archive the backup picture writes beside the database and the restore picture
// chooses.
QString ShotArchive(const TShotContext& context) {
  // The backup picture's file dialog answers this path. The restore picture clicks only when this
  // file exists, so a backup picture made first gives the restore picture its archive.
  return QDir(context.databaseDirectory).filePath(QStringLiteral("Kulinex_mentes.zip"));
}

// A window of the backup family over the data module opened on the database, as the main
// window leaves it open: prepare fills the shown window (choices answered, buttons
// clicked). A message box other than the ones expected makes the picture fail.
template <typename TWindow>
QImage BackupFamilyShot(const TShotContext& context, const QStringList& expectedMessages,
                        const std::function<void(TWindow&)>& prepare) {
  // The data module works in the working directory, so that directory is switched to the database
  // directory for the objects' lifetime. It is restored after the inner scope ends.
  const QString previous = QDir::currentPath();
  if (!QDir::setCurrent(context.databaseDirectory)) {
    throw Exception(u"Cannot enter " + context.databaseDirectory.toStdU16String());
  }
  widgets::TRecordingMessageBoxService boxes;
  widgets::TRecordingFileDialogService dialogs;
  // One answer is queued: the archive path, for the first file dialog the window opens.
  dialogs.QueueAnswers({ShotArchive(context)});
  QImage shot;
  QStringList shown;
  {
    TDataModule2 dataModule2;
    OpenAfterArchiving(dataModule2);
    // Called before the window is built, so that the window reads the rewritten log. It is called
    // again after prepare, because a backup run adds a log line and sets labels with real paths.
    ShowPicturedFolder(context, dataModule2, nullptr);
    TWindow window(dataModule2);
    window.show();
    prepare(window);
    ShowPicturedFolder(context, dataModule2, &window);
    shot = WindowShot(window);
  }
  QDir::setCurrent(previous);
  for (const widgets::TRecordedMessage& message : boxes.Messages()) shown << message.text;
  // The recorded texts must equal the expected ones in count and order. The backup picture expects
  // its one completion message; the restore and log pictures expect none.
  if (shown != expectedMessages) {
    throw Exception(u"Unexpected messages: " + shown.join(u" / ").toStdU16String());
  }
  return shot;
}

// directory is the output folder. wanted holds the named pictures; empty means all of them.
struct TArguments {
  QString directory;
  TShotContext context;
  QStringList wanted;
};

// The arguments, or nothing (with the reason in err) when they are wrong.
std::optional<TArguments> ReadArguments(const QStringList& arguments, QTextStream& err) {
  TArguments result;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == u"--db") {
      if (i + 1 == arguments.size()) {
        err << "--db needs the database directory\n";
        return std::nullopt;
      }
      result.context.databaseDirectory = arguments[++i];
    } else if (result.directory.isEmpty()) {
      result.directory = argument;
    } else if (Names().contains(argument)) {
      result.wanted << argument;
    } else {
      err << "No picture named " << argument << '\n';
      return std::nullopt;
    }
  }
  if (result.directory.isEmpty()) {
    err << "The output directory is missing\n";
    return std::nullopt;
  }
  return result;
}

}  // namespace

// Both the directory as given and its absolute form are tried, so a relative --db still matches
// absolute paths. The slash after dir keeps a sibling folder such as dbx from matching. mid keeps
// the path's leading slash: dir /t/db and path /t/db/a.zip give kPicturedFolder followed by
// /a.zip.
QString Pictured(const TShotContext& context, const QString& path) {
  for (const QString& dir :
       {QDir(context.databaseDirectory).path(), QDir(context.databaseDirectory).absolutePath()}) {
    if (path.startsWith(dir + u'/'))
      return QString::fromUtf16(kPicturedFolder) + path.mid(dir.size());
  }
  return path;
}

QImage ShotOfProgram(const TShotContext& context, const QString& name,
                     const std::function<QImage(TDataModule2&, TForm144&)>& shoot) {
  // The working directory is the database's while the program's objects live.
  struct TWorkingDirectory {
    // Initialised before setCurrent, so it holds the caller's directory. The destructor restores
    // it even when setCurrent fails or when shoot or the check below throws.
    const QString previous = QDir::currentPath();
    ~TWorkingDirectory() { QDir::setCurrent(previous); }
  } working;
  if (!QDir::setCurrent(context.databaseDirectory)) {
    throw Exception(u"Cannot enter " + context.databaseDirectory.toStdU16String());
  }
  widgets::TRecordingMessageBoxService boxes;
  QImage shot;
  {
    TDataModule2 dataModule2;
    TForm144 form144(dataModule2);
    form144.show();
    // Lets the opening finish, so that a message box shown while opening is recorded before shoot
    // runs. shoot is skipped when such a box was recorded.
    QApplication::processEvents();
    if (boxes.Messages().empty()) shot = shoot(dataModule2, form144);
  }
  // Covers boxes shown while opening or during shoot. The check runs after the objects are gone,
  // and only the first message is reported.
  if (!boxes.Messages().empty()) {
    throw Exception(name.toStdU16String() + u": " + boxes.Messages().front().text.toStdU16String());
  }
  return shot;
}

// Grabs the client area, then paints a navy bar kTitleHeight high with the title, white,
// left-aligned with 6 px margins, in the window's font made bold, and puts the grab below the bar.
// A 520 px wide window gives a 520 px wide picture that is 24 px taller.
QImage WindowShot(QWidget& window) {
  if (!window.isVisible()) window.show();
  QApplication::processEvents();
  const QPixmap client = window.grab();
  QImage shot(client.width(), client.height() + kTitleHeight, QImage::Format_RGB32);
  shot.fill(QColor(0, 0, 128));
  QPainter painter(&shot);
  QFont font = window.font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(6, 0, client.width() - 12, kTitleHeight),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, window.windowTitle());
  painter.drawPixmap(0, kTitleHeight, client);
  return shot;
}

// Built once, on the first call. The order matters for the backup family: the backup picture
// writes the archive and a log line, and the restore and log pictures, made after it from the same
// database, then show them.
const std::vector<TWindowShot>& ProgramWindows() {
  static const std::vector<TWindowShot> windows = {
      {u"TForm144.png"_s, u"the main window on the sample recipes"_s, true, MainWindow},
      {u"TForm136.png"_s, u"the about box"_s, false,
       [](const TShotContext&) {
         TForm136 box;
         return WindowShot(box);
       }},
      {u"receptlap.png"_s, u"the first page of the printed sheet of Gulyásleves"_s, true,
       FirstSheetPage},
      {u"TForm145.png"_s, u"the search window with the beginning of a name typed"_s, true,
       SearchWindow},
      {u"TForm146.png"_s, u"the filter window with a characteristic ingredient chosen"_s, true,
       FilterWindow},
      {u"TForm148.png"_s, u"the entry window filled with Gulyásleves"_s, true, EntryWindowShot},
      {u"TForm149.png"_s, u"the modification window on Gulyásleves"_s, true,
       ModificationWindowShot},
      {u"TForm150.png"_s, u"the deletion window on Gulyásleves"_s, true, DeletionWindowShot},
      {u"TForm3.png"_s, u"the sample recipes by food type"_s, true, StatisticsWindow<TForm3>},
      {u"TForm4.png"_s, u"the sample recipes by characteristic ingredient"_s, true,
       StatisticsWindow<TForm4>},
      {u"TForm151.png"_s, u"the import window after a trial of two recipes"_s, true,
       ImportWindowShot},
      // The backup just after a run (which also gives the log a line), the restore with
      // that archive chosen, and the log.
      {u"TForm122.png"_s, u"the backup window just after a backup"_s, true,
       [](const TShotContext& context) {
         return BackupFamilyShot<TForm122>(
             context, {u"Adatmentés véget ért, az archív állomány elkészült !!!"_s},
             [](TForm122& window) {
               // Clicked in this order while the archive path is queued as the file-dialog answer.
               // Exactly the one expected message box must result.
               window.SpeedButton1->click();
               window.BitBtn2->click();
             });
       }},
      {u"TForm123.png"_s, u"the restore window with that backup chosen"_s, true,
       [](const TShotContext& context) {
         return BackupFamilyShot<TForm123>(context, {}, [&context](TForm123& window) {
           // When the restore picture is made alone and no archive exists, nothing is clicked, and
           // the window is pictured as it opens.
           if (QFileInfo::exists(ShotArchive(context))) window.SpeedButton1->click();
         });
       }},
      {u"TForm124.png"_s, u"the backup log with the line of that backup"_s, true,
       [](const TShotContext& context) {
         return BackupFamilyShot<TForm124>(context, {}, [](TForm124&) {});
       }},
  };
  return windows;
}

// One line per picture in table order: file name, tab, description and newline. The README test
// compares its list against this text.
QString PictureList() {
  QString list;
  for (const TWindowShot& shot : ProgramWindows()) {
    list += shot.fileName + u'\t' + shot.description + u'\n';
  }
  return list;
}

int RunScreenshotsTool(const QStringList& arguments) {
  QTextStream err(stderr);
  // --list counts only as the sole argument. Alongside anything else, it is read as the output
  // directory or as a picture name.
  if (arguments == QStringList{u"--list"_s}) {
    QTextStream(stdout) << PictureList();
    return 0;
  }
  const std::optional<TArguments> parsed = ReadArguments(arguments, err);
  if (!parsed) {
    err << "Usage: kulinex-screenshots DIR [--db DBDIR] [NAME]...  or  kulinex-screenshots "
           "--list\nNAME: "
        << Names().join(' ') << '\n';
    return 2;
  }
  const QDir dir(parsed->directory);
  // mkpath creates any missing parents and succeeds when the directory already exists.
  if (!dir.mkpath(QStringLiteral("."))) {
    err << "Cannot make the directory " << dir.path() << '\n';
    return 1;
  }
  const bool haveDatabase = !parsed->context.databaseDirectory.isEmpty();
  // With no names, every picture is tried, and database pictures are skipped silently when --db is
  // absent. With names, only those are made, and a named database picture without --db ends the
  // run with 2. Pictures are made in table order and the first failure stops the run, so pictures
  // written before it stay on disk.
  for (const TWindowShot& shot : ProgramWindows()) {
    const bool named = parsed->wanted.contains(NameOf(shot));
    if (!parsed->wanted.isEmpty() && !named) continue;
    if (shot.needsDatabase && !haveDatabase) {
      if (!named) continue;
      err << NameOf(shot) << " needs a database: --db DBDIR\n";
      return 2;
    }
    const QString path = dir.filePath(shot.fileName);
    try {
      if (!shot.render(parsed->context).save(path, "PNG")) {
        err << "Cannot write " << path << '\n';
        return 1;
      }
    } catch (const Exception& e) {
      err << NameOf(shot) << ": " << QString::fromStdString(ToUtf8(e.Message())) << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace kx
