#pragma once

#include <QTableView>
#include <functional>
#include <vector>

#include "platform/widgets/db_grid_model.h"

namespace kx::widgets {

// A grid over a data source (the windows' DBGrid1, DBGrid2, ...): a table view over a
// TDBGridModel, one row per record, as many rows as fit in it. Only the records shown are
// read; a thousand recipes scroll without being loaded.
//
// It follows the dataset's active record both ways. The current row is always the active
// record's; moving the dataset (a navigator, a search, a filter) moves the current row.
// The user moves the dataset: a click on a row makes its record active, Up and Down go to
// the prior and next record, Page Up and Page Down a page of rows, Ctrl+Home and Ctrl+End
// to the first and last record; moving past the first or last row shows the records
// beyond it. Left, Right, Home and End move between columns. The vertical scroll bar shows
// where the active record stands among all records (its record number of the record
// count; where the dataset cannot tell, only whether it stands at the first, the last or
// in between), and its arrows, page areas, its slider and the mouse wheel move the
// dataset. An error of a move (a pending edit that cannot be posted) is shown in the
// default error box and the current row stays.
//
// Columns are TDBGridColumn: the field, the title, the width in pixels, the alignment of
// the cells and their background; without set columns, one column per visible field.
// Rows have a fixed height from the font. Titles are left-aligned, bold on request.
//
// A read-only grid (the windows' grids) only shows and moves. An editable grid edits the
// active record's cells (double click, F2, or typing), through the model; Escape then
// cancels the dataset's edit.
class TDBGrid : public QTableView {
 public:
  explicit TDBGrid(QWidget* parent = nullptr);

  // The data source is borrowed and may go first.
  void SetDataSource(data::TDataSource* source) { FGridModel->SetDataSource(source); }
  data::TDataSource* DataSource() const { return FGridModel->DataSource(); }
  void SetColumns(std::vector<TDBGridColumn> columns);
  const std::vector<TDBGridColumn>& Columns() const { return FGridModel->Columns(); }
  void SetReadOnly(bool readOnly);
  bool ReadOnly() const { return FGridModel->ReadOnly(); }
  void SetTitleBold(bool bold);
  bool TitleBold() const;

  // The number of record rows the grid has room for.
  int VisibleRowCount() const { return FGridModel->RowCapacity(); }
  TDBGridModel& GridModel() const { return *FGridModel; }

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void verticalScrollbarAction(int action) override;

 private:
  // Runs a move of the dataset (nothing without an open one), shows its error, and puts
  // the current row on the active record.
  void Move(const std::function<void(data::TDataSet&)>& move);
  void FollowActiveRecord();
  void ApplyColumnWidths();
  void UpdateRowCapacity();
  void UpdateScrollBar();

  TDBGridModel* const FGridModel;
  bool FFollowing = false;
  // The scroll bar's value is the active record's number less one (else: 0 first, 1 in
  // between, 2 last).
  bool FPositionKnown = false;
};

}  // namespace kx::widgets
