#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::testing {

// A fresh directory below the system's temporary directory, removed with its
// contents when the object goes away. Each test makes its own.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  // The directory as UTF-16 text, as the engine's file layer takes it.
  std::u16string Dir16() const;
  // A name inside the directory as UTF-16 text.
  std::u16string File16(const std::string& name) const;
  // The bytes of a file inside the directory, read without the program's own file layer
  // (empty when it cannot be read).
  std::vector<uint8_t> ReadBytes(const std::string& name) const;
  // Writes a file inside the directory, again without the program's file layer.
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
  bool Exists(const std::string& name) const { return std::filesystem::exists(FPath / name); }

 private:
  std::filesystem::path FPath;
};

}  // namespace kx::testing
