/*
 * Runs the about box. The constructor builds the controls, then wires the two contact labels
 * through this dialog's event filter and the two buttons to their slots. Each show that is not
 * spontaneous centres the box, checks again whether the system-information program exists, and
 * re-reads the five values through the injected sources. Contact-line clicks and the
 * system-information button go to the shell service, and the close button goes to QDialog::accept.
 */
#include "app/about/about_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <utility>

#include "app/windows/form_controls.h"
#include "platform/os/system_info.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/shell.h"
#include "platform/widgets/wait_cursor.h"

namespace kx {

// The picture is looked up in the executable's directory, not the working directory, so it is
// found however the program was started.
TAboutBoxSources TAboutBoxSources::Default() {
  return {QDir(QCoreApplication::applicationDirPath()).filePath(kAboutPictureFileName),
          QString::fromUtf8(os::kSystemInformationProgram), [] { return ReadAboutValues(); }};
}

TForm136::TForm136(QWidget* parent, TAboutBoxSources sources)
    : QDialog(parent), FSources(std::move(sources)) {
  // ConnectHandlers dereferences the label and button pointers that CreateControls fills in, so
  // this order is required.
  CreateControls();
  ConnectHandlers();
}

void TForm136::ConnectHandlers() {
  FLabel9->installEventFilter(this);
  FLabel10->installEventFilter(this);
  connect(FBitBtn2, &QPushButton::clicked, this, &TForm136::BitBtn2Click);
  connect(FBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm136::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // the window system showing it again after a minimise
  form_controls::CenterOnScreen(*this);
  FormShow();
}

// The button's enabled state is decided on every showing, so a program installed or removed while
// the box was hidden is noticed the next time.
void TForm136::FormShow() {
  FBitBtn2->setEnabled(
      os::SystemInformationProgramExists(FSources.systemInformationProgram.toUtf8().constData()));
  TAboutValues values;
  // Values that cannot be read leave the lines empty; the box opens all the same.
  widgets::RunReportingErrors([&] {
    // The wait cursor is released when the lambda returns or throws, so the cursor comes back
    // whether or not reading succeeds.
    const widgets::TWaitCursor wait;
    values = FSources.readValues();
  });
  // This order matches the rows built top to bottom, Label16 to Label20.
  const QString texts[5] = {values.operatingSystem, values.processorType, values.processorSpeed,
                            values.physicalMemory, values.memoryInUse};
  for (int row = 0; row < 5; ++row) FValues[row]->setText(texts[row]);
}

bool TForm136::eventFilter(QObject* watched, QEvent* event) {
  // A click: the left button let go over the line it was pressed on.
  const auto clicked = [&](const QLabel* line) {
    if (watched != line || event->type() != QEvent::MouseButtonRelease) return false;
    // The cast is reached only after the event type was checked to be a mouse release.
    const auto* const mouse = static_cast<QMouseEvent*>(event);
    // The release point is tested against the label's own rect, so a press that is dragged off the
    // line and released elsewhere does nothing.
    return mouse->button() == Qt::LeftButton && line->rect().contains(mouse->position().toPoint());
  };
  if (clicked(FLabel9)) {
    Label9Click();
    // Returning true consumes the release, so nothing else handles it.
    return true;
  }
  if (clicked(FLabel10)) {
    Label10Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TForm136::Label9Click() {
  widgets::Shell().ComposeMail(kAboutMailAddress);
}

void TForm136::Label10Click() {
  widgets::Shell().OpenAddress(kAboutWebAddress);
}

void TForm136::BitBtn2Click() {
  widgets::Shell().StartProgram(FSources.systemInformationProgram, {}, QString());
}

void ShowAboutBox(QWidget* parent, TAboutBoxSources sources) {
  form_controls::ShowModal<TForm136>(parent, std::move(sources));
}

}  // namespace kx
