#pragma once

#include <QString>
#include <Qt>
#include <functional>

#include "platform/data/field_data_link.h"

class QWidget;

namespace kx::data {
class TDataSource;
class TField;
}  // namespace kx::data

namespace kx::widgets {

// What every control bound to one field of a data source shares: the field data link,
// putting the dataset into edit state when the user changes the control, writing the
// control's content into the field when the dataset asks for it, and reporting refused
// changes in the default error box (RunReportingErrors).
//
// The control supplies two functions:
// - show(field): display the field's value of the current record; field is nullptr when
//   there is nothing to show (no data source, a closed dataset, no such field).
// - store(field): write the control's content into field (field.SetText and the like);
//   it may raise (a text that is no number), which the caller of the update sees: Post
//   fails with that error and the dataset stays in edit state.
//
// Protocol for the control: call UserChanged after each change the user made (typing,
// pasting, choosing from a list); call Revert on Escape and FocusLeft when the control
// loses the focus. Nothing of this raises.
class TFieldBinding {
 public:
  using TShow = std::function<void(data::TField* field)>;
  using TStore = std::function<void(data::TField& field)>;

  TFieldBinding(TShow show, TStore store);
  TFieldBinding(const TFieldBinding&) = delete;
  TFieldBinding& operator=(const TFieldBinding&) = delete;

  // The data source is borrowed; it detaches itself when it goes first.
  void SetDataSource(data::TDataSource* source) { FLink.SetDataSource(source); }
  data::TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataField(const QString& name);
  QString DataField() const;
  // The field shown, while the link is active; else nullptr.
  data::TField* Field() const { return FLink.Field(); }
  // A read-only binding never puts the dataset into edit state nor writes the field.
  void SetReadOnly(bool readOnly) { FLink.SetReadOnly(readOnly); }
  bool ReadOnly() const { return FLink.ReadOnly(); }
  // The dataset is in an editing state and this binding may write the field.
  bool Editing() const { return FLink.Editing(); }
  // The control's content differs from the field.
  bool Modified() const { return FLink.IsModified(); }

  // The user changed the control. When the dataset is not yet editing, puts it into edit
  // state (through the data source, so only when its AutoEdit allows); the control's
  // content is kept as the user left it. Answers true and marks the content modified; or,
  // when the field cannot be changed now (no field, read-only control or field, a dataset
  // that cannot be edited, an error, which is shown), shows the field's value again and
  // answers false. Changes made while the binding itself is showing a value are ignored.
  bool UserChanged();
  // Drops the user's changes and shows the field's value again; true when there were any.
  bool Revert();
  // Writes modified content into the field now and shows the field's value again (the
  // field may have changed it: cut to its size, a number's form). False after showing
  // the error when the field refused it; the content then stays as the user typed it.
  bool Commit();
  // The control lost the focus for reason. Moving to another control (a click, Tab, the
  // program) commits; the window losing its activation or a popup opening does not, as
  // the user has not left the control. When the commit fails the control takes the focus
  // back. Answers whether the content is now in the field (or nothing was to write).
  bool FocusLeft(QWidget& control, Qt::FocusReason reason);
  // Shows the field's value again (a control calls this after a change of its own
  // appearance, such as taking the focus).
  void Refresh() { DoShow(); }

  data::TFieldDataLink& Link() { return FLink; }

 private:
  void DoShow();

  const TShow FShow;
  const TStore FStore;
  data::TFieldDataLink FLink;
  bool FShowing = false;
  bool FEnteringEdit = false;
};

}  // namespace kx::widgets
