// The statistics windows' query and controls: the toolbar with the counter and
// "Befejezés", and the grid of values and counts.
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/statistics/statistics_window.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/db_grid.h"

namespace kx {

using namespace Qt::StringLiterals;
using widgets::TDBGridColumn;

namespace {

// The window has a fixed size, and the grid fills what the toolbar and margins leave: 340−2·8 =
// 324 wide and 380−52−8 = 320 high, where 52 = 44+8.
constexpr int kWidth = 340;
constexpr int kHeight = 380;
constexpr int kToolbarHeight = 44;
constexpr int kMargin = 8;

}  // namespace

void TStatisticsWindow::CreateControls(const TStatisticsDesign& design) {
  Query1.SetName(u"Query1");
  Query1.SetDatabaseName(u"VdbDatabase1");
  Query1.SetSQL(design.statement);
  Query1.SetRequestLive(false);
  Query1.SetRequestStable(false);
  Query1.SetUniDirectional(false);
  Query1.SetFilter(u"");
  // The filter is empty, so every row of the query shows; the tests compare these rows with a full
  // count.
  Query1.SetFiltered(true);
  DataSource1.SetName(u"DataSource1");
  DataSource1.SetDataSet(&Query1);

  form_controls::SetUpFixedWindow(*this, design.name, design.title, {kWidth, kHeight});
  setModal(true);

  QFrame* const bar = form_controls::MakeToolbar(*this, kWidth, kToolbarHeight);
  const form_controls::TCounter counter =
      form_controls::MakeCounter(*bar, design.counterCaption, u"0"_s, kMargin, 4, 150);
  Label1 = counter.caption;
  Label2 = counter.number;
  // The button ends 6 pixels short of the toolbar's right edge: 340−104+98 = 334.
  BitBtn1 = form_controls::MakeCloseButton(*bar, u"BitBtn1"_s, {kWidth - 104, 7, 98, 30}, true);

  const int top = kToolbarHeight + kMargin;
  DBGrid1 = form_controls::Make<widgets::TDBGrid>(
      *this, u"DBGrid1"_s, {kMargin, top, kWidth - 2 * kMargin, kHeight - top - kMargin});
  DBGrid1->SetReadOnly(true);
  DBGrid1->SetTitleBold(true);
  // The second column's field name is COUNT([column]), for example COUNT([ETELTIP]). This is the
  // name the query gives its count field, as the tests check against its field definitions.
  DBGrid1->SetColumns({
      TDBGridColumn(design.column, design.columnTitle, 200),
      TDBGridColumn(u"COUNT(["_s + design.column + u"])"_s, u"Tárolva"_s, 68, Qt::AlignCenter),
  });
  DBGrid1->SetDataSource(&DataSource1);
}

}  // namespace kx
