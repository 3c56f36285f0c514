// The recipe workload on our engine and on SQLite in one run: every operation is measured
// for both, and a table of the ratios (ours / SQLite) closes the output. See
// bench/README.md for how to run it and the latest figures.
//
// The program also serves as its own child process (first argument --child) for the two
// measurements that need a fresh process: opening a database and reading its first recipe,
// and the peak resident size of building and reading a whole register.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/recipe_workload.h"

extern char** environ;

namespace bench {
namespace {

std::atomic<int64_t> gSyncs{0};

}  // namespace
}  // namespace bench

// Every sync of both engines passes through here, so the benchmarks can count them.
extern "C" int fdatasync(int fd) {
  ++bench::gSyncs;
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}
extern "C" int fsync(int fd) {
  ++bench::gSyncs;
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace bench {
namespace {

namespace fs = std::filesystem;

enum TEngine { eOurs, eSqlite };
constexpr TEngine kEngines[] = {eOurs, eSqlite};

const char* EngineName(TEngine engine) {
  return engine == eOurs ? "ours" : "sqlite";
}

TEngine EngineByName(const std::string& name) {
  if (name == "ours") return eOurs;
  if (name == "sqlite") return eSqlite;
  Fail("unknown engine " + name);
}

std::unique_ptr<TRecipeStore> NewStore(TEngine engine) {
  return engine == eOurs ? NewOurStore() : NewSqliteStore();
}

// KX_BENCH_KEEP names a directory where the registers are kept between runs (for
// profiling one operation without building them again); otherwise they go into a scratch
// directory that is removed at the end.
const char* KeepDir() {
  return std::getenv("KX_BENCH_KEEP");
}

const fs::path& Root() {
  static const fs::path root =
      KeepDir() != nullptr
          ? fs::path(KeepDir())
          : fs::temp_directory_path() / ("kulinex-recipe-bench-" + std::to_string(getpid()));
  return root;
}

std::string DatabaseDir(TEngine engine, int64_t recipes) {
  return (Root() / (std::string(EngineName(engine)) + "-" + std::to_string(recipes))).string();
}

int64_t DirectoryBytes(const std::string& dir) {
  int64_t bytes = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) bytes += static_cast<int64_t>(entry.file_size());
  }
  return bytes;
}

// Inserts recipes [0, count) in one bulk. The recipes are made in chunks while the clock
// (when there is one) stands still, so that only the engine's work is timed.
void InsertAll(TRecipeStore& store, int64_t count, benchmark::State* state) {
  constexpr int64_t kChunk = 1000;
  std::vector<TRecipe> chunk;
  store.BeginBulk();
  for (int64_t first = 0; first < count; first += kChunk) {
    if (state != nullptr) state->PauseTiming();
    chunk.clear();
    for (int64_t i = first; i < std::min(count, first + kChunk); ++i)
      chunk.push_back(MakeRecipe(i));
    if (state != nullptr) state->ResumeTiming();
    for (const TRecipe& recipe : chunk) store.InsertRecipe(recipe);
  }
  store.EndBulk();
}

// The database every reading benchmark of an engine and size uses, made on first use;
// a kept one is marked complete by a file beside it.
std::set<std::pair<TEngine, int64_t>>& Built() {
  static std::set<std::pair<TEngine, int64_t>> built;
  return built;
}

std::string CompleteMark(TEngine engine, int64_t recipes) {
  return DatabaseDir(engine, recipes) + ".complete";
}

bool IsBuilt(TEngine engine, int64_t recipes) {
  return Built().contains({engine, recipes}) ||
         (KeepDir() != nullptr && fs::exists(CompleteMark(engine, recipes)));
}

void Build(TEngine engine, int64_t recipes, benchmark::State* state) {
  const std::string dir = DatabaseDir(engine, recipes);
  fs::remove(CompleteMark(engine, recipes));
  fs::remove_all(dir);
  std::unique_ptr<TRecipeStore> store = NewStore(engine);
  store->Create(dir);
  if (state != nullptr) state->ResumeTiming();
  InsertAll(*store, recipes, state);
  if (state != nullptr) state->PauseTiming();
  store->Close();
  Built().insert({engine, recipes});
  std::FILE* mark = std::fopen(CompleteMark(engine, recipes).c_str(), "w");
  if (mark != nullptr) std::fclose(mark);
}

std::unique_ptr<TRecipeStore> OpenBuilt(TEngine engine, int64_t recipes, bool sync = false) {
  if (!IsBuilt(engine, recipes)) Build(engine, recipes, nullptr);
  std::unique_ptr<TRecipeStore> store = NewStore(engine);
  store->Open(DatabaseDir(engine, recipes), sync);
  return store;
}

// A copy of the built register for benchmarks that change it, so the register stays as
// built for the others.
std::unique_ptr<TRecipeStore> OpenCopy(TEngine engine, int64_t recipes, bool sync) {
  OpenBuilt(engine, recipes)->Close();
  const std::string copy = DatabaseDir(engine, recipes) + "-copy";
  fs::remove_all(copy);
  fs::copy(DatabaseDir(engine, recipes), copy, fs::copy_options::recursive);
  std::unique_ptr<TRecipeStore> store = NewStore(engine);
  store->Open(copy, sync);
  return store;
}

// ---- benchmarks -------------------------------------------------------------------------

void BulkInsert(benchmark::State& state, TEngine engine, int64_t recipes) {
  for (auto _ : state) {
    state.PauseTiming();
    Build(engine, recipes, &state);
    state.ResumeTiming();
  }
  state.counters["file_MB"] =
      static_cast<double>(DirectoryBytes(DatabaseDir(engine, recipes))) / (1024.0 * 1024.0);
  state.SetItemsProcessed(state.iterations() * recipes * (1 + kIngredientsPerRecipe));
}

void PointLookup(benchmark::State& state, TEngine engine, int64_t recipes) {
  std::unique_ptr<TRecipeStore> store = OpenBuilt(engine, recipes);
  std::mt19937 random(42);
  std::uniform_int_distribution<int64_t> pick(0, recipes - 1);
  TRecipeRow row;
  for (auto _ : state) {
    if (!store->FindRecipe(RecipeName(pick(random)), row)) Fail("recipe not found");
    benchmark::DoNotOptimize(row.Description.size());
  }
}

void OrderedScan(benchmark::State& state, TEngine engine, int64_t recipes) {
  std::unique_ptr<TRecipeStore> store = OpenBuilt(engine, recipes);
  TRecipeRow row;
  int64_t rows = 0;
  for (auto _ : state) {
    rows = store->ScanByName(row);
    if (rows < recipes) Fail("scan too short");
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * rows);
}

void MasterDetail(benchmark::State& state, TEngine engine, int64_t recipes) {
  std::unique_ptr<TRecipeStore> store = OpenBuilt(engine, recipes);
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> pick(0, recipes - 1);
  TRecipeRow row;
  std::vector<TIngredient> ingredients;
  for (auto _ : state) {
    const std::u16string name = RecipeName(pick(random));
    if (!store->FindRecipe(name, row)) Fail("recipe not found");
    if (store->ReadIngredients(name, ingredients) != kIngredientsPerRecipe) {
      Fail("wrong ingredient count");
    }
  }
}

// Runs this program as a child with args. Aborts when the child fails.
void RunChild(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"/proc/self/exe", "--child"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
    Fail("posix_spawn");
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("child failed");
  }
}

void FirstRecipeInNewProcess(benchmark::State& state, TEngine engine, int64_t recipes) {
  OpenBuilt(engine, recipes)->Close();
  for (auto _ : state) RunChild({"first-recipe", EngineName(engine), DatabaseDir(engine, recipes)});
}

// Recipe numbers beyond every register, so that inserted recipes never collide. They stay
// below 10,000,000: a name with an eighth digit can pass NEV's 40 characters, and the
// column keeps only the first 40, so two such names may become one.
int64_t NextExtraRecipe(TEngine engine) {
  static int64_t next[2] = {1'000'000, 1'000'000};
  return next[engine]++;
}

void CommitPerRecipe(benchmark::State& state, TEngine engine, int64_t recipes, bool sync) {
  std::unique_ptr<TRecipeStore> store = OpenCopy(engine, recipes, sync);
  std::vector<TRecipe> batch;
  for (int64_t i = 0; i < state.max_iterations; ++i)
    batch.push_back(MakeRecipe(NextExtraRecipe(engine)));
  const int64_t syncsBefore = gSyncs;
  size_t next = 0;
  for (auto _ : state) store->InsertRecipe(batch[next++]);
  state.counters["syncs"] = benchmark::Counter(static_cast<double>(gSyncs - syncsBefore),
                                               benchmark::Counter::kAvgIterations);
}

// Builds, scans and searches a whole register in a child process; reports its peak
// resident size. The child tells it itself: the resource usage of a spawned child also
// counts the memory of the parent it was cloned from.
void PeakResidentSize(benchmark::State& state, TEngine engine, int64_t recipes) {
  const std::string dir = (Root() / ("rss-" + std::string(EngineName(engine)))).string();
  const std::string report = dir + ".txt";
  double megabytes = 0;
  for (auto _ : state) {
    fs::remove_all(dir);
    RunChild({"peak-rss", EngineName(engine), std::to_string(recipes), dir, report});
    std::FILE* file = std::fopen(report.c_str(), "r");
    long long kilobytes = 0;
    if (file == nullptr || std::fscanf(file, "%lld", &kilobytes) != 1) Fail("no peak size");
    std::fclose(file);
    megabytes = static_cast<double>(kilobytes) / 1024.0;
    fs::remove_all(dir);
    fs::remove(report);
  }
  state.counters["peak_rss_MB"] = megabytes;
}

// ---- child processes --------------------------------------------------------------------

int ChildFirstRecipe(TEngine engine, const std::string& dir) {
  std::unique_ptr<TRecipeStore> store = NewStore(engine);
  store->Open(dir, false);
  TRecipeRow row;
  if (!store->ReadFirstRecipe(row) || row.Description.empty()) return 1;
  store->Close();
  return 0;
}

// The process's peak resident size in KiB (VmHWM), or -1.
long long PeakResidentKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long long kilobytes = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %lld kB", &kilobytes) == 1) break;
  }
  std::fclose(status);
  return kilobytes;
}

int ChildPeakRss(TEngine engine, int64_t recipes, const std::string& dir,
                 const std::string& report) {
  std::unique_ptr<TRecipeStore> store = NewStore(engine);
  store->Create(dir);
  InsertAll(*store, recipes, nullptr);
  TRecipeRow row;
  if (store->ScanByName(row) != recipes) return 1;
  std::mt19937 random(3);
  std::uniform_int_distribution<int64_t> pick(0, recipes - 1);
  std::vector<TIngredient> ingredients;
  for (int i = 0; i < 10000; ++i) {
    const std::u16string name = RecipeName(pick(random));
    if (!store->FindRecipe(name, row) || store->ReadIngredients(name, ingredients) == 0) return 1;
  }
  store->Close();
  std::FILE* file = std::fopen(report.c_str(), "w");
  if (file == nullptr) return 1;
  std::fprintf(file, "%lld\n", PeakResidentKiB());
  return std::fclose(file) == 0 ? 0 : 1;
}

int RunAsChild(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[2] : "";
  if (mode == "first-recipe" && argc == 5) return ChildFirstRecipe(EngineByName(argv[3]), argv[4]);
  if (mode == "peak-rss" && argc == 7) {
    return ChildPeakRss(EngineByName(argv[3]), std::stoll(argv[4]), argv[5], argv[6]);
  }
  std::fprintf(stderr, "recipe_vs_sqlite: bad child arguments\n");
  return 2;
}

// ---- the table of ratios ----------------------------------------------------------------

struct TTarget {
  const char* Operation;
  const char* Label;
  double Ratio;  // 0: none
};

constexpr TTarget kTargets[] = {
    {"BulkInsert", "bulk insert, one transaction / batch", 1.5},
    {"CommitPerRecipe", "one recipe per commit, no sync", 1.0},
    {"CommitPerRecipeSync", "one recipe per commit, with sync", 3.0},
    {"PointLookup", "point lookup by name, every column", 1.0},
    {"OrderedScan", "ordered scan by name, every column", 1.0},
    {"MasterDetail", "recipe and its 8 ingredients", 1.0},
    {"FirstRecipeInNewProcess", "new process to its first recipe", 3.0},
    {"PeakResidentSize", "peak resident size (MB)", 0},
};

// Prints the runs as the console does and keeps, per operation and size, each engine's
// time (the median when repetitions are asked for) and counters.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // Names are Operation/engine/recipes.
      const std::string& name = run.run_name.function_name;
      const size_t a = name.find('/');
      const size_t b = name.find('/', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      TResult& result = FResults[{name.substr(0, a), std::stoll(name.substr(b + 1))}]
                                [name.substr(a + 1, b - a - 1)];
      if (result.Median && !median) continue;
      result.Median = median;
      const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      result.Seconds = run.GetAdjustedRealTime() / unit;
      result.CpuSeconds = run.GetAdjustedCPUTime() / unit;
      result.Counters.clear();
      for (const auto& [counter, value] : run.counters) result.Counters[counter] = value.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    // The ratio is of wall times; on a machine shared with other work the ratio of the
    // CPU times of the benchmark thread (cpu) shows the engines' own work.
    std::fprintf(out, "\n%-40s %9s %12s %12s %8s %8s %8s\n", "ours / SQLite", "recipes", "ours",
                 "SQLite", "ratio", "cpu", "target");
    for (const TTarget& target : kTargets) {
      for (const auto& [key, engines] : FResults) {
        if (key.first != target.Operation) continue;
        const auto ours = engines.find("ours");
        const auto sqlite = engines.find("sqlite");
        if (ours == engines.end() || sqlite == engines.end()) continue;
        const bool rss = target.Ratio == 0;
        const double a = rss ? ours->second.Counter("peak_rss_MB") : ours->second.Seconds;
        const double b = rss ? sqlite->second.Counter("peak_rss_MB") : sqlite->second.Seconds;
        const double ratio = b > 0 ? a / b : 0;
        // The work of a child process is not the benchmark thread's.
        const bool child = target.Operation == std::string("FirstRecipeInNewProcess");
        const double cpuRatio =
            sqlite->second.CpuSeconds > 0 ? ours->second.CpuSeconds / sqlite->second.CpuSeconds : 0;
        std::fprintf(out, "%-40s %9" PRId64 " %12s %12s %8.2f %8s %8s %s\n", target.Label,
                     key.second, Show(a, rss).c_str(), Show(b, rss).c_str(), ratio,
                     rss || child ? "" : Fixed(cpuRatio, 2).c_str(),
                     rss ? "" : ("<= " + Fixed(target.Ratio, 1)).c_str(),
                     rss || ratio <= target.Ratio ? "" : "MISSED");
        if (target.Operation == std::string("BulkInsert")) {
          const double fa = ours->second.Counter("file_MB");
          const double fb = sqlite->second.Counter("file_MB");
          std::fprintf(out, "%-40s %9" PRId64 " %9.1f MB %9.1f MB %8.2f\n", "files on disk",
                       key.second, fa, fb, fb > 0 ? fa / fb : 0);
        }
        if (target.Operation == std::string("CommitPerRecipeSync")) {
          std::fprintf(out, "%-40s %9" PRId64 " %12.1f %12.1f\n", "syncs per recipe", key.second,
                       ours->second.Counter("syncs"), sqlite->second.Counter("syncs"));
        }
      }
    }
  }

 private:
  struct TResult {
    bool Median = false;
    double Seconds = 0;
    double CpuSeconds = 0;
    std::map<std::string, double> Counters;
    double Counter(const std::string& name) const {
      const auto found = Counters.find(name);
      return found == Counters.end() ? 0 : found->second;
    }
  };
  static std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
  }
  static std::string Show(double value, bool megabytes) {
    if (megabytes) return Fixed(value, 1) + " MB";
    if (value >= 1) return Fixed(value, 2) + " s";
    if (value >= 1e-3) return Fixed(value * 1e3, 2) + " ms";
    if (value >= 1e-6) return Fixed(value * 1e6, 2) + " us";
    return Fixed(value * 1e9, 0) + " ns";
  }

  std::map<std::pair<std::string, int64_t>, std::map<std::string, TResult>> FResults;
};

void RegisterAll() {
  using benchmark::RegisterBenchmark;
  // 200 recipes serve the smoke run of the test build.
  for (const int64_t n : {int64_t{200}, int64_t{10000}, int64_t{100000}}) {
    const auto name = [n](const char* operation, TEngine engine) {
      return std::string(operation) + "/" + EngineName(engine) + "/" + std::to_string(n);
    };
    // Fixed repetitions, few for the smoke run.
    const auto times = [n](int64_t count) { return n == 200 ? 2 : count; };
    for (const TEngine e : kEngines) {
      RegisterBenchmark(name("BulkInsert", e).c_str(), BulkInsert, e, n)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    for (const TEngine e : kEngines) {
      RegisterBenchmark(name("PointLookup", e).c_str(), PointLookup, e, n)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
    for (const TEngine e : kEngines) {
      RegisterBenchmark(name("OrderedScan", e).c_str(), OrderedScan, e, n)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    for (const TEngine e : kEngines) {
      RegisterBenchmark(name("MasterDetail", e).c_str(), MasterDetail, e, n)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
    for (const TEngine e : kEngines) {
      RegisterBenchmark(name("FirstRecipeInNewProcess", e).c_str(), FirstRecipeInNewProcess, e, n)
          ->Iterations(times(20))
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    for (const TEngine e : kEngines) {
      RegisterBenchmark(name("CommitPerRecipe", e).c_str(), CommitPerRecipe, e, n, false)
          ->Iterations(times(500))
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
    for (const TEngine e : kEngines) {
      RegisterBenchmark(name("CommitPerRecipeSync", e).c_str(), CommitPerRecipe, e, n, true)
          ->Iterations(times(50))
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
    for (const TEngine e : kEngines) {
      RegisterBenchmark(name("PeakResidentSize", e).c_str(), PeakResidentSize, e, n)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return bench::RunAsChild(argc, argv);
  bench::RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (bench::KeepDir() == nullptr) std::filesystem::remove_all(bench::Root());
  return 0;
}
