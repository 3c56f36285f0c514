/*
 * Keeps one index of a table in a file whose page 0 holds, from version 4 up, a magic and version
 * header, then the tree header, an item count and the index definition, with a B-tree or B+-tree
 * storing the keys in the pages after it. Every public operation runs its work inside Guarded,
 * which turns each exception into a negated engine code through Report and marks the index lost
 * when the tree signals damage. NewStorage needs a definition from SetIndexDefinition, while Open
 * reads the definition back from page 0; either must succeed before items are changed or
 * navigated. The count at FItemCountOffset moves only after the tree confirms an insert or delete,
 * and FOrderProxy lets the trees compare through whatever order is set at call time.
 */
#include "storage/index/index_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

#include "platform/locale/text_case.h"
#include "platform/os/format.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/byte_order.h"
#include "storage/fs/file_system.h"
#include "storage/index/bplus_tree.h"
#include "storage/index/btree.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager_errors.h"
#include "storage/pages/page_site.h"

namespace vdb {

namespace {
// Engine error codes.
constexpr int kNotInserted = 4;
constexpr int kCannotDelete = 5;
constexpr int kCloseFailed = 10;
constexpr int kTooLarge = 11;
constexpr int kCannotOpen = 12;
constexpr int kAlreadyOpen = 23;
constexpr int kInconsistent = 28;
constexpr int kNotFound = 37;
constexpr int kTooManyLevels = 61;
constexpr int kWriteFailed = 90;
constexpr int kReadFailed = 91;
constexpr int kCapacityReached = 171;

// The page size the first read of page 0 works with.
constexpr int32_t kInitialPageSize = 4096;
// The high bit of a part's 16-bit column number marks a descending part, so ValidateDefinition
// rejects column numbers that reach it.
constexpr uint16_t kDescendingBit = 0x8000;
// BulkInsert reports progress after each multiple of this many items.
constexpr int64_t kProgressStep = 1000;

// Versions 1 to 3: the definition after the 14-byte tree header.
constexpr int32_t kLegacyVectorAt = 14;
// The 50-byte vector fills bytes 14 to 63, so the unique byte is at 64, the 32-bit count takes 65
// to 68 and the item size follows at 69.
constexpr int32_t kLegacyUniqueAt = kLegacyVectorAt + 50;
constexpr int32_t kLegacyItemCountAt = kLegacyVectorAt + 51;
constexpr int32_t kLegacyItemSizeAt = kLegacyVectorAt + 55;

// Versions 4 to 6: fields after the item count, relative to it.
constexpr int32_t kCalculatedAt = 5;
constexpr int32_t kUniqueAt = 6;
constexpr int32_t kPartCountAt = 7;
constexpr int32_t kPartsAt = 9;

// Appends the low byte, then the high byte (little-endian); bits above 16 are dropped.
void Push16(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// value & (value - 1) clears the lowest set bit, leaving 0 only for a single bit: 4096 & 4095 is
// 0, while 6144 & 6143 is 4096.
bool IsPowerOfTwo(int64_t value) {
  return value > 0 && (value & (value - 1)) == 0;
}
}  // namespace

// The order proxy.

const TVdbItemOrder& TVdbIndexFile::TOrderProxy::Order() const {
  // The exception this raises reaches Guarded, which reports it with the operation's code, -90 for
  // changes and -91 for reads.
  if (FFile.FCompareFunction == nullptr) {
    throw kx::Exception(kx::Format(u"No item order is set for index \"%s\"", {FFile.FName}));
  }
  return *FFile.FCompareFunction;
}

int TVdbIndexFile::TOrderProxy::Compare(std::span<const uint8_t> a,
                                        std::span<const uint8_t> b) const {
  return Order().Compare(a, b);
}

size_t TVdbIndexFile::TOrderProxy::SeparatorSize(std::span<const uint8_t> item) const {
  return Order().SeparatorSize(item);
}

// Construction.

TVdbIndexFile::TVdbIndexFile(int32_t version, std::unique_ptr<TVdbClientStorage> storage,
                             std::u16string fileName, std::u16string name)
    : FStorage(std::move(storage)),
      FFileName(std::move(fileName)),
      FName(std::move(name)),
      FVersion(version),
      FOrderProxy(*this) {}

TVdbIndexFile::~TVdbIndexFile() {
  ReleaseFile();
}

std::unique_ptr<TVdbClientStorage> TVdbIndexFile::CreateStorage(TVdbPageManager& pageManager,
                                                                TkvFileSystem& fileSystem,
                                                                int64_t clientHdl,
                                                                TkvCryptor* tableCryptor,
                                                                int32_t version) {
  // Only files of version 6 and up get the table's cryptor; lower versions use plain storage even
  // when the table has one.
  return std::make_unique<TVdbClientStorage>(pageManager, fileSystem, clientHdl,
                                             version >= 6 ? tableCryptor : nullptr);
}

// Errors.

std::u16string TVdbIndexFile::MessageFor(int code) const {
  // Missing, unusable and full files are reported with the file name; every other code uses the
  // index name.
  const bool namesFile = code == kNotFound || code == kInconsistent || code == kCapacityReached;
  return VdbEngineMessage(code, {namesFile ? FFileName : FName});
}

// Keeps the failure for LastError, tells the OnError handler if one is set, and returns the
// negated code, so code 90 gives -90.
int TVdbIndexFile::Report(int code, std::u16string message, std::u16string reason) {
  FLastError = code;
  FLastErrorMessage = std::move(message);
  FLastErrorReason = std::move(reason);
  if (FOnError) FOnError(code, FLastErrorMessage, FLastErrorReason);
  return -code;
}

// EVdbEngine keeps its own code and message; other failures take `code` with the standard message
// and carry their text as the reason.
template <typename Op>
int TVdbIndexFile::Guarded(int code, Op&& op) {
  try {
    return op();
  } catch (const EVdbEngine& e) {
    // An inner item without a successor is damage, as is everything the tree raises.
    if (e.Code() == kCannotDelete) FIsLost = true;
    return Report(e.Code(), e.Message(), u"");
  } catch (const EVdbTree& e) {
    // Damaged raises EVdbTree, so every damage check in this file, like every error the tree
    // raises, marks the index lost.
    FIsLost = true;
    return Report(code, MessageFor(code), e.Message());
  } catch (const kx::Exception& e) {
    return Report(code, MessageFor(code), e.Message());
  } catch (const std::exception& e) {
    return Report(code, MessageFor(code), kx::FromUtf8(e.what()));
  }
}

// Raises instead of returning so that the operation's Guarded reports it with its own code.
void TVdbIndexFile::RequireOpen() const {
  if (!FIsOpen) throw kx::Exception(kx::Format(u"Index \"%s\" is not open", {FName}));
}

void TVdbIndexFile::RequireWritable() const {
  if (FReadOnly) throw kx::Exception(kx::Format(u"Index \"%s\" is open read-only", {FName}));
}

// Raises the tree's error type on purpose, so Guarded sets FIsLost for any damage found while
// reading page 0 or navigating.
[[noreturn]] void TVdbIndexFile::Damaged(std::u16string_view what) const {
  throw EVdbTree(teOutsidePage,
                 kx::Format(u"The index file \"%s\" is damaged: %s", {FFileName, what}));
}

// The definition.

int TVdbIndexFile::ValidateDefinition(const TVdbIndexDefinition& def, int32_t version,
                                      std::u16string& reason) const {
  // Narrow versions use the tighter legacy limits on part count and item size.
  const bool legacy = TVdbBTree::IsNarrow(version);
  if (def.LevelCount() > (legacy ? kMaxLegacyParts : kMaxParts)) {
    reason = kx::Format(u"%d key parts", {def.LevelCount()});
    return -kTooManyLevels;
  }
  const int32_t maxItemSize = legacy ? kMaxLegacyItemSize : kMaxItemSize;
  if (def.ItemSize > maxItemSize) {
    reason = kx::Format(u"items of %d bytes; at most %d", {def.ItemSize, maxItemSize});
    return -kTooLarge;
  }
  // A computed item needs 4 bytes plus the result: a result of 8 bytes needs ItemSize of at least
  // 12.
  if (def.IsCalculated) {
    std::array<uint8_t, kVdbIndexVectorSize> vector{};
    if (def.ResultSize == 0 || def.ItemSize < 4 + def.ResultSize) {
      reason = kx::Format(u"a result of %d bytes in items of %d", {def.ResultSize, def.ItemSize});
      return -kInconsistent;
    }
    // The source length is stored in 16 bits; at narrow versions the whole definition must also
    // fit the 50-byte index vector.
    if (def.Source.size() > 0xFFFF || (legacy && !VdbWriteIndexVector(def, vector))) {
      reason = u"the calculation's source does not fit the file";
      return -kInconsistent;
    }
    return 0;
  }
  if (def.Parts.empty()) {
    reason = u"no key parts";
    return -kInconsistent;
  }
  // Items carry 4 bytes beyond their parts: parts of 10 and 6 bytes require ItemSize 20.
  int64_t size = 4;
  for (const TVdbIndexPart& part : def.Parts) {
    // Column 0 and column numbers that reach the descending bit could not be encoded
    // unambiguously, and empty parts are rejected.
    if (part.ColumnNo == 0 || part.ColumnNo >= kDescendingBit || part.Size == 0) {
      reason = kx::Format(u"a part of column %d with %d bytes", {part.ColumnNo, part.Size});
      return -kInconsistent;
    }
    size += part.Size;
  }
  if (size != def.ItemSize) {
    reason = kx::Format(u"items of %d bytes; the parts take %d", {def.ItemSize, size});
    return -kInconsistent;
  }
  return 0;
}

// Accepted only while closed; the stored definition also sizes the work buffers and the navigation
// probe.
int TVdbIndexFile::SetIndexDefinition(const TVdbIndexDefinition& def) {
  if (FIsOpen) return Report(kAlreadyOpen, MessageFor(kAlreadyOpen), u"");
  std::u16string reason;
  const int result = ValidateDefinition(def, FVersion, reason);
  if (result < 0) return Report(-result, MessageFor(-result), reason);
  FIndexDef = def;
  FHasDefinition = true;
  AllocateWorkInfos();
  return 0;
}

// A negative ItemSize is clamped to 0, giving empty buffers instead of a failed allocation.
void TVdbIndexFile::AllocateWorkInfos() {
  const size_t size = static_cast<size_t>(std::max(FIndexDef.ItemSize, 0));
  FWorkInfos.assign(kWorkInfoCount, std::vector<uint8_t>(size, 0));
  FProbe.assign(size, 0);
}

// An index outside 0 to kWorkInfoCount - 1, or before any definition, yields an empty span.
std::span<uint8_t> TVdbIndexFile::GetWorkInfo(int index) {
  if (index < 0 || static_cast<size_t>(index) >= FWorkInfos.size()) return {};
  return FWorkInfos[static_cast<size_t>(index)];
}

// Plain definition with two parts: 1 + 1 + 1 + 2 header bytes, 5 bytes per part and 2 for the item
// size make 17 bytes.
std::vector<uint8_t> TVdbIndexFile::EncodeDefinitionBlock() const {
  const TVdbIndexDefinition& def = FIndexDef;
  std::vector<uint8_t> bytes;
  bytes.push_back(0);  // reserved
  bytes.push_back(def.IsCalculated ? 1 : 0);
  bytes.push_back(def.IsUnique ? 1 : 0);
  Push16(bytes, static_cast<uint32_t>(def.LevelCount()));
  if (def.IsCalculated) {
    bytes.push_back(def.ResultType);
    Push16(bytes, def.ResultSize);
    Push16(bytes, static_cast<uint32_t>(def.Source.size()));
    for (char16_t unit : def.Source) Push16(bytes, unit);
  } else {
    for (const TVdbIndexPart& part : def.Parts) {
      Push16(bytes, part.ColumnNo | (part.Descending ? kDescendingBit : 0u));
      Push16(bytes, part.Size);
      bytes.push_back(part.ColumnType);
    }
  }
  Push16(bytes, static_cast<uint32_t>(def.ItemSize));
  return bytes;
}

// Narrow files keep the definition at fixed offsets; wider files place it after the tree header,
// whose size depends on the tree.
void TVdbIndexFile::WriteDefinition() {
  if (TVdbBTree::IsNarrow(FVersion)) {
    std::array<uint8_t, kVdbIndexVectorSize> vector{};
    VdbWriteIndexVector(FIndexDef, vector);
    FPageSite->CopyFrom(vector.data(), 0, kLegacyVectorAt, static_cast<int32_t>(vector.size()));
    FIsUniqueOffset = kLegacyUniqueAt;
    FItemCountOffset = kLegacyItemCountAt;
    // The unique flag and item size lie outside the vector, so they are written on their own.
    FPageSite->WriteInt8(FIsUniqueOffset, FIndexDef.IsUnique ? 1 : 0);
    FPageSite->WriteInt16(kLegacyItemSizeAt, static_cast<int16_t>(FIndexDef.ItemSize));
    return;
  }
  // With a 24-byte B-tree header the count lies at 6 + 24 = 30 and the block starts at 34.
  FItemCountOffset = kTreeOffset + FTree->HeaderSize();
  FIsUniqueOffset = FItemCountOffset + kUniqueAt;
  const std::vector<uint8_t> block = EncodeDefinitionBlock();
  // The count, its 4 bytes and the whole block must fit in page 0; the page site is not asked to
  // write past it.
  if (FItemCountOffset + 4 + static_cast<int64_t>(block.size()) > FStorage->PageSize()) {
    throw kx::Exception(kx::Format(u"The definition of index \"%s\" does not fit %d-byte pages",
                                   {FName, FStorage->PageSize()}));
  }
  FPageSite->CopyFrom(block.data(), 0, FItemCountOffset + 4, static_cast<int32_t>(block.size()));
}

// Reverses WriteDefinition for `version` and checks the result against the version's limits and
// the opened tree before adopting it.
void TVdbIndexFile::ReadDefinition(int32_t version) {
  TVdbStoragePageSite& page = *FPageSite;
  auto u8 = [&](int32_t at) { return static_cast<uint8_t>(page.ReadInt8(at)); };
  auto u16 = [&](int32_t at) { return static_cast<uint16_t>(page.ReadInt16(at)); };
  TVdbIndexDefinition def;
  if (TVdbBTree::IsNarrow(version)) {
    std::array<uint8_t, kVdbIndexVectorSize> vector{};
    page.CopyTo(kLegacyVectorAt, vector.data(), 0, static_cast<int32_t>(vector.size()));
    if (!VdbReadIndexVector(vector, def)) Damaged(u"an index vector that does not add up");
    FIsUniqueOffset = kLegacyUniqueAt;
    FItemCountOffset = kLegacyItemCountAt;
    def.IsUnique = u8(kLegacyUniqueAt) != 0;
    def.ItemSize = u16(kLegacyItemSizeAt);
  } else {
    FItemCountOffset = kTreeOffset + FTree->HeaderSize();
    FIsUniqueOffset = FItemCountOffset + kUniqueAt;
    const int32_t base = FItemCountOffset;
    const uint8_t calculated = u8(base + kCalculatedAt);
    const uint8_t unique = u8(base + kUniqueAt);
    // The flags are written only as 0 or 1, so any other byte marks a damaged page.
    if (calculated > 1 || unique > 1) {
      Damaged(kx::Format(u"flags %d and %d", {calculated, unique}));
    }
    def.IsCalculated = calculated == 1;
    def.IsUnique = unique == 1;
    const int32_t partCount = u16(base + kPartCountAt);
    int32_t at = base + kPartsAt;
    if (def.IsCalculated) {
      // A computed key is written with exactly one level, so another count means damage.
      if (partCount != 1) Damaged(kx::Format(u"a computed key of %d parts", {partCount}));
      def.ResultType = u8(at);
      def.ResultSize = u16(at + 1);
      const int32_t length = u16(at + 3);
      at += 5;
      std::vector<uint8_t> units(static_cast<size_t>(length) * 2);
      if (length > 0) page.CopyTo(at, units.data(), 0, static_cast<int32_t>(units.size()));
      // The source is read as little-endian UTF-16 code units, two bytes per unit.
      for (int32_t i = 0; i < length; ++i) def.Source.push_back(LoadLE16(units.data() + 2 * i));
      at += 2 * length;
    } else {
      // Capping the count before the loop keeps a damaged count from reading parts far beyond the
      // block.
      if (partCount > kMaxParts) Damaged(kx::Format(u"%d key parts", {partCount}));
      for (int32_t i = 0; i < partCount; ++i, at += 5) {
        const uint16_t column = u16(at);
        def.Parts.push_back({static_cast<uint16_t>(column & ~kDescendingBit),
                             (column & kDescendingBit) != 0, u16(at + 2), u8(at + 4)});
      }
    }
    def.ItemSize = u16(at);
  }
  // Variable size is not stored; it follows from the tree the magic selected.
  def.IsVarSize = FTreeKind == itkBPlusTree;
  std::u16string reason;
  if (ValidateDefinition(def, version, reason) < 0) Damaged(reason);
  // A B-tree stores keys of exactly ItemSize bytes, so a differing key size means the page is
  // inconsistent.
  if (FTreeKind == itkBTree && static_cast<TVdbBTree&>(*FTree).KeySize() != def.ItemSize) {
    Damaged(kx::Format(u"items of %d bytes in a tree of %d-byte keys",
                       {def.ItemSize, static_cast<TVdbBTree&>(*FTree).KeySize()}));
  }
  if (FTreeKind == itkBPlusTree &&
      def.ItemSize > TVdbBPlusTree::MaxItemSizeFor(FTree->PageSize())) {
    Damaged(kx::Format(u"items of %d bytes in %d-byte pages", {def.ItemSize, FTree->PageSize()}));
  }
  FIndexDef = std::move(def);
  // The value is discarded; the read raises Damaged when the stored count is negative.
  ReadItemCount();
}

// The count is stored as a signed 32-bit value, so a negative one can only come from damage.
int64_t TVdbIndexFile::ReadItemCount() {
  const int32_t count = FPageSite->ReadInt32(FItemCountOffset);
  if (count < 0) Damaged(kx::Format(u"item count %d", {count}));
  return count;
}

void TVdbIndexFile::WriteItemCount(int64_t count) {
  // A count beyond 32 bits raises 171, which Guarded reports with the file name.
  if (count > INT32_MAX) VdbRaise(kCapacityReached, {FFileName});
  FPageSite->WriteInt32(FItemCountOffset, static_cast<int32_t>(count));
}

void TVdbIndexFile::AddToItemCount(int64_t delta) {
  // A count that a damaged file or an earlier failure left too low stays at 0; Check
  // reports the difference.
  WriteItemCount(std::max<int64_t>(0, ReadItemCount() + delta));
}

// Lifecycle.

void TVdbIndexFile::ReleaseFile() {
  // The tree and page site are dropped before the storage is closed; the definition and buffers
  // stay for a later NewStorage.
  FTree.reset();
  FPageSite.reset();
  FTreeKind = itkNone;
  FIsOpen = false;
  try {
    FStorage->Close();
  } catch (...) {
    // Closing only drops references to cached pages; nothing is left to undo.
  }
}

// Checks state, definition and version before touching the disk, so these failures leave any
// existing file alone.
int TVdbIndexFile::NewStorage(int32_t version, int32_t pageSize) {
  if (FIsOpen) return Report(kAlreadyOpen, MessageFor(kAlreadyOpen), u"");
  if (!FHasDefinition)
    return Report(kNotInserted, MessageFor(kNotInserted), u"No definition is set");
  if (version < 1 || version > kCurrentTableLevel) {
    return Report(kNotInserted, MessageFor(kNotInserted),
                  kx::Format(u"No index file of version %d", {version}));
  }
  std::u16string reason;
  const int valid = ValidateDefinition(FIndexDef, version, reason);
  if (valid < 0) return Report(-valid, MessageFor(-valid), reason);
  FVersion = version;
  // Only version 6 with variable-size keys gets a B+-tree; every other combination uses the
  // B-tree.
  const bool bplus = version >= 6 && FIndexDef.IsVarSize;
  if (pageSize <= 0) pageSize = CalcPageSizeForCapacity(0);
  bool created = false;
  const int result = Guarded(kNotInserted, [&] {
    // B+-tree pages must be a power of two within the tree's range and large enough for the
    // largest item.
    if (bplus && (!IsPowerOfTwo(pageSize) || pageSize < TVdbBPlusTree::kMinPageSize ||
                  pageSize > TVdbBPlusTree::kMaxPageSize ||
                  FIndexDef.ItemSize > TVdbBPlusTree::MaxItemSizeFor(pageSize))) {
      VdbRaise(kTooLarge, {kx::Format(u"items of %d bytes in %d-byte pages of index \"%s\"",
                                      {FIndexDef.ItemSize, pageSize, FName})});
    }
    FStorage->SetPageSize(pageSize);
    FStorage->NewStorage(FFileName, FExclusive);
    // Set only once the file exists, so a failure before this point deletes nothing.
    created = true;
    FPageSite = FStorage->NewPage(0);
    // Versions 4 and up begin with magic and version in 6 bytes and the tree at kTreeOffset;
    // narrower files start the tree at byte 0.
    if (version >= 4) {
      uint8_t head[6];
      StoreLE32(head, bplus ? kVdbBPlusTreeFileMagic : kVdbBTreeFileMagic);
      StoreLE16(head + 4, static_cast<uint16_t>(version));
      FPageSite->CopyFrom(head, 0, 0, sizeof head);
    }
    if (bplus) {
      FTree = std::make_unique<TVdbBPlusTree>(*FStorage, kTreeOffset);
      FTreeKind = itkBPlusTree;
    } else {
      FTree = std::make_unique<TVdbBTree>(*FStorage, version >= 4 ? kTreeOffset : 0, version,
                                          FIndexDef.ItemSize);
      FTreeKind = itkBTree;
    }
    // The order matters: the tree writes its header, the definition goes after it, then count 0,
    // and Flush puts page 0 on disk.
    FTree->New(pageSize, FOrderProxy);
    WriteDefinition();
    WriteItemCount(0);
    FTree->Flush();
    return 0;
  });
  // A half-made file is closed and removed, and the index counts as lost until it is created
  // again.
  if (result < 0) {
    ReleaseFile();
    if (created) FStorage->FileSystem().DeleteFile(FFileName);
    FIsLost = true;
    return result;
  }
  FIsOpen = true;
  FIsLost = false;
  FReadOnly = false;
  return 0;
}

// Reads the 6 header bytes with the initial page size; the page is released so page 0 can be read
// again at the tree's size.
void TVdbIndexFile::OpenTree() {
  // The storage works with 4096-byte pages (or the page size another user of the file set)
  // until the tree's header has been read.
  auto head = FStorage->ReadPage(0);
  uint8_t bytes[6];
  head->CopyTo(0, bytes, 0, sizeof bytes);
  head.reset();
  const uint32_t magic = LoadLE32(bytes);
  const int32_t fileVersion = LoadLE16(bytes + 4);
  int32_t version = 0;
  // The B+-tree magic is accepted only at version 6, the B-tree magic from 4 to the current level.
  if (magic == kVdbBPlusTreeFileMagic) {
    if (fileVersion != 6) Damaged(kx::Format(u"a B+-tree file of version %d", {fileVersion}));
    version = fileVersion;
    FTree = std::make_unique<TVdbBPlusTree>(*FStorage, kTreeOffset);
    FTreeKind = itkBPlusTree;
  } else if (magic == kVdbBTreeFileMagic) {
    if (fileVersion < 4 || fileVersion > kCurrentTableLevel) {
      Damaged(kx::Format(u"a B-tree file of version %d", {fileVersion}));
    }
    version = fileVersion;
    FTree = std::make_unique<TVdbBTree>(*FStorage, kTreeOffset, version, 0);
    FTreeKind = itkBTree;
  } else {
    // Without a magic the file is a narrow one whose tree starts at byte 0; a narrow table version
    // is kept (at least 1), otherwise it is taken as version 1.
    version = TVdbBTree::IsNarrow(FVersion) ? std::max(FVersion, 1) : 1;
    FTree = std::make_unique<TVdbBTree>(*FStorage, 0, version, 0);
    FTreeKind = itkBTree;
  }
  FTree->Open(FOrderProxy);
  const int32_t pageSize = FTree->PageSize();
  // The tree header gives the real page size, so the storage switches before page 0 is read for
  // good.
  if (pageSize != FStorage->PageSize()) FStorage->SetPageSize(pageSize);
  FPageSite = FStorage->ReadPage(0);
  ReadDefinition(version);
  // FVersion takes the file's version only after the definition has been read and checked.
  FVersion = version;
}

int TVdbIndexFile::Open() {
  if (FIsOpen) return Report(kAlreadyOpen, MessageFor(kAlreadyOpen), u"");
  FIsLost = false;
  // A missing file is found before opening, so it reports -37 and marks the index lost.
  if (!FStorage->FileSystem().FileExists(FFileName)) {
    FIsLost = true;
    return Report(kNotFound, MessageFor(kNotFound), u"");
  }
  try {
    FStorage->SetPageSize(kInitialPageSize);
    FStorage->Open(FFileName, FReadOnly, FExclusive);
  } catch (const EVdbPMStorageNotFound& e) {
    FIsLost = true;
    return Report(kNotFound, MessageFor(kNotFound), e.Message());
  } catch (const kx::Exception& e) {
    // Held exclusively by another user, or with other encryption: the file itself may be
    // sound, so the index is not lost.
    return Report(kCannotOpen, MessageFor(kCannotOpen), e.Message());
  }
  std::u16string reason;
  // Any failure while reading the tree or definition closes the storage and reports the file as
  // unusable (-28, lost).
  try {
    OpenTree();
    AllocateWorkInfos();
    FHasDefinition = true;
    FIsOpen = true;
    return 0;
  } catch (const kx::Exception& e) {
    reason = e.Message();
  } catch (const std::exception& e) {
    reason = kx::FromUtf8(e.what());
  }
  ReleaseFile();
  FIsLost = true;
  return Report(kInconsistent, MessageFor(kInconsistent), reason);
}

// The flush happens only for an open, writable file with `update`; the file closes even when it
// fails.
int TVdbIndexFile::Close(bool update) {
  int result = 0;
  if (update && FIsOpen && !FReadOnly) {
    result = Guarded(kCloseFailed, [&] {
      FTree->Flush();
      return 0;
    });
  }
  ReleaseFile();
  FWorkInfos.clear();
  FProbe.clear();
  // The definition is cleared, so a following NewStorage needs SetIndexDefinition again.
  FIndexDef = {};
  FHasDefinition = false;
  return result;
}

// Changes.

int TVdbIndexFile::Add_Index(std::span<const uint8_t> item) {
  return Guarded(kWriteFailed, [&] {
    RequireOpen();
    RequireWritable();
    // Items may be shorter than ItemSize (variable-size keys) but never longer.
    if (item.size() > static_cast<size_t>(FIndexDef.ItemSize)) {
      VdbRaise(kTooLarge, {kx::Format(u"an item of %d bytes for index \"%s\" of %d-byte items",
                                      {item.size(), FName, FIndexDef.ItemSize})});
    }
    // Insert answers false for an equal item already stored; the count stays as it is.
    if (!FTree->Insert(item)) return 1;
    AddToItemCount(1);
    return 0;
  });
}

int TVdbIndexFile::Loesche_Index(std::span<const uint8_t> key) {
  return Guarded(kWriteFailed, [&] {
    RequireOpen();
    RequireWritable();
    // The count drops only when the tree removed an item.
    if (!FTree->Delete(key)) return 1;
    AddToItemCount(-1);
    return 0;
  });
}

int TVdbIndexFile::Clear_Index() {
  return Guarded(kWriteFailed, [&] {
    RequireOpen();
    RequireWritable();
    FTree->Clear();
    WriteItemCount(0);
    return 0;
  });
}

// `count` only feeds the progress reports; the loop runs until `next` answers false.
int TVdbIndexFile::BulkInsert(int64_t count, const TVdbNextItem& next,
                              const TVdbBulkProgress& progress) {
  return Guarded(kWriteFailed, [&] {
    RequireOpen();
    RequireWritable();
    if (progress) progress(0, count);
    int64_t done = 0;
    int stored = 0;
    std::span<const uint8_t> item;
    while (next(item)) {
      if (item.size() > static_cast<size_t>(FIndexDef.ItemSize)) {
        VdbRaise(kTooLarge, {kx::Format(u"an item of %d bytes for index \"%s\" of %d-byte items",
                                        {item.size(), FName, FIndexDef.ItemSize})});
      }
      // Duplicates are skipped without counting; after a failure midway, items stored before it
      // stay stored and counted.
      if (FTree->Insert(item)) {
        AddToItemCount(1);
        ++stored;
      }
      // With 2500 items progress comes at 0, 1000, 2000 and, from the line after the loop, 2500;
      // with 2000 items the last report is the one in the loop.
      if (++done % kProgressStep == 0 && progress) progress(done, count);
    }
    if (done % kProgressStep != 0 && progress) progress(done, count);
    return stored;
  });
}

// While closed only the in-memory definition changes; an open file rewrites its whole definition
// in page 0.
int TVdbIndexFile::SetUnique(bool unique) {
  FIndexDef.IsUnique = unique;
  if (!FIsOpen) return 0;
  return Guarded(kWriteFailed, [&] {
    RequireWritable();
    WriteDefinition();
    return 0;
  });
}

// Navigation.

void TVdbIndexFile::CheckKeyBuffer(std::span<uint8_t> key, int32_t keySize) const {
  // The buffer must take a full item, since the item found is written into it, and keySize must
  // lie within 0 to ItemSize.
  if (key.size() < static_cast<size_t>(FIndexDef.ItemSize) || keySize < 0 ||
      keySize > FIndexDef.ItemSize) {
    throw kx::Exception(kx::Format(u"A key of %d bytes in a buffer of %d; index \"%s\" needs %d",
                                   {keySize, key.size(), FName, FIndexDef.ItemSize}));
  }
}

int TVdbIndexFile::Navigate(std::span<uint8_t> key, int32_t& keySize, TNavigation what) {
  return Guarded(kReadFailed, [&] {
    RequireOpen();
    // First and last ignore the incoming key, so only the buffer size is checked for them.
    const bool fromKey = what != TNavigation::kFirst && what != TNavigation::kLast;
    CheckKeyBuffer(key, fromKey ? keySize : 0);
    std::span<const uint8_t> probe;
    if (fromKey) {
      // The tree writes its result into key while reading the probe, so the probe is a separate
      // copy.
      if (keySize > 0) std::memcpy(FProbe.data(), key.data(), static_cast<size_t>(keySize));
      probe = std::span<const uint8_t>(FProbe.data(), static_cast<size_t>(keySize));
    }
    int32_t found = 0;
    int result = frNone;
    switch (what) {
      case TNavigation::kFind:
        result = FTree->Find(probe, key, found);
        break;
      case TNavigation::kFirst:
        result = FTree->FindFirst(key, found);
        break;
      case TNavigation::kLast:
        result = FTree->FindLast(key, found);
        break;
      case TNavigation::kNext:
        result = FTree->FindNext(probe, key, found);
        break;
      case TNavigation::kPrev:
        result = FTree->FindPrev(probe, key, found);
        break;
    }
    if (result != frFound) return result;
    // A size reported outside 0 to ItemSize can only come from a damaged tree.
    if (found < 0 || found > FIndexDef.ItemSize) {
      Damaged(kx::Format(u"an item of %d bytes in an index of %d-byte items",
                         {found, FIndexDef.ItemSize}));
    }
    if (fromKey) {
      // kFind needs an item not below the probe, kNext one strictly above, kPrev one strictly
      // below; a kNext that returns the probe itself (c = 0) is damage, which keeps a walk from
      // looping.
      const int c = FOrderProxy.Compare(probe, key.first(static_cast<size_t>(found)));
      const bool wrong = what == TNavigation::kFind   ? c > 0
                         : what == TNavigation::kNext ? c >= 0
                                                      : c <= 0;
      if (wrong) Damaged(u"its items are out of order");
    }
    keySize = found;
    return static_cast<int>(frFound);
  });
}

int TVdbIndexFile::Suche_Index(std::span<uint8_t> key, int32_t& keySize) {
  return Navigate(key, keySize, TNavigation::kFind);
}

int TVdbIndexFile::Erster_Index(std::span<uint8_t> key, int32_t& keySize) {
  return Navigate(key, keySize, TNavigation::kFirst);
}

int TVdbIndexFile::Letzter_Index(std::span<uint8_t> key, int32_t& keySize) {
  return Navigate(key, keySize, TNavigation::kLast);
}

int TVdbIndexFile::Naechster_Index(std::span<uint8_t> key, int32_t& keySize) {
  return Navigate(key, keySize, TNavigation::kNext);
}

int TVdbIndexFile::Vorheriger_Index(std::span<uint8_t> key, int32_t& keySize) {
  return Navigate(key, keySize, TNavigation::kPrev);
}

// Pass-through operations.

int TVdbIndexFile::Flush() {
  // Flush does not check for read-only; a file without changes has nothing to write.
  return Guarded(kWriteFailed, [&] {
    RequireOpen();
    FTree->Flush();
    return 0;
  });
}

int TVdbIndexFile::Undo() {
  return Guarded(kReadFailed, [&] {
    RequireOpen();
    FTree->Undo();
    return 0;
  });
}

int TVdbIndexFile::Update() {
  return Guarded(kReadFailed, [&] {
    RequireOpen();
    FTree->Update();
    return 0;
  });
}

int TVdbIndexFile::UpdateDir() {
  return Guarded(kWriteFailed, [&] {
    RequireOpen();
    FTree->UpdateDir();
    return 0;
  });
}

int TVdbIndexFile::Preload() {
  return Guarded(kReadFailed, [&] {
    RequireOpen();
    FTree->Preload();
    return 0;
  });
}

int TVdbIndexFile::Check(int64_t& itemCount, int64_t& wrongSortCount) {
  // The outputs are zeroed first, so a failed check leaves 0 in both.
  itemCount = 0;
  wrongSortCount = 0;
  return Guarded(kReadFailed, [&] {
    RequireOpen();
    FTree->Check(itemCount, wrongSortCount);
    return 0;
  });
}

int TVdbIndexFile::CalcItemSequenceNo(std::span<const uint8_t> key, int64_t& sequenceNo) {
  // Zeroed first, so a failure leaves sequence number 0.
  sequenceNo = 0;
  return Guarded(kReadFailed, [&] {
    RequireOpen();
    sequenceNo = FTree->CalcItemSequenceNo(key);
    return 0;
  });
}

// Properties.

int32_t TVdbIndexFile::CalcPageSizeForCapacity(int64_t capacity) const {
  // Mirrors NewStorage's choice of tree, so the size fits the tree that will be created.
  const bool bplus = FVersion >= 6 && FIndexDef.IsVarSize;
  const int32_t itemSize = std::max(FIndexDef.ItemSize, 0);
  const int32_t maximum = bplus ? TVdbBPlusTree::kMaxPageSize : TVdbBTree::MaxPageSizeFor(FVersion);
  int32_t pageSize = TVdbBTree::PageSizeRule(FVersion, itemSize, maximum);
  if (bplus) {
    // Doubling stops at the maximum even if the item still does not fit; NewStorage then rejects
    // it.
    while (TVdbBPlusTree::MaxItemSizeFor(pageSize) < itemSize && pageSize * 2 <= maximum) {
      pageSize *= 2;
    }
  }
  // If a page held 100 items, a capacity above 100 times kLegacyMaxPageCount doubles the page, and
  // so on while it still exceeds the bound.
  if (TVdbBTree::IsNarrow(FVersion) && capacity > 0) {
    // 16-bit page numbers: pages at least half full must number the planned items.
    while (pageSize * 2 <= maximum &&
           capacity > int64_t{TVdbBTree::OrderFor(FVersion, pageSize, itemSize)} *
                          TVdbBTree::kLegacyMaxPageCount) {
      pageSize *= 2;
    }
  }
  return pageSize;
}

bool TVdbIndexFile::IsSameName(std::u16string_view name) const {
  // Only a dot after the last separator starts an extension: "a.b/c" keeps its name whole, "c.idx"
  // becomes "c", and "c.vdbi" is compared whole.
  const size_t slash = name.find_last_of(u"/\\");
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash) &&
      !kx::SameTextAscii(name.substr(dot), u".vdbi")) {
    name = name.substr(0, dot);
  }
  return kx::locale::ToUpper(name) == kx::locale::ToUpper(FName);
}

int64_t TVdbIndexFile::ItemCount() {
  if (!FIsOpen) return 0;
  // A failed read returns the negated code from Guarded instead of a count.
  return Guarded(kReadFailed, [&] { return static_cast<int>(ReadItemCount()); });
}

bool TVdbIndexFile::Encryption() const {
  // The file counts as encrypted when its storage holds a cryptor.
  return FStorage->Cryptor() != nullptr;
}

}  // namespace vdb
