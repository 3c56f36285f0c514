#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "app/about/about_values.h"

class QLabel;
class QPushButton;

namespace kx {

// The about box's picture, installed beside the program.
inline const QString kAboutPictureFileName = QStringLiteral("kulinex.png");
// The publisher's addresses: the e-mail line composes a mail to the first, the web line
// opens the second.
inline const QString kAboutMailAddress = QStringLiteral("kulinex@example.com");
inline const QString kAboutWebAddress = QStringLiteral("www.example.com/kulinex");

// Where the about box takes what it shows from. The defaults are those of the running
// program; tests put their own in place.
struct TAboutBoxSources {
  // The picture: kulinex.png beside the program's executable. A missing or unreadable
  // file leaves the picture empty.
  QString picturePath;
  // The system-information program that "MS Infó" starts; the button is enabled only
  // while this file exists.
  QString systemInformationProgram;
  // Reads the five values about the computer each time the box is shown (the default
  // measures the processor's clock, which takes half a second).
  std::function<TAboutValues()> readValues;

  static TAboutBoxSources Default();
};

// The about box " Bemutatkozás:": the program's picture, name, version and the
// publisher's contact lines above, five values about the computer below, and the buttons
// "MS Infó" and "Befejezés". Fixed size, centred on the screen.
//
// Showing it reads the five values (under the hourglass; values that cannot be read are
// shown in the default error box and leave the lines empty) and enables "MS Infó" when the
// system-information program exists. Clicking the e-mail line composes a mail, the web line opens
// the address, "MS Infó" starts the system-information program: all three through the shell service
// (platform/widgets/shell.h). "Befejezés" closes the box.
//
// Controls carry the names of the form's components, so that tests find them:
// Panel1 (Image1, Label1 to Label10), Panel2 (captions Label11 to Label15, values Label16
// to Label20), BitBtn1 "Befejezés", BitBtn2 "MS Infó".
class TForm136 : public QDialog {
 public:
  explicit TForm136(QWidget* parent = nullptr,
                    TAboutBoxSources sources = TAboutBoxSources::Default());

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Builds the box: panels, labels and buttons with their captions, hints and places
  // (about_box_layout.cpp).
  void CreateControls();
  void BuildUpperPanel();
  void BuildValuesPanel();
  void BuildButtons();
  void ConnectHandlers();

  void FormShow();
  void Label9Click();   // the e-mail line
  void Label10Click();  // the web line
  void BitBtn2Click();  // "MS Infó"

  const TAboutBoxSources FSources;
  QLabel* FLabel9 = nullptr;
  QLabel* FLabel10 = nullptr;
  QLabel* FValues[5] = {};
  QPushButton* FBitBtn1 = nullptr;
  QPushButton* FBitBtn2 = nullptr;
};

// Shows the about box modally over parent (the main window) and returns when it is
// closed. The box lives only while it is shown.
void ShowAboutBox(QWidget* parent, TAboutBoxSources sources = TAboutBoxSources::Default());

}  // namespace kx
