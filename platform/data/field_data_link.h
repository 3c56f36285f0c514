#pragma once

#include <functional>
#include <string>

#include "platform/data/data_link.h"

namespace kx::data {

// The link of a control bound to one field (an edit, a memo, a combo box): it finds the
// field by name while active, tells the control when to show the value again, when
// editing starts or ends, and when to write its input into the field.
//
// A control typically: shows Field()->Text() in OnDataChange; when the user types, calls
// Edit() (which puts the dataset into dsEdit when the data source allows it) and, if that
// succeeded, Modified(); in OnUpdateData writes its text with Field()->SetText. Post and
// moving away call OnUpdateData first, so the typed text is never lost.
class TFieldDataLink : public TDataLink {
 public:
  using TNotifyEvent = std::function<void(TFieldDataLink& link)>;

  const std::u16string& FieldName() const { return FFieldName; }
  // The field to follow; the control hears OnDataChange.
  void SetFieldName(const std::u16string& name);
  // The field of that name while the link is active, else nullptr (also when the dataset
  // has no such field).
  TField* Field() const { return FField; }
  // The field can be written through this link now.
  bool CanModify() const;
  // The control's content differs from the field (UpdateData will be asked for).
  void Modified() { FModified = true; }
  bool IsModified() const { return FModified; }
  // Drops the control's changes: it shows the field's value again.
  void Reset();

  TNotifyEvent OnDataChange;     // show the field's value
  TNotifyEvent OnEditingChange;  // Editing() changed
  TNotifyEvent OnUpdateData;     // write the control's input into Field()
  TNotifyEvent OnActiveChange;   // Active() changed
  TNotifyEvent OnFocusControl;   // the control should take the focus

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;
  void FocusControl(TField& field) override;

 private:
  void UpdateField();

  std::u16string FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
};

}  // namespace kx::data
