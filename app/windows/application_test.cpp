// The window tests need one application object, set up as the program sets up its own;
// they run without a display.
#include "app/windows/application_setup.h"
#include "platform/widgets/qt_test_environment.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(
    new kx::widgets::testing::TQtTestEnvironment(kx::SetUpApplication));

}  // namespace
