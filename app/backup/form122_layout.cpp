// The backup window's own controls, between the archive and the buttons: the file being
// added and the progress of the whole run.
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

#include "app/backup/form122.h"
#include "app/schema/recipe_schema.h"
#include "app/windows/form_controls.h"

namespace kx {

using namespace Qt::StringLiterals;
using form_controls::MakeLabel;

void TForm122::CreateControls() {
  setObjectName(u"Form122"_s);
  auto* const group = form_controls::Make<QGroupBox>(
      *this, u"GroupBox2"_s, {8, MiddleTop(), Width() - 16, kProgressHeight});
  group->setTitle(u" Eljárás "_s);
  Label5 = MakeLabel(*group, u"Label5"_s, u"Akt. állomány:"_s, {12, 24, 100, 20});
  Label6 = MakeLabel(*group, u"Label6"_s, u"0%"_s, {116, 24, 310, 20});
  Label7 = MakeLabel(*group, u"Label7"_s, u"Teljes eljárás:"_s, {12, 52, 100, 20});
  ProgressBar1 = form_controls::Make<QProgressBar>(*group, u"ProgressBar1"_s, {116, 52, 310, 20});
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setRange(0, static_cast<int>(kRecipeDatabaseFiles.size()));
}

}  // namespace kx
