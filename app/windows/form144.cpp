/*
 * Runs the main window's behaviour: its start on show, the ending question, the dispatch of
 * buttons and menu items to the actions, and the re-reading of the tables. The constructor hooks
 * tbl_Recept's AfterScroll, builds the controls and connects them; a non-spontaneous show then
 * opens the data module and records PRDIR. Four flags shared by these methods decide when the
 * tables are re-read: FOpened after the start, FRunningAction during an action, FShowingStored
 * during a re-read and FShowingStoredSoon while one is queued. FEnding lets a close that follows
 * an agreed ending skip the question.
 */
#include "app/windows/form144.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "app/schema/recipe_schema.h"
#include "app/windows/form_controls.h"
#include "platform/data/data_errors.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

// Hungarian texts of the ending question and of a Config lookup error.
const QString kEndingText = u"Program használatának befejezése !"_s;
const QString kEndingQuestion = u"Biztosan befejezi a program használatát ?"_s;
const QString kWarningCaption = u"Figyelem:"_s;
const QString kConfigCaption = u"Config állomány:"_s;
const QString kErrorText = u"Hiba történt !!!"_s;

// The working directory without a trailing separator (the root stays "/").
QString WorkingDirectory() {
  QString dir = QDir::currentPath();
  while (dir.size() > 1 && dir.endsWith(u'/')) dir.chop(1);
  return dir;
}

// Looks "PRDIR" up in Config by its index A. A database error is shown and counts as not
// found.
bool FindProgramDirectoryRecord(dataset::TVdbTable& config) {
  try {
    // The index is selected first, so that the lookup by key goes by field A.
    config.SetIndexName(schema::kA);
    return config.FindKey({data::TFieldValue{std::u16string(schema::kPRDIR)}});
  } catch (const data::EDatabaseError&) {
    widgets::MessageBoxes().Show(kConfigCaption, kErrorText);
    return false;
  }
}

}  // namespace

TForm144::TForm144(TDataModule2& dataModule, QWidget* parent)
    : QMainWindow(parent), FData(dataModule) {
  // EndProgram is public, so it can be replaced before the user ends; the default stops the event
  // loop with code 0.
  EndProgram = [] { QCoreApplication::exit(0); };
  // A move in the list by the user in this window (the navigator, the grid) shows the tables
  // as stored once the move is over, back in the event loop: the moves of a walk through
  // the recipes come to one showing, after the walk. The moves of the other windows, all
  // modal, are their own.
  FData.tbl_Recept.AfterScroll = [this](data::TDataSet&) {
    // Nothing is queued before the start has opened the tables, during an action, while a showing
    // is already queued (so a walk of many moves queues one), or while another window is active.
    if (!FOpened || FRunningAction || FShowingStoredSoon || !isActiveWindow()) return;
    FShowingStoredSoon = true;
    // With this as the context, the queued call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
      // Cleared before the checks, so a later move can queue again even when this call does
      // nothing.
      FShowingStoredSoon = false;
      if (isActiveWindow() && !FRunningAction) ShowTablesAsStored();
    });
  };
  // ConnectHandlers uses the controls, so CreateControls comes first; centering comes last, once
  // the window has its fixed size.
  CreateControls();
  ConnectHandlers();
  widgets::InstallEnterMovesFocus(*this);
  form_controls::CenterOnScreen(*this);
}

TForm144::~TForm144() {
  // The hook captures this and the data module outlives the window, so it is removed before the
  // window is gone.
  FData.tbl_Recept.AfterScroll = nullptr;
}

void TForm144::ConnectHandlers() {
  // Only Entry, Deletion and Restore pass true, the actions that can change how many recipes are
  // stored.
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { RunAction(Actions.Search, false); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { RunAction(Actions.Filter, false); });
  connect(SpeedButton3, &QToolButton::clicked, this,
          [this] { RunAction(Actions.PrintPreview, false); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { RunAction(Actions.Entry, true); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { RunAction(Actions.Modification, false); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { RunAction(Actions.Deletion, true); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });

  connect(EtelTipusok1, &QAction::triggered, this,
          [this] { RunAction(Actions.FoodTypeStatistics, false); });
  connect(JellemzoHozzavalo1, &QAction::triggered, this,
          [this] { RunAction(Actions.MainIngredientStatistics, false); });
  connect(MentesKeszitese1, &QAction::triggered, this,
          [this] { RunAction(Actions.Backup, false); });
  connect(MentesVisszaallitasa1, &QAction::triggered, this,
          [this] { RunAction(Actions.Restore, true); });
  connect(MentesiNaplo1, &QAction::triggered, this,
          [this] { RunAction(Actions.BackupLog, false); });
  connect(Segitseg1, &QAction::triggered, this, [this] { RunAction(Actions.Manual, false); });
  connect(Frissites1, &QAction::triggered, this, [this] { RunAction(Actions.Update, false); });
  connect(Nevjegy1, &QAction::triggered, this, [this] { RunAction(Actions.AboutBox, false); });
  connect(ProgramVege1, &QAction::triggered, this, [this] { BitBtn4Click(); });
}

void TForm144::RefreshCounter() {
  Label2->setText(QString::number(FData.tbl_Recept.RecordCount()));
  // repaint paints at once, so the number is current even while an action's window is still open.
  Label2->repaint();
}

int TForm144::Counter() const {
  // Read back from the label: the number last shown, not the table's live count; text that is not
  // a number gives 0.
  return Label2->text().toInt();
}

void TForm144::RunAction(const std::function<void()>& action, bool refreshCounter) {
  // Runs before FRunningAction is set, so it is not skipped; the flag then keeps the action's own
  // moves from queueing showings.
  ShowTablesAsStored();
  FRunningAction = true;
  widgets::RunReportingErrors([&] {
    if (action) action();
    // In the same lambda as the action, so an error it raises skips the refresh.
    if (refreshCounter) RefreshCounter();
  });
  FRunningAction = false;
}

void TForm144::ShowTablesAsStored() {
  dataset::TVdbTable& recipes = FData.tbl_Recept;
  // FShowingStored blocks re-entry while Refresh runs; a closed table, or one in any state but
  // browsing, is left untouched, so a record being edited is not re-read.
  if (FShowingStored || !recipes.Active() || recipes.State() != data::dsBrowse) return;
  FShowingStored = true;
  // Re-reading the recipes re-links their ingredients to the recipe shown.
  widgets::RunReportingErrors([&] {
    recipes.Refresh();
    RefreshCounter();
  });
  FShowingStored = false;
}

void TForm144::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Back in this window, perhaps from another program that changed the recipes.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && FOpened && !FRunningAction) {
    ShowTablesAsStored();
  }
}

// ---- Start ----

void TForm144::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring from minimised; only
  // the program's own show runs the start.
  if (!event->spontaneous()) FormShow();
}

void TForm144::FormShow() {
  widgets::RunReportingErrors([this] {
    // The tables must be open before the counter and the Config record, so an opening error skips
    // both.
    OpenDataModule();
    RefreshCounter();
    v_prdir = WorkingDirectory();
    RecordProgramDirectory();
  });
  // Set even when a step above raised an error.
  FOpened = true;
}

void TForm144::OpenDataModule() {
  FData.VdbDatabase1.Open();
  // The database opens before its tables.
  for (dataset::TVdbTable* table : FData.TablesInOpeningOrder()) table->Open();
}

void TForm144::RecordProgramDirectory() {
  dataset::TVdbTable& config = FData.tbl_Config;
  config.First();
  // Found: the record is edited in place; not found, or a lookup error, inserts a new one.
  if (FindProgramDirectoryRecord(config)) {
    config.Edit();
  } else {
    config.Insert();
  }
  // A is written in both cases; on Edit it rewrites the same key.
  config.FieldByName(schema::kA).SetAsString(schema::kPRDIR);
  config.FieldByName(schema::kB).SetAsString(widgets::ToU16(v_prdir));
  config.Post();
}

// ---- End ----

bool TForm144::AskToEnd() {
  StatusBar1->showMessage(kEndingText);
  FAskingToEnd = true;
  // FAskingToEnd is set only while the modal question is up.
  const bool yes = widgets::MessageBoxes().Ask(kWarningCaption, kEndingQuestion);
  FAskingToEnd = false;
  StatusBar1->clearMessage();
  return yes;
}

bool TForm144::event(QEvent* event) {
  // The mouse leaving the button or the menu for the question's box would clear the bar.
  if (event->type() == QEvent::StatusTip && FAskingToEnd) return true;
  return QMainWindow::event(event);
}

void TForm144::BitBtn4Click() {
  if (AskToEnd()) EndWithoutAsking();
}

void TForm144::closeEvent(QCloseEvent* event) {
  // With FEnding set no question is asked; on No the event is ignored and the window stays.
  if (!FEnding && !AskToEnd()) {
    event->ignore();
    return;
  }
  widgets::RunReportingErrors([this] {
    // Tables close in their opening order, then the database; an error is shown and the window
    // still closes.
    for (dataset::TVdbTable* table : FData.TablesInOpeningOrder()) table->Close();
    FData.VdbDatabase1.Close();
  });
  event->accept();
}

std::optional<QString> TForm144::RecordedProgramDirectory() {
  dataset::TVdbTable& config = FData.tbl_Config;
  config.First();
  if (!FindProgramDirectoryRecord(config)) return std::nullopt;
  return widgets::ToQString(config.FieldByName(schema::kB).AsString());
}

void TForm144::EndWithoutAsking() {
  // Set before EndProgram, so a close of this window that follows accepts without asking.
  FEnding = true;
  EndProgram();
}

}  // namespace kx
