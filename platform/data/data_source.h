#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/data/component.h"
#include "platform/data/dataset.h"

namespace kx::data {

class TDataLink;

// Connects a dataset with the data links of grids, bound controls and detail datasets:
// it passes the dataset's notices on to every link attached to it. A disabled source makes
// its links inactive. Neither the dataset nor the links are owned; whichever of them goes
// away first detaches itself.
class TDataSource : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TDataSource& source)>;
  using TDataChangeEvent = std::function<void(TDataSource& source, TField* field)>;

  TDataSource() = default;
  explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Attaches to a dataset (nullptr detaches); the links hear whether they became active.
  // Raises "Circular datalinks are not allowed" when the dataset takes its values from
  // this source, directly or through other datasets.
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  // Whether Edit (and so a bound control the user types into) puts the dataset into dsEdit.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool autoEdit) { FAutoEdit = autoEdit; }
  // The dataset's state, or dsInactive without an enabled dataset.
  TDataSetState State() const;
  // Puts a browsing dataset into dsEdit when AutoEdit is on.
  void Edit();
  // True when the dataset (or a dataset it takes values from) takes its values from this
  // source.
  bool IsLinkedTo(const TDataSet* dataSet) const;
  int LinkCount() const { return static_cast<int>(FLinks.size()); }

  // The dataset's state changed; a field or the records changed (field nullptr unless one
  // field); controls are asked to write their input (before Post).
  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyLinkStates(bool activityOnly = false);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FLinks;
  bool FEnabled = true;
  bool FAutoEdit = true;
};

}  // namespace kx::data
