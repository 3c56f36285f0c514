/*
 * Gathers descriptive system facts: the kernel's name and release, the processor model and
 * revision from /proc/cpuinfo, total memory and load from sysinfo and /proc/meminfo, and on x86 a
 * clock estimate from the time-stamp counter. Each query has a variant that takes raw text or
 * numbers and does all the parsing and arithmetic, plus a wrapper that reads the system and passes
 * the data on. Failures give an empty string, a default status or nullopt, never an error.
 */
#include "platform/os/system_info.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
// Defined only on x86, where __rdtsc exists. Elsewhere TRaisedPriority is not compiled and
// MeasureProcessorSpeedMHz returns nullopt.
#define KX_HAVE_TSC 1
#endif

namespace kx::os {

namespace {

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The value of "key : value" in the first block (up to the first empty line) of a /proc
// text; empty when the block has no such field.
std::optional<std::string_view> FieldOfFirstBlock(std::string_view text, std::string_view key) {
  bool inBlock = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Leading blank lines are skipped, and the first blank line after the block starts ends the
    // search, so only the first processor's entry in cpuinfo is read.
    if (Trim(line).empty()) {
      if (inBlock) break;
      continue;
    }
    inBlock = true;
    const auto colon = line.find(':');
    // The key is compared after trimming, so "model name\t: X" matches. Only the first colon
    // splits the line, so a value that contains colons stays whole.
    if (colon != std::string_view::npos && Trim(line.substr(0, colon)) == key) {
      return Trim(line.substr(colon + 1));
    }
  }
  return std::nullopt;
}

// A "Key:   1234 kB" field of /proc/meminfo in bytes.
std::optional<uint64_t> MeminfoBytes(std::string_view meminfo, std::string_view key) {
  const auto value = FieldOfFirstBlock(meminfo, key);
  if (!value) return std::nullopt;
  uint64_t kilobytes = 0;
  std::istringstream in{std::string(*value)};
  // The stream reads the leading number and stops at " kB". A field with no number gives nullopt.
  if (!(in >> kilobytes)) return std::nullopt;
  // "MemTotal: 2048 kB" gives 2097152.
  return kilobytes * 1024;
}

std::string ReadProcText(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#ifdef KX_HAVE_TSC
// Raises the process's and the calling thread's priority as far as the system allows for
// its lifetime, and puts both back afterwards.
class TRaisedPriority {
 public:
  TRaisedPriority() {
    // getpriority can return -1 as a real value, so errno is cleared first to tell a failure from
    // that value. FNice is set only when the raise succeeded, so the destructor restores only what
    // it changed.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && setpriority(PRIO_PROCESS, 0, -20) == 0) FNice = nice;
    if (pthread_getschedparam(pthread_self(), &FPolicy, &FParam) == 0) {
      sched_param highest{};
      highest.sched_priority = sched_get_priority_max(SCHED_FIFO);
      // SCHED_FIFO may be refused. FThreadRaised then stays false and the destructor leaves the
      // thread's scheduling alone.
      FThreadRaised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &highest) == 0;
    }
  }
  ~TRaisedPriority() {
    if (FThreadRaised) pthread_setschedparam(pthread_self(), FPolicy, &FParam);
    if (FNice) setpriority(PRIO_PROCESS, 0, *FNice);
  }
  TRaisedPriority(const TRaisedPriority&) = delete;
  TRaisedPriority& operator=(const TRaisedPriority&) = delete;

 private:
  std::optional<int> FNice;
  int FPolicy = SCHED_OTHER;
  sched_param FParam{};
  bool FThreadRaised = false;
};
#endif

}  // namespace

std::string OperatingSystemText(std::string_view kernelName, std::string_view release) {
  std::string text(kernelName);
  text += "  (";
  text += release;
  text += ')';
  return text;
}

std::string OperatingSystemText() {
  utsname names{};
  if (uname(&names) != 0) return {};
  return OperatingSystemText(names.sysname, names.release);
}

std::string ProcessorTypeText(std::string_view cpuinfo) {
  std::optional<std::string_view> model;
  for (const char* key : {"model name", "cpu model", "Processor", "cpu"}) {
    // The keys are tried in order, and the first one present wins.
    if ((model = FieldOfFirstBlock(cpuinfo, key))) break;
  }
  if (!model) return {};
  std::string text(*model);
  auto revision = FieldOfFirstBlock(cpuinfo, "stepping");
  // "stepping" is preferred, and "CPU revision" is used only when it is missing.
  if (!revision) revision = FieldOfFirstBlock(cpuinfo, "CPU revision");
  if (revision) {
    text += "  Rev. ";
    text += *revision;
  }
  return text;
}

std::string ProcessorTypeText() {
  return ProcessorTypeText(ReadProcText("/proc/cpuinfo"));
}

TMemoryStatus MemoryStatus(uint64_t totalBytes, std::string_view meminfo) {
  TMemoryStatus status;
  status.totalBytes = totalBytes;
  if (auto available = MeminfoBytes(meminfo, "MemAvailable")) {
    status.availableBytes = *available;
  } else {
    // Without MemAvailable, the available memory is MemFree, Buffers and Cached added together,
    // with a missing field counting as 0.
    for (const char* key : {"MemFree", "Buffers", "Cached"}) {
      status.availableBytes += MeminfoBytes(meminfo, key).value_or(0);
    }
  }
  // Clamping keeps totalBytes - availableBytes from wrapping below zero.
  if (status.availableBytes > totalBytes) status.availableBytes = totalBytes;
  if (totalBytes > 0) {
    const uint64_t used = totalBytes - status.availableBytes;
    // In whole percent without overflowing for any memory size.
    const long double share = static_cast<long double>(used) * 100 / totalBytes;
    // Adding 0.5 rounds half up: 3 GiB total with 1 GiB available gives 66.67, which becomes 67.
    status.loadPercent = static_cast<int>(share + 0.5L);
  }
  return status;
}

TMemoryStatus MemoryStatus() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return {};
  // totalram counts units of mem_unit bytes, not bytes.
  const uint64_t total = static_cast<uint64_t>(info.totalram) * info.mem_unit;
  return MemoryStatus(total, ReadProcText("/proc/meminfo"));
}

double ProcessorSpeedMHz(uint64_t firstTicks, uint64_t secondTicks,
                         std::chrono::nanoseconds elapsed) {
  // A zero or negative interval gives 0 rather than a division by zero.
  if (elapsed.count() <= 0) return 0;
  const double microseconds = static_cast<double>(elapsed.count()) / 1000;
  // Ticks per microsecond equal MHz: 1,500,000,000 ticks over 500,000 µs give 3000.
  return static_cast<double>(secondTicks - firstTicks) / microseconds;
}

std::optional<double> MeasureProcessorSpeedMHz() {
#ifdef KX_HAVE_TSC
  using std::chrono::steady_clock;
  const TRaisedPriority priority;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Divided by the time that really passed, so that a late wake-up on a busy system does
  // not show as a faster processor.
  const auto start = steady_clock::now();
  const uint64_t first = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint64_t second = __rdtsc();
  const auto end = steady_clock::now();
  return ProcessorSpeedMHz(first, second, end - start);
#else
  return std::nullopt;
#endif
}

bool SystemInformationProgramExists(const char* path) {
  struct stat info {};
  // True for any existing entry, a directory included.
  return stat(path, &info) == 0;
}

}  // namespace kx::os
