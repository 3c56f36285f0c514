/*
 * Checks the wait cursor through Qt's override cursor: nested objects, a repeated Restore, and an
 * exception leaving the scope.
 */
#include "platform/widgets/wait_cursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <stdexcept>

namespace kx::widgets {
namespace {

bool Hourglass() {
  return QApplication::overrideCursor() != nullptr &&
         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

TEST(WaitCursorTest, ShowsTheHourglassUntilRestoredOrLeftEvenByAnException) {
  {
    TWaitCursor outer;
    EXPECT_TRUE(Hourglass());
    {
      TWaitCursor inner;
      inner.Restore();
      inner.Restore();  // a second call does nothing
      // The outer object's cursor is still on the stack, so the hourglass stays.
      EXPECT_TRUE(Hourglass());
    }
    EXPECT_TRUE(Hourglass());
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  EXPECT_THROW(
      {
        const TWaitCursor wait;
        throw std::runtime_error("reading failed");
      },
      std::runtime_error);
  // The exception still ran the destructor, so no override is left.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace kx::widgets
