// Table encryption: one 8192-byte tile through each method, as the page cache and the
// table file pass their blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "storage/crypto/cryptor.h"

namespace {

void BM_EncryptTile(benchmark::State& state) {
  vdb::TkvCryptor cryptor;
  cryptor.SetEncryptionMethod(static_cast<vdb::TkvEncryptionMethod>(state.range(0)));
  cryptor.SetKey(u"Kulinex-kulcs");
  cryptor.Initialize();
  std::vector<uint8_t> tile(8192, 0x5A);
  for (auto _ : state) {
    cryptor.Encryption()->EncryptBlock(tile.data(), static_cast<int32_t>(tile.size()));
    cryptor.Encryption()->DecryptBlock(tile.data(), static_cast<int32_t>(tile.size()));
  }
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(tile.size()));
}
BENCHMARK(BM_EncryptTile)
    ->ArgName("method")
    ->Arg(vdb::emFast)
    ->Arg(vdb::emBlowfish)
    ->Arg(vdb::emRijndael);

}  // namespace
