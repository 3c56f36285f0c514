// The about box's panels, labels and buttons: captions, fonts, hints and places. The box has
// a fixed size, so every control has a fixed place in its client area.
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "app/about/about_box.h"
#include "app/windows/form_controls.h"
#include "platform/widgets/hint.h"

namespace kx {

using namespace Qt::StringLiterals;
using form_controls::MakeLabel;

namespace {

// The publisher's contact lines. The publisher is made up: the addresses are reserved
// for examples and the numbers lead nowhere.
const QString kAuthorLine = u"Készítette: Példa Péter"_s;
const QString kPostalLine = u"H-9999 Példafalva, Kitalált utca 12."_s;
const QString kTelephoneLine = u"Telefon: +36 1 555 0100"_s;
const QString kMobileLine = u"Mobil: +36 30 555 0100"_s;

// Geometry of the form, in pixels of its client area.
constexpr int kWidth = 520;
// The client area stacks a margin, the 346-pixel upper panel, a margin and the 112-pixel values
// panel. The buttons are placed up from the bottom edge.
constexpr int kHeight = 528;
constexpr int kMargin = 8;
// Panels span the width between the side margins: 520 - 2 * 8 = 504.
constexpr int kPanelWidth = kWidth - 2 * kMargin;
constexpr int kUpperPanelHeight = 346;
// The values panel starts one margin below the upper panel: 8 + 346 + 8 = 362, so it ends at 362 +
// 112 = 474.
constexpr int kValuesPanelTop = kMargin + kUpperPanelHeight + kMargin;
constexpr int kValueRowHeight = 20;
// Five rows of 20 plus 12 spare pixels, 6 of which sit above the first row: 112.
constexpr int kValuesPanelHeight = 5 * kValueRowHeight + 12;
constexpr int kCaptionWidth = 140;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 30;

// A family list with a sans-serif style hint lets a fallback be chosen when the listed families
// are not installed.
QFont FormFont(int points, bool bold = false) {
  QFont font;
  font.setFamilies({u"Liberation Sans"_s, u"Arial"_s});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

QFrame* Panel(QWidget& parent, const QString& name, const QRect& place) {
  auto* const panel = form_controls::Make<QFrame>(parent, name, place);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  return panel;
}

QLabel* Label(QWidget& parent, const QString& name, const QString& caption, const QRect& place,
              Qt::Alignment alignment, const QFont& font) {
  // Every label is also centred vertically in its rectangle, whatever horizontal alignment the
  // caller asks for.
  QLabel* const label = MakeLabel(parent, name, caption, place, alignment | Qt::AlignVCenter);
  label->setFont(font);
  return label;
}

// A contact line that does something when clicked: hand cursor, link colour, its hint.
void MakeClickable(QLabel& label, const QString& hint) {
  label.setCursor(Qt::PointingHandCursor);
  // Starting from the label's current font keeps the size and weight that Label set; only the
  // underline is added.
  QFont font = label.font();
  font.setUnderline(true);
  label.setFont(font);
  QPalette palette = label.palette();
  // A QLabel paints its text in the WindowText role, so this turns the line dark blue.
  palette.setColor(QPalette::WindowText, QColor(0, 0, 160));
  label.setPalette(palette);
  widgets::ApplyHint(label, hint);
}

}  // namespace

void TForm136::CreateControls() {
  // The title and the fixed 520 by 528 client size are set first; every place computed below
  // assumes these constants.
  form_controls::SetUpFixedWindow(*this, u"Form136"_s, u" Bemutatkozás:"_s, {kWidth, kHeight});
  // Set on the dialog so that controls without a font of their own inherit 9 points.
  setFont(FormFont(9));
  BuildUpperPanel();
  BuildValuesPanel();
  BuildButtons();
}

void TForm136::BuildUpperPanel() {
  QFrame* const panel =
      Panel(*this, u"Panel1"_s, {kMargin, kMargin, kPanelWidth, kUpperPanelHeight});
  // Centred lines are inset one margin from each side of the panel: 504 - 16 = 488 wide.
  const int width = kPanelWidth - 2 * kMargin;
  const auto centred = [&](const QString& name, const QString& caption, int top, int height,
                           const QFont& font) {
    return Label(*panel, name, caption, {kMargin, top, width, height}, Qt::AlignHCenter, font);
  };

  auto* const image = form_controls::Make<QLabel>(*panel, u"Image1"_s,
                                                  {(kPanelWidth - 128) / 2, kMargin, 128, 128});
  image->setAlignment(Qt::AlignCenter);
  // A missing file gives a null QPixmap, which leaves the image empty without an error.
  image->setPixmap(QPixmap(FSources.picturePath));

  // Tops continue below the picture (8 + 128): the name at 140, 32 high, then each line starts
  // where the one above ends.
  QLabel* const name = centred(u"Label1"_s, u"Kulinex"_s, 140, 32, FormFont(20, true));
  QPalette namePalette = name->palette();
  namePalette.setColor(QPalette::WindowText, QColor(128, 0, 0));
  name->setPalette(namePalette);
  centred(u"Label2"_s, u"Étel recept "_s, 174, 20, FormFont(11, true));
  centred(u"Label3"_s, u"nyilvántartó program"_s, 194, 20, FormFont(11, true));
  centred(u"Label4"_s, u"V2.0.0.0"_s, 216, 18, FormFont(9, true));

  const QFont contact = FormFont(9);
  centred(u"Label5"_s, kAuthorLine, 240, 16, contact);
  centred(u"Label6"_s, kPostalLine, 256, 16, contact);
  centred(u"Label7"_s, kTelephoneLine, 272, 16, contact);
  centred(u"Label8"_s, kMobileLine, 288, 16, contact);
  // Only these two lines are kept as members, because the event filter compares the watched object
  // against them.
  FLabel9 = centred(u"Label9"_s, u"E-mail: "_s + kAboutMailAddress, 304, 16, contact);
  FLabel10 = centred(u"Label10"_s, u"Web: "_s + kAboutWebAddress, 320, 16, contact);
  MakeClickable(*FLabel9, u"E-mail küldése a készítőnek !"_s);
  MakeClickable(*FLabel10, u"Cím behívása böngésző programba !"_s);
}

void TForm136::BuildValuesPanel() {
  QFrame* const panel =
      Panel(*this, u"Panel2"_s, {kMargin, kValuesPanelTop, kPanelWidth, kValuesPanelHeight});
  const QString captions[5] = {u"Operációs rendszer:"_s, u"Processzor típusa:"_s,
                               u"Processzor sebessége:"_s, u"Fizikai memória:"_s,
                               u"Memória használatban:"_s};
  const QFont font = FormFont(9);
  const QFont bold = FormFont(9, true);
  const int valueLeft = kMargin + kCaptionWidth;
  // The value column starts at 8 + 140 = 148 and fills the rest: 504 - 148 - 8 = 348 wide.
  const int valueWidth = kPanelWidth - valueLeft - kMargin;
  for (int row = 0; row < 5; ++row) {
    // Rows start 6 pixels below the panel top, so the last row is at 6 + 4 * 20 = 86.
    const int top = 6 + row * kValueRowHeight;
    // Captions are named Label11 to Label15 and values Label16 to Label20, the names the tests
    // look up.
    Label(*panel, u"Label"_s + QString::number(11 + row), captions[row],
          {kMargin, top, kCaptionWidth, kValueRowHeight}, Qt::AlignLeft, font);
    FValues[row] = Label(*panel, u"Label"_s + QString::number(16 + row), QString(),
                         {valueLeft, top, valueWidth, kValueRowHeight}, Qt::AlignRight, bold);
  }
}

void TForm136::BuildButtons() {
  // Both buttons share the bottom row: 528 - 8 - 30 = 490.
  const int top = kHeight - kMargin - kButtonHeight;
  FBitBtn2 = form_controls::MakeButton(
      *this, u"BitBtn2"_s, u"MS Infó"_s, u"Rendszerinformáció megjelenítése !"_s,
      {kMargin, top, kButtonWidth, kButtonHeight}, QStyle::SP_ComputerIcon);
  // The close button sits against the right margin: 520 - 8 - 110 = 402.
  FBitBtn1 = form_controls::MakeCloseButton(
      *this, u"BitBtn1"_s, {kWidth - kMargin - kButtonWidth, top, kButtonWidth, kButtonHeight},
      true);
  // As the default button, it is the one Enter presses.
  FBitBtn1->setDefault(true);
}

}  // namespace kx
