#include "app/windows/form_controls.h"

#include <QPushButton>

#include "platform/widgets/hint.h"

namespace kx::form_controls {

QLabel* MakeLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                  Qt::Alignment alignment) {
  auto* const label = Make<QLabel>(parent, name, place);
  label->setText(caption);
  label->setAlignment(alignment);
  return label;
}

QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption,
                        const QString& hint, QRect place) {
  auto* const button = Make<QPushButton>(parent, name, place);
  button->setText(caption);
  button->setAutoDefault(false);
  widgets::ApplyHint(*button, hint);
  return button;
}

}  // namespace kx::form_controls
