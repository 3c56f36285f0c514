// The search window's controls: the toolbar with the number of recipes and "Befejezés",
// and the name field.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/search/form145.h"
#include "app/windows/form_controls.h"

namespace kx {

using namespace Qt::StringLiterals;
using form_controls::Make;
using form_controls::MakeLabel;

namespace {

// The window size is fixed. The toolbar and the right edge of the button and of the name field are
// laid out from kWidth.
constexpr int kWidth = 380;
constexpr int kHeight = 112;

}  // namespace

void TForm145::CreateControls() {
  // A fixed window has equal minimum and maximum sizes, which the window test checks.
  form_controls::SetUpFixedWindow(*this, u"Form145"_s, u"Étel keresése:"_s, {kWidth, kHeight});

  QFrame* const bar = form_controls::MakeToolbar(*this, kWidth, 44);
  const form_controls::TCounter counter =
      form_controls::MakeCounter(*bar, u"Étel receptek száma"_s, u"0"_s, 8, 4, 150);
  Label1 = counter.caption;
  Label2 = counter.number;
  // 380 − 104 = 276, so the 98-pixel button leaves a 6-pixel margin on the right.
  BitBtn1 = form_controls::MakeCloseButton(*bar, u"BitBtn1"_s, {kWidth - 104, 7, 98, 30}, true);

  Label3 = MakeLabel(*this, u"Label3"_s, u"Név"_s, {12, 64, 40, 24});
  // It starts at 56 and is 380 − 56 − 12 = 312 pixels wide, ending 12 pixels from the right edge,
  // the same margin the label keeps on the left.
  Edit1 = Make<QLineEdit>(*this, u"Edit1"_s, {56, 64, kWidth - 56 - 12, 24});
  // Typing stops at 25 characters, the limit the window test checks.
  Edit1->setMaxLength(25);
  form_controls::Highlight(*Edit1);
}

}  // namespace kx
