/*
 * Tests that bar-separated filters become QFileDialog filters, and that the recording service
 * answers from its queue, records each dialog and, when it goes, puts back the service that was in
 * use.
 */
#include "platform/widgets/file_dialog.h"

#include <gtest/gtest.h>

#include "platform/widgets/file_dialog_recorder.h"

namespace kx::widgets {
namespace {

using namespace Qt::StringLiterals;

TEST(FileDialogFilterTest, BarSeparatedPairsBecomeQtFilters) {
  struct Case {
    QString given, expected;
  };
  const Case cases[] = {
      {u"ZIP állomány|*.zip"_s, u"ZIP állomány (*.zip)"_s},
      {u"ZIP|*.zip|Minden|*"_s, u"ZIP (*.zip);;Minden (*)"_s},
      {u"Minden"_s, u"Minden"_s},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QtFileDialogFilter(c.given), c.expected) << c.given.toStdString();
}

TEST(RecordingFileDialogTest, AnswersFromTheQueueThenCancelsAndGivesTheServiceBack) {
  TFileDialogService* const before = &FileDialogs();
  {
    TRecordingFileDialogService dialogs;
    dialogs.QueueAnswers({u"/tmp/a.zip"_s});
    EXPECT_EQ(FileDialogs().GetSaveFileName(nullptr, u"Mentés:"_s, u"Z|*.z"_s, u"lap.z"_s),
              u"/tmp/a.zip"_s);
    // The queue held one name, so this second dialog is answered as cancelled.
    EXPECT_EQ(FileDialogs().GetOpenFileName(nullptr, u"Nyitás:"_s, u"Z|*.z"_s), QString());
    const std::vector<TRecordedFileDialog> expected = {
        {fdkSave, u"Mentés:"_s, u"Z|*.z"_s, u"lap.z"_s}, {fdkOpen, u"Nyitás:"_s, u"Z|*.z"_s}};
    EXPECT_EQ(dialogs.Dialogs(), expected);
  }
  // The recorder's scope member restored the earlier service when the block ended.
  EXPECT_EQ(&FileDialogs(), before);
}

}  // namespace
}  // namespace kx::widgets
