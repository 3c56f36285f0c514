#include "tools/screenshots/window_shot.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/testing/temp_dir.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;

TEST(ScreenshotsToolTest, WritesTheChosenWindowsUnderATitleBar) {
  testing::TempDir dir;
  const QString out = QString::fromStdString((dir.Path() / "shots").string());
  ASSERT_EQ(RunScreenshotsTool({out, u"TForm136"_s}), 0);
  const QImage shot(out + u"/TForm136.png"_s);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.width(), 520);
  EXPECT_GT(shot.height(), 528);
}

TEST(ScreenshotsToolTest, RefusesAnUnknownWindowAndAMissingDirectoryArgument) {
  testing::TempDir dir;
  const QString out = QString::fromStdString(dir.Path().string());
  EXPECT_EQ(RunScreenshotsTool({out, u"TForm999"_s}), 2);
  EXPECT_FALSE(dir.Exists("TForm136.png"));
  EXPECT_EQ(RunScreenshotsTool({}), 2);
}

}  // namespace
}  // namespace kx
