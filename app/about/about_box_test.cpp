/*
 * Tests the about box through injected sources. Its values come from a fixture member and every
 * read is counted. The system-information program path lies in a temporary directory and exists
 * only after a test calls MakeProgram. A recording shell service collects the shell requests, so
 * clicks are checked without starting anything. Controls are found by the object names the layout
 * gives them.
 */
#include "app/about/about_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "platform/os/exceptions.h"
#include "platform/testing/temp_dir.h"
#include "platform/widgets/message_box_recorder.h"
#include "platform/widgets/shell_recorder.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;
using widgets::TShellRequest;

// Canned values shown in place of the machine's, written in the shape ReadAboutValues produces.
const TAboutValues kValues = {u"Linux  (6.1.0-28-amd64)"_s, u"Intel(R) Core(TM) i5  Rev. 3"_s,
                              u"2394,46 MHz"_s, u"16 314 512 KB"_s, u"42 %"_s};

class AboutBoxTest : public ::testing::Test {
 protected:
  // Sources with the installed picture, a system-information program in the test's
  // directory (made by MakeProgram) and values counted as they are read.
  TAboutBoxSources Sources() {
    // Starting from the defaults keeps the real picture path; only the program and the values are
    // replaced.
    TAboutBoxSources sources = TAboutBoxSources::Default();
    sources.systemInformationProgram = Program();
    // The lambda captures this, so the sources must not outlive the fixture. FValues is read at
    // call time, which lets a test change it between showings.
    sources.readValues = [this] {
      ++FReads;
      return FValues;
    };
    return sources;
  }
  QString Program() const { return QString::fromStdString((FDir.Path() / "hardinfo").string()); }
  void MakeProgram() { FDir.WriteBytes("hardinfo", {'#', '!'}); }

  static QString Text(const QWidget& box, const char* name) {
    const auto* const label = box.findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label yields a marker text instead of a null dereference, so the failing
    // expectation names the control.
    return label != nullptr ? label->text() : u"<no "_s + QString::fromLatin1(name) + u">"_s;
  }
  static QPushButton& Button(const QWidget& box, const char* name) {
    auto* const button = box.findChild<QPushButton*>(QString::fromLatin1(name));
    // Throwing ends the test with the missing button's name instead of dereferencing null.
    if (button == nullptr) throw std::runtime_error(name);
    return *button;
  }

  testing::TempDir FDir;
  widgets::TRecordingShellService FShell;
  TAboutValues FValues = kValues;
  int FReads = 0;
};

TEST_F(AboutBoxTest, ShowsThePictureTheProductTextsAndTheCaptionsInAFixedSizeBox) {
  TForm136 box(nullptr, Sources());
  box.show();

  EXPECT_EQ(box.windowTitle(), u" Bemutatkozás:"_s);
  // Equal minimum and maximum sizes are how a fixed size shows in Qt.
  EXPECT_EQ(box.minimumSize(), box.maximumSize());
  const auto* const image = box.findChild<QLabel*>(u"Image1"_s);
  ASSERT_NE(image, nullptr);
  // Needs the picture installed beside the test executable; a null pixmap means the file could not
  // be loaded.
  EXPECT_FALSE(image->pixmap().isNull());

  const std::pair<const char*, QString> texts[] = {
      {"Label1", u"Kulinex"_s},
      {"Label2", u"Étel recept "_s},
      {"Label3", u"nyilvántartó program"_s},
      {"Label4", u"V2.0.0.0"_s},
      {"Label9", u"E-mail: kulinex@example.com"_s},
      {"Label10", u"Web: www.example.com/kulinex"_s},
      {"Label11", u"Operációs rendszer:"_s},
      {"Label12", u"Processzor típusa:"_s},
      {"Label13", u"Processzor sebessége:"_s},
      {"Label14", u"Fizikai memória:"_s},
      {"Label15", u"Memória használatban:"_s},
  };
  for (const auto& [name, text] : texts) EXPECT_EQ(Text(box, name), text) << name;
  // The contact lines are only checked to be non-empty, leaving their wording free.
  for (const char* contact : {"Label5", "Label6", "Label7", "Label8"}) {
    EXPECT_FALSE(Text(box, contact).isEmpty()) << contact;
  }

  EXPECT_EQ(Button(box, "BitBtn1").text(), u"Befejezés"_s);
  EXPECT_EQ(Button(box, "BitBtn1").toolTip(), u"Befejezés !"_s);
  EXPECT_EQ(Button(box, "BitBtn2").text(), u"MS Infó"_s);
  EXPECT_EQ(Button(box, "BitBtn2").toolTip(), u"Rendszerinformáció megjelenítése !"_s);
}

TEST_F(AboutBoxTest, TheMailAndWebLinesHaveTheirHintsAndAHandAndGoThroughTheShell) {
  // The program file must exist before show, because the button's enabled state is decided when
  // the box is shown.
  MakeProgram();
  TForm136 box(nullptr, Sources());
  box.show();
  auto* const mail = box.findChild<QLabel*>(u"Label9"_s);
  auto* const web = box.findChild<QLabel*>(u"Label10"_s);
  ASSERT_TRUE(mail != nullptr && web != nullptr);
  EXPECT_EQ(mail->toolTip(), u"E-mail küldése a készítőnek !"_s);
  EXPECT_EQ(mail->statusTip(), u"E-mail küldése a készítőnek !"_s);
  EXPECT_EQ(web->toolTip(), u"Cím behívása böngésző programba !"_s);
  EXPECT_EQ(mail->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(web->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(box.findChild<QLabel*>(u"Label8"_s)->cursor().shape(), Qt::ArrowCursor);

  QTest::mousePress(mail, Qt::LeftButton);
  // (-10, -10) lies outside the label's rect, so the filter ignores this release; mouseClick then
  // presses and releases at the label's centre.
  QTest::mouseRelease(mail, Qt::LeftButton, {}, QPoint(-10, -10));  // let go elsewhere: no click
  QTest::mouseClick(mail, Qt::LeftButton);
  QTest::mouseClick(web, Qt::LeftButton);
  QTest::mouseClick(web, Qt::RightButton);
  QTest::mouseClick(box.findChild<QLabel*>(u"Label8"_s), Qt::LeftButton);  // not a link
  QTest::mouseClick(&Button(box, "BitBtn2"), Qt::LeftButton);

  // Exactly three requests: the dragged-off release, the right click and the plain label add none.
  const std::vector<TShellRequest> expected = {
      {widgets::srComposeMail, u"kulinex@example.com"_s, {}, {}},
      {widgets::srOpenAddress, u"www.example.com/kulinex"_s, {}, {}},
      {widgets::srStartProgram, Program(), {}, {}},
  };
  EXPECT_EQ(FShell.Requests(), expected);
}

TEST_F(AboutBoxTest, ShowingFillsTheFiveValuesRightAlignedAndReadsThemAgainEachTime) {
  TForm136 box(nullptr, Sources());
  // Constructing the box reads nothing; values are read only when it is shown.
  EXPECT_EQ(FReads, 0);
  box.show();
  EXPECT_EQ(FReads, 1);
  const QString shown[5] = {kValues.operatingSystem, kValues.processorType, kValues.processorSpeed,
                            kValues.physicalMemory, kValues.memoryInUse};
  for (int row = 0; row < 5; ++row) {
    const QByteArray name = "Label" + QByteArray::number(16 + row);
    EXPECT_EQ(Text(box, name.constData()), shown[row]) << name.constData();
    EXPECT_TRUE(box.findChild<QLabel*>(QString::fromLatin1(name))->alignment() & Qt::AlignRight);
  }

  // Hiding and showing again is not a spontaneous show, so FormShow runs again and reads the
  // values again.
  box.hide();
  FValues.memoryInUse = u"43 %"_s;
  box.show();
  EXPECT_EQ(FReads, 2);
  EXPECT_EQ(Text(box, "Label20"), u"43 %"_s);
}

TEST_F(AboutBoxTest, ValuesThatCannotBeReadAreReportedAndTakeTheHourglassAlong) {
  widgets::TRecordingMessageBoxService boxes;
  TAboutBoxSources sources = Sources();
  // The reader throws, so RunReportingErrors reports the message in an error box and every value
  // stays empty.
  sources.readValues = []() -> TAboutValues { throw Exception(u"/proc/meminfo: nem olvasható"); };
  TForm136 box(nullptr, sources);
  box.show();
  EXPECT_TRUE(box.isVisible());
  EXPECT_EQ(boxes.Messages(),
            (std::vector<widgets::TRecordedMessage>{
                {widgets::mkError, QString(), u"/proc/meminfo: nem olvasható"_s}}));
  // No override cursor left over means the wait cursor was released despite the exception.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Text(box, "Label16"), QString());
}

TEST_F(AboutBoxTest, MsInfoIsEnabledOnlyWhileTheSystemInformationProgramExists) {
  TForm136 box(nullptr, Sources());
  QPushButton& msInfo = Button(box, "BitBtn2");
  box.show();
  // MakeProgram has not been called, so the file is absent and a click on the disabled button
  // sends nothing.
  EXPECT_FALSE(msInfo.isEnabled());
  QTest::mouseClick(&msInfo, Qt::LeftButton);
  EXPECT_TRUE(FShell.Requests().empty());

  box.hide();
  MakeProgram();
  box.show();
  EXPECT_TRUE(msInfo.isEnabled());
}

TEST_F(AboutBoxTest, ShowAboutBoxIsModalUntilBefejezesClosesIt) {
  bool sawModalBox = false;
  // ShowAboutBox blocks in the modal loop, so the check and the close are queued to run inside
  // that loop.
  QTimer::singleShot(0, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* const box = dynamic_cast<TForm136*>(window);
      if (box == nullptr || !box->isVisible()) continue;
      sawModalBox = box->isModal() && QApplication::activeModalWidget() == box;
      QTest::mouseClick(&Button(*box, "BitBtn1"), Qt::LeftButton);
    }
  });
  ShowAboutBox(nullptr, Sources());
  EXPECT_TRUE(sawModalBox);
  // A single read shows that the box was shown once.
  EXPECT_EQ(FReads, 1);
}

}  // namespace
}  // namespace kx
