// The archive group and the buttons the backup and restore windows share: captions, hints
// and places.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/backup/archive_window.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/hint.h"

namespace kx {

using namespace Qt::StringLiterals;
using form_controls::MakeBoldLabel;
using form_controls::MakeButton;
using form_controls::MakeLabel;

namespace {

constexpr int kWidth = 460;
constexpr int kMargin = 8;
constexpr int kGroupHeight = 80;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 30;

}  // namespace

// The middle space starts below the group box with a margin on each side: 8 + 80 + 8 = 96.
int TArchiveWindow::MiddleTop() const {
  return kMargin + kGroupHeight + kMargin;
}

int TArchiveWindow::Width() {
  return kWidth;
}

void TArchiveWindow::CreateControls(const QString& title, const QString& groupTitle,
                                    const QString& chooseHint, const QString& startHint,
                                    int middleHeight) {
  setWindowTitle(title);
  setModal(true);

  // The group spans the window's width less both margins, 460 - 16 = 444 pixels. The controls
  // inside it are placed relative to the group.
  GroupBox1 = form_controls::Make<QGroupBox>(
      *this, u"GroupBox1"_s, {kMargin, kMargin, kWidth - 2 * kMargin, kGroupHeight});
  GroupBox1->setTitle(groupTitle);
  SpeedButton1 = form_controls::Make<QToolButton>(*GroupBox1, u"SpeedButton1"_s, {10, 30, 28, 28});
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  widgets::ApplyHint(*SpeedButton1, chooseHint);
  Label1 = MakeLabel(*GroupBox1, u"Label1"_s, u"Név:"_s, {50, 24, 50, 20});
  Label2 = MakeBoldLabel(*GroupBox1, u"Label2"_s, kNotGiven, {100, 24, 330, 20});
  Label3 = MakeLabel(*GroupBox1, u"Label3"_s, u"Típus:"_s, {50, 48, 50, 20});
  Label4 = MakeBoldLabel(*GroupBox1, u"Label4"_s, kNotGiven, {100, 48, 330, 20});

  // For a middleHeight of 100 the buttons sit at 96 + 100 + 8 = 204, and setFixedSize makes the
  // window 204 + 30 + 8 = 242 pixels high.
  const int buttonsTop = MiddleTop() + middleHeight + kMargin;
  BitBtn2 = MakeButton(*this, u"BitBtn2"_s, u"Indul"_s, startHint,
                       {kMargin, buttonsTop, kButtonWidth, kButtonHeight}, QStyle::SP_MediaPlay);
  // "Alaphelyzet" is centred: (460 - 120) / 2 = 170.
  BitBtn3 = MakeButton(*this, u"BitBtn3"_s, u"Alaphelyzet"_s,
                       u"Adatok és értékek alaphelyzetbe állítása !"_s,
                       {(kWidth - kButtonWidth) / 2, buttonsTop, kButtonWidth, kButtonHeight},
                       QStyle::SP_BrowserReload);
  // "Befejezés" is aligned to the right margin: 460 - 8 - 120 = 332.
  BitBtn1 = form_controls::MakeCloseButton(
      *this, u"BitBtn1"_s,
      {kWidth - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight}, true);
  setFixedSize(kWidth, buttonsTop + kButtonHeight + kMargin);
}

}  // namespace kx
