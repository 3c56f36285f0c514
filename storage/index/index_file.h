#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/fs/table_file_names.h"
#include "storage/index/index_definition.h"
#include "storage/index/item_order.h"
#include "storage/index/tree_base.h"

namespace vdb {

class TkvCryptor;
class TkvFileSystem;
class TVdbClientStorage;
class TVdbPageManager;
class TVdbStoragePageSite;

// The first four bytes of an index file of version 4 and up name its tree. Files of versions 1
// to 3 have no magic.
inline constexpr uint32_t kVdbBTreeFileMagic = 15021999;         // 0x00E537AF
inline constexpr uint32_t kVdbBPlusTreeFileMagic = 2791733449u;  // 0xA66678C9

// The tree an index file holds.
enum TVdbIndexTreeKind : uint8_t {
  itkNone = 0,
  itkBTree = 1,      // the classic B-tree of fixed-size items
  itkBPlusTree = 2,  // the B+-tree of variable-size items
};

// Receives a failure of an index file operation: the engine error code, its message filled with
// the index or file name, and what went wrong underneath (empty when nothing more is known).
using TVdbIndexErrorEvent =
    std::function<void(int code, const std::u16string& message, const std::u16string& reason)>;
// BulkInsert's progress: items handled so far of the `count` announced.
using TVdbBulkProgress = std::function<void(int64_t done, int64_t count)>;

// The file of one index of a table: a tree of index keys, and a description of the index.
//
// Layout of page 0, versions 4 to 6 (little-endian):
//   +0 magic (B-tree or B+-tree)   +4 version: the table level the file was made for (16-bit)
//   +6 the tree header, H bytes: 24 for the B-tree, 22 for the B+-tree
//   +6+H item count (32-bit)  +10+H reserved  +11+H computed (0/1)  +12+H unique (0/1)
//   +13+H part count (16-bit, at most 256), then the parts:
//         plain     per part: column number (16-bit, + 0x8000 when descending), part size
//                   (16-bit), column type code (8-bit);
//         computed  the result type code (8-bit), the result size (16-bit), the source length
//                   n (16-bit) and n UTF-16 code units of the source;
//   then the item size (16-bit).
// Versions 1 to 3: the B-tree header (14 bytes) at 0, the 50-byte index vector at 14, the
// unique byte at 64, the item count at 65 and the item size at 69. Pages 1 and up are tree
// pages. Indexes with variable-size keys at version 6 are kept in a B+-tree, all others in the
// B-tree.
//
// The file stores, finds and orders items; it neither builds keys nor enforces uniqueness. The
// items' order is injected (SetCompareFunction) and borrowed: the engine compares keys by their
// columns' types. Items are the caller's index keys: at most IndSize() bytes, exactly that many
// in a B-tree. The item count in page 0 follows the tree: it changes only when an item was
// really stored or removed.
//
// States: closed (after construction, a failed NewStorage or Open, and Close) and open (after
// NewStorage or Open). IsLost() marks a file that is missing or found damaged; the table then
// treats the index as unusable until a repair recreates it.
//
// Results: operations answer 0 (or a documented positive value) on success and a negated
// engine error code on failure. They never raise: each failure is reported through OnError and
// kept as LastError. Failures reported with the index name: 90 for a change or flush, 91 for
// reading; 4 when creating, 10 when closing; with the file name: 37 for a missing file, 28 for
// an unusable one. Engine errors raised underneath keep their own code (11 for an item too
// large, 171 when the file is full, 5 for an inner item without successor). After a failed
// change the caller undoes the unflushed changes (Undo).
//
// Used by one thread at a time, under its table's locks. The storage is owned; its page
// manager, file system and cryptor must outlive the file.
class TVdbIndexFile {
 public:
  static constexpr int32_t kMaxLegacyParts = 10;
  static constexpr int32_t kMaxParts = 256;
  static constexpr int32_t kMaxLegacyItemSize = 512;
  static constexpr int32_t kMaxItemSize = 32767;
  static constexpr int32_t kWorkInfoCount = 5;
  // Where the tree header lies in page 0 at versions 4 to 6.
  static constexpr int32_t kTreeOffset = 6;

  // A closed index file for a table of `version` (1 to 6). fileName is the file as the file
  // system resolves it, name the index name.
  TVdbIndexFile(int32_t version, std::unique_ptr<TVdbClientStorage> storage,
                std::u16string fileName, std::u16string name);
  ~TVdbIndexFile();
  TVdbIndexFile(const TVdbIndexFile&) = delete;
  TVdbIndexFile& operator=(const TVdbIndexFile&) = delete;

  // The client storage for an index file of a table of `version`: level-6 index files are
  // encrypted with the table's cryptor (nullptr when the table has none), tile group by tile
  // group; those of lower levels are plain.
  static std::unique_ptr<TVdbClientStorage> CreateStorage(TVdbPageManager& pageManager,
                                                          TkvFileSystem& fileSystem,
                                                          int64_t clientHdl,
                                                          TkvCryptor* tableCryptor,
                                                          int32_t version);

  // Accepts a definition while the file is closed. -61 for more than 10 parts at versions up
  // to 3 or more than 256 above; -11 for an item size above 512 bytes (versions up to 3) or
  // 32767; -28 for a definition that does not add up (an item size other than 4 plus the part
  // sizes, a column number of 0, a computed source the file cannot hold); -23 while open.
  int SetIndexDefinition(const TVdbIndexDefinition& def);
  // Creates (or truncates) the file for a table of `version` with pages of pageSize bytes
  // (CalcPageSizeForCapacity(0) when 0 or less): page 0 with magic, version, an empty tree,
  // the definition and item count 0, flushed. On failure the half-made file is deleted: -4,
  // -11 for items the pages cannot take, -61 for too many parts.
  int NewStorage(int32_t version, int32_t pageSize);
  // Opens the existing file with the ReadOnly and Exclusive flags; the magic chooses the
  // tree, and the definition is read back (IndexDef()). -37 for a missing file and -28 for an
  // unusable one, both marking the index lost; -12 when the file cannot be opened because
  // another user holds it exclusively or with other encryption (not lost).
  int Open();
  // Flushes first when `update` (and the file is open for writing), then frees the work
  // buffers, the definition and the tree and closes the storage. -10 when the flush fails;
  // the file is closed anyway.
  int Close(bool update);

  // Stores an item. 0 when stored, 1 when an equal item was already there (nothing changes).
  int Add_Index(std::span<const uint8_t> item);
  // Removes the item equal to key. 0 when removed, 1 when there was none (nothing changes).
  int Loesche_Index(std::span<const uint8_t> key);
  // The navigation operations read the item in key[0, keySize) and replace it by the item
  // found, setting keySize to its size; key must hold IndSize() bytes, and keySize may not
  // exceed them. They leave key as it was when they find nothing.
  // The first item not less than the key: 0 found, 1 none.
  int Suche_Index(std::span<uint8_t> key, int32_t& keySize);
  // The first or last item: 0 found, 1 when the index is empty.
  int Erster_Index(std::span<uint8_t> key, int32_t& keySize);
  int Letzter_Index(std::span<uint8_t> key, int32_t& keySize);
  // The next or previous item: 0 found, 1 at the end, -1 when the key is not in the index.
  // Every item found must lie strictly beyond the key in the walk's direction; otherwise the
  // tree is damaged (-91), which keeps a walk over a damaged file from running in a circle.
  int Naechster_Index(std::span<uint8_t> key, int32_t& keySize);
  int Vorheriger_Index(std::span<uint8_t> key, int32_t& keySize);
  // Empties the tree and sets the count to 0.
  int Clear_Index();
  // Stores the items `next` hands over until it answers false, reporting progress at 0, after
  // every 1000 items and at the end (progress may be empty). The number stored, or a negative
  // result; the count grows by the number stored.
  int BulkInsert(int64_t count, const TVdbNextItem& next, const TVdbBulkProgress& progress);

  // Pass through to the tree and the storage. Flush writes the changes and cuts the file to
  // the tree; Undo throws the unflushed changes away; Update drops the cached pages after
  // another program changed the file; UpdateDir writes the file through to the disk.
  int Flush();
  int Undo();
  int Update();
  int UpdateDir();
  // Reads every tree page into the page cache.
  int Preload();
  // Walks the tree: the number of items and of places where an item does not sort after its
  // predecessor, for the table check to compare with ItemCount() and the record count.
  int Check(int64_t& itemCount, int64_t& wrongSortCount);
  // The position (from 1) of key in the index's order, or the one it would take; exact for
  // files of up to 1000 pages and estimated above, for scroll positions.
  int CalcItemSequenceNo(std::span<const uint8_t> key, int64_t& sequenceNo);

  // The page size for a new file of the current definition and version: 4096, doubled while
  // smaller than an item (IndSize + 4, + 2 at versions up to 3) plus 8 bytes, and further
  // while a page holds fewer than 39 items, up to 16 MiB (16384 bytes at versions up to 3,
  // 65536 for a B+-tree). At versions up to 3 it is also doubled while `capacity` items would
  // need more pages than the file can number; above, the capacity does not count.
  int32_t CalcPageSizeForCapacity(int64_t capacity) const;
  // Whether name denotes this index: name without its extension (".vdbi" is kept as part of
  // it) equals the index name regardless of letter case.
  bool IsSameName(std::u16string_view name) const;
  // Work buffer index (0 to 4) of IndSize() bytes; empty for another index or when no
  // definition is set.
  std::span<uint8_t> GetWorkInfo(int index);

  // Properties.
  TVdbIndexKind Kind() const { return GetIndexKind(FName, FVersion); }
  const std::u16string& Name() const { return FName; }
  const std::u16string& FileName() const { return FFileName; }
  const TVdbIndexDefinition& IndexDef() const { return FIndexDef; }
  bool HasDefinition() const { return FHasDefinition; }
  int32_t Version() const { return FVersion; }
  bool Calculated() const { return FIndexDef.IsCalculated; }
  bool Unique() const { return FIndexDef.IsUnique; }
  // Changes the unique flag, in the file too when it is open. 0, -90.
  int SetUnique(bool unique);
  bool IsPrimaryKey() const { return FIsPrimary; }
  void SetIsPrimaryKey(bool primary) { FIsPrimary = primary; }
  bool MustBeUnique() const { return FIndexDef.IsUnique || FIsPrimary; }
  bool IsAutomatic() const { return Kind() == tikAdl || Kind() == tikConstraint; }
  int32_t IndSize() const { return FIndexDef.ItemSize; }
  // Read by the next Open.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool exclusive) { FExclusive = exclusive; }
  // The count in page 0, or -91 when it cannot be read; 0 while closed.
  int64_t ItemCount();
  const TVdbItemOrder* CompareFunction() const { return FCompareFunction; }
  // Borrowed; must outlive every operation of the open file. Operations that compare items
  // fail (-90, -91) while none is set.
  void SetCompareFunction(const TVdbItemOrder* order) { FCompareFunction = order; }
  bool Encryption() const;
  void SetOnError(TVdbIndexErrorEvent onError) { FOnError = std::move(onError); }
  bool IsOpen() const { return FIsOpen; }
  bool IsLost() const { return FIsLost; }
  TVdbIndexTreeKind TreeKind() const { return FTreeKind; }
  // The open tree (nullptr while closed); for the table's check and for tests.
  TVdbTreeBase* Tree() const { return FTree.get(); }
  TVdbClientStorage& Storage() const { return *FStorage; }

  int LastError() const { return FLastError; }
  const std::u16string& LastErrorMessage() const { return FLastErrorMessage; }
  const std::u16string& LastErrorReason() const { return FLastErrorReason; }

 private:
  // The order the trees are opened with: forwards to the injected order, so that the engine
  // may set it after Open has read the definition.
  class TOrderProxy final : public TVdbItemOrder {
   public:
    explicit TOrderProxy(const TVdbIndexFile& file) : FFile(file) {}
    int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override;
    size_t SeparatorSize(std::span<const uint8_t> item) const override;

   private:
    const TVdbItemOrder& Order() const;
    const TVdbIndexFile& FFile;
  };

  // Runs op, turning failures into reports: EVdbEngine keeps its code, everything else becomes
  // `code`; damage found in the tree marks the index lost.
  template <typename Op>
  int Guarded(int code, Op&& op);
  int Report(int code, std::u16string message, std::u16string reason);
  std::u16string MessageFor(int code) const;
  void RequireOpen() const;
  void RequireWritable() const;
  // Checks a definition against the version's limits: 0 or the negated error code.
  int ValidateDefinition(const TVdbIndexDefinition& def, int32_t version,
                         std::u16string& reason) const;
  // The bytes of the definition block after the item count, for versions 4 to 6.
  std::vector<uint8_t> EncodeDefinitionBlock() const;
  void WriteDefinition();
  void ReadDefinition(int32_t version);
  void WriteItemCount(int64_t count);
  int64_t ReadItemCount();
  void AddToItemCount(int64_t delta);
  enum class TNavigation { kFind, kFirst, kLast, kNext, kPrev };
  // One navigation: changes key only when an item was found, after checking its size and
  // that it lies in the direction asked for.
  int Navigate(std::span<uint8_t> key, int32_t& keySize, TNavigation what);
  void CheckKeyBuffer(std::span<uint8_t> key, int32_t keySize) const;
  [[noreturn]] void Damaged(std::u16string_view what) const;
  void AllocateWorkInfos();
  // Drops the tree and the page site and closes the storage; keeps the definition.
  void ReleaseFile();
  void OpenTree();

  std::unique_ptr<TVdbClientStorage> FStorage;
  const std::u16string FFileName;
  const std::u16string FName;
  int32_t FVersion;
  TVdbIndexDefinition FIndexDef;
  bool FHasDefinition = false;
  std::vector<std::vector<uint8_t>> FWorkInfos;
  // The previous key of a navigation, to check the direction of the item found.
  std::vector<uint8_t> FProbe;
  int32_t FIsUniqueOffset = 0;
  int32_t FItemCountOffset = 0;
  std::unique_ptr<TVdbStoragePageSite> FPageSite;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FIsPrimary = false;
  bool FIsOpen = false;
  bool FIsLost = false;
  TVdbIndexTreeKind FTreeKind = itkNone;
  const TVdbItemOrder* FCompareFunction = nullptr;
  TOrderProxy FOrderProxy;
  std::unique_ptr<TVdbTreeBase> FTree;
  TVdbIndexErrorEvent FOnError;
  int FLastError = 0;
  std::u16string FLastErrorMessage;
  std::u16string FLastErrorReason;
};

}  // namespace vdb
