// The one application object of a window-test program, set up as the program sets up its
// own (name, font, style), so that the windows are tested in the program's look; without a
// display unless QT_QPA_PLATFORM says otherwise.
#include "app/windows/application_setup.h"
#include "platform/widgets/qt_test_environment.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(
    new kx::widgets::testing::TQtTestEnvironment(kx::SetUpApplication));

}  // namespace
