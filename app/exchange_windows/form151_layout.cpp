// The import window's controls: the file to read, what to do with a name stored already,
// whether values too long are cut, the report and the three buttons.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "app/exchange_windows/form151.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/hint.h"

namespace kx {

using namespace Qt::StringLiterals;
using form_controls::Make;
using form_controls::MakeButton;
using form_controls::MakeLabel;

namespace {

constexpr int kWidth = 600;
constexpr int kMargin = 8;
// 600 − 2 × 8 = 584 pixels between the margins.
constexpr int kInner = kWidth - 2 * kMargin;
constexpr int kFileHeight = 60;
// 8 + 60 + 8 = 76: the option groups start one margin below the file group.
constexpr int kOptionsTop = kMargin + kFileHeight + kMargin;
constexpr int kOptionsHeight = 100;
// (584 − 8) / 2 = 288: two option groups with a margin between them fill the inner width.
constexpr int kHalf = (kInner - kMargin) / 2;
// 76 + 100 + 8 = 184.
constexpr int kReportTop = kOptionsTop + kOptionsHeight + kMargin;
constexpr int kReportHeight = 220;
// The 22 pixels are the "Eredmény:" label (20) plus a gap of 2, matching Memo1's top at kReportTop
// + 22. So 184 + 22 + 220 + 8 = 434.
constexpr int kButtonsTop = kReportTop + 22 + kReportHeight + kMargin;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 30;
// 434 + 30 + 8 = 472 pixels of fixed window height.
constexpr int kHeight = kButtonsTop + kButtonHeight + kMargin;

QGroupBox* MakeGroup(QWidget& parent, const QString& name, const QString& title, QRect place) {
  auto* const group = Make<QGroupBox>(parent, name, place);
  group->setTitle(title);
  return group;
}

// The same helper serves QRadioButton and QCheckBox, which both take their caption through
// setText.
template <typename TButton>
TButton* MakeChoice(QWidget& parent, const QString& name, const QString& caption, QRect place) {
  auto* const button = Make<TButton>(parent, name, place);
  button->setText(caption);
  return button;
}

}  // namespace

void TForm151::CreateControls() {
  form_controls::SetUpFixedWindow(*this, u"Form151"_s, u"Receptek importálása:"_s,
                                  {kWidth, kHeight});
  // The window is modal, so the main window waits while an import runs.
  setModal(true);

  GroupBox1 = MakeGroup(*this, u"GroupBox1"_s, u" Importálandó állomány "_s,
                        {kMargin, kMargin, kInner, kFileHeight});
  SpeedButton1 = Make<QToolButton>(*GroupBox1, u"SpeedButton1"_s, {10, 24, 28, 28});
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  widgets::ApplyHint(*SpeedButton1,
                     u"Importálandó JSON-LD állomány vagy mentett weblap kiválasztása !"_s);
  Label1 = MakeLabel(*GroupBox1, u"Label1"_s, u"Név:"_s, {50, 28, 40, 20});
  // Starting at 92 with a width of 584 − 102 = 482, the name ends 10 pixels inside the group's
  // right edge.
  Label2 =
      form_controls::MakeBoldLabel(*GroupBox1, u"Label2"_s, kNotGiven, {92, 28, kInner - 102, 20});

  GroupBox2 = MakeGroup(*this, u"GroupBox2"_s, u" Azonos nevű recept "_s,
                        {kMargin, kOptionsTop, kHalf, kOptionsHeight});
  // The three choices sit 24 pixels apart at 22, 46 and 70; the last ends at 92, inside the
  // 100-pixel group.
  RadioButton1 = MakeChoice<QRadioButton>(*GroupBox2, u"RadioButton1"_s, u"Kihagyás"_s,
                                          {10, 22, kHalf - 20, 22});
  RadioButton2 =
      MakeChoice<QRadioButton>(*GroupBox2, u"RadioButton2"_s,
                               u"Átnevezés: „Név (2)”, „Név (3)” …"_s, {10, 46, kHalf - 20, 22});
  RadioButton3 = MakeChoice<QRadioButton>(
      *GroupBox2, u"RadioButton3"_s, u"Csere: a tárolt recept helyett"_s, {10, 70, kHalf - 20, 22});
  // "Kihagyás" is the choice until the user picks another, matching Options, which sets Clash only
  // for the other two.
  RadioButton1->setChecked(true);
  GroupBox3 = MakeGroup(*this, u"GroupBox3"_s, u" Túl hosszú adatok "_s,
                        {kMargin + kHalf + kMargin, kOptionsTop, kHalf, kOptionsHeight});
  CheckBox1 = MakeChoice<QCheckBox>(*GroupBox3, u"CheckBox1"_s, u"Túl hosszú adatok levágása"_s,
                                    {10, 22, kHalf - 20, 22});
  // The note is 44 pixels tall, room for its two wrapped lines.
  auto* const fitNote = MakeLabel(*GroupBox3, u"Label4"_s,
                                  u"Ami nem fér el, levágva kerül tárolásra;\na jelentés minden "
                                  u"levágást felsorol."_s,
                                  {10, 48, kHalf - 20, 44}, Qt::AlignLeft | Qt::AlignTop);
  fitNote->setWordWrap(true);

  Label3 = MakeLabel(*this, u"Label3"_s, u"Eredmény:"_s, {kMargin, kReportTop, kInner, 20});
  Memo1 =
      Make<QPlainTextEdit>(*this, u"Memo1"_s, {kMargin, kReportTop + 22, kInner, kReportHeight});
  // The memo only shows reports, so it is read-only, wraps at its own width and always shows the
  // scroll bar.
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  // "Indul" sits at the left margin and "Próba" in the middle at (600 − 120) / 2 = 240.
  BitBtn2 = MakeButton(*this, u"BitBtn2"_s, u"Indul"_s, u"Importálási eljárás indítása !"_s,
                       {kMargin, kButtonsTop, kButtonWidth, kButtonHeight}, QStyle::SP_MediaPlay);
  BitBtn3 = MakeButton(*this, u"BitBtn3"_s, u"Próba"_s,
                       u"Importálás kipróbálása, az adatok tárolása nélkül !"_s,
                       {(kWidth - kButtonWidth) / 2, kButtonsTop, kButtonWidth, kButtonHeight},
                       QStyle::SP_FileDialogContentsView);
  // "Befejezés" ends at the right margin: 600 − 8 − 120 = 472.
  BitBtn1 = form_controls::MakeCloseButton(
      *this, u"BitBtn1"_s,
      {kWidth - kMargin - kButtonWidth, kButtonsTop, kButtonWidth, kButtonHeight}, true);
}

}  // namespace kx
