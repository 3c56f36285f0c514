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
  // Nonzero for a commit of a chain (TVdbCommitJournal::Append): every commit of one chain
  // carries the same salt, which tells them from what earlier chains left behind them.
  uint32_t Salt = 0;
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
// A chain of commits (Append) keeps the journal instead of retiring it: each commit is added
// after the one before and written through to the disk alone, while the files it changes are
// written but not synced. The files are synced once for the whole chain, and only then is
// the chain retired (Retire). After a crash or a power failure Recover writes every commit
// of the chain into the files again, in order, which brings them to the last one.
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
  // Adds image to this journal's chain (starting one when there is none, or when the chain
  // it wrote is no longer in the file) and writes it through to the disk. Raises
  // EVdbPageManager when it cannot; the files are then untouched and the chain as before.
  void Append(TVdbJournalImage& image);
  // After a Write: retires the journal now that its files were written. A journal that
  // cannot be retired stays complete; writing it again later changes nothing, so this never
  // raises. After an Append: keeps the commit in the chain, whose files are not yet synced.
  void Clear();
  // True between a Write or Append and the Clear that confirms the files were written.
  bool Pending() const { return FPending; }
  // Whether a chain of commits whose files may not be on the disk yet is kept.
  bool HasChain() const { return FChainEnd > 0; }
  // The bytes the chain takes.
  int64_t ChainSize() const { return FChainEnd; }
  // Retires the chain once the caller has synced every file its commits changed. Raises
  // EVdbPageManager when the journal cannot be retired; the chain is then kept (replaying it
  // later changes nothing).
  void Retire();
  // Closes the file, and removes it unless a commit is pending or a chain is kept.
  void Close();
  const std::u16string& FileName() const { return FFileName; }

  // Whether this journal may hold a commit to replay; through its own handle when open. The
  // chain this object keeps is its own work, not something to replay.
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
  // Every complete commit from the start of bytes: the first, and when it belongs to a
  // chain, those after it of the same chain up to the first that is not. Empty when the
  // first is not complete.
  static std::vector<TVdbJournalImage> DecodeChain(std::span<const uint8_t> bytes);

 private:
  void OpenFile();
  // Writes the journal's directory entry through to the disk, once per opening: a journal
  // written through must still be found after a power failure. Answers false when it cannot.
  bool SyncEntry();
  // Whether the file still starts with the chain this object wrote.
  bool ChainIntact();
  // Makes the file reach at least `end`, growing it with zeros in steps: a commit's sync
  // then writes into blocks the file has, without a change of its size to record.
  void Reserve(int64_t end);

  TkvFileSystem& FFileSystem;
  const std::u16string FFileName;
  TkvHandle FHandle = kInvalidFileHandle;
  bool FEntrySynced = false;
  bool FPending = false;
  // The chain: where its next commit goes (0 for none), its salt, and where the commit
  // pending now ends.
  int64_t FChainEnd = 0;
  uint32_t FSalt = 0;
  int64_t FAppendedEnd = 0;
  // The file is known to be at least this long.
  int64_t FReserved = 0;
  static constexpr int64_t kReserveStep = 1 << 20;
  // The bytes of the last commit written.
  std::vector<uint8_t> FBytes;
};

}  // namespace vdb
