/*
 * Splits a path pattern into a directory and a name pattern, then yields the matching entries one
 * at a time with their size, time and attributes. A pattern without wildcards is checked by a
 * single stat and needs no directory stream. A pattern with wildcards opens the directory in the
 * constructor, and Next reads it until a match or the end.
 */
#include "platform/os/dir_search.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/text.h"

namespace kx::os {

DirectorySearch::DirectorySearch(std::u16string_view pathPattern) {
  std::string native = NativePath(pathPattern);
  // "dir/" names the directory itself.
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  const size_t slash = native.rfind('/');
  if (slash == std::string::npos) {
    FDirectory = ".";
    FPattern = native;
  } else {
    FDirectory = slash == 0 ? "/" : native.substr(0, slash);
    FPattern = native.substr(slash + 1);
  }
  if (FPattern == "*.*") FPattern = "*";
  FLiteral = FPattern.find_first_of("*?[") == std::string::npos;
  if (!FLiteral) {
    FDir = opendir(FDirectory.c_str());
    if (FDir == nullptr) {
      // opendir's ENOENT becomes ENOTDIR so the error is kErrorPathNotFound; FDone makes Next
      // answer false at once.
      SetLastErrorFromErrno(errno == ENOENT ? ENOTDIR : errno);
      FDone = true;
    }
  }
}

DirectorySearch::~DirectorySearch() {
  if (FDir != nullptr) closedir(FDir);
}

bool DirectorySearch::Describe(const std::string& name, DirEntry& entry) const {
  struct stat st;
  // stat follows symbolic links, and an entry it cannot describe is skipped by Next rather than
  // listed without details.
  if (stat((FDirectory + "/" + name).c_str(), &st) != 0) return false;
  entry.name = FromUtf8(name);
  entry.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  entry.modified = st.st_mtime;
  entry.attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  // Read-only only when none of owner, group and others has a write bit.
  if ((st.st_mode & 0222) == 0) entry.attributes |= kAttrReadOnly;
  return true;
}

bool DirectorySearch::Next(DirEntry& entry) {
  if (FDone) return false;
  if (FLiteral) {
    FDone = true;
    // A literal name yields at most one entry, so the search ends after this call whatever the
    // answer.
    if (!FPattern.empty() && FPattern != "." && FPattern != ".." && Describe(FPattern, entry)) {
      return true;
    }
    SetLastError(kErrorFileNotFound);
    return false;
  }
  while (const dirent* d = readdir(FDir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    // fnmatch without FNM_PERIOD lets "*" match names that begin with a dot.
    if (fnmatch(FPattern.c_str(), name.c_str(), 0) != 0) continue;
    if (Describe(name, entry)) return true;
  }
  FDone = true;
  SetLastError(kErrorFileNotFound);
  return false;
}

}  // namespace kx::os
