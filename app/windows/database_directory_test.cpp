#include "app/windows/database_directory.h"

#include <gtest/gtest.h>

#include <QDir>

#include "app/testing/window_test.h"

namespace kx {
namespace {

using namespace Qt::StringLiterals;

// Started in a directory without the recipe tables, the register says so once, in
// Hungarian, naming the directory and how to make a database there, and does not start.
TEST(DatabaseDirectory, ADirectoryWithoutTheTablesIsRefusedWithOneMessage) {
  widgets::TRecordingMessageBoxService boxes;
  testing::TempDir empty;
  const QString dir = QString::fromStdString(empty.Path().string());
  EXPECT_FALSE(DatabaseDirectoryUsable(dir));
  ASSERT_EQ(boxes.Messages().size(), 1u);
  const widgets::TRecordedMessage& shown = boxes.Messages()[0];
  EXPECT_EQ(shown.kind, widgets::mkShow);
  EXPECT_EQ(shown.caption, u"Hiba történt:"_s);
  EXPECT_EQ(shown.text, NoDatabaseMessage(dir));
  EXPECT_TRUE(shown.text.contains(dir));
  EXPECT_TRUE(shown.text.contains(u"kulinex-newdb \""_s + dir + u"\" --sample"_s));

  boxes.Clear();
  const testing::TRecipeDirectory database;
  EXPECT_TRUE(DatabaseDirectoryUsable(QDir::currentPath()));
  EXPECT_TRUE(boxes.Messages().empty());
}

}  // namespace
}  // namespace kx
