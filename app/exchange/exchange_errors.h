#pragma once

#include "platform/os/exceptions.h"

namespace kx {

// A file of recipes to import that cannot be read as one: missing, too large, not UTF-8
// text, not JSON, nested too deeply, or without a schema.org Recipe. The message says
// which and names the file, in Hungarian. Raised before anything is stored.
class EExchangeInput : public Exception {
 public:
  using Exception::Exception;
};

// A file of exported recipes that cannot be written; nothing is left in its place.
class EExchangeOutput : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace kx
