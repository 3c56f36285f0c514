#pragma once

#include <dirent.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kx::os {

// File attributes as the directory search reports them.
constexpr int kAttrReadOnly = 0x01;
constexpr int kAttrHidden = 0x02;
constexpr int kAttrSysFile = 0x04;
constexpr int kAttrDirectory = 0x10;
constexpr int kAttrArchive = 0x20;

struct DirEntry {
  std::u16string name;  // without directory
  int64_t size = 0;
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
  int attributes = 0;
};

// Lists the entries of one directory whose names match a pattern with the wildcards
// "*" and "?" ("*.*" matches every name). "." and ".." are never listed.
class DirectorySearch {
 public:
  // pathPattern is a directory, a delimiter and a name pattern ("/db/*.vdbt").
  explicit DirectorySearch(std::u16string_view pathPattern);
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // The next matching entry; false at the end (LastError() is then kErrorFileNotFound,
  // or kErrorPathNotFound when the directory does not exist).
  bool Next(DirEntry& entry);

 private:
  bool Describe(const std::string& name, DirEntry& entry) const;

  std::string FDirectory;
  std::string FPattern;
  bool FLiteral = false;  // a pattern without wildcards names one entry
  bool FDone = false;
  DIR* FDir = nullptr;
};

}  // namespace kx::os
