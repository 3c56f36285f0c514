/*
 * Runs a connection's connect and disconnect sequences around its component's DoConnect and
 * DoDisconnect, and keeps the registered datasets as a list without repeats.
 */
#include "platform/data/connection.h"

#include <algorithm>

namespace kx::data {

void TCustomConnection::SetConnected(bool connected) {
  if (connected == GetConnected()) return;
  if (connected) {
    if (BeforeConnect) BeforeConnect(*this);
    DoConnect();
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
  }
}

void TCustomConnection::RegisterClient(TDataSet* dataSet) {
  if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end()) {
    FDataSets.push_back(dataSet);
  }
}

void TCustomConnection::UnRegisterClient(TDataSet* dataSet) {
  // Removes every occurrence; a dataset that was never registered leaves the list unchanged.
  std::erase(FDataSets, dataSet);
}

}  // namespace kx::data
