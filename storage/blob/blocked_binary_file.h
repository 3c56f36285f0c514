#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "storage/crypto/encryption.h"
#include "storage/fs/file_system.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"
#include "storage/pages/page_site.h"

namespace vdb {

// Results of the memo and blob file operations: the negated engine error codes.
constexpr int32_t kBlobReadError = -2;      // a block or the header cannot be read
constexpr int32_t kBlobWriteError = -3;     // the file cannot be created or written
constexpr int32_t kMemoDamaged = -112;      // a memo chain leads outside the file
constexpr int32_t kBlobDamaged = -113;      // damaged file, broken free list, or a write into one
constexpr int32_t kBlobStorageFull = -156;  // block numbers would pass kMaxBlobBlockNo

// The highest block number a memo or blob file may use (the low 28 bits of a pointer).
constexpr int32_t kMaxBlobBlockNo = 0x0FFFFFFF;
// The next pointer of a chain's final block.
constexpr int32_t kBlobChainEnd = -1;

// One block of the file as the consistency check sees it. NextBlockNo is the block's raw
// next pointer. BlobSize is the length field of a blob block (meaningful in a chain's first
// block only); IsLast tells that the block ends its chain (a memo block holding the text's
// terminator, a blob block whose next pointer is -1). RecordNo and FieldNo name the owner
// found by the check: 0 for none yet, RecordNo -1 for a block on the free list.
struct TBlobBlockListItem {
  int32_t BlobSize = 0;
  int32_t NextBlockNo = 0;
  int32_t RecordNo = 0;
  int32_t FieldNo = 0;
  bool IsLast = false;
};

// A value that a record refers to: the input of Check. FieldName names the field in the
// findings; when it is empty the field number is used instead.
struct TVdbBlobChainRef {
  int32_t RecordNo = 0;
  int32_t FieldNo = 0;
  std::u16string FieldName;
  int32_t FirstBlock = 0;
};

// Finds a loop in a walk along block pointers without remembering the blocks (Brent's
// method): Visit answers true once the walk comes back to a block it passed, at the latest
// about twice the chain's length plus its loop after the walk started.
class TVdbLoopDetector {
 public:
  explicit TVdbLoopDetector(int32_t first) : FSaved(first) {}
  // Called with each block the walk steps to after the first.
  bool Visit(int32_t block) {
    if (block == FSaved) return true;
    if (++FSteps == FPower) {
      FSaved = block;
      FPower *= 2;
      FSteps = 0;
    }
    return false;
  }

 private:
  int32_t FSaved;
  int64_t FPower = 1;
  int64_t FSteps = 0;
};

// A page file of fixed-size blocks holding values as chains of blocks: the common part of
// the memo file and the blob file.
//
// Layout. Block 0 is the header, kept unencrypted: the first free block (signed 32-bit at
// 0), the last used block (at 4), the block size (at 8), zeros after. Every later block is
// encrypted as a whole and starts with the next block of its chain (-1 ends a chain; in a
// free block, the next free block); the rest is payload. The free list is empty when the
// first free block is negative or above the last block; its final block then points at
// last block + 1, the block the next append gets, so that a chain written from the free
// list continues seamlessly into appended blocks.
//
// Damage. The file is marked damaged when its header is implausible, when a chain or the
// free list is found broken, or when a read of a blob fails. A damaged file refuses every
// write with kBlobDamaged until it is emptied or created anew; reads still try their
// chains. Every walk along a chain is bounded by the number of blocks in the file, so a
// chain that loops or leaves the file is reported, never followed for ever. An append that
// would leave a gap after the end of the file (a header whose last block lies beyond it)
// also marks the file damaged.
//
// Results. Operations answer 0 (or a block index, a length) on success and one of the
// negative results above on failure; they do not raise. LastError and LastErrorMessage
// tell the engine error of the last failure.
//
// The file borrows the page manager, the file system and the encryption object, which must
// outlive it. It is used by one thread at a time, under its table's locks.
class TVdbBlockedBinaryFile {
 public:
  virtual ~TVdbBlockedBinaryFile();
  TVdbBlockedBinaryFile(const TVdbBlockedBinaryFile&) = delete;
  TVdbBlockedBinaryFile& operator=(const TVdbBlockedBinaryFile&) = delete;

  // Creates (or truncates) the file with a header of an empty file (first free 1, last 0,
  // the block size) and writes it to the disk. 0, or kBlobWriteError when the file cannot
  // be created or written, or the block size cannot be used.
  int32_t NewFile(std::u16string_view name, bool exclusive = false);
  // Opens the file and reads its header. The file is marked damaged when the header is
  // implausible (see the subclasses for the block size; a first free block of 0 or above
  // the file's block count; a last block below 0 or above kMaxBlobBlockNo). 0, or
  // kBlobReadError when the file cannot be opened or its header read.
  int32_t Open(std::u16string_view name, bool readOnly, bool exclusive);
  // Drops this client's hold on the file; unflushed changes are lost when it was the last.
  void Close();
  bool IsOpen() const { return FStorage->IsOpen(); }

  // Writes the changed blocks to the file. 0 or kBlobWriteError.
  int32_t Flush();
  // Throws away the unflushed changes and rereads the header. 0 or kBlobReadError.
  int32_t Undo();
  // Throws away every cached block after another program changed the file, and rereads
  // the header. 0 or kBlobReadError.
  int32_t Update();
  // Writes the file through to the disk. 0 or kBlobWriteError.
  int32_t UpdateDir();
  // Drops every value: the header of an empty file, the file cut to one block at the next
  // flush. Clears the damaged mark. 0 or kBlobWriteError.
  int32_t Empty();

  // The value of the chain that starts at blockIdx into s (empty for block 0).
  // 0 or a negative result; s is empty after a failure.
  virtual int32_t ReadString(int32_t blockIdx, std::string& s) = 0;
  // Frees the chain at blockIdx (when > 0), stores s as a new chain and answers its first
  // block, or 0 when s is empty; a negative result on failure. kBlobDamaged when the file
  // is damaged, kBlobWriteError when it is read-only.
  virtual int32_t WriteString(int32_t blockIdx, std::string_view s) = 0;

  // Reads the value at blockIdx of `other` and stores it here as a new chain: its first
  // block, 0 for an empty value, or a negative result of the read or the write.
  int32_t CopyFrom(TVdbBlockedBinaryFile& other, int32_t blockIdx);

  // Reads every block of the file (1 to the last block, as far as the file reaches) into
  // `list`, indexed by block number; entry 0 stands for the header. 0, or kBlobReadError.
  int32_t CreateBlockList(std::vector<TBlobBlockListItem>& list);

  // The consistency check of the file against the chains its records refer to. Answers the
  // findings, each once, in this order: "Storage file is corrupt" (the file is marked
  // damaged), "Read error" (the blocks cannot be read; nothing further is checked),
  // "Wrong block count" (the file has fewer blocks than the header's last block),
  // "Freelist contains cycles", then per chain at most one of
  //   "Record %d, field %s - Points to non-existing block."  (the first block is outside)
  //   "Record %d, field %s - Invalid block in chain."         (a pointer leads outside the
  //       file, a blob length the file cannot hold, or from level 5 on a final block whose
  //       next pointer is not -1)
  //   "Record %d, field %s - Chain contains unused block."    (a block is on the free list)
  //   "Record %d, field %s - Block is used twice."            (by another or the same chain)
  // and last "Unused block not in freelist" (a block neither free nor in any chain).
  // An empty list of findings means the file is sound.
  virtual std::vector<std::u16string> Check(const std::vector<TVdbBlobChainRef>& chains);

  int32_t BlockSize() const { return FBlockSize; }
  int Version() const { return FVersion; }
  int32_t FirstFreeBlock() const { return FNextBlock; }
  int32_t LastBlock() const { return FLastBlock; }
  bool Damaged() const { return FDamaged; }
  bool FixedBlockSize() const { return FFixedBlockSize; }
  // The blocks the file has, the header included.
  int64_t BlockCount() const { return FStorage->IsOpen() ? FStorage->PageCount() : 0; }
  // The engine error code of the last failure (2, 3, 112, 113, 156), 0 after none, and its
  // message filled with the file or table name.
  int LastError() const { return FLastError; }
  const std::u16string& LastErrorMessage() const { return FLastErrorMessage; }
  TVdbClientStorage& Storage() const { return *FStorage; }

 protected:
  // encryption: the table's encryption object (borrowed); nullptr for an unencrypted table.
  // level: the table level (1 to 6). blockSize: the block size of a new file.
  TVdbBlockedBinaryFile(TVdbPageManager& pageManager, TkvFileSystem& fileSystem, int64_t clientHdl,
                        TVdbEncryption* encryption, int level, bool fixedBlockSize,
                        int32_t blockSize);

  // Type-specific parts.
  //
  // Finds the final block of the chain at firstBlock (first is checked already) and leaves
  // its content in FTempBlock; answers its number. Raises EVdbEngine with ChainDamageCode
  // when the chain is broken or loops.
  virtual int32_t FindChainEnd(int32_t firstBlock);
  // Fills the type-specific fields of a block-list entry from a decrypted block.
  virtual void FillBlockListItem(const uint8_t* block, TBlobBlockListItem& item) = 0;
  // The block count that a chain whose first block is `first` must have, or -1 when the
  // first block cannot start a chain in this file; 0 when the chain ends at the first block
  // marked IsLast.
  virtual int64_t ExpectedChainBlocks(const TBlobBlockListItem& first) = 0;
  // The block a next pointer leads to.
  virtual int32_t FollowPointer(int32_t next) const { return next; }
  // The engine error of a broken chain: 112 for the memo file, 113 for the blob file.
  virtual int ChainDamageCode() const = 0;
  // Whether the block size in a header can be used, and the size it stands for.
  virtual bool AcceptBlockSize(int32_t stored, int32_t& blockSize) const = 0;

  // Whether b can be a data block of a chain: 1 to the last block, inside the file.
  bool IsDataBlock(int64_t b);
  // The data blocks a chain may pass through at most.
  int64_t DataBlockCount();

  // Reads data block b (decrypted) into buffer. b must be a data block. Raises
  // EVdbEngine(2) when it cannot be read.
  void ReadBlock(int32_t b, uint8_t* buffer);
  // Encrypts buffer, writes it as block b and decrypts it again. Raises EVdbEngine(3).
  void WriteBlock(int32_t b, uint8_t* buffer);

  // Writing a chain: BeginChain remembers the header; AppendBlock writes FWorkBlock (its
  // payload filled by the caller) as the chain's next block, deciding its next pointer, and
  // answers its number; EndChain writes the header. When a write fails the public
  // operations restore the remembered header, so the free list stays as it was.
  void BeginChain();
  int32_t AppendBlock(bool final);
  void EndChain();

  // Joins the chain at firstBlock to the front of the free list and writes the header.
  void FreeChain(int32_t firstBlock);

  // Marks the file damaged and raises EVdbEngine with code.
  [[noreturn]] void RaiseDamaged(int code);
  // Raises EVdbEngine with code and the message for this file.
  [[noreturn]] void Raise(int code) const;

  // Runs op, turning an EVdbEngine into its negated code and any other failure into
  // -otherCode, each recorded as the last error. markDamaged: a failure other than
  // EVdbEngine marks the file damaged.
  int32_t Guarded(int otherCode, const std::function<int32_t()>& op, bool markDamaged = false);
  // Records a failure found before any work was done and answers its negated code.
  int32_t Fail(int code);
  // The preconditions of every write: open, writable, not damaged. 0 or a negative result.
  int32_t CheckWritable();

  static int32_t GetInt32(const uint8_t* p);
  static void SetInt32(uint8_t* p, int32_t value);

  std::unique_ptr<TVdbClientStorage> FStorage;
  std::unique_ptr<TVdbStoragePageSite> FPage;
  TVdbEncryption* FEncryption;  // the table's object, or FOwnEncryption
  const bool FFixedBlockSize;
  const int32_t FNewBlockSize;  // the block size of a new file
  int32_t FBlockSize;           // 0 while the header's block size cannot be used
  const int FVersion;
  int32_t FNextBlock = 1;  // header copy: first free block
  int32_t FLastBlock = 0;  // header copy: last used block
  bool FDamaged = false;
  std::vector<uint8_t> FWorkBlock;
  std::vector<uint8_t> FTempBlock;

 private:
  void ReadHeader();
  void AbortChain();
  void WriteHeader(bool wholeBlock);
  void ApplyBlockSize(int32_t blockSize);
  void SetLastError(int code, std::u16string message);
  std::u16string MessageFor(int code) const;

  std::unique_ptr<TVdbEncryption> FOwnEncryption;
  int32_t FSavedNextBlock = 0;
  int32_t FSavedLastBlock = 0;
  bool FInChain = false;
  std::unordered_set<int32_t> FChainFreeBlocks;  // free-list blocks the current chain took
  int FLastError = 0;
  std::u16string FLastErrorMessage;
};

}  // namespace vdb
