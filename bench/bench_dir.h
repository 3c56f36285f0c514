#pragma once

// A benchmark's scratch directory below the system's temporary directory, emptied when it
// is made and removed with its contents when the object goes away.

#include <filesystem>
#include <string>

#include "platform/os/text.h"

namespace kx::bench {

class BenchDir {
 public:
  explicit BenchDir(const char* name) : FPath(std::filesystem::temp_directory_path() / name) {
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~BenchDir() { std::filesystem::remove_all(FPath); }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;

  std::u16string Dir16() const { return kx::FromUtf8(FPath.string()); }

 private:
  std::filesystem::path FPath;
};

}  // namespace kx::bench
