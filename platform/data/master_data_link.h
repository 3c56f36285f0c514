#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/data/data_link.h"

namespace kx::data {

// The link through which a detail dataset follows its master: attached to the master's
// data source, it resolves the master fields (FieldNames, a ";" list) while active and
// calls OnMasterChange whenever the master's current record changes (moving, re-reading,
// or one of those fields changing), OnMasterDisable when the master closes or the link
// loses its fields. Before the master moves or posts, the detail posts or cancels its
// own pending edit.
//
// The detail component decides what following means (restricting its cursor to the
// records whose detail fields equal Fields()); the link only tells it when.
class TMasterDataLink : public TDataLink {
 public:
  explicit TMasterDataLink(TDataSet& detail) : FDetail(detail) {}

  TDataSet& Detail() const { return FDetail; }
  const std::u16string& FieldNames() const { return FFieldNames; }
  // The master fields; re-resolved at once when active.
  void SetFieldNames(const std::u16string& names);
  // The master's fields named by FieldNames (empty while inactive).
  const std::vector<TField*>& Fields() const { return FFields; }
  // Raises "Circular datalinks are not allowed" when the source's dataset is the detail or
  // takes its values from it.
  void SetDataSource(TDataSource* source) override;

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TDataSet& FDetail;
  std::u16string FFieldNames;
  std::vector<TField*> FFields;
};

}  // namespace kx::data
