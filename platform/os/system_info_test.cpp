/*
 * Tests the system-information readers. The /proc parsers are fed fixed sample texts, so their
 * results do not depend on the machine that runs them. The forms that read this computer are
 * checked only for shape: a prefix, or values within range. The speed test records the process's
 * nice value and the thread's scheduling policy and priority before measuring, and compares them
 * afterwards.
 */
#include "platform/os/system_info.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cerrno>

#include "platform/testing/temp_dir.h"

namespace kx::os {
namespace {

// The second processor has a different model name and stepping, and the expected text uses
// neither, so only the first block may be read.
constexpr std::string_view kIntelCpuinfo =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "cpu family\t: 6\n"
    "model\t\t: 85\n"
    "model name\t: Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz\n"
    "stepping\t: 7\n"
    "cpu MHz\t\t: 2100.000\n"
    "\n"
    "processor\t: 1\n"
    "vendor_id\t: GenuineIntel\n"
    "model name\t: Another Processor\n"
    "stepping\t: 9\n"
    "\n";

// Has a "CPU revision" but no naming field. The case expects an empty result, so a revision alone
// names nothing, and neither the lowercase "processor" line nor the "CPU ..." keys count as a
// name.
constexpr std::string_view kArmCpuinfo =
    "processor\t: 0\n"
    "BogoMIPS\t: 48.00\n"
    "CPU implementer\t: 0x41\n"
    "CPU part\t: 0xd08\n"
    "CPU revision\t: 3\n"
    "\n"
    "Hardware\t: BCM2835\n";

TEST(SystemInfoTest, TheOperatingSystemIsTheKernelsNameAndReleaseInTheFormOfTheAboutBox) {
  EXPECT_EQ(OperatingSystemText("Linux", "6.1.0-28-amd64"), "Linux  (6.1.0-28-amd64)");
  EXPECT_TRUE(OperatingSystemText().starts_with("Linux  ("));
}

TEST(SystemInfoTest, TheProcessorIsTheFirstOnesModelNameWithItsStepping) {
  struct Case {
    const char* name;
    std::string_view cpuinfo;
    std::string expected;
  };
  const Case cases[] = {
      {"x86", kIntelCpuinfo, "Intel(R) Xeon(R) Gold 6230 CPU @ 2.10GHz  Rev. 7"},
      {"without model name but with a Processor field",
       "Processor\t: ARMv7 Processor rev 4 (v7l)\nCPU revision\t: 4\n",
       "ARMv7 Processor rev 4 (v7l)  Rev. 4"},
      {"without stepping", "model name\t: QEMU Virtual CPU\n", "QEMU Virtual CPU"},
      {"naming no processor", kArmCpuinfo, ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessorTypeText(c.cpuinfo), c.expected) << c.name;
}

TEST(SystemInfoTest, MemoryInUseIsWhatIsNotAvailableOfTheTotal) {
  constexpr uint64_t kTotal = 16ull * 1024 * 1024 * 1024;
  // MemAvailable wins over MemFree + Buffers: 4194304 kB is 4 GiB available of 16 GiB, so 12/16
  // are in use, which is 75 percent.
  const TMemoryStatus status = MemoryStatus(kTotal,
                                            "MemTotal:       16777216 kB\n"
                                            "MemFree:         1048576 kB\n"
                                            "MemAvailable:    4194304 kB\n"
                                            "Buffers:          524288 kB\n");
  EXPECT_EQ(status.totalBytes, kTotal);
  EXPECT_EQ(status.availableBytes, 4ull * 1024 * 1024 * 1024);
  EXPECT_EQ(status.loadPercent, 75);

  // Kernels without MemAvailable: free memory, buffers and page cache.
  const TMemoryStatus old = MemoryStatus(1000 * 1024,
                                         "MemFree:  100 kB\n"
                                         "Buffers:   50 kB\n"
                                         "Cached:   183 kB\n");
  // 100 + 50 + 183 = 333 kB available of 1000 kB, so 667/1000 = 66.7 percent is in use, rounded to
  // 67.
  EXPECT_EQ(old.availableBytes, 333u * 1024);
  EXPECT_EQ(old.loadPercent, 67);

  // A text that cannot be read counts everything as used; nothing divides by zero.
  EXPECT_EQ(MemoryStatus(4096, "").loadPercent, 100);
  // A zero total answers 0 rather than dividing by it.
  EXPECT_EQ(MemoryStatus(0, "MemAvailable: 10 kB\n").loadPercent, 0);

  const TMemoryStatus here = MemoryStatus();
  EXPECT_GT(here.totalBytes, 0u);
  EXPECT_LE(here.availableBytes, here.totalBytes);
  EXPECT_GE(here.loadPercent, 0);
  EXPECT_LE(here.loadPercent, 100);
}

TEST(SystemInfoTest, TheProcessorSpeedIsTicksPerMicrosecond) {
  using std::chrono::milliseconds;
  // 1,200,000,000 ticks over 500,000 microseconds is 2400 ticks per microsecond, that is 2400 MHz.
  EXPECT_DOUBLE_EQ(ProcessorSpeedMHz(1000, 1000 + 1'200'000'000, milliseconds(500)), 2400.0);
  // A counter past 2^32 ticks in half a second (above 8.6 GHz) is still read whole.
  EXPECT_DOUBLE_EQ(ProcessorSpeedMHz(0, 5'000'000'000, milliseconds(500)), 10000.0);
  // Zero elapsed time answers 0 instead of dividing by zero.
  EXPECT_DOUBLE_EQ(ProcessorSpeedMHz(5, 5, milliseconds(0)), 0.0);
}

TEST(SystemInfoTest, MeasuringTheProcessorLeavesThePriorityAsItWas) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  int policy = -1;
  sched_param param{};
  ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &param), 0);

  // The result is asserted only on x86, where the time-stamp counter is expected to be readable.
  // The priority checks below run on every architecture.
  const std::optional<double> speed = MeasureProcessorSpeedMHz();
#if defined(__x86_64__) || defined(__i386__)
  ASSERT_TRUE(speed.has_value());
  EXPECT_GT(*speed, 50.0);
  EXPECT_LT(*speed, 20000.0);
#endif

  // Measuring raises the priority, so each of the three values must be exactly as recorded before
  // it.
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nice);
  int policyAfter = -1;
  sched_param paramAfter{};
  ASSERT_EQ(pthread_getschedparam(pthread_self(), &policyAfter, &paramAfter), 0);
  EXPECT_EQ(policyAfter, policy);
  EXPECT_EQ(paramAfter.sched_priority, param.sched_priority);
}

TEST(SystemInfoTest, TheSystemInformationProgramIsOfferedOnlyWhereItExists) {
  testing::TempDir dir;
  const std::string program = (dir.Path() / "hardinfo").string();
  // The file is absent first. The two bytes written next make it exist, and that alone turns the
  // answer true.
  EXPECT_FALSE(SystemInformationProgramExists(program.c_str()));
  dir.WriteBytes("hardinfo", {'#', '!'});
  EXPECT_TRUE(SystemInformationProgramExists(program.c_str()));
}

}  // namespace
}  // namespace kx::os
