// The page cache: a cached page access through a page site, and a cold tile read.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/bench_dir.h"
#include "platform/os/text.h"
#include "storage/fs/os_file_system.h"
#include "storage/pages/client_storage.h"
#include "storage/pages/page_manager.h"
#include "storage/pages/page_site.h"

namespace {

constexpr int64_t kClient = 1;
constexpr int kPages = 256;

using kx::bench::BenchDir;

void FillStorage(vdb::TVdbClientStorage& client) {
  client.SetPageSize(4096);
  client.NewStorage(u"bench.vdbi");
  for (int n = 0; n < kPages; ++n) client.NewPage(n)->WriteInt32(0, n);
  client.Flush();
}

// Reads a value through a page site whose page is already attached and cached.
void BM_CachedPageAccess(benchmark::State& state) {
  BenchDir dir("kulinex-bench-pages");
  vdb::TkvOSFileSystem fs(dir.Dir16());
  vdb::TVdbPageManager manager;
  manager.RegisterClient(kClient, 40960);
  vdb::TVdbClientStorage client(manager, fs, kClient, nullptr);
  FillStorage(client);
  auto site = client.CreatePageSite();
  int64_t sum = 0;
  int n = 0;
  for (auto _ : state) {
    site->LoadPage(n);
    sum += site->ReadInt32(0);
    n = (n + 1) % kPages;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedPageAccess);

// Reads a tile the cache does not hold: the storage is invalidated before each read.
void BM_ColdTileRead(benchmark::State& state) {
  BenchDir dir("kulinex-bench-pages");
  vdb::TkvOSFileSystem fs(dir.Dir16());
  vdb::TVdbPageManager manager;
  manager.RegisterClient(kClient, 40960);
  vdb::TVdbClientStorage client(manager, fs, kClient, nullptr);
  FillStorage(client);
  int64_t sum = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    client.Invalidate();
    state.ResumeTiming();
    sum += client.ReadPage(n)->ReadInt32(0);
    n = (n + 2) % kPages;
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * vdb::kTileSize);
}
BENCHMARK(BM_ColdTileRead);

}  // namespace
