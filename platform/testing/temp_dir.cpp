/*
 * Makes a uniquely named directory under the system temporary directory and removes it with
 * everything in it on destruction. The helpers build paths inside it and read or write files with
 * the standard streams.
 */
#include "platform/testing/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/os/text.h"

namespace kx::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kulinex-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the created path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failing removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

std::u16string TempDir::Dir16() const {
  return FromUtf8(FPath.string());
}

std::u16string TempDir::File16(const std::string& name) const {
  return FromUtf8((FPath / name).string());
}

std::vector<uint8_t> TempDir::ReadBytes(const std::string& name) const {
  std::ifstream in(FPath / name, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDir::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(FPath / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kx::testing
