// The log window's controls: the number of log lines, "Befejezés" and the log's grid with
// its columns.
#include <QLabel>
#include <QPushButton>

#include "app/backup/form124.h"
#include "app/schema/recipe_schema.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/db_grid.h"

namespace kx {

using namespace Qt::StringLiterals;
using form_controls::Field;
using widgets::TDBGridColumn;

namespace {

// The window is fixed at 900×440. With an 8 px margin and a 34 px top strip, the grid gets 900−16
// = 884 px of width and 440−16−34 = 390 px of height.
constexpr int kWidth = 900;
constexpr int kHeight = 440;
constexpr int kMargin = 8;
constexpr int kTopHeight = 34;

}  // namespace

void TForm124::CreateControls() {
  form_controls::SetUpFixedWindow(*this, u"Form124"_s, u" Mentési napló megtekintése:"_s,
                                  {kWidth, kHeight});
  setModal(true);

  Label1 = form_controls::MakeLabel(*this, u"Label1"_s, u"Napló sorainak száma"_s,
                                    {kMargin, kMargin, 150, 26});
  // Label2 starts at 8+154 = 162, leaving 4 px after Label1, which ends at 158.
  Label2 =
      form_controls::MakeBoldLabel(*this, u"Label2"_s, u"0"_s, {kMargin + 154, kMargin, 80, 26});
  // The button's x is 900−8−120 = 772. Its y of 6 and height of 30 give it the same centre (21) as
  // the 26 px labels at y 8.
  BitBtn1 = form_controls::MakeCloseButton(*this, u"BitBtn1"_s,
                                           {kWidth - kMargin - 120, kMargin - 2, 120, 30}, true);

  // The grid starts at y = 8+34 = 42 below the top strip.
  DBGrid1 = form_controls::Make<widgets::TDBGrid>(
      *this, u"DBGrid1"_s,
      {kMargin, kMargin + kTopHeight, kWidth - 2 * kMargin, kHeight - 2 * kMargin - kTopHeight});
  DBGrid1->SetReadOnly(true);
  DBGrid1->SetTitleBold(true);
  // Columns given no alignment, or {}, are read back as left-aligned by the tests.
  DBGrid1->SetColumns({
      // Wide enough for the date and the time in the program's font.
      TDBGridColumn(Field(schema::kDAT), u"Dátum"_s, 150, Qt::AlignCenter,
                    widgets::HighlightColor()),
      TDBGridColumn(Field(schema::kMUC), u"Művelet"_s, 120, Qt::AlignCenter,
                    widgets::PaleGreenColor()),
      TDBGridColumn(Field(schema::kCFALL), u"Cél / Forrás állomány"_s, 414),
      TDBGridColumn(Field(schema::kMERET), u"Méret [byte]"_s, 95, Qt::AlignCenter),
      TDBGridColumn(Field(schema::kVEDELEM), u"Védelem"_s, 70, Qt::AlignCenter),
      TDBGridColumn(Field(schema::kEREDM), u"Eredmény"_s, 378, {}, widgets::SkyBlueColor()),
  });
  // The grid shows rows in whatever index tbl_M_Naplo has; FormShow sets it to DAT on each show.
  DBGrid1->SetDataSource(&FData.dsr_M_Naplo);
}

}  // namespace kx
