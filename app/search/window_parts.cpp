/*
 * Builds the shared parts of the search windows: a fixed-height toolbar frame across the top,
 * plain-text labels, push buttons with hints, and a close button set at the toolbar's right end
 * and centred in its height.
 */
#include "app/search/window_parts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "platform/widgets/hint.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

constexpr int kToolbarHeight = 44;
constexpr int kButtonWidth = 98;
constexpr int kButtonHeight = 30;

}  // namespace

QFrame* MakeToolbar(QWidget& window, int width) {
  auto* const bar = new QFrame(&window);
  bar->setObjectName(u"ToolBar1"_s);
  bar->setFrameShape(QFrame::StyledPanel);
  bar->setGeometry(0, 0, width, kToolbarHeight);
  return bar;
}

QLabel* MakeLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                  Qt::Alignment alignment) {
  auto* const label = new QLabel(caption, &parent);
  label->setObjectName(name);
  // Plain text keeps captions from being read as rich text markup.
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(place);
  label->setAlignment(alignment);
  return label;
}

QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption,
                        const QString& hint, QRect place) {
  auto* const button = new QPushButton(caption, &parent);
  button->setObjectName(name);
  button->setGeometry(place);
  // Not auto-default, so the button does not become a dialog's default on focus and Enter alone
  // does not press it.
  button->setAutoDefault(false);
  widgets::ApplyHint(*button, hint);
  return button;
}

QPushButton* MakeCloseButton(QWidget& toolbar, int width, const QString& name) {
  QPushButton* const button =
      MakeButton(toolbar, name, u"Befejezés"_s, u"Befejezés !"_s,
                 {width - kButtonWidth - 6, (kToolbarHeight - kButtonHeight) / 2, kButtonWidth,
                  kButtonHeight});
  button->setIcon(button->style()->standardIcon(QStyle::SP_DialogCloseButton));
  return button;
}

}  // namespace kx
