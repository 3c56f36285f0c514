#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace kx {

// Pictures of the program's windows (and of a printed sheet) for the user manual and for
// looking at a window's layout, rendered without a display (QT_QPA_PLATFORM=offscreen).

// The window as the user sees it: a plain title bar with the window's title above its
// client area. Shows the window (not modally) when it is hidden, so that it fills itself
// as it does when shown, and leaves it shown.
QImage WindowShot(QWidget& window);

// What a picture is made from: the database directory given to the tool (empty when none
// was given).
struct TShotContext {
  QString databaseDirectory;
};

// One picture the screenshot tool makes: its file name ("TForm136.png"), what it shows,
// whether it needs a database, and how it is rendered. A rendering that fails raises
// kx::Exception.
struct TWindowShot {
  QString fileName;
  QString description;
  bool needsDatabase = false;
  std::function<QImage(const TShotContext&)> render;
};

// The folder the pictures show the database in: a cook's, as the manual describes it, not
// the folder of the build where the tool makes them.
inline constexpr char16_t kPicturedFolder[] = u"/home/szakacs/Kulinex";

// A path in the context's database directory as the pictures show it: in kPicturedFolder.
// Other paths are left as they are.
QString Pictured(const TShotContext& context, const QString& path);

class TDataModule2;
class TForm144;

// Runs shoot with the program's data module and main window opened on the context's
// database as the program opens them (the data module takes the working directory) and
// answers its picture. A message box they would show makes the picture fail: kx::Exception
// "name: message".
QImage ShotOfProgram(const TShotContext& context, const QString& name,
                     const std::function<QImage(TDataModule2&, TForm144&)>& shoot);

// The pictures the tool makes, in order: every window of the program and the printed sheet.
// The one list of them: the build's screenshot step, the tool's --list and the README's
// list of pictures (checked by the tool's test) all come from it. A new window adds its
// picture here.
const std::vector<TWindowShot>& ProgramWindows();

// The recipe whose sheet is pictured: the first of the sample recipes.
inline constexpr char16_t kPicturedRecipe[] = u"Gulyásleves";

// The command line of the tool: kulinex-screenshots DIR [--db DBDIR] [NAME]... writes the
// pictures (all, or those whose file names are given without ".png") into DIR, made when
// missing. Pictures that need a database are made from DBDIR (a recipe database such as
// kulinex-newdb --sample makes), and left out when none is given unless they are named.
// kulinex-screenshots --list prints the pictures, one a line: the file name, a tab and
// what it shows. Answers the exit code: 0 written, 1 a picture that could not be made or
// written, 2 wrong arguments; errors go to standard error. Needs a QApplication set up as
// the program's (SetUpApplication), so that the pictures show the program's look.
int RunScreenshotsTool(const QStringList& arguments);

// The text --list prints.
QString PictureList();

}  // namespace kx
