// Programs that die in the middle of their work, and the programs that go on after them.
// A child program is killed at a chosen file transfer (the failing file system ends the
// process there); the others must then find a table that is as it was before the killed
// change or after it, never between, and never with a change of an unfinished transaction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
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

std::u16string Name(const char* prefix, int n) {
  return kx::FromUtf8(prefix + std::to_string(n));
}

class BaseTableRecovery : public ::testing::Test {
 protected:
  BaseTableRecovery() {
    testing::CreateRecipeTable(FDir.Dir16());
    TProgram first(FDir.Dir16(), 1);
    EXPECT_EQ(first.Open(), 0);
    for (const char16_t* name : {u"Gulyás", u"Lecsó", u"Rétes"}) EXPECT_GT(first.Append(name), 0);
  }

  // Runs change in a child program whose every file transfer is counted from `armAt`
  // (after opening, or before it); with killAt > 0 the child is killed at that transfer.
  // Answers the number of transfers the child made when it was not killed, -1 when it was.
  int RunChild(int64_t killAt, const std::function<bool(TProgram&)>& change,
               bool armBeforeOpen = false) {
    kx::testing::SharedCounter transfers;
    const int result = kx::testing::RunInChild([&] {
      auto* child = new TProgram(FDir.Dir16(), 50, true);  // never closed: it dies
      child->Failing.SetEndProcess(true);
      if (armBeforeOpen) child->Failing.Arm(killAt);
      if (child->Open() != 0) return 1;
      if (!armBeforeOpen) child->Failing.Arm(killAt);
      if (!change(*child)) return 2;
      transfers.Add(static_cast<int>(child->Failing.Count()));
      return 0;
    });
    if (result == 255) return -1;
    EXPECT_EQ(result, 0);
    return transfers.Value();
  }

  // The kill points a run tries: every transfer, or every third one in the short run.
  static int Stride() { return std::getenv("KX_LONG_RUN") != nullptr ? 1 : 3; }

  static void ExpectSound(TProgram& program) {
    testing::ExpectIndexesAgreeWithRecords(*program.Table);
    testing::ExpectTableCheckClean(*program.Table);
  }

  kx::testing::TempDir FDir;
};

std::vector<std::u16string> With(std::vector<std::u16string> names, const std::u16string& name) {
  names.push_back(name);
  return names;
}

TEST_F(BaseTableRecovery, AProgramKilledAnywhereInACommitLeavesATableTheNextProgramOpens) {
  const auto append = [](int n) {
    return [n](TProgram& child) { return child.Append(Name("Pörkölt ", n)) > 0; };
  };
  const int transfers = RunChild(0, append(0));
  ASSERT_GT(transfers, 0);
  std::vector<std::u16string> expected = {u"Gulyás", u"Lecsó", u"Rétes", u"Pörkölt 0"};
  for (int n = 1; n <= transfers; n += Stride()) {
    SCOPED_TRACE(n);
    RunChild(n, append(n));
    TProgram next(FDir.Dir16(), 2);
    ASSERT_EQ(next.Open(), 0) << kx::ToUtf8(next.Table->LastErrorMessage());
    const std::vector<std::u16string> names = next.Names();
    if (names != expected) {
      EXPECT_EQ(names, With(expected, Name("Pörkölt ", n)));
    }
    expected = names;
    ExpectSound(next);
  }
}

TEST_F(BaseTableRecovery, AProgramThatHasTheTableOpenWritesBackWhatAKilledOneLeft) {
  TProgram survivor(FDir.Dir16(), 2);
  ASSERT_EQ(survivor.Open(), 0);
  const auto rename = [](int n) {
    return [n](TProgram& child) { return child.Rename(2, Name("Lecsó ", n)) == 0; };
  };
  const int transfers = RunChild(0, rename(0));
  ASSERT_GT(transfers, 0);
  std::u16string before = u"Lecsó 0";
  for (int n = 1; n <= transfers; n += Stride()) {
    SCOPED_TRACE(n);
    RunChild(n, rename(n));
    ASSERT_GE(survivor.Table->CheckUpdate(), 0) << kx::ToUtf8(survivor.Table->LastErrorMessage());
    const std::vector<std::u16string> names = survivor.Names();
    ASSERT_EQ(names.size(), 3u);
    if (names[1] != before) {
      EXPECT_EQ(names[1], Name("Lecsó ", n));
    }
    before = names[1];
    ExpectSound(survivor);
    // Its own next change lands on the table as it is now.
    ASSERT_EQ(survivor.Rename(3, Name("Rétes ", n)), 0);
  }
  TProgram next(FDir.Dir16(), 3);
  ASSERT_EQ(next.Open(), 0);
  EXPECT_EQ(next.Names(), survivor.Names());
}

const std::vector<std::u16string> kBefore = {u"Gulyás", u"Lecsó", u"Rétes"};

// A child that changes the table inside a transaction and dies before it ends.
bool DieInATransaction(TProgram& child) {
  child.Table->SetIsolationLevel(tilReadCommited);
  return child.Rename(1, u"Gulyás félkészen") == 0 && child.Append(u"Félkész") > 0 &&
         child.Delete(2) == 0;
}

TEST_F(BaseTableRecovery, ADeadProgramsTransactionIsGoneBeforeOthersReadOrWrite) {
  TProgram survivor(FDir.Dir16(), 2);
  ASSERT_EQ(survivor.Open(), 0);
  ASSERT_EQ(survivor.NameOf(1), u"Gulyás");
  RunChild(0, DieInATransaction);
  EXPECT_EQ(survivor.Names(), kBefore);
  // Later changes of others are never undone.
  TProgram third(FDir.Dir16(), 3);
  ASSERT_EQ(third.Open(), 0);
  ASSERT_EQ(third.Rename(1, u"Gulyásleves"), 0);
  ASSERT_GT(survivor.Append(u"Saját"), 0);
  EXPECT_EQ(third.Names(),
            (std::vector<std::u16string>{u"Gulyásleves", u"Lecsó", u"Rétes", u"Saját"}));
  EXPECT_FALSE(FDir.Exists("Recept.vdbr"));
  ExpectSound(third);
}

// The program that happens to find the dead session cannot roll it back (it reads only) or
// goes away; the rollback is the next writer's, whoever that is.
TEST_F(BaseTableRecovery, TheRollbackIsNotLostWithTheProgramThatFoundTheDeadOne) {
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly);
    {
      TProgram finder(FDir.Dir16(), 2);
      ASSERT_EQ(finder.Open(readOnly), 0);
      RunChild(0, DieInATransaction);
      // A reader sees the unfinished transaction until a writer rolls it back.
      EXPECT_EQ(finder.Names().size(), 3u);
    }
    TProgram writer(FDir.Dir16(), 3);
    ASSERT_EQ(writer.Open(), 0);
    EXPECT_EQ(writer.Names(), kBefore);
    EXPECT_FALSE(FDir.Exists("Recept.vdbr"));
    ExpectSound(writer);
  }
}

TEST_F(BaseTableRecovery, AProgramInATransactionOfItsOwnRollsTheDeadOneBackFirst) {
  TProgram survivor(FDir.Dir16(), 2);
  ASSERT_EQ(survivor.Open(), 0);
  survivor.Table->SetIsolationLevel(tilReadCommited);
  RunChild(0, DieInATransaction);
  ASSERT_GT(survivor.Append(u"Saját"), 0);
  ASSERT_EQ(survivor.Table->CommitTransaction(), 0);
  survivor.Table->SetIsolationLevel(tilNone);
  EXPECT_EQ(survivor.Names(), With(kBefore, u"Saját"));
  ExpectSound(survivor);
}

// A rollback killed at any transfer is taken up by the next program, which undoes every
// action exactly once.
TEST_F(BaseTableRecovery, ARollbackInterruptedAnywhereEndsAsOneThatWasNot) {
  const auto openOnly = [](TProgram&) { return true; };
  RunChild(0, DieInATransaction);
  const int transfers = RunChild(0, openOnly, true);
  ASSERT_GT(transfers, 0);
  const int stride = std::getenv("KX_LONG_RUN") != nullptr ? 1 : 7;
  for (int n = 1; n <= transfers; n += stride) {
    SCOPED_TRACE(n);
    RunChild(0, DieInATransaction);
    RunChild(n, openOnly, true);
    TProgram next(FDir.Dir16(), 2);
    ASSERT_EQ(next.Open(), 0) << kx::ToUtf8(next.Table->LastErrorMessage());
    EXPECT_EQ(next.Names(), kBefore);
    ExpectSound(next);
  }
}

}  // namespace
}  // namespace vdb
