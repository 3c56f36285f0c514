/*
 * TZipWriter wraps a libzip handle opened to create an archive. The constructor makes the file,
 * AddFile queues members whose files libzip reads only at zip_close, and Close writes the archive.
 * A null FArchive marks a writer that is closed or discarded, and AddFile and Close refuse it
 * then. FMemberCount decides whether Close hands the work to libzip or writes the empty-archive
 * record itself.
 */
#include "platform/archive/zip_writer.h"

#include <zip.h>

#include <array>
#include <cstdint>

#include "platform/archive/zip_support.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/text.h"

namespace kx::archive {

namespace {

// The end-of-central-directory record of an archive without members: its signature
// followed by zero counts, sizes and offset. The library removes the file of an archive
// it closes without members, so this one record is written here instead.
constexpr std::array<uint8_t, 22> kEmptyArchive = {0x50, 0x4B, 0x05, 0x06};

}  // namespace

TZipWriter::TZipWriter(std::u16string_view path) : FPath(path) {
  // Creating the file with the platform call first separates a file that cannot be created
  // (zekCreate) from one that libzip cannot open (zekOpen).
  const os::FileHandle file = os::CreateFile(FPath);
  if (file == os::kInvalidHandle) {
    Fail(zekCreate, u"cannot create the archive", os::ErrorMessage(os::LastError()));
  }
  os::CloseFile(file);

  int error = ZIP_ER_OK;
  FArchive = zip_open(os::NativePath(FPath).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (FArchive == nullptr) {
    Fail(zekOpen, u"cannot open the archive for writing", LibraryErrorText(error));
  }
}

TZipWriter::~TZipWriter() {
  Discard();
}

void TZipWriter::Discard() {
  if (FArchive != nullptr) zip_discard(FArchive);
  FArchive = nullptr;
}

void TZipWriter::Fail(TZipErrorKind kind, std::u16string_view what,
                      std::u16string_view reason) const {
  ThrowZipError(kind, what, FPath, reason);
}

void TZipWriter::AddFile(std::u16string_view sourcePath, std::u16string_view memberName) {
  const std::u16string member(memberName);
  if (FArchive == nullptr) Fail(zekAdd, u"cannot add " + member + u" to", u"already closed");
  if (!IsPlainFileName(member)) {
    Fail(zekAdd, u"cannot add " + member + u" to", u"not a plain file name");
  }
  zip_source_t* source = zip_source_file(FArchive, os::NativePath(sourcePath).c_str(), 0, 0);
  if (source == nullptr) {
    Fail(zekAdd, u"cannot add " + std::u16string(sourcePath) + u" to", ArchiveErrorText(FArchive));
  }
  const zip_int64_t index =
      zip_file_add(FArchive, ToUtf8(member).c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // libzip takes ownership of a source only when zip_file_add succeeds, so the source is freed
    // here when it fails.
    zip_source_free(source);
    Fail(zekAdd, u"cannot add " + member + u" to", ArchiveErrorText(FArchive));
  }
  if (zip_set_file_compression(FArchive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) !=
      0) {
    Fail(zekAdd, u"cannot compress " + member + u" in", ArchiveErrorText(FArchive));
  }
  ++FMemberCount;
}

void TZipWriter::Close() {
  if (FArchive == nullptr) Fail(zekAdd, u"cannot close", u"already closed");
  if (FMemberCount == 0) {
    // The libzip handle is dropped without writing, and the file is emptied again before the
    // record goes in.
    Discard();
    const os::FileHandle file = os::CreateFile(FPath);
    const bool written = file != os::kInvalidHandle &&
                         os::WriteAt(file, 0, kEmptyArchive.data(), kEmptyArchive.size()) ==
                             static_cast<int64_t>(kEmptyArchive.size());
    // The error text is read before CloseFile, which could replace the last error.
    const std::u16string reason = os::ErrorMessage(os::LastError());
    os::CloseFile(file);
    if (!written) Fail(zekAdd, u"cannot write", reason);
    return;
  }
  if (zip_close(FArchive) != 0) {
    // Taken before Discard, which frees the handle that the text comes from.
    const std::u16string reason = ArchiveErrorText(FArchive);
    Discard();
    Fail(zekAdd, u"cannot write", reason);
  }
  // zip_close frees the handle on success, so only the pointer is cleared.
  FArchive = nullptr;
}

}  // namespace kx::archive
