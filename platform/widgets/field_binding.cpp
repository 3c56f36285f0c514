/*
 * Connects one control to a field data link through two callbacks: FShow fills the control from
 * the field, and FStore copies the control's value into the field when the link asks for data. Two
 * flags break loops. FShowing makes the control's own change signal during a show count as no user
 * edit, and FEnteringEdit keeps the record re-read on entering edit state from overwriting what
 * the user typed.
 */
#include "platform/widgets/field_binding.h"

#include <QWidget>

#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/widgets/error_report.h"
#include "platform/widgets/qt_text.h"

namespace kx::widgets {

namespace {

// Sets a flag for the lifetime of the guard.
class TFlagGuard {
 public:
  explicit TFlagGuard(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

TFieldBinding::TFieldBinding(TShow show, TStore store)
    : FShow(std::move(show)), FStore(std::move(store)) {
  FLink.OnDataChange = [this](data::TFieldDataLink&) {
    // Entering edit state re-reads the record; the user's input stays in the control.
    if (!FEnteringEdit) DoShow();
  };
  FLink.OnUpdateData = [this](data::TFieldDataLink& link) { FStore(*link.Field()); };
}

void TFieldBinding::SetDataField(const QString& name) {
  FLink.SetFieldName(ToU16(name));
}

QString TFieldBinding::DataField() const {
  return ToQString(FLink.FieldName());
}

void TFieldBinding::DoShow() {
  TFlagGuard showing(FShowing);
  FShow(FLink.Field());
}

bool TFieldBinding::UserChanged() {
  if (FShowing) return false;
  if (!FLink.Editing()) {
    bool editing = false;
    if (FLink.CanModify()) {
      TFlagGuard entering(FEnteringEdit);
      // An error from Edit is reported, not thrown; editing then stays false, so Reset is called
      // and false is returned.
      RunReportingErrors([&] { editing = FLink.Edit(); });
    }
    if (!editing) {
      FLink.Reset();
      return false;
    }
  }
  FLink.Modified();
  return true;
}

bool TFieldBinding::Revert() {
  if (!FLink.IsModified()) return false;
  FLink.Reset();
  return true;
}

bool TFieldBinding::Commit() {
  if (!FLink.IsModified()) return true;
  if (!RunReportingErrors([&] { FLink.UpdateRecord(); })) return false;
  DoShow();
  return true;
}

bool TFieldBinding::FocusLeft(QWidget& control, Qt::FocusReason reason) {
  switch (reason) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
      // When the focus goes to another window, a popup or the menu bar, nothing is committed; the
      // answer only tells whether nothing is pending.
      return !FLink.IsModified();
    default:
      break;
  }
  if (Commit()) return true;
  // After a failed commit, the focus is pulled back to the control.
  control.setFocus();
  return false;
}

}  // namespace kx::widgets
