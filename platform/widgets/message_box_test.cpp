/*
 * Tests the Qt service by opening real boxes and closing them from a timer, and the recording
 * service's record, answers and nesting. WatchBox starts a repeating timer before show, because
 * show blocks in the box's own event loop. The timer fires inside that loop, copies what the open
 * box shows into TSeenBox and calls answer, whose click ends the box and lets show return.
 */
#include "platform/widgets/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/widgets/message_box_recorder.h"

namespace kx::widgets {
using namespace Qt::StringLiterals;
namespace {

// What a box looked like while it was open.
struct TSeenBox {
  // Stays false when no box was seen; the tests assert it before reading the rest.
  bool found = false;
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::WindowModality modality = Qt::NonModal;
  QStringList buttons;
};

// Runs show, and once its box is open looks at it and lets answer close it. Until the box
// is up, looks again every few milliseconds.
TSeenBox WatchBox(const std::function<void()>& show,
                  const std::function<void(QMessageBox&)>& answer) {
  TSeenBox seen;
  // The timer lives on this frame and stops at the first box it sees, so it answers one box per
  // call.
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The box exists before it is shown, so the timer waits until it is visible as well as the
    // active modal widget.
    if (box == nullptr || !box->isVisible()) return;
    timer.stop();
    seen.found = true;
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.modality = box->windowModality();
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    answer(*box);
  });
  timer.start();
  show();
  return seen;
}

// Clicking a button closes the box and ends its exec loop.
void Press(QMessageBox& box, QMessageBox::StandardButton which) {
  box.button(which)->click();
}

TEST(QtMessageBoxTest, ShowIsAModalBoxWithoutIconWithTheCaptionAsGivenAndOneOkButton) {
  TQtMessageBoxService service;
  const TSeenBox seen =
      WatchBox([&] { service.Show(u"Figyelem:"_s, u"Az étel adatai törölve !"_s); },
               [](QMessageBox& box) { Press(box, QMessageBox::Ok); });
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, u"Figyelem:"_s);
  EXPECT_EQ(seen.text, u"Az étel adatai törölve !"_s);
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
  EXPECT_EQ(seen.buttons, QStringList{u"OK"_s});
}

TEST(QtMessageBoxTest, AskAnswersYesOnlyForYes) {
  TQtMessageBoxService service;
  // result is captured by reference, so Ask's answer lands in the caller's variable once the box
  // closes; ask returns what WatchBox saw.
  const auto ask = [&](const std::function<void(QMessageBox&)>& answer, bool& result) {
    return WatchBox([&] { result = service.Ask(u"Figyelem:"_s, u"Biztosan?"_s); }, answer);
  };
  // Each result starts at the opposite of its expected value, so a call that does not write it
  // fails the check.
  bool yes = false, no = true, escaped = true;
  const TSeenBox seen = ask([](QMessageBox& box) { Press(box, QMessageBox::Yes); }, yes);
  ask([](QMessageBox& box) { Press(box, QMessageBox::No); }, no);
  // Escape presses the box's escape button, which is No.
  ask([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, escaped);

  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.caption, u"Figyelem:"_s);
  EXPECT_EQ(seen.buttons.size(), 2);
  EXPECT_TRUE(seen.buttons.contains(u"Igen"_s));
  EXPECT_TRUE(seen.buttons.contains(u"Nem"_s));
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
  EXPECT_FALSE(escaped);
}

TEST(QtMessageBoxTest, TheDefaultErrorBoxCarriesTheApplicationName) {
  TQtMessageBoxService service;
  const TSeenBox seen = WatchBox([&] { service.ShowError(u"Table not found"_s); },
                                 [](QMessageBox& box) { Press(box, QMessageBox::Ok); });
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, QApplication::applicationDisplayName());
  EXPECT_EQ(seen.text, u"Table not found"_s);
}

TEST(RecordingMessageBoxTest, RecordsEveryBoxAndAnswersFromTheQueueThenTheDefault) {
  TRecordingMessageBoxService boxes;
  // Two queued answers cover the first two questions; the third falls to the default, set here to
  // false instead of Yes.
  boxes.QueueAnswers({false, true});
  boxes.SetDefaultAnswer(false);

  MessageBoxes().Show(u"Figyelem:"_s, u"Egy"_s);
  EXPECT_FALSE(MessageBoxes().Ask(u"Figyelem:"_s, u"Kettő"_s));
  EXPECT_TRUE(MessageBoxes().Ask(u"Figyelem:"_s, u"Három"_s));
  EXPECT_FALSE(MessageBoxes().Ask(u"Figyelem:"_s, u"Négy"_s));
  MessageBoxes().ShowError(u"Öt"_s);

  const std::vector<TRecordedMessage> expected = {{mkShow, u"Figyelem:"_s, u"Egy"_s},
                                                  {mkAsk, u"Figyelem:"_s, u"Kettő"_s},
                                                  {mkAsk, u"Figyelem:"_s, u"Három"_s},
                                                  {mkAsk, u"Figyelem:"_s, u"Négy"_s},
                                                  {mkError, QString(), u"Öt"_s}};
  EXPECT_EQ(boxes.Messages(), expected);
}

TEST(RecordingMessageBoxTest, TheServiceBeforeItComesBackWhenItGoes) {
  TMessageBoxService* const before = &MessageBoxes();
  // With no recorder alive the Qt service is in use.
  EXPECT_NE(dynamic_cast<TQtMessageBoxService*>(before), nullptr);
  {
    TRecordingMessageBoxService outer;
    {
      TRecordingMessageBoxService inner;
      // The inner recorder saved outer as its previous service and puts it back when it goes.
      EXPECT_EQ(&MessageBoxes(), &inner);
    }
    EXPECT_EQ(&MessageBoxes(), &outer);
  }
  EXPECT_EQ(&MessageBoxes(), before);
}

}  // namespace
}  // namespace kx::widgets
