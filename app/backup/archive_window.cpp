#include "app/backup/archive_window.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

#include "platform/os/paths.h"
#include "platform/widgets/enter_focus.h"
#include "platform/widgets/hint.h"
#include "platform/widgets/qt_text.h"

namespace kx {

using namespace Qt::StringLiterals;

namespace {

constexpr int kWidth = 460;
constexpr int kMargin = 8;
constexpr int kGroupHeight = 80;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 30;

QLabel* MakeLabel(QWidget& parent, const QString& name, const QString& caption, QRect place,
                  bool bold = false) {
  auto* const label = new QLabel(caption, &parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(place);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

QPushButton* MakeButton(QWidget& parent, const QString& name, const QString& caption,
                        const QString& hint, QStyle::StandardPixmap icon, int left, int top) {
  auto* const button = new QPushButton(caption, &parent);
  button->setObjectName(name);
  button->setGeometry(left, top, kButtonWidth, kButtonHeight);
  button->setIcon(parent.style()->standardIcon(icon));
  button->setAutoDefault(false);
  widgets::ApplyHint(*button, hint);
  return button;
}

}  // namespace

std::optional<TArchiveChoice> ArchiveChoice(const QString& chosen) {
  if (chosen.trimmed().isEmpty()) return std::nullopt;
  const std::u16string extension = ExtractFileExt(widgets::ToU16(chosen));
  if (extension.empty()) return TArchiveChoice{chosen + u".zip"_s, u"ZIP állomány."_s};
  return TArchiveChoice{chosen, widgets::ToQString(extension).mid(1).toUpper() + u" állomány."_s};
}

TArchiveWindow::TArchiveWindow(TDataModule2& data, QWidget* parent, const QString& title,
                               const QString& groupTitle, const QString& chooseHint,
                               const QString& startHint, int middleHeight)
    : QDialog(parent), FData(data) {
  setWindowTitle(title);
  setModal(true);

  GroupBox1 = new QGroupBox(groupTitle, this);
  GroupBox1->setObjectName(u"GroupBox1"_s);
  GroupBox1->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, kGroupHeight);
  SpeedButton1 = new QToolButton(GroupBox1);
  SpeedButton1->setObjectName(u"SpeedButton1"_s);
  SpeedButton1->setGeometry(10, 30, 28, 28);
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  widgets::ApplyHint(*SpeedButton1, chooseHint);
  Label1 = MakeLabel(*GroupBox1, u"Label1"_s, u"Név:"_s, {50, 24, 50, 20});
  Label2 = MakeLabel(*GroupBox1, u"Label2"_s, kNotGiven, {100, 24, 330, 20}, true);
  Label3 = MakeLabel(*GroupBox1, u"Label3"_s, u"Típus:"_s, {50, 48, 50, 20});
  Label4 = MakeLabel(*GroupBox1, u"Label4"_s, kNotGiven, {100, 48, 330, 20}, true);

  const int buttonsTop = MiddleTop() + middleHeight + kMargin;
  BitBtn2 = MakeButton(*this, u"BitBtn2"_s, u"Indul"_s, startHint, QStyle::SP_MediaPlay, kMargin,
                       buttonsTop);
  BitBtn3 = MakeButton(*this, u"BitBtn3"_s, u"Alaphelyzet"_s,
                       u"Adatok és értékek alaphelyzetbe állítása !"_s, QStyle::SP_BrowserReload,
                       (kWidth - kButtonWidth) / 2, buttonsTop);
  BitBtn1 = MakeButton(*this, u"BitBtn1"_s, u"Befejezés"_s, u"Befejezés !"_s,
                       QStyle::SP_DialogCloseButton, kWidth - kMargin - kButtonWidth, buttonsTop);
  setFixedSize(kWidth, buttonsTop + kButtonHeight + kMargin);

  connect(SpeedButton1, &QToolButton::clicked, this, [this] { ChooseArchive(); });
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, [this] { Run(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { Reset(); });
  widgets::InstallEnterMovesFocus(*this);
}

int TArchiveWindow::MiddleTop() const {
  return kMargin + kGroupHeight + kMargin;
}

int TArchiveWindow::Width() {
  return kWidth;
}

void TArchiveWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  if (const QScreen* const shown = screen()) {
    move(shown->availableGeometry().center() - rect().center());
  }
  v_prdir = widgets::ToQString(IncludeTrailingDelimiter(FData.VdbDatabase1.Location()));
  Reset();
}

void TArchiveWindow::Reset() {
  Label2->setText(kNotGiven);
  Label4->setText(kNotGiven);
  BitBtn2->setEnabled(false);
}

void TArchiveWindow::ChooseArchive() {
  const std::optional<QString> chosen = AskForArchive();
  if (!chosen) return;
  if (const std::optional<TArchiveChoice> choice = ArchiveChoice(*chosen)) {
    Label2->setText(choice->name);
    Label4->setText(choice->type);
  }
  BitBtn2->setEnabled(Label2->text() != kNotGiven);
}

TWaitCursor::TWaitCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TWaitCursor::Restore() {
  if (!FShown) return;
  FShown = false;
  QApplication::restoreOverrideCursor();
}

}  // namespace kx
