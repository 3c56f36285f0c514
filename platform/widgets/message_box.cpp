/*
 * Routes the program's message boxes through one replaceable service; MessageBoxes answers the one
 * set by SetMessageBoxService, else a function-local static Qt service. All three Qt calls go
 * through RunBox, which builds one application-modal plain-text box, runs it and maps the clicked
 * button back to a standard button.
 */
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace kx::widgets {

namespace {

// The window a box belongs to: the modal window on top, else the active window.
QWidget* BoxParent() {
  // A modal window on top comes first so the box sits over it; with neither, the parent is
  // nullptr.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

// Shows a box with the given icon and buttons; answers the button pressed.
QMessageBox::StandardButton RunBox(QMessageBox::Icon icon, const QString& caption,
                                   const QString& text, bool yesNo) {
  QMessageBox box(icon, caption, text, QMessageBox::NoButton, BoxParent());
  box.setWindowModality(Qt::ApplicationModal);
  // Plain text, so markup-like characters in the message show as written.
  box.setTextFormat(Qt::PlainText);
  if (yesNo) {
    box.addButton(QMessageBox::Yes)->setText(QStringLiteral("Igen"));
    box.addButton(QMessageBox::No)->setText(QStringLiteral("Nem"));
    box.setDefaultButton(QMessageBox::Yes);
    // Escape presses No, so a question closed that way answers false.
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.addButton(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  }
  box.exec();
  auto* const clicked = box.clickedButton();
  // When no button was clicked the result is NoButton, which Ask counts as No.
  return clicked == nullptr ? QMessageBox::NoButton : box.standardButton(clicked);
}

TQtMessageBoxService& QtService() {
  static TQtMessageBoxService service;
  return service;
}

TMessageBoxService* current = nullptr;

}  // namespace

void TQtMessageBoxService::Show(const QString& caption, const QString& text) {
  RunBox(QMessageBox::NoIcon, caption, text, false);
}

bool TQtMessageBoxService::Ask(const QString& caption, const QString& text) {
  return RunBox(QMessageBox::NoIcon, caption, text, true) == QMessageBox::Yes;
}

void TQtMessageBoxService::ShowError(const QString& text) {
  RunBox(QMessageBox::Critical, QApplication::applicationDisplayName(), text, false);
}

TMessageBoxService& MessageBoxes() {
  return current != nullptr ? *current : QtService();
}

TMessageBoxService* SetMessageBoxService(TMessageBoxService* service) {
  TMessageBoxService* const previous = current;
  current = service;
  return previous;
}

}  // namespace kx::widgets
