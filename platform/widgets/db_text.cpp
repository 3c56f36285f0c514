/*
 * A plain-text label fed by a read-only TFieldBinding whose store callback does nothing, so the
 * binding only ever shows the field's display text.
 */
#include "platform/widgets/db_text.h"

#include "platform/data/field.h"
#include "platform/widgets/qt_text.h"

namespace kx::widgets {

TDBText::TDBText(QWidget* parent)
    : QLabel(parent),
      FBinding(
          [this](data::TField* field) {
            setText(field == nullptr ? QString() : ToQString(field->DisplayText()));
          },
          [](data::TField&) {}) {
  setTextFormat(Qt::PlainText);
  FBinding.SetReadOnly(true);
}

}  // namespace kx::widgets
