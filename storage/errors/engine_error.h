#pragma once

#include <initializer_list>
#include <string>

#include "platform/os/exceptions.h"
#include "platform/os/format.h"

namespace vdb {

// The engine's errors inside the engine: an engine error code (1 to 191) and the
// message of that code filled with the error's arguments. Each engine operation catches
// them at its boundary and answers the negated code.
class EVdbEngine : public kx::Exception {
 public:
  EVdbEngine(int code, std::u16string message) : kx::Exception(std::move(message)), FCode(code) {}

  int Code() const { return FCode; }

 private:
  int FCode;
};

// Leaves an operation whose error has already been recorded; its own text is never shown.
constexpr int kVdbErrorAlreadyRecorded = 9999;

// The format string of an engine error code: "" for a code without a message.
std::u16string VdbEngineMessageFormat(int code);

// The message of code filled with args.
std::u16string VdbEngineMessage(int code, std::initializer_list<kx::FormatArg> args = {});

// Raises EVdbEngine with code and its message filled with args.
[[noreturn]] void VdbRaise(int code, std::initializer_list<kx::FormatArg> args = {});

}  // namespace vdb
