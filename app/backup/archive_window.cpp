/*
 * Builds and wires the archive group and buttons that the backup and restore windows share. The
 * small button asks the subclass for an archive and shows its name and type. "Indul" calls the
 * subclass's Run, and "Alaphelyzet" resets the window. Every show the program makes centres the
 * window, takes v_prdir from the open database and resets it.
 */
#include "app/backup/archive_window.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

#include "app/windows/form_controls.h"
#include "platform/os/paths.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/qt_text.h"

namespace kx {

using namespace Qt::StringLiterals;

// For "mentes" this answers "mentes.zip" and "ZIP állomány.". For "mentes.arj" the name stays and
// the type is "ARJ állomány.", because mid(1) drops the extension's leading dot.
std::optional<TArchiveChoice> ArchiveChoice(const QString& chosen) {
  if (chosen.trimmed().isEmpty()) return std::nullopt;
  const std::u16string extension = ExtractFileExt(widgets::ToU16(chosen));
  if (extension.empty()) return TArchiveChoice{chosen + u".zip"_s, u"ZIP állomány."_s};
  return TArchiveChoice{chosen, widgets::ToQString(extension).mid(1).toUpper() + u" állomány."_s};
}

TArchiveWindow::TArchiveWindow(TDataModule2& data, QWidget* parent, const QString& title,
                               const QString& groupTitle, const QString& chooseHint,
                               const QString& startHint, int middleHeight)
    : QDialog(parent), FData(data) {
  CreateControls(title, groupTitle, chooseHint, startHint, middleHeight);
  ConnectHandlers();
  widgets::InstallEnterMovesFocus(*this);
}

void TArchiveWindow::ConnectHandlers() {
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { ChooseArchive(); });
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, [this] { Run(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { Reset(); });
}

void TArchiveWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, so only the program's own show resets the
  // window.
  if (event->spontaneous()) return;
  form_controls::CenterOnScreen(*this);
  v_prdir = widgets::ToQString(IncludeTrailingDelimiter(FData.VdbDatabase1.Location()));
  Reset();
}

void TArchiveWindow::Reset() {
  Label2->setText(kNotGiven);
  Label4->setText(kNotGiven);
  BitBtn2->setEnabled(false);
}

void TArchiveWindow::ChooseArchive() {
  const std::optional<QString> chosen = AskForArchive();
  if (!chosen) return;
  if (const std::optional<TArchiveChoice> choice = ArchiveChoice(*chosen)) {
    Label2->setText(choice->name);
    Label4->setText(choice->type);
  }
  // A blank choice leaves the labels as they were, so "Indul" keeps whatever state an earlier
  // choice gave it.
  BitBtn2->setEnabled(Label2->text() != kNotGiven);
}

}  // namespace kx
