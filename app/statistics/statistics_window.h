#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "dataset/components/vdb_query.h"
#include "platform/data/data_source.h"

class QLabel;
class QPushButton;

namespace kx::widgets {
class TDBGrid;
}

namespace kx {

// What tells one statistics window from the other: the window's name and title, the
// counter's caption, the statement's lines, and the grouped column with its title.
struct TStatisticsDesign {
  QString name;
  QString title;
  QString counterCaption;
  std::vector<std::u16string> statement;
  QString column;
  QString columnTitle;
};

// A window that shows how the stored recipes divide by the values of one column: a
// read-only grid with a row per distinct non-empty value and the number of recipes that
// have it ("Tárolva"), in the order the grouping statement returns them, the number of
// rows in the counter, and "Befejezés". The window owns its query (Query1, on the database
// "VdbDatabase1"), which reads the table itself: a filter on the main window's list
// changes nothing.
//
// Showing the window runs the statement and fills the counter (a database error is shown
// in the default error box and leaves the counter at "0"); hiding it closes the query, so
// that every showing counts the data as it is then. Fixed size, centred.
class TStatisticsWindow : public QDialog {
 public:
  dataset::TVdbQuery Query1;
  data::TDataSource DataSource1;

  QLabel* Label1 = nullptr;             // the counter's caption
  QLabel* Label2 = nullptr;             // the number of rows
  QPushButton* BitBtn1 = nullptr;       // "Befejezés"
  widgets::TDBGrid* DBGrid1 = nullptr;  // the values and their counts

 protected:
  TStatisticsWindow(const TStatisticsDesign& design, QWidget* parent);

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Builds the query and the controls (statistics_window_layout.cpp).
  void CreateControls(const TStatisticsDesign& design);
  void FormShow();
};

}  // namespace kx
