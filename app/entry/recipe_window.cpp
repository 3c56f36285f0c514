/*
 * Builds the part of the recipe window that both recipe windows share, and wires its buttons and
 * context-menu action to the four virtual handlers a derived window supplies. Every handler except
 * closing runs through Run, so an error ends only that one operation and is shown to the user. The
 * other helpers refresh the counters, refill the drop-downs, and read or reset the ingredient
 * inputs for the derived windows.
 */
#include "app/entry/recipe_window.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/entry/entry_controls.h"
#include "app/schema/recipe_schema.h"
#include "app/windows/form144.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/db_combo_box.h"
#include "platform/widgets/db_edit.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/message_box.h"

namespace kx {

using namespace Qt::StringLiterals;
using form_controls::Field;

TRecipeWindow::TRecipeWindow(TDataModule2& data, TForm144& mainWindow,
                             data::TDataSource& ingredients, const TCaptions& captions,
                             QWidget* parent)
    : QDialog(parent), FData(data), FMainWindow(mainWindow), FStore(data) {
  // Controls are created first because the connections below take the pointers this sets, and
  // those pointers are null until then.
  CreateControls(captions, ingredients);
  ConnectHandlers();
  widgets::InstallEnterMovesFocus(*this);
}

void TRecipeWindow::ConnectHandlers() {
  // Closing writes nothing, so it is not wrapped in Run.
  connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { Run([this] { StoreClick(); }); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { Run([this] { DropClick(); }); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { Run([this] { AddIngredient(); }); });
  connect(Torles1, &QAction::triggered, this, [this] { Run([this] { RemoveIngredient(); }); });
}

void TRecipeWindow::ShowCounter(bool mainWindowToo) {
  Label2->setText(QString::number(FData.tbl_Recept.RecordCount()));
  if (mainWindowToo) FMainWindow.RefreshCounter();
}

void TRecipeWindow::ShowIngredientCount(int count) {
  Label14->setText(QString::number(count));
}

void TRecipeWindow::RefillLookups(TLookupChanges which) {
  // An empty lookup table leaves its drop-down as it is; with which = {true, false} only the
  // food-type list is refilled.
  if (which.foodTypes && !FData.tbl_T_Eteltip.IsEmpty()) {
    widgets::FillItems(*ComboBox1, FData.tbl_T_Eteltip, Field(schema::kETELTIP));
  }
  if (which.mainIngredients && !FData.tbl_T_Jalapa.IsEmpty()) {
    widgets::FillItems(*ComboBox2, FData.tbl_T_Jalapa, Field(schema::kJALAPA));
  }
}

TIngredientInput TRecipeWindow::IngredientInput() const {
  return {Edit2->text(), MaskEdit3->EditText(), ComboBox4->currentText(), Edit3->text()};
}

void TRecipeWindow::ClearIngredientInputs() {
  Edit2->clear();
  MaskEdit3->clear();
  // The edit text is reset as well, so a unit that was typed rather than picked is also cleared.
  ComboBox4->setCurrentIndex(-1);
  ComboBox4->setEditText({});
  Edit3->clear();
}

void TRecipeWindow::Warn(const QString& text) {
  widgets::MessageBoxes().Show(entry_msg::kWarning, text);
}

void TRecipeWindow::Run(const std::function<void()>& action) {
  widgets::RunReportingErrors(action);
}

}  // namespace kx
