#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/zip_error.h"

struct zip;

namespace kx::archive {

// One member of an archive, as its directory describes it.
struct TZipMember {
  std::u16string name;  // as stored: UTF-8 when so flagged, otherwise read as code page 437
  uint64_t size = 0;    // uncompressed
  uint64_t compressedSize = 0;
  uint32_t crc = 0;
  uint16_t method = 0;  // 0 stored, 8 Deflate
};

// Reads an existing ZIP archive. The archive is opened read-only and never changed.
//
// A restore that must not leave a half-restored directory behind checks the archive
// whole before writing anything: CheckMemberNames, then Test, then ExtractAll into a
// new, empty directory, and only then replaces the files it restores.
class TZipReader {
 public:
  // Opens the archive at path and reads its directory, checking that it holds together.
  // Raises EZipError zekNotReadable when the file is missing or cannot be read, and
  // zekNotArchive when it is not a ZIP archive (an empty file is not one either) or its
  // directory names a member twice.
  explicit TZipReader(std::u16string_view path);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  // The members in directory order.
  const std::vector<TZipMember>& Members() const { return FMembers; }

  // Raises zekBadName for the first member whose name is not a plain file name
  // (IsPlainFileName).
  void CheckMemberNames() const;

  // Reads every member through to its end, which checks its data against its size and
  // checksum. Raises zekDamaged naming the first member that cannot be read whole.
  void Test() const;

  // The whole content of member `index` (checked like Test). Raises zekDamaged.
  std::string ReadMember(size_t index) const;

  // Extracts every member into directory, which must exist, under its own name,
  // replacing a file of that name. The names are checked first (CheckMemberNames), so a
  // hostile name writes nothing. Each member is written to a temporary file in the
  // directory and renamed to its name only once it has been read whole with a correct
  // checksum: a file of that name is either replaced by the complete member or left as
  // it was. Raises zekBadName, zekDamaged, or zekExtract when a file cannot be written;
  // the members extracted before a failure stay in the directory.
  void ExtractAll(std::u16string_view directory) const;

 private:
  [[noreturn]] void Fail(TZipErrorKind kind, std::u16string_view what,
                         std::u16string_view reason) const;
  // Reads member `index` from start to end, handing each piece to sink.
  template <typename Sink>
  void ReadThrough(size_t index, Sink&& sink) const;
  void ExtractMember(size_t index, const std::string& directory) const;

  const std::u16string FPath;
  zip* FArchive = nullptr;  // owned
  std::vector<TZipMember> FMembers;
};

}  // namespace kx::archive
