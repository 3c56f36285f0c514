/*
 * Builds the fixed-position controls that windows are laid out with. Every control is made through
 * Make, so it gets its object name and its geometry in its parent before any further setup. Bold
 * labels, the close button and the counter are built on MakeLabel and MakeButton, so a change to
 * those reaches them too. The remaining helpers name and fix a window, chain the tab order,
 * highlight an input and centre a window on its screen.
 */
#include "app/windows/form_controls.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "platform/widgets/colors.h"
#include "platform/widgets/hint.h"

namespace kx::form_controls {

using namespace Qt::StringLiterals;

namespace {

// The caption row of a counter is 17 pixels tall, and the number row of 19 pixels sits directly
// below it.
constexpr int kCaptionHeight = 17;
constexpr int kNumberHeight = 19;

}  // namespace

QLabel* MakeLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                  Qt::Alignment alignment) {
  auto* const label = Make<QLabel>(parent, name, place);
  // Plain text format makes any markup characters in a caption show literally.
  label->setTextFormat(Qt::PlainText);
  label->setText(caption);
  label->setAlignment(alignment);
  return label;
}

QLabel* MakeBoldLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                      Qt::Alignment alignment) {
  QLabel* const label = MakeLabel(parent, name, caption, place, alignment);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption,
                        const QString& hint, QRect place, QStyle::StandardPixmap icon) {
  auto* const button = Make<QPushButton>(parent, name, place);
  button->setText(caption);
  // kNoIcon (SP_CustomBase) marks "no icon", so the style is never asked for it.
  if (icon != kNoIcon) button->setIcon(button->style()->standardIcon(icon));
  button->setAutoDefault(false);
  widgets::ApplyHint(*button, hint);
  return button;
}

QPushButton* MakeCloseButton(QWidget& parent, const QString& name, QRect place, bool withIcon) {
  return MakeButton(parent, name, u"Befejezés"_s, u"Befejezés !"_s, place,
                    withIcon ? QStyle::SP_DialogCloseButton : kNoIcon);
}

QFrame* MakeToolbar(QWidget& client, int width, int height) {
  auto* const bar = Make<QFrame>(client, u"ToolBar1"_s, {0, 0, width, height});
  bar->setFrameShape(QFrame::StyledPanel);
  return bar;
}

TCounter MakeCounter(QWidget& toolbar, const QString& caption, const QString& number, int left,
                     int top, int width) {
  return {
      MakeLabel(toolbar, u"Label1"_s, caption, {left, top, width, kCaptionHeight}, Qt::AlignCenter),
      MakeBoldLabel(toolbar, u"Label2"_s, number,
                    {left, top + kCaptionHeight, width, kNumberHeight}, Qt::AlignCenter)};
}

void Highlight(QWidget& input) {
  // For an editable combo box, its line edit is colored and the box itself is not. A non-editable
  // box gets the style directly.
  if (auto* const box = qobject_cast<QComboBox*>(&input); box && box->lineEdit()) {
    Highlight(*box->lineEdit());
    return;
  }
  input.setStyleSheet(u"background-color: %1;"_s.arg(widgets::HighlightColor().name()));
}

void SetUpFixedWindow(QWidget& window, const QString& name, const QString& title, QSize size) {
  window.setObjectName(name);
  window.setWindowTitle(title);
  window.setFixedSize(size);
}

void SetTabOrder(const std::vector<QWidget*>& controls) {
  QWidget* previous = nullptr;
  for (QWidget* control : controls) {
    // The first control only starts the chain. Each later one is placed after its predecessor, so
    // n controls make n−1 links.
    if (previous != nullptr) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}

void CenterOnScreen(QWidget& window) {
  // The primary screen is used while the window has no screen yet. With no screen at all, the
  // window is left where it is.
  const QScreen* const screen =
      window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The frame geometry is used, so the whole window including its frame is centred, not just its
  // client area.
  QRect place = window.frameGeometry();
  place.moveCenter(screen->availableGeometry().center());
  window.move(place.topLeft());
}

}  // namespace kx::form_controls
