/*
 * Adapts a data link's window of records to a Qt table model. TGridLink receives the link's
 * notices and sends each to one of three handlers: Relayout rebuilds the columns and all rows,
 * RowsChanged inserts or removes rows to match the record count and repaints the cells, and
 * ActiveRecordChanged repaints one row. Cell text is never cached. Each read uses TRowReader to
 * make the asked row the link's active record for that one read. FShown and FFields are parallel
 * vectors rebuilt together, and FRows lets row changes be announced as differences.
 */
#include "platform/widgets/db_grid_model.h"

#include "platform/data/data_link.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/qt_text.h"

namespace kx::widgets {

namespace {

// Right and centre map to their Qt flags; left justification and any other value fall through to
// AlignLeft.
Qt::Alignment ToQt(data::TAlignment alignment) {
  switch (alignment) {
    case data::taRightJustify:
      return Qt::AlignRight;
    case data::taCenter:
      return Qt::AlignHCenter;
    case data::taLeftJustify:
      break;
  }
  return Qt::AlignLeft;
}

}  // namespace

class TDBGridModel::TGridLink : public data::TDataLink {
 public:
  explicit TGridLink(TDBGridModel& model) : FModel(model) {}

  // Reads another row of the window as the active record while it exists.
  class TRowReader {
   public:
    // The active record is saved before the switch, so the destructor restores exactly what was
    // active; while the reader lives, field reads come from the buffer of row.
    TRowReader(TGridLink& link, int row) : FLink(link), FSaved(link.ActiveRecord()) {
      FLink.SetActiveRecord(row);
    }
    // Restoring in the destructor means a field read that throws in CellText still puts the active
    // record back before the catch runs.
    ~TRowReader() { FLink.SetActiveRecord(FSaved); }
    TRowReader(const TRowReader&) = delete;
    TRowReader& operator=(const TRowReader&) = delete;

   private:
    TGridLink& FLink;
    const int FSaved;
  };

 protected:
  // Activation and layout changes can change the fields, so they rebuild columns and rows; dataset
  // and scroll changes only change rows; record and editing changes affect only the active row.
  void ActiveChanged() override { FModel.Relayout(); }
  void LayoutChanged() override { FModel.Relayout(); }
  void DataSetChanged() override { FModel.RowsChanged(); }
  void DataSetScrolled(int) override { FModel.RowsChanged(); }
  void RecordChanged(data::TField*) override { FModel.ActiveRecordChanged(); }
  void EditingChanged() override { FModel.ActiveRecordChanged(); }

 private:
  TDBGridModel& FModel;
};

TDBGridModel::TDBGridModel(QObject* parent)
    : QAbstractTableModel(parent), FLink(std::make_unique<TGridLink>(*this)) {}

TDBGridModel::~TDBGridModel() {
  // The link goes first, while the model is whole: detaching tells it nothing more.
  FLink.reset();
}

// Relayout runs whether or not the link raised a notice, so columns and rows always match the new
// source.
void TDBGridModel::SetDataSource(data::TDataSource* source) {
  FLink->SetDataSource(source);
  Relayout();
}

data::TDataSource* TDBGridModel::DataSource() const {
  return FLink->DataSource();
}

data::TDataSet* TDBGridModel::ActiveDataSet() const {
  return FLink->Active() ? FLink->DataSet() : nullptr;
}

// An empty vector switches back to one column per visible field of the open dataset.
void TDBGridModel::SetColumns(std::vector<TDBGridColumn> columns) {
  FSetColumns = std::move(columns);
  Relayout();
}

// Negative or too-large columns give nullptr instead of indexing FFields.
data::TField* TDBGridModel::ColumnField(int column) const {
  return column >= 0 && column < static_cast<int>(FFields.size()) ? FFields[column] : nullptr;
}

// Editability is reported through flags, so every cell is announced as changed to make views ask
// again; with no rows there is nothing to announce.
void TDBGridModel::SetReadOnly(bool readOnly) {
  FReadOnly = readOnly;
  if (FRows > 0) emit dataChanged(index(0, 0), index(FRows - 1, columnCount() - 1));
}

// The buffer count is the size of the link's window, so it can change RecordCount; RowsChanged
// then announces the difference.
void TDBGridModel::SetRowCapacity(int rows) {
  FLink->SetBufferCount(rows);
  RowsChanged();
}

int TDBGridModel::RowCapacity() const {
  return FLink->BufferCount();
}

// The link's active record is an index into its window, which is the model row; for example, a
// 10-record window whose third record is active gives row 2.
int TDBGridModel::ActiveRow() const {
  return FRows > 0 ? FLink->ActiveRecord() : -1;
}

// A full reset, because both the columns and the row count may change. FShown comes from the set
// columns, or, while the dataset is active, from its visible fields in field order.
void TDBGridModel::Relayout() {
  beginResetModel();
  data::TDataSet* const dataSet = ActiveDataSet();
  FShown.clear();
  FFields.clear();
  if (!FSetColumns.empty()) {
    FShown = FSetColumns;
  } else if (dataSet != nullptr) {
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
      const data::TField& field = dataSet->Fields()[i];
      if (field.Visible()) FShown.emplace_back(ToQString(field.FieldName()));
    }
  }
  // Every shown column gets one entry, so FFields stays index-aligned with FShown; the entry is
  // nullptr with no active dataset or a name FindField does not find.
  for (const TDBGridColumn& column : FShown) {
    FFields.push_back(dataSet != nullptr ? dataSet->FindField(ToU16(column.FieldName)) : nullptr);
  }
  // Set inside the reset, so views read the new count when endResetModel fires.
  FRows = FLink->RecordCount();
  endResetModel();
  // Runs after the reset, so the handler already sees the new Columns.
  if (OnColumnsChanged) OnColumnsChanged();
  CurrentChanged();
}

// Announces the difference against FRows: with 3 rows announced and 7 records now, rows 3..6 are
// inserted; with 7 and 2, rows 2..6 are removed. All cells are then repainted, because a scroll
// changes which record each row shows without changing the count.
void TDBGridModel::RowsChanged() {
  const int rows = FLink->RecordCount();
  if (rows > FRows) {
    beginInsertRows(QModelIndex(), FRows, rows - 1);
    FRows = rows;
    endInsertRows();
  } else if (rows < FRows) {
    beginRemoveRows(QModelIndex(), rows, FRows - 1);
    FRows = rows;
    endRemoveRows();
  }
  // Both counts must be positive, or the corner indexes would use row or column -1.
  if (FRows > 0 && columnCount() > 0) {
    emit dataChanged(index(0, 0), index(FRows - 1, columnCount() - 1));
  }
  CurrentChanged();
}

// A record or edit-state change affects only the active record's buffer, so only its row is
// repainted.
void TDBGridModel::ActiveRecordChanged() {
  const int row = ActiveRow();
  if (row >= 0 && columnCount() > 0) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  }
  CurrentChanged();
}

void TDBGridModel::CurrentChanged() {
  if (OnCurrentChanged) OnCurrentChanged();
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FRows;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FShown.size());
}

// One field object serves every row; TRowReader points it at row's buffer for this read.
// forEditing picks Text, otherwise DisplayText.
QString TDBGridModel::CellText(int row, const data::TField& field, bool forEditing) const {
  try {
    TGridLink::TRowReader reader(*FLink, row);
    return ToQString(forEditing ? field.Text() : field.DisplayText());
  } catch (const std::exception&) {
    return QString();  // a value that cannot be read is shown as nothing
  }
}

// Indexes past FRows or the column count return nothing, so they never reach FShown or FFields.
QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FRows || index.column() >= columnCount()) return {};
  const TDBGridColumn& column = FShown[index.column()];
  const data::TField* const field = FFields[index.column()];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // A column without a field gives no value at all, not empty text.
      return field == nullptr ? QVariant() : CellText(index.row(), *field, role == Qt::EditRole);
    case Qt::TextAlignmentRole: {
      // A set column alignment wins, then the field's alignment, then left; vertical centring is
      // always added.
      const Qt::Alignment horizontal =
          column.Alignment ? *column.Alignment
                           : (field != nullptr ? ToQt(field->Alignment()) : Qt::AlignLeft);
      return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
      return column.Color.isValid() ? QVariant(column.Color) : QVariant();
    default:
      return {};
  }
}

// Vertical headers and out-of-range sections are left to the base class.
QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  switch (role) {
    case Qt::DisplayRole: {
      const TDBGridColumn& column = FShown[section];
      // The title comes first; otherwise the field's display name, or the column's field name when
      // the dataset lacks the field.
      if (!column.Title.isEmpty()) return column.Title;
      const data::TField* const field = FFields[section];
      return field != nullptr ? ToQString(field->DisplayName()) : column.FieldName;
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

// Editable only when the model, the column and the link are all not read-only, the field exists
// and can be modified, and the row is the active one.
Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const data::TField* const field = ColumnField(index.column());
  if (!FReadOnly && !FShown[index.column()].ReadOnly && field != nullptr && field->CanModify() &&
      index.row() == ActiveRow() && !FLink->ReadOnly()) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // flags is checked again, so calls through the model API obey the view's rules; it also ensures
  // that field is non-null below.
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  data::TField* const field = ColumnField(index.column());
  bool written = false;
  // When Edit returns false, the text is not written and setData returns false; an exception from
  // Edit or SetText also leaves written false.
  RunReportingErrors([&] {
    if (!FLink->Edit()) return;
    field->SetText(ToU16(value.toString()));
    written = true;
  });
  return written;
}

}  // namespace kx::widgets
