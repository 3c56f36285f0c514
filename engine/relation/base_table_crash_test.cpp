// Programs that change a shared table and are killed at random moments, and programs that
// change one table at the same time. The runs are short; KX_LONG_RUN=1 makes them long.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/relation/base_table.h"
#include "engine/relation/base_table_test_support.h"
#include "engine/relation/sharing_test_support.h"
#include "platform/os/text.h"
#include "platform/testing/child_process.h"
#include "platform/testing/temp_dir.h"

namespace vdb {
namespace {

using testing::TProgram;

bool LongRun() {
  return std::getenv("KX_LONG_RUN") != nullptr;
}

// What the changing program reports, in memory it shares with the test: each change (one
// record change, or a transaction of several) as the names it removes and adds, written
// before the change is made, and marked Committing just before the step that makes it
// last (the record change itself, or the end of the transaction); Committed counts the
// changes that ended.
struct TChangeReport {
  static constexpr int kMaxChanges = 2048;
  static constexpr int kMaxSteps = 4;
  using TName = std::array<char16_t, 16>;
  struct TStep {
    TName Removed{};  // empty when the step adds only
    TName Added{};    // empty when the step removes only
  };
  struct TChange {
    int StepCount = 0;
    TStep Steps[kMaxSteps];
    bool Committing = false;
  };
  std::atomic<int> Committed{0};
  TChange Changes[kMaxChanges];
};

TChangeReport::TName ToName(const std::u16string& text) {
  TChangeReport::TName name{};
  std::copy_n(text.begin(), std::min(text.size(), name.size() - 1), name.begin());
  return name;
}

std::u16string FromName(const TChangeReport::TName& name) {
  return std::u16string(name.data());
}

// The names a table holds after change, sorted.
std::vector<std::u16string> Applied(std::vector<std::u16string> names,
                                    const TChangeReport::TChange& change) {
  for (int i = 0; i < change.StepCount; ++i) {
    const std::u16string removed = FromName(change.Steps[i].Removed);
    const std::u16string added = FromName(change.Steps[i].Added);
    if (!removed.empty()) {
      const auto found = std::find(names.begin(), names.end(), removed);
      if (found != names.end()) names.erase(found);
    }
    if (!added.empty()) names.push_back(added);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The changing program: appends, renames, deletes and transactions of several changes, in
// a loop, reporting each. It knows the record numbers of the names it reads at its start:
// a delete moves the last record into the deleted one's place.
int ChangeUntilKilled(const std::u16string& dir, int run, TVdbTableFlushMode flushMode,
                      TChangeReport& report) {
  TProgram program(dir, 100 + run, false, flushMode);
  if (program.Open() != 0) return 1;
  std::vector<std::u16string> names;
  for (const std::u16string& name : program.Names()) names.push_back(name);
  std::minstd_rand random(static_cast<unsigned>(run));
  const auto pick = [&] {
    return static_cast<int32_t>(std::uniform_int_distribution<size_t>(1, names.size())(random));
  };
  for (int n = 0; n < TChangeReport::kMaxChanges; ++n) {
    TChangeReport::TChange& change = report.Changes[n];
    change = {};
    const auto fresh = [&](int step) {
      return kx::FromUtf8("R" + std::to_string(run) + "-" + std::to_string(n) + "-" +
                          std::to_string(step));
    };
    // One change; false when the program failed to make it. Alone it commits itself.
    const auto step = [&](bool alone) -> bool {
      const int stepNo = change.StepCount;
      TChangeReport::TStep& s = change.Steps[change.StepCount++];
      const int kind = names.size() < 4 ? 0 : std::uniform_int_distribution<int>(0, 5)(random);
      if (kind <= 2) {
        const std::u16string name = fresh(stepNo);
        s.Added = ToName(name);
        change.Committing = alone;
        if (program.Append(name) <= 0) return false;
        names.push_back(name);
      } else if (kind <= 4) {
        const int32_t recNo = pick();
        const std::u16string name = fresh(stepNo);
        s.Removed = ToName(names[recNo - 1]);
        s.Added = ToName(name);
        change.Committing = alone;
        if (program.Rename(recNo, name) != 0) return false;
        names[recNo - 1] = name;
      } else {
        const int32_t recNo = pick();
        s.Removed = ToName(names[recNo - 1]);
        change.Committing = alone;
        if (program.Delete(recNo) != 0) return false;
        names[recNo - 1] = names.back();
        names.pop_back();
      }
      return true;
    };
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
      program.Table->SetIsolationLevel(tilReadCommited);
      for (int i = 0; i < TChangeReport::kMaxSteps; ++i) {
        if (!step(false)) return 2;
      }
      change.Committing = true;
      if (program.Table->CommitTransaction() != 0) return 3;
      program.Table->SetIsolationLevel(tilNone);
    } else if (!step(true)) {
      return 4;
    }
    report.Committed = n + 1;
    // In secure mode the commits chain up in the journal until the lock goes back, when
    // the program pauses and others get their turn.
    if (n % 3 == 2) {
      program.GiveLocksBack();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  program.GiveLocksBack();
  pause();  // the test kills it
  return 0;
}

// In both flush modes: the secure one keeps a chain of commits in the journal while it
// holds the write lock.
class BaseTableCrash : public ::testing::TestWithParam<TVdbTableFlushMode> {
 protected:
  BaseTableCrash() { testing::CreateRecipeTable(FDir.Dir16()); }

  // A program's view of the table: it opens, its indexes and memos agree with its records
  // (the table check finds nothing), and it holds expected or, when given, maybeExpected.
  static void ExpectTable(TProgram& program, const std::vector<std::u16string>& expected,
                          const std::vector<std::u16string>* maybeExpected) {
    ASSERT_EQ(program.Table->BeginRead(), 0) << kx::ToUtf8(program.Table->LastErrorMessage());
    const std::vector<std::u16string> names = Sorted(program.Names());
    program.Table->EndRead();
    if (maybeExpected == nullptr || names != *maybeExpected) {
      EXPECT_EQ(names, expected);
    }
    testing::ExpectIndexesAgreeWithRecords(*program.Table);
    testing::ExpectTableCheckClean(*program.Table);
  }

  kx::testing::TempDir FDir;
};

// A program changing the table is killed at random moments while another keeps the table
// open and reads it. After every kill, the reader and a program started afterwards find
// every change the killed one reported done, and none of an unfinished one in part.
TEST_P(BaseTableCrash, AProgramKilledAtRandomMomentsLosesOnlyWhatItHadNotFinished) {
  auto* report = static_cast<TChangeReport*>(mmap(
      nullptr, sizeof(TChangeReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(report, MAP_FAILED);
  TProgram reader(FDir.Dir16(), 2);
  ASSERT_EQ(reader.Open(), 0);
  std::vector<std::u16string> expected;
  std::minstd_rand random(13);
  const int kills = LongRun() ? 400 : 15;
  for (int run = 1; run <= kills; ++run) {
    SCOPED_TRACE(run);
    new (report) TChangeReport;
    const pid_t child = fork();
    if (child == 0) _exit(ChangeUntilKilled(FDir.Dir16(), run, GetParam(), *report));
    // The reader goes on reading while the other changes the table.
    const auto killAt =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(random));
    while (std::chrono::steady_clock::now() < killAt) {
      ASSERT_EQ(reader.Table->BeginRead(), 0) << kx::ToUtf8(reader.Table->LastErrorMessage());
      for (const std::u16string& name : reader.Names()) {
        EXPECT_EQ(name.find(u"wrong description"), std::u16string::npos);
      }
      reader.Table->EndRead();
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the changing program failed with " << WEXITSTATUS(status);
    const int committed = report->Committed;
    for (int n = 0; n < committed; ++n) expected = Applied(expected, report->Changes[n]);
    std::vector<std::u16string> unfinished;
    const bool pending =
        committed < TChangeReport::kMaxChanges && report->Changes[committed].Committing;
    if (pending) unfinished = Applied(expected, report->Changes[committed]);
    // The reader, which had the table open all along, and a program started now.
    ExpectTable(reader, expected, pending ? &unfinished : nullptr);
    TProgram next(FDir.Dir16(), 3);
    ASSERT_EQ(next.Open(), 0) << kx::ToUtf8(next.Table->LastErrorMessage());
    ExpectTable(next, expected, pending ? &unfinished : nullptr);
    if (::testing::Test::HasFailure()) break;
    expected = Sorted(next.Names());
  }
  munmap(report, sizeof(TChangeReport));
}

// Several programs change one table at once for a while: each counts up a shared counter
// record (read, then changed under one write lock) and appends and deletes records of its
// own. No count is lost, no record id is handed out twice, nothing hangs, and the table
// check finds nothing.
TEST_P(BaseTableCrash, ProgramsChangingOneTableAtOnceLoseNothing) {
  constexpr int kPrograms = 4;
  const int rounds = LongRun() ? 400 : 25;
  {
    TProgram first(FDir.Dir16(), 1);
    ASSERT_EQ(first.Open(), 0);
    ASSERT_GT(first.Append(u"0"), 0);
  }
  kx::testing::SharedCounter appended;
  kx::testing::SharedCounter deleted;
  const std::vector<int> results = kx::testing::RunInChildren(kPrograms, [&](int child) {
    TProgram program(FDir.Dir16(), 10 + child, false, GetParam());
    if (program.Open() != 0) return 1;
    TVdbBaseTable& table = *program.Table;
    std::minstd_rand random(static_cast<unsigned>(child));
    for (int round = 0; round < rounds; ++round) {
      if (table.BeginUpgrade() != 0 || table.BeginWrite() != 0) return 2;
      const int count = std::stoi(kx::ToUtf8(program.NameOf(1)));
      const int renamed = program.Rename(1, kx::FromUtf8(std::to_string(count + 1)));
      table.EndWrite();
      table.EndUpgrade();
      if (renamed != 0) return 3;
      if (program.Append(kx::FromUtf8("P" + std::to_string(child) + "-" + std::to_string(round))) <=
          0) {
        return 4;
      }
      appended.Add();
      if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
        // A record of any program but never the counter; another may delete it first.
        const int32_t last = table.RecordCount();
        if (last > 1 && program.Delete(last) == 0) deleted.Add();
      }
      // A program that never pauses would keep the others from the lock in secure mode,
      // where each round holds it through its syncs.
      program.GiveLocksBack();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
  });
  EXPECT_EQ(results, std::vector<int>(kPrograms, 0));
  TProgram check(FDir.Dir16(), 9);
  ASSERT_EQ(check.Open(), 0);
  EXPECT_EQ(check.NameOf(1), kx::FromUtf8(std::to_string(kPrograms * rounds)));
  EXPECT_EQ(check.Table->RecordCount(), 1 + appended.Value() - deleted.Value());
  std::set<int32_t> ids;
  std::vector<uint8_t> record(check.Table->RecordSize());
  for (int32_t recNo = 1; recNo <= check.Table->RecordCount(); ++recNo) {
    ASSERT_EQ(check.Table->ReadRecord(recNo, record.data()), 0);
    int32_t id = 0;
    ASSERT_TRUE(check.Table->ColumnAccess().GetRecordId(record.data(), 1, id));
    EXPECT_TRUE(ids.insert(id).second) << "record id " << id << " twice";
  }
  testing::ExpectIndexesAgreeWithRecords(*check.Table);
  testing::ExpectTableCheckClean(*check.Table);
}

INSTANTIATE_TEST_SUITE_P(FlushModes, BaseTableCrash, ::testing::Values(tfmDefault, tfmSecure),
                         [](const ::testing::TestParamInfo<TVdbTableFlushMode>& info) {
                           return info.param == tfmSecure ? "Secure" : "Default";
                         });

}  // namespace
}  // namespace vdb
