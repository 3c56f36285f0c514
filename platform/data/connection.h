#pragma once

#include <functional>
#include <vector>

#include "platform/data/component.h"

namespace kx::data {

class TDataSet;

// The base of a database connection: Connected with its events, and the datasets that use
// it (registered clients).
//
// Connecting: BeforeConnect, DoConnect, AfterConnect. Disconnecting: BeforeDisconnect,
// DoDisconnect, AfterDisconnect. A failure in DoConnect or DoDisconnect raises and skips
// the After event. Setting Connected to what it already is does nothing.
//
// Used by one thread. A derived class's destructor must disconnect (its DoDisconnect is
// gone by the time this class's destructor runs); datasets unregister before their
// connection goes away.
class TCustomConnection : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TCustomConnection& connection)>;

  ~TCustomConnection() override = default;

  bool Connected() const { return GetConnected(); }
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The registered datasets, in the order of registration.
  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  TDataSet* DataSets(int index) const { return FDataSets.at(index); }
  // A dataset starts or stops using the connection. Registering twice has no effect.
  // Components extend these (an automatic connection may go when its last dataset goes).
  virtual void RegisterClient(TDataSet* dataSet);
  virtual void UnRegisterClient(TDataSet* dataSet);

  TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

 protected:
  // The component's connecting and disconnecting; GetConnected reports the result.
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  virtual bool GetConnected() const = 0;

 private:
  std::vector<TDataSet*> FDataSets;
};

}  // namespace kx::data
