/*
 * Keeps a QTableView's current row on the active record of a dataset through a TDBGridModel. Keys,
 * clicks, current-row changes and scroll-bar actions are turned into dataset moves and run through
 * Move. Move reports any error and then calls FollowActiveRecord, which puts the selection back on
 * whatever record is active. The model calls back when its columns change, to resize them, and
 * when its current record changes, to follow it. FFollowing blocks re-entry: while the grid sets
 * the current index itself, currentChanged and scroll-bar actions must not start another move. The
 * view never scrolls vertically, and the scroll bar is set from the dataset's position.
 */
#include "platform/widgets/db_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/widgets/error_report.h"

namespace kx::widgets {

// The model is a child of the grid, so it is destroyed with it.
TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), FGridModel(new TDBGridModel(this)) {
  setModel(FGridModel);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Tab leaves the grid instead of moving between cells.
  setTabKeyNavigation(false);
  setWordWrap(false);
  // The bar always shows, because it shows the dataset's position even when every row fits.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  verticalHeader()->hide();
  // A zero minimum lets the fixed height of font height plus 4 hold for small fonts;
  // UpdateRowCapacity divides by this height.
  verticalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Called from the constructor so the edit triggers and the model start out in the editable state
  // together.
  SetReadOnly(false);
  FGridModel->OnColumnsChanged = [this] { ApplyColumnWidths(); };
  FGridModel->OnCurrentChanged = [this] { FollowActiveRecord(); };
}

void TDBGrid::SetColumns(std::vector<TDBGridColumn> columns) {
  FGridModel->SetColumns(std::move(columns));
}

void TDBGrid::SetReadOnly(bool readOnly) {
  FGridModel->SetReadOnly(readOnly);
  setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                           : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
}

void TDBGrid::SetTitleBold(bool bold) {
  QFont font = horizontalHeader()->font();
  font.setBold(bold);
  horizontalHeader()->setFont(font);
}

bool TDBGrid::TitleBold() const {
  return horizontalHeader()->font().bold();
}

// FollowActiveRecord runs even when the move fails or there is no dataset, so the selection always
// returns to the record that is actually active.
void TDBGrid::Move(const std::function<void(data::TDataSet&)>& move) {
  if (data::TDataSet* const dataSet = FGridModel->ActiveDataSet()) {
    RunReportingErrors([&] { move(*dataSet); });
  }
  FollowActiveRecord();
}

void TDBGrid::FollowActiveRecord() {
  // Setting the current index below calls currentChanged; the flag keeps that from starting a move
  // back.
  if (FFollowing) return;
  FFollowing = true;
  const int row = FGridModel->ActiveRow();
  if (row < 0 || FGridModel->columnCount() == 0) {
    selectionModel()->clear();
  } else {
    // Keeps the user's column, clamped to the existing ones. For example, an invalid current index
    // gives column -1, which becomes 0.
    const int column = std::clamp(currentIndex().column(), 0, FGridModel->columnCount() - 1);
    selectionModel()->setCurrentIndex(
        FGridModel->index(row, column),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  UpdateScrollBar();
  FFollowing = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  const int active = FGridModel->ActiveRow();
  // Ignores changes made by FollowActiveRecord and changes within the active row, such as a move
  // between columns.
  if (FFollowing || !current.isValid() || active < 0 || current.row() == active) return;
  // Active row 2 and current row 5 give MoveBy(3).
  const int distance = current.row() - active;
  Move([distance](data::TDataSet& dataSet) { dataSet.MoveBy(distance); });
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  // A page is the number of rows the grid has room for.
  const int page = VisibleRowCount();
  std::function<void(data::TDataSet&)> move;
  switch (event->key()) {
    case Qt::Key_Up:
      move = [](data::TDataSet& dataSet) { dataSet.Prior(); };
      break;
    case Qt::Key_Down:
      move = [](data::TDataSet& dataSet) { dataSet.Next(); };
      break;
    case Qt::Key_PageUp:
      move = [page](data::TDataSet& dataSet) { dataSet.MoveBy(-page); };
      break;
    case Qt::Key_PageDown:
      move = [page](data::TDataSet& dataSet) { dataSet.MoveBy(page); };
      break;
    case Qt::Key_Home:
      // Home and End without Ctrl have no move and fall through to the view, which moves between
      // columns.
      if (control) move = [](data::TDataSet& dataSet) { dataSet.First(); };
      break;
    case Qt::Key_End:
      if (control) move = [](data::TDataSet& dataSet) { dataSet.Last(); };
      break;
    case Qt::Key_Escape:
      // A read-only grid passes Escape on to the view.
      if (!ReadOnly()) move = [](data::TDataSet& dataSet) { dataSet.Cancel(); };
      break;
    default:
      break;
  }
  if (!move) {
    QTableView::keyPressEvent(event);
    return;
  }
  Move(move);
  event->accept();
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const int active = FGridModel->ActiveRow();
  if (index.isValid() && active >= 0 && index.row() != active) {
    const int distance = index.row() - active;
    // The record moves first. Active row 1 and clicked row 4 give MoveBy(3).
    Move([distance](data::TDataSet& dataSet) { dataSet.MoveBy(distance); });
    if (FGridModel->ActiveRow() != index.row()) {  // the move failed
      // A refused move swallows the click so the view does not select the clicked row; the grid
      // still takes the focus.
      setFocus(Qt::MouseFocusReason);
      event->accept();
      return;
    }
  }
  // After a successful move the view handles the click, so the column changes and a double click
  // can start editing.
  QTableView::mousePressEvent(event);
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  UpdateRowCapacity();
}

void TDBGrid::UpdateRowCapacity() {
  const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
  // For example, a 200-pixel viewport with 20-pixel rows gives 10 rows, never fewer than 1; only a
  // change is passed to the model.
  const int rows = std::max(1, viewport()->height() / rowHeight);
  if (rows != FGridModel->RowCapacity()) FGridModel->SetRowCapacity(rows);
}

void TDBGrid::ApplyColumnWidths() {
  const std::vector<TDBGridColumn>& columns = FGridModel->Columns();
  const int charWidth = fontMetrics().averageCharWidth();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    int width = columns[i].Width;
    if (width <= 0) {
      const data::TField* const field = FGridModel->ColumnField(i);
      // A column with no positive width uses the field's display width in average characters plus
      // 8 pixels: 20 characters at 7 pixels give 148. Without a field it uses 64.
      width = field != nullptr ? field->DisplayWidth() * charWidth + 8 : 64;
    }
    horizontalHeader()->resizeSection(i, width);
  }
}

void TDBGrid::updateGeometries() {
  QTableView::updateGeometries();
  // The view's own geometry update resets the bar for its rows, so the dataset position is applied
  // again after it.
  UpdateScrollBar();
}

void TDBGrid::scrollContentsBy(int dx, int dy) {
  // Every row is always in view; the vertical scroll bar moves the dataset instead.
  (void)dy;
  QTableView::scrollContentsBy(dx, 0);
}

void TDBGrid::UpdateScrollBar() {
  QScrollBar* const bar = verticalScrollBar();
  // Blocking signals keeps the range and value set here from scrolling the view.
  const QSignalBlocker blocker(bar);
  data::TDataSet* const dataSet = FGridModel->ActiveDataSet();
  int count = -1;
  int recNo = -1;
  // The count and record number are asked only of a non-empty, sequenced dataset.
  if (dataSet != nullptr && !dataSet->IsEmpty() && dataSet->IsSequenced()) {
    try {
      count = dataSet->RecordCount();
      recNo = dataSet->RecNo();
    } catch (const std::exception&) {
      count = -1;  // the dataset cannot tell: show only where it stands
    }
  }
  // The position counts as known only when 1 ≤ recNo ≤ count. For example, record 250 of 1000
  // gives range 0 to 999 and value 249.
  FPositionKnown = count > 0 && recNo > 0 && recNo <= count;
  bar->setSingleStep(1);
  if (dataSet == nullptr || dataSet->IsEmpty()) {
    bar->setRange(0, 0);
  } else if (FPositionKnown) {
    bar->setRange(0, count - 1);
    bar->setPageStep(VisibleRowCount());
    bar->setValue(recNo - 1);
  } else {
    bar->setRange(0, 2);
    bar->setPageStep(1);
    // Otherwise three positions: 0 at the start, 2 at the end, 1 in between.
    bar->setValue(dataSet->Bof() ? 0 : dataSet->Eof() ? 2 : 1);
  }
}

void TDBGrid::verticalScrollbarAction(int action) {
  // The base call runs first, so sliderPosition already holds where the action aims.
  QTableView::verticalScrollbarAction(action);
  if (FFollowing) return;
  const QScrollBar* const bar = verticalScrollBar();
  const int target = bar->sliderPosition();
  const int page = VisibleRowCount();
  if (FPositionKnown) {
    Move([target](data::TDataSet& dataSet) {
      // Target 9 with RecNo 5 gives distance 9 − 4 = 5, so MoveBy(5) reaches record 10.
      const int distance = target - (dataSet.RecNo() - 1);
      if (distance != 0) dataSet.MoveBy(distance);
    });
    return;
  }
  const int before = bar->value();
  Move([&](data::TDataSet& dataSet) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd:
        dataSet.Next();
        break;
      case QAbstractSlider::SliderSingleStepSub:
        dataSet.Prior();
        break;
      case QAbstractSlider::SliderPageStepAdd:
        dataSet.MoveBy(page);
        break;
      case QAbstractSlider::SliderPageStepSub:
        dataSet.MoveBy(-page);
        break;
      default:  // the slider or the wheel: to an end, or one record that way
        // With range 0 to 2, a drag to 0 goes to the first record and a drag to 2 to the last. Any
        // other change moves one record in its direction.
        if (target <= bar->minimum()) {
          dataSet.First();
        } else if (target >= bar->maximum()) {
          dataSet.Last();
        } else if (target != before) {
          dataSet.MoveBy(target > before ? 1 : -1);
        }
        break;
    }
  });
}

}  // namespace kx::widgets
