// Reads the input as an index file: an options byte (fuzz_seeds.h: the table level, and the
// encryption of a level-6 file, with the seeds' key), then the file. Opens it, orders its
// items the way the engine does (their key parts compared by the column types the file's
// definition names; bytes in order where it names none this system knows), walks it both
// ways, searches, checks, and inserts and deletes a few items. Whatever the bytes, every
// operation must end with a result, never a crash, a hang or an access outside the file; a
// walk must never visit more items than the file can hold.
//
// With KX_FUZZ_SEEDS set to a directory, the seeds (index files of tables of levels 2 to 6,
// B-trees and B+-trees, encrypted and not) are written there.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/relation/key_order.h"
#include "engine/types/data_type.h"
#include "engine/types/index_key.h"
#include "fuzz/fuzz_environment.h"
#include "fuzz/fuzz_seeds.h"
#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/errors/engine_error.h"
#include "storage/fs/os_file_system.h"
#include "storage/index/index_file.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"

namespace {

using kx::fuzz::Env;
using kx::fuzz::WriteInput;

constexpr int64_t kClient = kx::fuzz::kFuzzClient;

// Bytes in order, the shorter first on a common prefix: a strict total order on any bytes.
class BytewiseOrder final : public vdb::TVdbItemOrder {
 public:
  int Compare(std::span<const uint8_t> a, std::span<const uint8_t> b) const override {
    const size_t common = std::min(a.size(), b.size());
    const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c;
    return (a.size() > b.size()) - (a.size() < b.size());
  }
};

using kx::fuzz::Require;

// Walks from the first (or last) item; the items of a walk strictly increase (decrease), so
// there can be no more of them than the file has bytes.
void Walk(vdb::TVdbIndexFile& file, std::vector<uint8_t>& key, bool forward, size_t fileSize) {
  int32_t size = 0;
  size_t steps = 0;
  int r = forward ? file.Erster_Index(key, size) : file.Letzter_Index(key, size);
  while (r == 0) {
    Require(size >= 0 && size <= file.IndSize(), "an item larger than the index's items");
    Require(++steps <= fileSize + 1, "a walk visits more items than the file holds");
    r = forward ? file.Naechster_Index(key, size) : file.Vorheriger_Index(key, size);
  }
  Require(r == 1 || r == -1 || r == -91, "a walk ended with an unexpected result");
}

// The type of a key part as the engine would have it: the column type the part names, of
// the part's size.
const vdb::TVdbDataType* PartType(const vdb::TVdbIndexPart& part, int16_t level) {
  try {
    for (const bool nullable : {true, false}) {
      const vdb::TVdbDataType* type =
          vdb::TVdbDataType::GetDataType(part.ColumnType, nullable, part.Size, level);
      if (type == nullptr) return nullptr;
      const int16_t code = type->GetColumnType();
      if (code == vdb::dtString || code == vdb::dtWideString || type->GetDataSize() == part.Size) {
        return type;
      }
    }
  } catch (const vdb::EVdbEngine&) {
    // A size no type of that code has.
  }
  return nullptr;
}

// The engine's key layout for the file's definition, or null where the definition names a
// computed key, a type this system does not know or sizes that do not add up.
std::unique_ptr<vdb::TVdbKeyLayout> LayoutOf(const vdb::TVdbIndexDefinition& def, int16_t level) {
  if (def.IsCalculated) return nullptr;
  std::vector<vdb::TVdbKeyPart> parts;
  for (const vdb::TVdbIndexPart& part : def.Parts) {
    const vdb::TVdbDataType* type = PartType(part, level);
    if (type == nullptr) return nullptr;
    parts.push_back({type, part.Size, part.Descending, false});
  }
  auto layout = std::make_unique<vdb::TVdbKeyLayout>(std::move(parts), def.IsVarSize);
  if (layout->MaxKeySize() != def.ItemSize) return nullptr;
  return layout;
}

void Exercise(const kx::fuzz::TFileOptions& options, const std::u16string& name,
              const uint8_t* data, size_t size) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  vdb::TkvCryptor cryptor;
  cryptor.SetEncryptionMethod(options.Method);
  cryptor.SetKey(std::u16string(kx::fuzz::kSeedKey));
  const bool encrypted = options.Method != vdb::emNone && cryptor.Initialize();
  BytewiseOrder bytewise;
  vdb::TVdbIndexFile file(
      options.Level,
      vdb::TVdbIndexFile::CreateStorage(env.manager, env.fs, kClient,
                                        encrypted ? &cryptor : nullptr, options.Level),
      name, u"I");
  file.SetCompareFunction(&bytewise);
  if (file.Open() != 0) {
    Require(file.IsLost() || file.LastError() == 12, "a failed open left the index usable");
    return;
  }
  const std::unique_ptr<vdb::TVdbKeyLayout> layout = LayoutOf(file.IndexDef(), options.Level);
  std::unique_ptr<vdb::TVdbKeyOrder> keyOrder;
  if (layout != nullptr) {
    keyOrder = std::make_unique<vdb::TVdbKeyOrder>(*layout);
    file.SetCompareFunction(keyOrder.get());
  }
  const int32_t itemSize = file.IndSize();
  Require(itemSize >= 4 && itemSize <= vdb::TVdbIndexFile::kMaxItemSize, "item size out of range");
  std::vector<uint8_t> key(static_cast<size_t>(itemSize));
  Walk(file, key, true, size);
  Walk(file, key, false, size);
  int64_t items = 0;
  int64_t wrongSort = 0;
  file.Check(items, wrongSort);
  file.Preload();

  // Items made of the input's own bytes, so that they meet the items the file holds.
  const size_t itemBytes = file.TreeKind() == vdb::itkBTree ? static_cast<size_t>(itemSize)
                                                            : std::min<size_t>(itemSize, 24);
  for (size_t i = 0; i < 8; ++i) {
    std::vector<uint8_t> item(itemBytes, static_cast<uint8_t>(i));
    const size_t from = size == 0 ? 0 : (i * 97) % size;
    std::memcpy(item.data(), data + from, std::min(item.size(), size - from));
    int32_t keySize = static_cast<int32_t>(item.size());
    std::copy(item.begin(), item.end(), key.begin());
    file.Suche_Index(key, keySize);
    int64_t sequenceNo = 0;
    file.CalcItemSequenceNo(item, sequenceNo);
    if (file.Add_Index(item) == 0) {
      keySize = static_cast<int32_t>(item.size());
      std::copy(item.begin(), item.end(), key.begin());
      file.Naechster_Index(key, keySize);
    }
    if (i % 2 == 0) file.Loesche_Index(item);
  }
  Walk(file, key, true, size + 8 * itemBytes);
  file.Undo();
  file.Close(false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kx::fuzz::WriteSeedsIfAsked(kx::fuzz::IndexFileSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kx::fuzz::TFuzzEnvironment& env = Env();
  const std::filesystem::path path = env.dir / "T!I.vdbi";
  WriteInput(path, data + 1, size - 1);
  Exercise(kx::fuzz::DecodeFileOptions(data[0]), kx::FromUtf8(path.string()), data + 1, size - 1);
  return 0;
}
