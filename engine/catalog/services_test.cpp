/*
 * Tests error recording and message formatting, log rotation over six open and close rounds, the
 * failure to create a log file, and TSessionList's handle numbering.
 */
#include "engine/catalog/services.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/catalog/session.h"
#include "platform/os/text.h"
#include "platform/testing/temp_dir.h"

namespace vdb {
namespace {

std::string ReadText(const kx::testing::TempDir& dir, const std::string& name) {
  std::ifstream file(dir.Path() / name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Services, SetLastErrorFormatsTheMessageAndAnswersTheNegatedCode) {
  struct Case {
    int code;
    std::initializer_list<kx::FormatArg> args;
    std::u16string message;
  };
  // Arguments may be strings or integers; code 15 takes none and is expected to give an empty
  // message.
  const Case cases[] = {
      {35, {u"Recept"}, u"A table named \"Recept\" is already open"},
      {94, {}, u"Cannot open more than 255 tables per session"},
      {81,
       {u"300", u"Byte", u"0", u"255"},
       u"Value 300 of type Byte exceeds the allowed range from 0 to 255"},
      {189,
       {300, 1, 255},
       u"String type has a length of 300, which is outside the allowed range of 1 to 255"},
      {15, {}, u""},
  };
  TVdbServices services;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(services.SetLastError(c.code, c.args), -c.code);
    EXPECT_EQ(services.LastErrorCode(), c.code);
    EXPECT_EQ(services.LastErrorMsg(), c.message);
  }
  // 9999 leaves the error recorded before, and is answered as it is.
  services.SetLastError(37, {u"Recept.vdbt"});
  EXPECT_EQ(services.SetLastError(kVdbErrorAlreadyRecorded), -kVdbErrorAlreadyRecorded);
  EXPECT_EQ(services.SetLastError(EVdbEngine(kVdbErrorAlreadyRecorded, u"ignored")),
            -kVdbErrorAlreadyRecorded);
  EXPECT_EQ(services.LastErrorCode(), 37);
  EXPECT_EQ(services.LastErrorMsg(), u"File not found or access denied: \"Recept.vdbt\"");
  const EVdbEngine raised = services.CreateLastErrorExc();
  EXPECT_EQ(raised.Code(), 37);
  EXPECT_EQ(raised.Message(), services.LastErrorMsg());
  services.ClearLastError();
  EXPECT_EQ(services.LastErrorCode(), 0);
  EXPECT_EQ(services.LastErrorMsg(), u"");
}

TEST(Services, TheLogKeepsFiveGenerationsAndSkipsRecordNotFound) {
  kx::testing::TempDir dir;
  TVdbServices services;
  services.SetPrivateDir(dir.Dir16());
  services.SetStation(7);
  // Each SetLogLevel(9) opens a new generation. After six rounds, generation g holds round 7-g: 01
  // holds round 6, 05 holds round 2, and round 1 has been rotated out, so no 06 exists.
  for (int round = 1; round <= 6; ++round) {
    ASSERT_EQ(services.SetLogLevel(9), 0);
    EXPECT_EQ(services.LogLevel(), 4);
    services.LogMessage(1, u"Test", kx::FromUtf8("round " + std::to_string(round)));
    services.SetLastError(19);
    services.SetLastError(88, {u"Recept"});
    ASSERT_EQ(services.SetLogLevel(0), 0);
  }
  EXPECT_FALSE(dir.Exists("VdbLog7_06.txt"));
  for (int generation = 1; generation <= 5; ++generation) {
    const std::string text = ReadText(dir, "VdbLog7_0" + std::to_string(generation) + ".txt");
    SCOPED_TRACE(text);
    EXPECT_NE(text.find("round " + std::to_string(7 - generation)), std::string::npos);
    // "[Services]" plus a space is 11 characters, so the first Services entry in each file must be
    // the line that opens it.
    EXPECT_EQ(text.find("Velmora log file opened"), text.find("[Services]") + 11);
    EXPECT_NE(text.find("Error 88: Table \"Recept\" not found"), std::string::npos);
    // Each round records error 19 too, yet it must never reach the log.
    EXPECT_EQ(text.find("Error 19"), std::string::npos);
    EXPECT_NE(text.rfind("[Services] Velmora log file closed\n"), std::string::npos);
  }
}

TEST(Services, ALogFileThatCannotBeCreatedIsError3) {
  kx::testing::TempDir dir;
  TVdbServices services;
  // The private directory names a directory that does not exist, so creating generation 01 fails.
  services.SetPrivateDir(dir.File16("missing"));
  services.SetStation(3);
  // -3 is the negated log write error, and its message names the generation 01 path.
  EXPECT_EQ(services.SetLogLevel(2), -3);
  EXPECT_EQ(services.LastErrorMsg(),
            u"Error while writing to file \"" + dir.File16("missing/VdbLog3_01.txt") + u"\"");
  EXPECT_EQ(services.LogLevel(), 0);
}

// Counts its Uninitialize calls through the shared counter, so the test can see when DeleteSession
// ends a session.
class TCountingSession : public TVdbSession {
 public:
  explicit TCountingSession(int& ended) : FEnded(ended) {}
  void Initialize(int16_t) override {}
  void Uninitialize() override { ++FEnded; }

 private:
  int& FEnded;
};

TEST(SessionList, HandlesAreOneBasedReusedAndLimitedToOneHundred) {
  int ended = 0;
  TSessionList list;
  for (int i = 1; i <= TSessionList::kMaxSessions; ++i) {
    ASSERT_EQ(list.AddSession(std::make_unique<TCountingSession>(ended)), i);
  }
  // The list is full at 100 sessions, so the 101st is refused with -1.
  EXPECT_EQ(list.AddSession(std::make_unique<TCountingSession>(ended)), -1);
  EXPECT_TRUE(list.DeleteSession(7));
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(list.ExistsSessionHdl(7));
  // Handle 7 is still in range even though no session has it.
  EXPECT_TRUE(TSessionList::ValidSessionHdl(7));
  EXPECT_FALSE(list.DeleteSession(7));
  EXPECT_EQ(list.GetSession(7), nullptr);
  // 0 and 101 fall outside 1..100 and give null before the list is indexed.
  EXPECT_EQ(list.GetSession(0), nullptr);
  EXPECT_EQ(list.GetSession(101), nullptr);
  // Position 7 is the first empty one, so the new session gets handle 7 again.
  EXPECT_EQ(list.AddSession(std::make_unique<TCountingSession>(ended)), 7);
  EXPECT_NE(list.GetSession(7), nullptr);
}

}  // namespace
}  // namespace vdb
