#pragma once

#include <cstdint>

namespace vdb {

// How carefully a table's changes are brought to the disk.
enum TVdbTableFlushMode : uint8_t {
  tfmDefault = 0,  // as the database says
  tfmFast = 1,     // never write the files through
  tfmSecure = 2,   // write the files through on every flush
};

// Decides, at each flush of a table, whether its files are also written through to the
// disk (UpdateDir): always in secure mode, otherwise on every 1000th flush.
class TVdbFlushPolicy {
 public:
  static constexpr int kFlushesBetweenUpdates = 1000;

  TVdbFlushPolicy(TVdbTableFlushMode tableMode, TVdbTableFlushMode databaseMode)
      : FSecure(tableMode == tfmSecure || (tableMode == tfmDefault && databaseMode == tfmSecure)) {}

  bool Secure() const { return FSecure; }

  // Called once per table flush, after the files were flushed: true when they must now be
  // written through, which restarts the count.
  bool NextFlushNeedsUpdateDir() {
    if (FSecure || FFlushCounter >= kFlushesBetweenUpdates) {
      FFlushCounter = 0;
      return true;
    }
    ++FFlushCounter;
    return false;
  }

 private:
  const bool FSecure;
  int FFlushCounter = 0;
};

}  // namespace vdb
