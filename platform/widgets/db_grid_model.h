#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kx::data {
class TDataSet;
class TDataSource;
class TField;
}  // namespace kx::data

namespace kx::widgets {

// One column of a grid, for instance {u"ELKIDO"_s, u"Elkész.-i idő"_s, 85, Qt::AlignHCenter}.
struct TDBGridColumn {
  TDBGridColumn(QString fieldName, QString title = {}, int width = 0,
                std::optional<Qt::Alignment> alignment = {}, QColor color = {})
      : FieldName(std::move(fieldName)),
        Title(std::move(title)),
        Width(width),
        Alignment(alignment),
        Color(color) {}

  QString FieldName;
  // The title; empty: the field's display name.
  QString Title;
  // In pixels; 0: from the field's display width.
  int Width = 0;
  // Of the cells; unset: the field's alignment (numbers to the right).
  std::optional<Qt::Alignment> Alignment;
  // The cells' background; invalid: the grid's.
  QColor Color;
  // Cells of a read-only column are not edited even in an editable grid.
  bool ReadOnly = false;
};

// The model of a grid over a data source: a table whose rows are the records of the
// grid's data link window, the rows the grid has room for (SetRowCapacity), around the
// dataset's active record. It reads a cell's text from its record's buffer when the view
// asks for it and keeps no copy of the records; moving past the window's edge makes the
// dataset read the next record, and the rows show the window's new records.
//
// It follows the data link's notices: rows appear and go with the records of the window
// (data set changed, scrolled), a record's cells are repainted when it changes, and the
// columns are made again when the dataset opens, closes or its fields change. Every
// notice ends with OnCurrentChanged, so the view can put its current row on the active
// record. A closed dataset, an empty one and a missing data source give no rows.
//
// Columns. Set columns show their fields by name (a name the dataset lacks gives empty
// cells); without set columns there is one column per visible field of the open dataset,
// in field order.
//
// Editing. In a model that is not read-only, the cells of the active row whose column is
// not read-only and whose field can be changed are editable; setData puts the dataset
// into edit state and writes the text with SetText (errors are shown in the default error
// box and refuse the edit).
class TDBGridModel : public QAbstractTableModel {
 public:
  explicit TDBGridModel(QObject* parent = nullptr);
  ~TDBGridModel() override;

  // The data source is borrowed and may go first.
  void SetDataSource(data::TDataSource* source);
  data::TDataSource* DataSource() const;
  // The dataset while the data link is active, else nullptr.
  data::TDataSet* ActiveDataSet() const;

  void SetColumns(std::vector<TDBGridColumn> columns);
  // The columns shown: the set ones, or one per visible field.
  const std::vector<TDBGridColumn>& Columns() const { return FShown; }
  // The field of a column while the dataset is open; else nullptr.
  data::TField* ColumnField(int column) const;

  void SetReadOnly(bool readOnly);
  bool ReadOnly() const { return FReadOnly; }

  // The rows the view has room for (at least 1): the data link's buffer count.
  void SetRowCapacity(int rows);
  int RowCapacity() const;
  // The row of the dataset's active record; -1 without rows.
  int ActiveRow() const;

  // After every notice of the data link (the view follows the active record).
  std::function<void()> OnCurrentChanged;
  // After the columns were made again (the view sets their widths).
  std::function<void()> OnColumnsChanged;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 private:
  class TGridLink;

  void Relayout();
  void RowsChanged();
  void ActiveRecordChanged();
  void CurrentChanged();
  QString CellText(int row, const data::TField& field, bool forEditing) const;

  std::unique_ptr<TGridLink> FLink;
  std::vector<TDBGridColumn> FSetColumns;
  std::vector<TDBGridColumn> FShown;
  std::vector<data::TField*> FFields;  // of FShown, while active
  int FRows = 0;                       // as last announced to the views
  bool FReadOnly = false;
};

}  // namespace kx::widgets
