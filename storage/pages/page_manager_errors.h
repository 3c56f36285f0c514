#pragma once

#include <string>

#include "platform/os/exceptions.h"

namespace vdb {

// A failure of the page manager: what it was doing (context) and why it failed (reason),
// joined as "context: reason" in the message.
class EVdbPageManager : public kx::Exception {
 public:
  EVdbPageManager(std::u16string context, std::u16string reason)
      : kx::Exception(context + u": " + reason),
        FContext(std::move(context)),
        FReason(std::move(reason)) {}
  // A failure described by one text.
  explicit EVdbPageManager(std::u16string message) : kx::Exception(std::move(message)) {}

  const std::u16string& Context() const { return FContext; }
  const std::u16string& Reason() const { return FReason; }

 private:
  std::u16string FContext;
  std::u16string FReason;
};

// The file of a storage to open does not exist.
class EVdbPMStorageNotFound : public EVdbPageManager {
 public:
  using EVdbPageManager::EVdbPageManager;
};

// The file cannot be opened, or its sharing or encryption do not fit the storage already open.
class EVdbPMStorageAccessDenied : public EVdbPageManager {
 public:
  using EVdbPageManager::EVdbPageManager;
};

}  // namespace vdb
