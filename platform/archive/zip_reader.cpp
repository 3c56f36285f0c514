/*
 * Opens a ZIP archive read-only through libzip, copies its directory into FMembers once in the
 * constructor, and serves every later request from that list and the open handle. All reading of
 * member data goes through ReadThrough, which streams a member in fixed pieces to a sink and
 * checks its length. Test throws the pieces away, ReadMember collects them, and ExtractMember
 * writes them to a temporary file that is renamed onto the member's name only after the whole
 * member was read. Each failure leaves through Fail as an EZipError naming the archive path.
 */
#include "platform/archive/zip_reader.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/archive/zip_support.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/text.h"

namespace kx::archive {

namespace {

// Size of the buffer each zip_fread fills, so a member of any size is read with this much memory.
constexpr size_t kReadPiece = 64 * 1024;

// Lets ReadThrough hold an open member in a unique_ptr, so that a Fail thrown in the middle of a
// read still closes the member.
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Sorts a zip_open error code. These codes mean the file itself could not be reached or read
// (zekNotReadable); every other code is taken to mean a file that is not a usable archive.
bool IsReadFailure(int libraryError) {
  return libraryError == ZIP_ER_NOENT || libraryError == ZIP_ER_OPEN ||
         libraryError == ZIP_ER_READ || libraryError == ZIP_ER_SEEK ||
         libraryError == ZIP_ER_TELL || libraryError == ZIP_ER_MEMORY;
}

std::u16string ErrnoText(int errnoValue) {
  return os::ErrorMessage(os::SetLastErrorFromErrno(errnoValue));
}

// Repeats write until every byte is out, since write may take only part of the buffer. An
// interrupted call is retried, and a write of zero bytes counts as failure so the loop cannot
// spin.
bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, data, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

// Creates a new file with a name of its own in directory and answers its descriptor
// (-1 on failure, errno set) and its path.
int CreateTemporaryFile(const std::string& directory, std::string& path) {
  // The process id separates concurrent processes and the shared atomic counter separates calls
  // within this one. O_EXCL makes open fail rather than reuse a file, so a name that exists is
  // skipped and another is tried, up to 100 times; any error other than EEXIST returns at once
  // with errno as open left it.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = directory + "/.kx-extract-" + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

TZipReader::TZipReader(std::u16string_view path) : FPath(path) {
  const std::string native = os::NativePath(FPath);
  std::error_code ec;
  // Asking for the size first gives a missing or unreadable file its own kind, and rejects an
  // empty file before libzip sees it.
  const auto size = std::filesystem::file_size(native, ec);
  if (ec) Fail(zekNotReadable, u"cannot read the archive", FromUtf8(ec.message()));
  if (size == 0) Fail(zekNotArchive, u"cannot open the archive", u"the file is empty");

  int error = ZIP_ER_OK;
  FArchive = zip_open(native.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (FArchive == nullptr) {
    Fail(IsReadFailure(error) ? zekNotReadable : zekNotArchive, u"cannot open the archive",
         LibraryErrorText(error));
  }
  // FMembers is filled in index order, so FMembers[i] is libzip entry i; ReadThrough and
  // ExtractMember pass their index straight to libzip on that basis.
  const zip_int64_t count = zip_get_num_entries(FArchive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(FArchive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_NAME) == 0) {
      // The message is taken before zip_discard frees the handle. The handle is discarded here
      // because a constructor that throws never runs the destructor.
      const std::u16string reason = ArchiveErrorText(FArchive);
      zip_discard(FArchive);
      FArchive = nullptr;
      Fail(zekNotArchive, u"cannot read the directory of", reason);
    }
    FMembers.push_back(
        TZipMember{FromUtf8(stat.name), stat.size, stat.comp_size, stat.crc, stat.comp_method});
  }
}

TZipReader::~TZipReader() {
  if (FArchive != nullptr) zip_discard(FArchive);
}

void TZipReader::Fail(TZipErrorKind kind, std::u16string_view what,
                      std::u16string_view reason) const {
  ThrowZipError(kind, what, FPath, reason);
}

void TZipReader::CheckMemberNames() const {
  for (const TZipMember& member : FMembers) {
    if (!IsPlainFileName(member.name)) {
      Fail(zekBadName, u"member \"" + member.name + u"\" is not a plain file name in", {});
    }
  }
}

template <typename Sink>
void TZipReader::ReadThrough(size_t index, Sink&& sink) const {
  const TZipMember& member = FMembers.at(index);
  const std::u16string what = u"cannot read member \"" + member.name + u"\" of";
  // A sink may throw, as ExtractMember's does; the ZipFilePtr still closes the member as the
  // exception passes.
  ZipFilePtr file(zip_fopen_index(FArchive, index, 0));
  if (!file) Fail(zekDamaged, what, ArchiveErrorText(FArchive));

  // The library checks the checksum when the data ends; the length is checked here too.
  std::string piece(kReadPiece, '\0');
  uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), piece.data(), piece.size());
    if (n < 0) Fail(zekDamaged, what, FromUtf8(zip_file_strerror(file.get())));
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // Checked before sink is called, so the sink never receives bytes beyond the size recorded in
    // the directory.
    if (total > member.size) Fail(zekDamaged, what, u"more data than its size");
    sink(piece.data(), static_cast<size_t>(n));
  }
  if (total != member.size) Fail(zekDamaged, what, u"less data than its size");
  // release hands the handle straight to zip_fclose so the closer does not close it a second time,
  // and the result of this close is checked as well.
  const int closeError = zip_fclose(file.release());
  if (closeError != ZIP_ER_OK) Fail(zekDamaged, what, LibraryErrorText(closeError));
}

void TZipReader::Test() const {
  for (size_t i = 0; i < FMembers.size(); ++i) ReadThrough(i, [](const char*, size_t) {});
}

std::string TZipReader::ReadMember(size_t index) const {
  std::string content;
  ReadThrough(index, [&](const char* data, size_t n) { content.append(data, n); });
  return content;
}

void TZipReader::ExtractAll(std::u16string_view directory) const {
  // Every name is checked before the first file is created, so one bad name stops the extraction
  // with nothing written.
  CheckMemberNames();
  const std::string native = os::NativePath(directory);
  for (size_t i = 0; i < FMembers.size(); ++i) ExtractMember(i, native);
}

void TZipReader::ExtractMember(size_t index, const std::string& directory) const {
  const std::u16string what = u"cannot extract \"" + FMembers[index].name + u"\" of";
  std::string temporary;
  const int fd = CreateTemporaryFile(directory, temporary);
  if (fd < 0) Fail(zekExtract, what, ErrnoText(errno));

  // Whatever fails below, the temporary file goes and the member's own name is untouched.
  struct Cleanup {
    int fd;
    const std::string& path;
    bool done = false;
    ~Cleanup() {
      if (fd >= 0) close(fd);
      if (!done) unlink(path.c_str());
    }
  } cleanup{fd, temporary};

  ReadThrough(index, [&](const char* data, size_t n) {
    if (!WriteAll(fd, data, n)) Fail(zekExtract, what, ErrnoText(errno));
  });
  // The data is flushed to disk before the rename makes it visible under the member's name.
  if (fsync(fd) != 0) Fail(zekExtract, what, ErrnoText(errno));
  const int closeResult = close(cleanup.fd);
  // Cleared before the result is checked, so the destructor never closes the descriptor a second
  // time, whether close succeeded or not.
  cleanup.fd = -1;
  if (closeResult != 0) Fail(zekExtract, what, ErrnoText(errno));
  // The name is joined to the directory without a check here; it is a plain file name because
  // ExtractAll ran CheckMemberNames first.
  const std::string target = directory + "/" + ToUtf8(FMembers[index].name);
  if (rename(temporary.c_str(), target.c_str()) != 0) Fail(zekExtract, what, ErrnoText(errno));
  // After a successful rename the temporary path no longer names the file, so the destructor skips
  // the unlink.
  cleanup.done = true;
}

}  // namespace kx::archive
