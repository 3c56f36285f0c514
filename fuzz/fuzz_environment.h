#pragma once

// What every fuzz target needs: a private temporary directory with a file system over it
// and a page manager, made once per process and removed at its end, a way to put the
// input into a file there, and the check that ends a run on a fault.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/text.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace kx::fuzz {

constexpr int64_t kFuzzClient = 1;

struct TFuzzEnvironment {
  TFuzzEnvironment() : dir(MakeDir()), fs(kx::FromUtf8(dir.string())) {
    manager.RegisterClient(kFuzzClient, 40960);
  }
  ~TFuzzEnvironment() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  static std::filesystem::path MakeDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
  }

  std::filesystem::path dir;
  vdb::TkvOSFileSystem fs;
  vdb::TVdbPageManager manager;
};

inline TFuzzEnvironment& Env() {
  static TFuzzEnvironment environment;
  return environment;
}

// A fault when condition does not hold: says what went wrong, named after the target, and
// aborts, which the fuzzer reports with the input.
inline void Require(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    abort();
  }
}

inline void WriteInput(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace kx::fuzz
