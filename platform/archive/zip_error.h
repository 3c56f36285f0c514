#pragma once

#include <string>
#include <string_view>

#include "platform/os/exceptions.h"

namespace kx::archive {

// What went wrong with an archive; the windows turn each kind into their own message.
enum TZipErrorKind {
  zekCreate,       // the archive file cannot be created or emptied
  zekOpen,         // the created file cannot be opened as an archive for writing
  zekAdd,          // a file cannot be added, or the archive cannot be written when closed
  zekNotReadable,  // the archive file is missing or cannot be read
  zekNotArchive,   // the file is not a ZIP archive, or its directory does not hold together
  zekDamaged,      // a member cannot be read whole: damaged data, wrong checksum or size,
                   // a compression or encryption this program does not read
  zekBadName,      // a member name that is not a plain file name
  zekExtract,      // a member cannot be written into the target directory
};

// Raised by the archive classes; the message (English) names the archive, the member
// where there is one, and the reason.
class EZipError : public Exception {
 public:
  EZipError(TZipErrorKind kind, std::u16string message)
      : Exception(std::move(message)), FKind(kind) {}

  TZipErrorKind Kind() const { return FKind; }

 private:
  TZipErrorKind FKind;
};

// True when name can stand as a file name on its own in any directory: not empty, not
// "." or "..", and without a folder delimiter ("/" or "\"), a drive (":") or a control
// character. Member names must be such names, so that extracting an archive writes only
// into the directory it is extracted into.
bool IsPlainFileName(std::u16string_view name);

}  // namespace kx::archive
