// Reads the input as a blob file and as a memo file: an options byte (fuzz_seeds.h: the table
// level, and the encryption with the seeds' key), then the file. Opens each, follows chains
// from block numbers taken from the input, writes a value and reads it back, and runs the
// check.
// Whatever the bytes, every operation must end with a result, never a crash, a hang or an
// allocation beyond what the file holds; a value just written must read back unchanged.
//
// With KX_FUZZ_SEEDS set to a directory, the seeds (memo and blob files of tables of levels
// 2 to 6, encrypted and not) are written there.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_environment.h"
#include "fuzz/fuzz_seeds.h"
#include "platform/os/text.h"
#include "storage/blob/blob_file.h"
#include "storage/blob/memo_file.h"
#include "storage/crypto/cryptor.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/page_manager.h"

namespace {

using kx::fuzz::Env;
using kx::fuzz::WriteInput;

constexpr int64_t kClient = kx::fuzz::kFuzzClient;
constexpr int kChains = 6;

// The chains to follow: 32-bit numbers from the header's unused bytes, some used as they
// are and some folded into the file's block numbers.
std::vector<vdb::TVdbBlobChainRef> Chains(const uint8_t* data, size_t size, int64_t blocks) {
  std::vector<vdb::TVdbBlobChainRef> chains;
  for (int i = 0; i < kChains; ++i) {
    const size_t at = 12 + 4 * static_cast<size_t>(i);
    int32_t block = i + 1;
    if (at + 4 <= size) {
      const uint32_t raw =
          static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
          static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
      block = i % 2 == 0 ? static_cast<int32_t>(raw)
                         : static_cast<int32_t>(raw % static_cast<uint32_t>(blocks + 1));
    }
    chains.push_back({i + 1, i % 3, i == 0 ? u"" : u"F", block});
  }
  return chains;
}

using kx::fuzz::Require;

// A value just written reads back, and an emptied file checks clean.
void WriteAndReadBack(vdb::TVdbBlockedBinaryFile& file, int32_t oldBlock,
                      const std::string& value) {
  const int32_t block = file.WriteString(oldBlock, value);
  if (block > 0) {
    std::string back;
    Require(file.ReadString(block, back) == 0, "a value just written cannot be read");
    Require(back == value, "a value just written reads back changed");
  }
  file.Check({{1, 1, u"F", block}});
  Require(file.Empty() == 0, "emptying fails");
  Require(file.Check({}).empty(), "an emptied file does not check clean");
}

void FuzzBlob(const uint8_t* data, size_t size, int level, vdb::TVdbEncryption* encryption) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  vdb::TVdbBlobFile blob(env.manager, env.fs, kClient, encryption, level);
  if (blob.Open(u"f.vdbb", false, true) != 0) return;
  const std::vector<vdb::TVdbBlobChainRef> chains = Chains(data, size, blob.BlockCount());
  for (const vdb::TVdbBlobChainRef& chain : chains) {
    std::string bytes;
    std::u16string wide;
    blob.ReadString(chain.FirstBlock, bytes);
    blob.ReadWideString(chain.FirstBlock, wide);
    blob.CalcBlobLength(chain.FirstBlock);
    blob.ReadBlobType(chain.FirstBlock);
  }
  std::vector<vdb::TBlobBlockListItem> list;
  blob.CreateBlockList(list);
  blob.Check(chains);
  std::string value(1300, '\0');
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i * 7);
  WriteAndReadBack(blob, chains[1].FirstBlock, value);
}

void FuzzMemo(const uint8_t* data, size_t size, int level, vdb::TVdbEncryption* encryption) {
  kx::fuzz::TFuzzEnvironment& env = Env();
  vdb::TVdbMemoFile memo(env.manager, env.fs, kClient, encryption, level);
  if (memo.Open(u"f.vdbm", false, true) != 0) return;
  const std::vector<vdb::TVdbBlobChainRef> chains = Chains(data, size, memo.BlockCount());
  for (const vdb::TVdbBlobChainRef& chain : chains) {
    std::string text;
    memo.ReadString(chain.FirstBlock, text);
    memo.ReadMemo(chain.FirstBlock, text, 300, true);
    memo.CalcMemoLength(chain.FirstBlock);
  }
  memo.Check(chains);
  WriteAndReadBack(memo, chains[3].FirstBlock, std::string(600, 'm') + "\r\n" + "vege");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kx::fuzz::WriteSeedsIfAsked(kx::fuzz::LargeValueFileSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const kx::fuzz::TFileOptions options = kx::fuzz::DecodeFileOptions(data[0]);
  const uint8_t* file = data + 1;
  const size_t fileSize = size - 1;
  kx::fuzz::TFuzzEnvironment& env = Env();
  WriteInput(env.dir / "f.vdbb", file, fileSize);
  WriteInput(env.dir / "f.vdbm", file, fileSize);
  vdb::TkvCryptor cryptor;
  cryptor.SetEncryptionMethod(options.Method);
  cryptor.SetKey(std::u16string(kx::fuzz::kSeedKey));
  vdb::TVdbEncryption* encryption =
      options.Method != vdb::emNone && cryptor.Initialize() ? cryptor.Encryption() : nullptr;
  FuzzBlob(file, fileSize, options.Level, encryption);
  FuzzMemo(file, fileSize, options.Level, encryption);
  return 0;
}
