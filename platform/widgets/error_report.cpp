/*
 * Runs the action and turns its failures into one answer. EAbort ends quietly; a platform
 * Exception or a std::exception shows its message in the error box. Each of these cases returns
 * false, and any other exception type propagates.
 */
#include "platform/widgets/error_report.h"

#include <exception>

#include "platform/data/data_errors.h"
#include "platform/os/exceptions.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/qt_text.h"

namespace kx::widgets {

bool RunReportingErrors(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const data::EAbort&) {
    return false;
  } catch (const Exception& error) {
    MessageBoxes().ShowError(ToQString(error.Message()));
  } catch (const std::exception& error) {
    MessageBoxes().ShowError(QString::fromUtf8(error.what()));
  }
  return false;
}

}  // namespace kx::widgets
