/*
 * Passes a dataset's notices to the links attached to a source and keeps the pointers on both
 * sides consistent as sources, datasets and links come and go. The dataset calls DataEvent; links
 * join and leave through AddLink and RemoveLink, and each of these makes the dataset recount its
 * buffers.
 */
#include "platform/data/data_source.h"

#include <algorithm>

#include "platform/data/data_link.h"

namespace kx::data {
namespace {

bool Contains(const std::vector<TDataLink*>& links, const TDataLink* link) {
  return std::find(links.begin(), links.end(), link) != links.end();
}

}  // namespace

TDataSource::~TDataSource() {
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
  FDataSet = nullptr;
  // Links are detached directly rather than through SetDataSource, which would call RemoveLink on
  // this source; UpdateState then finds no dataset and makes each one inactive.
  const std::vector<TDataLink*> links = FLinks;
  FLinks.clear();
  for (TDataLink* link : links) {
    link->FDataSource = nullptr;
    link->UpdateState();
  }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  // Checked before anything changes, so a refused dataset leaves the source as it was.
  if (dataSet != nullptr && IsLinkedTo(dataSet)) DatabaseError(msg::kCircularDataLink, this);
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
  FDataSet = dataSet;
  if (FDataSet != nullptr) FDataSet->AddDataSource(this);
  NotifyLinkStates();
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  // Links of a disabled source don't count toward the dataset's buffers.
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
  NotifyLinkStates();
}

TDataSetState TDataSource::State() const {
  return FDataSet != nullptr && FEnabled ? FDataSet->State() : dsInactive;
}

void TDataSource::Edit() {
  if (FAutoEdit && State() == dsBrowse) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
  std::vector<const TDataSource*> seen;
  // Walks from the dataset to its source, to that source's dataset and on; seen ends the walk when
  // the chain loops back without reaching this source.
  for (const TDataSource* source = dataSet->GetDataSource();
       source != nullptr && std::find(seen.begin(), seen.end(), source) == seen.end();
       source = source->DataSet() != nullptr ? source->DataSet()->GetDataSource() : nullptr) {
    if (source == this) return true;
    seen.push_back(source);
  }
  return false;
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // State changes get through even a disabled source, so its OnStateChange still fires.
  if (event == deUpdateState) {
    NotifyLinkStates();
    if (OnStateChange) OnStateChange(*this);
    return;
  }
  if (!FEnabled) return;
  // A notice may detach links, so the loop runs over a copy and skips any link that is no longer
  // attached.
  const std::vector<TDataLink*> links = FLinks;
  for (TDataLink* link : links) {
    if (Contains(FLinks, link)) link->DataEvent(event, info);
  }
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(*this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyLinkStates(bool activityOnly) {
  const std::vector<TDataLink*> links = FLinks;
  for (TDataLink* link : links) {
    if (Contains(FLinks, link)) link->UpdateState(activityOnly);
  }
}

void TDataSource::AddLink(TDataLink* link) {
  FLinks.push_back(link);
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
  std::erase(FLinks, link);
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

}  // namespace kx::data
