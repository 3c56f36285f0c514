#pragma once

#include <QLabel>

#include "platform/widgets/field_binding.h"

namespace kx::widgets {

// A label that shows a field of the current record (its display text) and follows every
// move, such as the number of ingredients of the current recipe. It never edits. Empty
// without a data source, with a closed dataset or an unknown field.
class TDBText : public QLabel {
 public:
  explicit TDBText(QWidget* parent = nullptr);

  // The data source is borrowed and may go first.
  void SetDataSource(data::TDataSource* source) { FBinding.SetDataSource(source); }
  data::TDataSource* DataSource() const { return FBinding.DataSource(); }
  void SetDataField(const QString& name) { FBinding.SetDataField(name); }
  QString DataField() const { return FBinding.DataField(); }
  data::TField* Field() const { return FBinding.Field(); }

 private:
  TFieldBinding FBinding;
};

}  // namespace kx::widgets
