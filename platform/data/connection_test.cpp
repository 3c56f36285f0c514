/*
 * Tests the order of a connection's events, that a failed or repeated Open changes nothing, and
 * how datasets are registered without repeats.
 */
#include "platform/data/connection.h"

#include <gtest/gtest.h>

#include "platform/data/memory_dataset_test_support.h"

namespace kx::data {
namespace {

using testing::TMemoryDataSet;

// Connects unless told to fail; disconnecting closes its datasets, the last registered first.
class TTestConnection : public TCustomConnection {
 public:
  // The base destructor can no longer reach DoDisconnect, so the test connection closes itself
  // here; this does nothing when it is already closed.
  ~TTestConnection() override { Close(); }
  bool FailConnect = false;
  std::vector<std::string> Log;

 protected:
  void DoConnect() override {
    // DatabaseError raises, so FConnected and Log stay untouched and SetConnected skips
    // AfterConnect.
    if (FailConnect) DatabaseError(u"Database not found");
    FConnected = true;
    Log.push_back("connect");
  }
  void DoDisconnect() override {
    for (int i = DataSetCount() - 1; i >= 0; --i) DataSets(i)->Close();
    FConnected = false;
    Log.push_back("disconnect");
  }
  bool GetConnected() const override { return FConnected; }

 private:
  bool FConnected = false;
};

TEST(Connection, EventsAroundConnectingAndTheDatasetsItServes) {
  TTestConnection db;
  auto log = [&](const char* name) {
    return [&db, name](TCustomConnection&) { db.Log.push_back(name); };
  };
  db.BeforeConnect = log("BeforeConnect");
  db.AfterConnect = log("AfterConnect");
  db.BeforeDisconnect = log("BeforeDisconnect");
  db.AfterDisconnect = log("AfterDisconnect");

  db.FailConnect = true;
  // Only the first BeforeConnect of the expected log comes from this attempt, and no AfterConnect
  // follows it.
  EXPECT_THROW(db.Open(), EDatabaseError);
  EXPECT_FALSE(db.Connected());
  db.FailConnect = false;
  db.Open();
  // Already connected, so this adds nothing to the log.
  db.Open();
  EXPECT_TRUE(db.Connected());

  TMemoryDataSet first({{u"ID", ftInteger}}), second({{u"ID", ftInteger}});
  db.RegisterClient(&first);
  db.RegisterClient(&second);
  // A repeat registration, so the count stays 2 with second at index 1.
  db.RegisterClient(&first);
  ASSERT_EQ(db.DataSetCount(), 2);
  EXPECT_EQ(db.DataSets(1), &second);
  first.Open();
  second.Open();
  // DoDisconnect closes both open datasets, second first, between BeforeDisconnect and
  // AfterDisconnect.
  db.Close();
  EXPECT_FALSE(first.Active());
  EXPECT_FALSE(second.Active());
  db.UnRegisterClient(&first);
  EXPECT_EQ(db.DataSetCount(), 1);
  EXPECT_EQ(db.Log,
            (std::vector<std::string>{"BeforeConnect", "BeforeConnect", "connect", "AfterConnect",
                                      "BeforeDisconnect", "disconnect", "AfterDisconnect"}));
}

}  // namespace
}  // namespace kx::data
