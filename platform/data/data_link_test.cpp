#include "platform/data/data_link.h"

#include <gtest/gtest.h>

#include "platform/data/field_data_link.h"
#include "platform/data/memory_dataset_test_support.h"
#include "platform/os/text.h"

namespace kx::data {
namespace {

using testing::TMemoryDataSet;

// Writes every notice it hears into Log.
class TRecordingLink : public TDataLink {
 public:
  // Each entry names the notice and, for scroll, focus and record notices, its argument.
  std::vector<std::string> Log;

 protected:
  void ActiveChanged() override { Log.push_back(Active() ? "active:1" : "active:0"); }
  void CheckBrowseMode() override { Log.push_back("check"); }
  void DataSetChanged() override { Log.push_back("changed"); }
  void DataSetScrolled(int distance) override {
    Log.push_back("scrolled:" + std::to_string(distance));
  }
  void EditingChanged() override { Log.push_back(Editing() ? "editing:1" : "editing:0"); }
  void FocusControl(TField& field) override { Log.push_back("focus:" + ToUtf8(field.FieldName())); }
  void LayoutChanged() override { Log.push_back("layout"); }
  void RecordChanged(TField* field) override {
    Log.push_back(field == nullptr ? "record" : "record:" + ToUtf8(field->FieldName()));
  }
  void UpdateData() override { Log.push_back("update"); }
};

class Links : public ::testing::Test {
 protected:
  // Six rows with ID 1 to 6; the source is attached while the table is still closed.
  Links() : Table({{u"ID", ftInteger}, {u"NEV", ftString, 40}}) {
    for (int i = 1; i <= 6; ++i) Table.AddRow({int64_t{i}, FromUtf8("R" + std::to_string(i))});
    Source.SetDataSet(&Table);
  }
  // Reads the ID of whichever buffer is active, including one chosen with SetActiveRecord.
  int Current() { return Table.FieldByName(u"ID").AsInteger(); }

  TMemoryDataSet Table;
  TDataSource Source;
};

TEST_F(Links, LinkHearsEveryNoticeInOrder) {
  TRecordingLink link;
  // Set before attaching, so the dataset keeps three buffers once it opens.
  link.SetBufferCount(3);
  link.SetDataSource(&Source);
  Table.Open();
  Table.Next();
  Table.Next();
  Table.Next();  // past the window of three: it moves by one
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_EQ(link.RecordCount(), 3);
  Table.First();
  Table.Edit();
  Table.FieldByName(u"NEV").SetAsString(u"Leves");
  Table.Post();
  Table.FieldByName(u"NEV").SetDisplayLabel(u"Név");
  Table.FieldByName(u"NEV").FocusControl();
  Table.Close();
  // Opening gives active:1; each Next gives a check and then a scroll, and only the third moves
  // the window; First gives check and changed; Edit gives check, editing:1 and a whole-record
  // notice; Post gives update before check, editing:0 and changed; the label change is a layout
  // notice; closing gives active:0 with no second editing:0.
  EXPECT_EQ(link.Log, (std::vector<std::string>{"active:1",   "check",  "scrolled:0", "check",
                                                "scrolled:0", "check",  "scrolled:1", "check",
                                                "changed",    "check",  "editing:1",  "record",
                                                "record:NEV", "update", "check",      "editing:0",
                                                "changed",    "layout", "focus:NEV",  "active:0"}));
  EXPECT_EQ(link.RecordCount(), 0);
}

TEST_F(Links, EachLinkKeepsItsOwnWindowAroundTheActiveRecord) {
  TRecordingLink wide, narrow;
  // The dataset keeps four buffers, the larger of the two counts.
  wide.SetBufferCount(4);
  narrow.SetBufferCount(2);
  wide.SetDataSource(&Source);
  narrow.SetDataSource(&Source);
  Table.Open();
  wide.Log.clear();
  narrow.Log.clear();
  Table.Next();
  Table.Next();
  EXPECT_EQ(wide.Log, (std::vector<std::string>{"check", "scrolled:0", "check", "scrolled:0"}));
  // narrow's window moves on the second Next: with active buffer 2, lowest = 2 - 2 + 1 = 1, while
  // wide's lowest stays 0.
  EXPECT_EQ(narrow.Log, (std::vector<std::string>{"check", "scrolled:0", "check", "scrolled:1"}));
  EXPECT_EQ(wide.ActiveRecord(), 2);
  EXPECT_EQ(narrow.ActiveRecord(), 1);
  // A grid paints its rows by making each active in turn.
  std::vector<int> rows;
  for (int row = 0; row < narrow.RecordCount(); ++row) {
    narrow.SetActiveRecord(row);
    rows.push_back(Current());
  }
  // Restores the active row the dataset had before painting.
  narrow.SetActiveRecord(1);
  EXPECT_EQ(rows, (std::vector<int>{2, 3}));
  EXPECT_EQ(Current(), 3);
  Table.Last();
  EXPECT_EQ(wide.ActiveRecord(), 3);
  EXPECT_EQ(narrow.ActiveRecord(), 1);
}

TEST_F(Links, DisabledControlsHearOnceAfterwards) {
  TRecordingLink link;
  link.SetDataSource(&Source);
  Table.Open();
  link.Log.clear();
  // Nested twice, so notices are held until the count drops back to zero.
  Table.DisableControls();
  Table.DisableControls();
  Table.Next();
  Table.Edit();
  Table.FieldByName(u"NEV").SetAsString(u"x");
  Table.Post();
  Table.Last();
  Table.EnableControls();
  EXPECT_TRUE(link.Log.empty());
  Table.EnableControls();
  // The held scroll, field and record notices arrive as one changed; the link was not editing
  // before or after, so no editing notice comes.
  EXPECT_EQ(link.Log, (std::vector<std::string>{"changed"}));

  link.Log.clear();
  Table.DisableControls();
  Table.Close();  // links still learn that the dataset closed
  EXPECT_EQ(link.Log, (std::vector<std::string>{"active:0"}));
  Table.EnableControls();
}

TEST_F(Links, BoundFieldWritesItsInputBeforeTheRecordIsPosted) {
  TFieldDataLink link;
  std::u16string shown;
  // The display shows the field's text, or - when the link has no field.
  link.OnDataChange = [&](TFieldDataLink& l) { shown = l.Field() ? l.Field()->Text() : u"-"; };
  link.OnUpdateData = [&](TFieldDataLink& l) { l.Field()->SetText(shown); };
  link.SetFieldName(u"NEV");
  link.SetDataSource(&Source);
  EXPECT_EQ(link.Field(), nullptr);
  Table.Open();
  ASSERT_EQ(link.Field(), &Table.FieldByName(u"NEV"));
  EXPECT_EQ(shown, u"R1");
  Table.Next();
  EXPECT_EQ(shown, u"R2");

  // The user types: the link starts editing, the text is written when the record moves on.
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(Table.State(), dsEdit);
  shown = u"Gulyás";
  // Modified marks the input as pending; the Next that follows stores it in the record being left.
  link.Modified();
  Table.Next();
  EXPECT_EQ(Table.StoredValue(2, u"NEV"), TFieldValue{std::u16string(u"Gulyás")});
  EXPECT_EQ(shown, u"R3");

  Source.SetAutoEdit(false);
  // With AutoEdit off the source leaves the dataset browsing, so Edit reports false, yet the link
  // can still modify the field until it is made read-only.
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_TRUE(link.CanModify());
  link.SetReadOnly(true);
  EXPECT_FALSE(link.CanModify());
  // A name the table lacks leaves the link without a field.
  link.SetFieldName(u"NINCS");
  EXPECT_EQ(link.Field(), nullptr);
}

TEST_F(Links, SourcesAndDatasetsDetachWhenDisabledOrGone) {
  TRecordingLink link;
  std::vector<std::string> sourceLog;
  Source.OnStateChange = [&](TDataSource& s) {
    sourceLog.push_back("state:" + std::to_string(s.State()));
  };
  Source.OnDataChange = [&](TDataSource&, TField* f) {
    sourceLog.push_back(f == nullptr ? "data" : "data:" + ToUtf8(f->FieldName()));
  };
  link.SetDataSource(&Source);
  Table.Open();
  Table.Next();
  // Opening is one state change, and Next is one data change with no field.
  EXPECT_EQ(sourceLog, (std::vector<std::string>{"state:1", "data"}));
  // A disabled source makes its links inactive and reports dsInactive while its dataset stays
  // open.
  Source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(Source.State(), dsInactive);
  Source.SetEnabled(true);
  EXPECT_TRUE(link.Active());
  {
    TMemoryDataSet other({{u"ID", ftInteger}});
    other.Open();
    Source.SetDataSet(&other);
    EXPECT_TRUE(link.Active());
  }  // the dataset goes away while a source shows it
  // Destroying other cleared the source's dataset pointer and made its link inactive.
  EXPECT_EQ(Source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  {
    TDataSource second(&Table);
    link.SetDataSource(&second);
    EXPECT_TRUE(link.Active());
  }
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_FALSE(link.Active());
}

}  // namespace
}  // namespace kx::data
