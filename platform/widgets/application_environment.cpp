// The widget tests need one application object for the whole program; they run without
// a display.
#include "platform/widgets/qt_test_environment.h"

namespace {

const auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new kx::widgets::testing::TQtTestEnvironment(
        [](QApplication&) { QApplication::setApplicationDisplayName(QStringLiteral("Kulinex")); }));

}  // namespace
