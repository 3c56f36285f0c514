/*
 * Builds the navigator's row of tool buttons, each with a painted icon and an object name from
 * kButtonNames, and keeps their enabled state in step with the dataset. A private data link calls
 * UpdateButtons on every activation, change, scroll or editing notice. BtnClick runs the chosen
 * dataset operation through RunReportingErrors and then refreshes the buttons itself. The
 * navigator owns the link and releases it first in its destructor.
 */
#include "platform/widgets/db_navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include "platform/data/data_link.h"
#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/hint.h"
#include "platform/widgets/message_box.h"

namespace kx::widgets {

namespace {

// Indexed by TNavigateBtn value, so the entries must stay in the enum's order.
constexpr std::array<const char*, kNavigateButtonCount> kButtonNames = {
    "First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"};

// A triangle pointing left or right with its tip at x, in a 16-pixel square.
QPainterPath Arrow(qreal tip, bool right) {
  // The base lies 5 pixels behind the tip, so Arrow(11, true) spans x 6 to 11 and y 3 to 13, with
  // its point at (11, 8).
  const qreal base = right ? tip - 5 : tip + 5;
  QPainterPath path;
  path.moveTo(base, 3);
  path.lineTo(tip, 8);
  path.lineTo(base, 13);
  path.closeSubpath();
  return path;
}

// The button's picture, drawn in the text colour on a 16-pixel square.
QIcon ButtonIcon(TNavigateBtn button, const QColor& color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.setBrush(color);
  switch (button) {
    case nbFirst:
      // The bar covers x 3 to 5, and the left-pointing arrow's base sits at 11 with its tip at 6,
      // right against the bar.
      painter.fillRect(QRectF(3, 3, 2, 10), color);
      painter.drawPath(Arrow(6, false));
      break;
    case nbPrior:
      painter.drawPath(Arrow(5, false));
      break;
    case nbNext:
      painter.drawPath(Arrow(11, true));
      break;
    case nbLast:
      painter.fillRect(QRectF(11, 3, 2, 10), color);
      painter.drawPath(Arrow(10, true));
      break;
    case nbInsert:
      painter.drawLine(QPointF(8, 3), QPointF(8, 13));
      // Insert draws the vertical stroke and falls through to the horizontal one, giving a plus;
      // Delete draws only the minus.
      [[fallthrough]];
    case nbDelete:
      painter.drawLine(QPointF(3, 8), QPointF(13, 8));
      break;
    case nbEdit: {
      QPainterPath up;
      up.moveTo(3, 11);
      up.lineTo(8, 5);
      up.lineTo(13, 11);
      up.closeSubpath();
      painter.drawPath(up);
      break;
    }
    case nbPost:
      painter.setBrush(Qt::NoBrush);
      painter.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
      break;
    case nbCancel:
      painter.drawLine(QPointF(4, 4), QPointF(12, 12));
      painter.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    case nbRefresh:
      painter.setBrush(Qt::NoBrush);
      // Angles are in sixteenths of a degree: the arc starts at 12 o'clock and sweeps 270 degrees
      // counter-clockwise, leaving the top-right quarter open for the arrowhead.
      painter.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
      painter.setBrush(color);
      // Arrow(12, true) shifted by (-3, -5) puts its tip at (9, 3), beside the arc's upper end at
      // (8, 3).
      painter.drawPath(Arrow(12, true).translated(-3, -5));
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

// Follows the dataset's moves and states for the buttons.
class TDBNavigator::TNavigatorLink : public data::TDataLink {
 public:
  explicit TNavigatorLink(TDBNavigator& navigator) : FNavigator(navigator) {}

 protected:
  void ActiveChanged() override { FNavigator.UpdateButtons(); }
  void DataSetChanged() override { FNavigator.UpdateButtons(); }
  void DataSetScrolled(int) override { FNavigator.UpdateButtons(); }
  void EditingChanged() override { FNavigator.UpdateButtons(); }

 private:
  TDBNavigator& FNavigator;
};

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent), FLink(std::make_unique<TNavigatorLink>(*this)) {
  auto* const layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const QColor color = palette().color(QPalette::ButtonText);
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    const auto kind = static_cast<TNavigateBtn>(i);
    auto* const button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(kButtonNames[i]));
    button->setIcon(ButtonIcon(kind, color));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setFocusPolicy(Qt::NoFocus);
    // kind is captured by value, so each lambda keeps its own button kind after the loop variable
    // moves on.
    connect(button, &QToolButton::clicked, this, [this, kind] { BtnClick(kind); });
    layout->addWidget(button);
    FButtons[i] = button;
  }
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
  FLink.reset();  // no notices into a half-destroyed navigator
}

void TDBNavigator::SetDataSource(data::TDataSource* source) {
  FLink->SetDataSource(source);
  UpdateButtons();
}

data::TDataSource* TDBNavigator::DataSource() const {
  return FLink->DataSource();
}

void TDBNavigator::SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons) {
  // Hidden buttons take no space in the layout, so the shown ones share the width.
  for (QToolButton* button : FButtons) button->hide();
  for (TNavigateBtn button : buttons) FButtons[button]->show();
}

void TDBNavigator::SetHint(TNavigateBtn button, const QString& hint) {
  ApplyHint(*FButtons[button], hint);
}

void TDBNavigator::UpdateButtons() {
  // An inactive link counts as no dataset, so a closed dataset disables every button, just as a
  // missing source does.
  data::TDataSet* const dataSet = FLink->Active() ? FLink->DataSet() : nullptr;
  const bool active = dataSet != nullptr;
  // The link's own ReadOnly can forbid changes even when the dataset allows them.
  const bool canModify = active && dataSet->CanModify() && !FLink->ReadOnly();
  const bool editing =
      active && (dataSet->State() == data::dsEdit || dataSet->State() == data::dsInsert);
  // The short-circuit on active keeps a null dataSet from being dereferenced. At the first record,
  // First and Prior go grey, which the tests read as "0011".
  FButtons[nbFirst]->setEnabled(active && !dataSet->Bof());
  FButtons[nbPrior]->setEnabled(active && !dataSet->Bof());
  FButtons[nbNext]->setEnabled(active && !dataSet->Eof());
  FButtons[nbLast]->setEnabled(active && !dataSet->Eof());
  FButtons[nbInsert]->setEnabled(canModify);
  FButtons[nbDelete]->setEnabled(canModify && !dataSet->IsEmpty());
  FButtons[nbEdit]->setEnabled(canModify && !editing);
  FButtons[nbPost]->setEnabled(editing);
  FButtons[nbCancel]->setEnabled(editing);
  FButtons[nbRefresh]->setEnabled(active);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  data::TDataSet* const dataSet = FLink->Active() ? FLink->DataSet() : nullptr;
  // A click without an open dataset does nothing and also skips the button refresh.
  if (dataSet == nullptr) return;
  // An error is shown and swallowed here, so UpdateButtons below still runs and reflects whatever
  // state the dataset was left in, such as still editing after a failed post.
  RunReportingErrors([&] {
    switch (button) {
      case nbFirst:
        dataSet->First();
        break;
      case nbPrior:
        dataSet->Prior();
        break;
      case nbNext:
        dataSet->Next();
        break;
      case nbLast:
        dataSet->Last();
        break;
      case nbInsert:
        dataSet->Insert();
        break;
      case nbDelete:
        // With confirmation on, a false answer from Ask skips Delete; with it off, no question is
        // asked.
        if (!FConfirmDelete ||
            MessageBoxes().Ask(QStringLiteral("Figyelem:"), QStringLiteral("Törli a rekordot ?"))) {
          dataSet->Delete();
        }
        break;
      case nbEdit:
        dataSet->Edit();
        break;
      case nbPost:
        dataSet->Post();
        break;
      case nbCancel:
        dataSet->Cancel();
        break;
      case nbRefresh:
        dataSet->Refresh();
        break;
    }
  });
  UpdateButtons();
}

}  // namespace kx::widgets
