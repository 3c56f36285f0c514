#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::os {

// What the program tells the user about the computer it runs on: the operating system,
// the processor and the memory, read from uname, /proc and sysinfo(2). The readers of
// /proc texts take the text, so that they can be tried on any machine's files.

// "Linux  (6.1.0-28-amd64)": the kernel's name, two spaces and its release in
// parentheses.
std::string OperatingSystemText(std::string_view kernelName, std::string_view release);
// The same for the running kernel.
std::string OperatingSystemText();

// The first processor of a /proc/cpuinfo text: its model name, then "  Rev. " and its
// stepping. Processors that report no model name are named by the field their kernel
// uses instead ("cpu model", "Processor", "cpu"); without a stepping (or, on ARM, a
// "CPU revision") the revision part is left out. Empty when the text names no processor.
std::string ProcessorTypeText(std::string_view cpuinfo);
// The same for this computer's /proc/cpuinfo (empty when it cannot be read).
std::string ProcessorTypeText();

struct TMemoryStatus {
  uint64_t totalBytes = 0;      // physical memory
  uint64_t availableBytes = 0;  // what programs can still have without swapping
  int loadPercent = 0;          // the part in use, 0 to 100, rounded
};

// The memory status from the total physical memory and a /proc/meminfo text: available
// is its MemAvailable, or on kernels without it MemFree + Buffers + Cached.
TMemoryStatus MemoryStatus(uint64_t totalBytes, std::string_view meminfo);
// The same for this computer, with the total from sysinfo(2).
TMemoryStatus MemoryStatus();

// The processor's clock in MHz from two readings of its time-stamp counter taken
// `elapsed` apart.
double ProcessorSpeedMHz(uint64_t firstTicks, uint64_t secondTicks,
                         std::chrono::nanoseconds elapsed);

// Measures the processor's clock: reads the time-stamp counter twice, 500 ms apart, with
// the process and the thread raised to the highest priority the system grants (a refusal
// is ignored; both are put back afterwards). Takes half a second. Empty on processors
// without a time-stamp counter the program can read.
std::optional<double> MeasureProcessorSpeedMHz();

// The system-information program the about box offers.
inline constexpr const char* kSystemInformationProgram = "/usr/bin/hardinfo";

// Whether the file at path exists (default: the system-information program).
bool SystemInformationProgramExists(const char* path = kSystemInformationProgram);

}  // namespace kx::os
