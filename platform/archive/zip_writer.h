#pragma once

#include <string>
#include <string_view>

#include "platform/archive/zip_error.h"

struct zip;

namespace kx::archive {

// Writes a new ZIP archive whose members are files compressed with Deflate.
//
// Use: construct (the file is created), AddFile for each member, Close. A writer that
// goes away without a successful Close leaves the file as it was created, empty; a
// failed Close leaves it so too (the archive is written to a temporary file beside it
// and renamed over it only when complete).
class TZipWriter {
 public:
  // Creates the file at path as an empty file (an existing one is emptied), raising
  // EZipError zekCreate when that fails, then opens it as an archive to write, raising
  // zekOpen when that fails.
  explicit TZipWriter(std::u16string_view path);
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Adds the file at sourcePath as the member memberName, compressed with Deflate. The
  // file is checked now but read only when the archive is closed. Raises zekAdd for a
  // member name that is not a plain file name or is already taken, for a file that
  // cannot be found, or after Close.
  void AddFile(std::u16string_view sourcePath, std::u16string_view memberName);

  // The number of members added so far.
  int MemberCount() const { return FMemberCount; }

  // Reads every added file, compresses it and writes the archive with its directory.
  // An archive without members is written as a valid empty archive. Raises zekAdd when
  // a file cannot be read or the archive cannot be written. The writer is finished
  // afterwards, whether Close succeeded or not.
  void Close();

 private:
  [[noreturn]] void Fail(TZipErrorKind kind, std::u16string_view what,
                         std::u16string_view reason) const;
  void Discard();

  const std::u16string FPath;
  zip* FArchive = nullptr;  // owned; null once closed or discarded
  int FMemberCount = 0;
};

}  // namespace kx::archive
