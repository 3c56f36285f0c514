#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/fs/file_system.h"

namespace vdb {

// What one commit writes: the size each file gets and the bytes written into it, exactly
// as they go to the disk (encrypted where the file is).
struct TVdbJournalImage {
  struct File {
    std::u16string Name;  // without directory: every file of a commit lies beside its journal
    int64_t Size = 0;
  };
  struct Write {
    uint32_t FileIndex = 0;
    int64_t Position = 0;
    std::span<const uint8_t> Bytes;
  };
  std::vector<File> Files;
  std::vector<Write> Writes;
  // Buffers that Writes point into when the bytes had to be copied.
  std::vector<std::unique_ptr<uint8_t[]>> Copies;
};

// A file outside the page cache that a commit changes together with the cached files (the
// redo log of a transaction): it is cut to Size when larger and gets Bytes at Position.
struct TVdbCommitFile {
  std::u16string Name;  // the file's path; it lies beside the journal
  int64_t Size = 0;
  int64_t Position = 0;
  std::vector<uint8_t> Bytes;
  // Makes the change in the file; raises a kx::Exception when it cannot. Running it again
  // changes nothing more.
  std::function<void()> Apply;
  // Writes the change through to the disk (after Apply, in a commit that writes through);
  // raises a kx::Exception when it cannot. May be empty.
  std::function<void()> Sync;
};

// Makes a change that spans several files all-or-nothing. Before any of the files is
// written, everything the commit will write goes into the journal, ending with a checksum;
// once the files are written the journal is retired (its first bytes are zeroed). A journal that is
// complete (its checksum holds) when a table is opened means the files were left half-written by a
// failure or a crash: Recover writes it into them again. An incomplete journal was never
// acted on and is dropped.
//
// The journal file is made on the first commit and kept open until Close, which removes it
// unless a commit is pending. Used by one thread at a time; the file system must outlive it.
class TVdbCommitJournal {
 public:
  TVdbCommitJournal(TkvFileSystem& fileSystem, std::u16string fileName);
  ~TVdbCommitJournal();
  TVdbCommitJournal(const TVdbCommitJournal&) = delete;
  TVdbCommitJournal& operator=(const TVdbCommitJournal&) = delete;

  // Writes image as the journal's content, and through to the disk when `writeThrough`.
  // Raises EVdbPageManager when the journal cannot be written; the files are then untouched.
  void Write(const TVdbJournalImage& image, bool writeThrough);
  // Retires the journal after its files were written. A journal that cannot be retired
  // stays complete; writing it again later changes nothing, so this never raises.
  void Clear();
  // True between a Write and the Clear that confirms the files were written.
  bool Pending() const { return FPending; }
  // Closes the file, and removes it unless a commit is pending.
  void Close();
  const std::u16string& FileName() const { return FFileName; }

  // Whether this journal may hold a commit to replay; through its own handle when open.
  bool MayHoldCommit();

  // Replays the journal fileName, when it is complete, into the files it names (which lie
  // in its directory), retires it and removes it (when nobody else has it open). Answers
  // true when it replayed, false when there was nothing to replay (no journal, a retired
  // or an incomplete one). Raises EVdbPageManager when a file cannot be written or the
  // journal not retired; the journal then stays for the next attempt.
  static bool Recover(TkvFileSystem& fileSystem, std::u16string_view fileName);
  // Whether fileName may hold a commit to replay: it exists and starts with the journal's
  // magic (a retired or missing journal answers false at the cost of one small read).
  static bool MayNeedRecovery(TkvFileSystem& fileSystem, std::u16string_view fileName);

  // The journal's bytes for image, and back: Decode answers false for bytes that are not a
  // complete journal of ours (truncated, checksum wrong, a name that leaves the directory or
  // stands twice, a write that would end beyond the largest file position).
  static std::vector<uint8_t> Encode(const TVdbJournalImage& image);
  // Encode into bytes, which takes exactly the journal's size (reusing its capacity).
  static void EncodeInto(const TVdbJournalImage& image, std::vector<uint8_t>& bytes);
  static bool Decode(std::span<const uint8_t> bytes, TVdbJournalImage& image);

 private:
  void OpenFile();

  TkvFileSystem& FFileSystem;
  const std::u16string FFileName;
  TkvHandle FHandle = kInvalidFileHandle;
  bool FPending = false;
  // The bytes of the last commit written.
  std::vector<uint8_t> FBytes;
};

}  // namespace vdb
