#pragma once

#include <functional>

namespace kx::widgets {

// Runs action, which a control does on behalf of the user (a click, a key, leaving a
// field). An error it raises reaches no window of the program's own, so it is reported
// the way the platform reports an error that reaches the message loop: the default error
// box (MessageBoxes().ShowError) with the error's message. An EAbort is a silent stop
// and shows nothing. Answers true when action completed without raising.
bool RunReportingErrors(const std::function<void()>& action);

}  // namespace kx::widgets
