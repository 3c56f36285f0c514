/*
 * Produces the screenshot of the recipe import window, TForm151. ImportWindowShot writes a
 * two-recipe JSON-LD file beside the database and runs ShotOfProgram. Inside it, the form's file
 * dialog is answered with that file through a recording dialog service, SpeedButton1 and then
 * BitBtn3 are clicked, and the form is pictured. The file is removed after the picture is taken.
 */
#include "tools/screenshots/exchange_shots.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/data_module/data_module2.h"
#include "app/exchange_windows/form151.h"
#include "app/windows/form144.h"
#include "platform/os/exceptions.h"
#include "platform/widgets/file_dialog_recorder.h"

namespace kx {

namespace {

// A JSON array of two recipes: one with ingredients, total time and steps, and one with only a
// name and a category.
constexpr char kPicturedFile[] = R"([
  {"@context": "https://schema.org", "@type": "Recipe", "name": "Sajtos pogácsa",
   "recipeCategory": "Sütemény", "totalTime": "PT1H10M",
   "recipeIngredient": ["50 dkg liszt", "25 dkg vaj", "20 dkg reszelt sajt, a tetejére is",
                        "2,5 dl tejföl", "1 csomag (7 g) szárított élesztő", "1 tk só"],
   "recipeInstructions": [{"@type": "HowToStep", "text": "A hozzávalókat összegyúrjuk."},
                          {"@type": "HowToStep", "text": "Kiszaggatjuk, megszórjuk sajttal, és megsütjük."}]},
  {"@context": "https://schema.org", "@type": "Recipe", "name": "Gulyásleves",
   "recipeCategory": "Leves"}])";

}  // namespace

QImage ImportWindowShot(const TShotContext& context) {
  // The file lies beside the database, and the picture shows it in the pictured folder.
  const QString file = QDir(context.databaseDirectory).filePath(QStringLiteral("receptek.json"));
  QFile out(file);
  // A failed open or write throws before the program is started.
  if (!out.open(QIODevice::WriteOnly) || out.write(kPicturedFile) < 0) {
    throw Exception(u"Cannot write the pictured file of recipes");
  }
  out.close();
  const QImage shot =
      ShotOfProgram(context, QStringLiteral("TForm151"), [&](TDataModule2& data, TForm144& main) {
        // dialogs lives for the whole lambda, and the answer is queued before SpeedButton1 is
        // clicked, so the dialog opened by that click receives the file.
        widgets::TRecordingFileDialogService dialogs;
        TForm151 form(data, &main);
        form.show();
        dialogs.QueueAnswers({file});
        form.SpeedButton1->click();
        // BitBtn3 is clicked only after the file has been chosen through SpeedButton1; the picture
        // then shows the form in that state.
        form.BitBtn3->click();
        form.Label2->setText(Pictured(context, file));
        return WindowShot(form);
      });
  // Removing the file returns the database directory to what it held before the picture.
  QFile::remove(file);
  return shot;
}

}  // namespace kx
