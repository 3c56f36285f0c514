/*
 * Runs the filter window over tbl_Recept. LineOf reads the state of one window line, and
 * FilterCondition turns the two lines into the table's Filter. Each showing the program makes
 * takes the status text and radio buttons from whether the table is filtered now. "Beállít" first
 * checks both comparisons and only then changes the table. After any change it passes, the status
 * text and the main window's counter are updated.
 */
#include "app/search/form146.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "app/schema/recipe_schema.h"
#include "app/search/filter_condition.h"
#include "app/windows/form144.h"
#include "platform/data/data_errors.h"
#include "platform/widgets/db_lookup_combo_box.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/message_box.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

TFilterLine LineOf(const QCheckBox& check, const QComboBox& comparison,
                   const widgets::TDBLookupComboBox& values) {
  // For an editable comparison box, currentText is what was typed. An unchosen value list gives an
  // empty text.
  return {check.isChecked(), comparison.currentText(), values.currentText()};
}

}  // namespace

TForm146::TForm146(TDataModule2& dataModule, TForm144& mainWindow, QWidget* parent)
    : QDialog(parent), FData(dataModule), FMainWindow(mainWindow) {
  CreateControls();
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
  widgets::InstallEnterMovesFocus(*this);
}

void TForm146::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm146::FormShow() {
  // The state is read from the table at each showing, not remembered by the window.
  const bool on = FData.tbl_Recept.Filtered();
  ShowFiltering(on);
  (on ? RadioButton1 : RadioButton2)->setChecked(true);
}

void TForm146::ShowFiltering(bool on) {
  Label2->setText(on ? kFilteringOn : kFilteringOff);
}

bool TForm146::SetCondition() {
  const TFilterLine mainIngredient = LineOf(*CheckBox1, *ComboBox1, *DBLookupComboBox1);
  const TFilterLine foodType = LineOf(*CheckBox2, *ComboBox2, *DBLookupComboBox2);
  // Both lines are checked before anything is changed. An unticked line's comparison is ignored,
  // so it may hold anything.
  for (const TFilterLine* line : {&mainIngredient, &foodType}) {
    if (line->ticked && !IsFilterOperator(line->comparison)) {
      widgets::MessageBoxes().Show(u"Figyelem:"_s, u"Hibás a reláció !!!"_s);
      return false;
    }
  }
  const std::u16string condition = FilterCondition(mainIngredient, foodType);
  try {
    // On refusal the earlier Filter remains in force, and the method still reports success.
    FData.tbl_Recept.SetFilter(condition);
  } catch (const data::EDatabaseError&) {
    widgets::MessageBoxes().Show(u"Szűrő beállítása:"_s, u"Hibás a szűrési feltétel !!!"_s);
  }
  // True after a refused condition too, so BitBtn1Click goes on to switch filtering on with the
  // condition already in place.
  return true;
}

void TForm146::BitBtn1Click() {
  // A condition the table refuses only when filtering is switched on goes to the default
  // error box; filtering then stays off and the window shows so.
  widgets::RunReportingErrors([this] {
    const bool on = RadioButton1->isChecked();
    // Returning here leaves the table, the status text and the counter as they were.
    if (on && !SetCondition()) return;
    // Switching off does not clear the Filter, so turning filtering back on restores the same
    // condition.
    FData.tbl_Recept.SetFiltered(on);
    ShowFiltering(on);
    // The main window's counter reflects how many recipes pass the new setting.
    FMainWindow.RefreshCounter();
  });
}

}  // namespace kx
