#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <initializer_list>
#include <memory>

class QToolButton;

namespace kx::data {
class TDataSource;
}

namespace kx::widgets {

// The buttons of a navigator, in the order they stand.
enum TNavigateBtn {
  nbFirst,    // the first record
  nbPrior,    // the prior record
  nbNext,     // the next record
  nbLast,     // the last record
  nbInsert,   // insert a new record before the active one
  nbDelete,   // delete the active record, after asking
  nbEdit,     // put the dataset into edit state
  nbPost,     // post the edited record
  nbCancel,   // cancel the edit
  nbRefresh,  // re-read the records
};
inline constexpr int kNavigateButtonCount = nbRefresh + 1;

// A row of buttons that move through and change a data source's dataset (the windows'
// DBNavigator1). Each button is a QToolButton named by its kind ("First", "Prior", "Next",
// "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"); the visible ones share
// the navigator's width equally.
//
// Buttons are enabled by what the dataset can do now: none without an open dataset;
// First and Prior unless the dataset stands at its first record (Bof), Next and Last
// unless at its last (Eof); Insert with a dataset that can be modified, Delete when it
// also has a record, Edit when it is not already editing; Post and Cancel while editing;
// Refresh always. They follow every move and change of state.
//
// A click does the button's operation on the dataset; an error is shown in the default
// error box. Delete asks first, through the message-box service, unless told not to.
// Hints are set per button through ApplyHint ("short|long": tooltip and status tip).
class TDBNavigator : public QWidget {
 public:
  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  // The data source is borrowed and may go first.
  void SetDataSource(data::TDataSource* source);
  data::TDataSource* DataSource() const;

  // Shows the given buttons and hides the others (all are visible at first).
  void SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons);
  QToolButton* Button(TNavigateBtn button) const { return FButtons[button]; }
  void SetHint(TNavigateBtn button, const QString& hint);

  // Whether Delete asks "Törli a rekordot ?" (caption "Figyelem:") first; on by default.
  void SetConfirmDelete(bool confirm) { FConfirmDelete = confirm; }
  bool ConfirmDelete() const { return FConfirmDelete; }

  // Does what a click on the button does (also when it is hidden or disabled).
  void BtnClick(TNavigateBtn button);

 private:
  class TNavigatorLink;

  void UpdateButtons();

  std::array<QToolButton*, kNavigateButtonCount> FButtons{};
  std::unique_ptr<TNavigatorLink> FLink;
  bool FConfirmDelete = true;
};

}  // namespace kx::widgets
