#include "app/about/about_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <utility>

#include "platform/os/system_info.h"
#include "platform/widgets/hint.h"
#include "platform/widgets/shell.h"

namespace kx {

namespace {

// The publisher's contact lines. The publisher is made up: the addresses are reserved
// for examples and the numbers lead nowhere.
const QString kAuthorLine = QStringLiteral("Készítette: Példa Péter");
const QString kPostalLine = QStringLiteral("H-9999 Példafalva, Kitalált utca 12.");
const QString kTelephoneLine = QStringLiteral("Telefon: +36 1 555 0100");
const QString kMobileLine = QStringLiteral("Mobil: +36 30 555 0100");
const QString kMailAddress = QStringLiteral("kulinex@example.com");
const QString kWebAddress = QStringLiteral("www.example.com/kulinex");

// Geometry of the form, in pixels of its client area.
constexpr int kWidth = 520;
constexpr int kHeight = 528;
constexpr int kMargin = 8;
constexpr int kPanelWidth = kWidth - 2 * kMargin;
constexpr int kUpperPanelHeight = 346;
constexpr int kValuesPanelTop = kMargin + kUpperPanelHeight + kMargin;
constexpr int kValueRowHeight = 20;
constexpr int kValuesPanelHeight = 5 * kValueRowHeight + 12;
constexpr int kCaptionWidth = 140;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 30;

QFont FormFont(int points, bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

QFrame* Panel(QWidget* parent, const char* name, const QRect& geometry) {
  auto* const panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setGeometry(geometry);
  return panel;
}

QLabel* Label(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
              Qt::Alignment alignment, const QFont& font) {
  auto* const label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(geometry);
  label->setAlignment(alignment | Qt::AlignVCenter);
  label->setFont(font);
  return label;
}

// A contact line that does something when clicked: hand cursor, link colour, its hint.
void MakeClickable(QLabel& label, const QString& hint) {
  label.setCursor(Qt::PointingHandCursor);
  QFont font = label.font();
  font.setUnderline(true);
  label.setFont(font);
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 160));
  label.setPalette(palette);
  widgets::ApplyHint(label, hint);
}

}  // namespace

TAboutBoxSources TAboutBoxSources::Default() {
  return {QDir(QCoreApplication::applicationDirPath()).filePath(kAboutPictureFileName),
          QString::fromUtf8(os::kSystemInformationProgram), [] { return ReadAboutValues(); }};
}

TForm136::TForm136(QWidget* parent, TAboutBoxSources sources)
    : QDialog(parent), FSources(std::move(sources)) {
  setObjectName(QStringLiteral("Form136"));
  setWindowTitle(QStringLiteral(" Bemutatkozás:"));
  setFont(FormFont(9));
  setFixedSize(kWidth, kHeight);
  BuildUpperPanel();
  BuildValuesPanel();
  BuildButtons();
}

void TForm136::BuildUpperPanel() {
  QFrame* const panel = Panel(this, "Panel1", {kMargin, kMargin, kPanelWidth, kUpperPanelHeight});
  const int width = kPanelWidth - 2 * kMargin;
  const auto centred = [&](const char* name, const QString& caption, int top, int height,
                           const QFont& font) {
    return Label(panel, name, caption, {kMargin, top, width, height}, Qt::AlignHCenter, font);
  };

  auto* const image = new QLabel(panel);
  image->setObjectName(QStringLiteral("Image1"));
  image->setGeometry((kPanelWidth - 128) / 2, kMargin, 128, 128);
  image->setAlignment(Qt::AlignCenter);
  image->setPixmap(QPixmap(FSources.picturePath));

  QLabel* const name = centred("Label1", QStringLiteral("Kulinex"), 140, 32, FormFont(20, true));
  QPalette namePalette = name->palette();
  namePalette.setColor(QPalette::WindowText, QColor(128, 0, 0));
  name->setPalette(namePalette);
  centred("Label2", QStringLiteral("Étel recept "), 174, 20, FormFont(11, true));
  centred("Label3", QStringLiteral("nyilvántartó program"), 194, 20, FormFont(11, true));
  centred("Label4", QStringLiteral("V2.0.0.0"), 216, 18, FormFont(9, true));

  const QFont contact = FormFont(9);
  centred("Label5", kAuthorLine, 240, 16, contact);
  centred("Label6", kPostalLine, 256, 16, contact);
  centred("Label7", kTelephoneLine, 272, 16, contact);
  centred("Label8", kMobileLine, 288, 16, contact);
  FLabel9 = centred("Label9", QStringLiteral("E-mail: ") + kMailAddress, 304, 16, contact);
  FLabel10 = centred("Label10", QStringLiteral("Web: ") + kWebAddress, 320, 16, contact);
  MakeClickable(*FLabel9, QStringLiteral("E-mail küldése a készítőnek !"));
  MakeClickable(*FLabel10, QStringLiteral("Cím behívása böngésző programba !"));
  FLabel9->installEventFilter(this);
  FLabel10->installEventFilter(this);
}

void TForm136::BuildValuesPanel() {
  QFrame* const panel =
      Panel(this, "Panel2", {kMargin, kValuesPanelTop, kPanelWidth, kValuesPanelHeight});
  static const char* const kCaptions[5] = {
      "Operációs rendszer:", "Processzor típusa:", "Processzor sebessége:", "Fizikai memória:",
      "Memória használatban:"};
  const QFont font = FormFont(9);
  const QFont bold = FormFont(9, true);
  const int valueLeft = kMargin + kCaptionWidth;
  const int valueWidth = kPanelWidth - valueLeft - kMargin;
  for (int row = 0; row < 5; ++row) {
    const int top = 6 + row * kValueRowHeight;
    const QByteArray captionName = "Label" + QByteArray::number(11 + row);
    const QByteArray valueName = "Label" + QByteArray::number(16 + row);
    Label(panel, captionName.constData(), QString::fromUtf8(kCaptions[row]),
          {kMargin, top, kCaptionWidth, kValueRowHeight}, Qt::AlignLeft, font);
    FValues[row] = Label(panel, valueName.constData(), QString(),
                         {valueLeft, top, valueWidth, kValueRowHeight}, Qt::AlignRight, bold);
  }
}

void TForm136::BuildButtons() {
  const int top = kHeight - kMargin - kButtonHeight;
  FBitBtn2 = new QPushButton(QStringLiteral("MS Infó"), this);
  FBitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  FBitBtn2->setGeometry(kMargin, top, kButtonWidth, kButtonHeight);
  FBitBtn2->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  FBitBtn2->setAutoDefault(false);
  widgets::ApplyHint(*FBitBtn2, QStringLiteral("Rendszerinformáció megjelenítése !"));
  connect(FBitBtn2, &QPushButton::clicked, this, &TForm136::BitBtn2Click);

  auto* const close = new QPushButton(QStringLiteral("Befejezés"), this);
  close->setObjectName(QStringLiteral("BitBtn1"));
  close->setGeometry(kWidth - kMargin - kButtonWidth, top, kButtonWidth, kButtonHeight);
  close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  close->setDefault(true);
  widgets::ApplyHint(*close, QStringLiteral("Befejezés !"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm136::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // the window system showing it again after a minimise
  if (const QScreen* const shown = screen()) {
    move(shown->availableGeometry().center() - rect().center());
  }
  FormShow();
}

void TForm136::FormShow() {
  FBitBtn2->setEnabled(
      os::SystemInformationProgramExists(FSources.systemInformationProgram.toUtf8().constData()));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TAboutValues values = FSources.readValues();
  QApplication::restoreOverrideCursor();
  const QString texts[5] = {values.operatingSystem, values.processorType, values.processorSpeed,
                            values.physicalMemory, values.memoryInUse};
  for (int row = 0; row < 5; ++row) FValues[row]->setText(texts[row]);
}

bool TForm136::eventFilter(QObject* watched, QEvent* event) {
  // A click: the left button let go over the line it was pressed on.
  const auto clicked = [&](const QLabel* line) {
    if (watched != line || event->type() != QEvent::MouseButtonRelease) return false;
    const auto* const mouse = static_cast<QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton && line->rect().contains(mouse->position().toPoint());
  };
  if (clicked(FLabel9)) {
    Label9Click();
    return true;
  }
  if (clicked(FLabel10)) {
    Label10Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TForm136::Label9Click() {
  widgets::Shell().ComposeMail(kMailAddress);
}

void TForm136::Label10Click() {
  widgets::Shell().OpenAddress(kWebAddress);
}

void TForm136::BitBtn2Click() {
  widgets::Shell().StartProgram(FSources.systemInformationProgram, {}, QString());
}

void ShowAboutBox(QWidget* parent, TAboutBoxSources sources) {
  TForm136 box(parent, std::move(sources));
  box.exec();
}

}  // namespace kx
