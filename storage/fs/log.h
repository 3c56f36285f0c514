#pragma once

#include <string_view>

namespace vdb {

// Where the engine's subsystems may write diagnostic lines. Severity 1 is information,
// 2 a warning, 3 an error. Nothing is logged unless a log is attached.
class TkvLog {
 public:
  virtual ~TkvLog() = default;
  virtual void Write(int severity, std::u16string_view subsystem, std::u16string_view text) = 0;
};

}  // namespace vdb
