#include "app/backup/form124.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include "platform/widgets/colors.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/hint.h"

namespace kx {

using namespace Qt::StringLiterals;
using widgets::TDBGridColumn;

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 440;
constexpr int kMargin = 8;
constexpr int kTopHeight = 34;

}  // namespace

TForm124::TForm124(TDataModule2& data, QWidget* parent) : QDialog(parent), FData(data) {
  setObjectName(u"Form124"_s);
  setWindowTitle(u" Mentési napló megtekintése:"_s);
  setModal(true);
  setFixedSize(kWidth, kHeight);

  Label1 = new QLabel(u"Napló sorainak száma"_s, this);
  Label1->setObjectName(u"Label1"_s);
  Label1->setGeometry(kMargin, kMargin, 150, 26);
  Label2 = new QLabel(u"0"_s, this);
  Label2->setObjectName(u"Label2"_s);
  Label2->setGeometry(kMargin + 154, kMargin, 80, 26);
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);

  BitBtn1 = new QPushButton(u"Befejezés"_s, this);
  BitBtn1->setObjectName(u"BitBtn1"_s);
  BitBtn1->setGeometry(kWidth - kMargin - 120, kMargin - 2, 120, 30);
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  BitBtn1->setAutoDefault(false);
  widgets::ApplyHint(*BitBtn1, u"Befejezés !"_s);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

  DBGrid1 = new widgets::TDBGrid(this);
  DBGrid1->setObjectName(u"DBGrid1"_s);
  DBGrid1->setGeometry(kMargin, kMargin + kTopHeight, kWidth - 2 * kMargin,
                       kHeight - 2 * kMargin - kTopHeight);
  DBGrid1->SetReadOnly(true);
  DBGrid1->SetTitleBold(true);
  DBGrid1->SetColumns({
      // Wide enough for the date and the time in the program's font.
      TDBGridColumn(u"DAT"_s, u"Dátum"_s, 150, Qt::AlignCenter, widgets::HighlightColor()),
      TDBGridColumn(u"MUC"_s, u"Művelet"_s, 120, Qt::AlignCenter, widgets::PaleGreenColor()),
      TDBGridColumn(u"CFALL"_s, u"Cél / Forrás állomány"_s, 414),
      TDBGridColumn(u"MERET"_s, u"Méret [byte]"_s, 95, Qt::AlignCenter),
      TDBGridColumn(u"VEDELEM"_s, u"Védelem"_s, 70, Qt::AlignCenter),
      TDBGridColumn(u"EREDM"_s, u"Eredmény"_s, 378, {}, widgets::SkyBlueColor()),
  });
  DBGrid1->SetDataSource(&FData.dsr_M_Naplo);
}

void TForm124::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  if (const QScreen* const shown = screen()) {
    move(shown->availableGeometry().center() - rect().center());
  }
  FormShow();
}

void TForm124::FormShow() {
  widgets::RunReportingErrors([this] {
    FData.tbl_M_Naplo.SetIndexName(u"DAT"_s.toStdU16String());
    Label2->setText(QString::number(FData.tbl_M_Naplo.RecordCount()));
  });
}

}  // namespace kx
