// The table component following a master dataset.
#include "dataset/calls/status.h"
#include "dataset/components/vdb_table.h"
#include "dataset/components/velmora_errors.h"
#include "engine/types/data_value.h"
#include "platform/data/data_source.h"
#include "platform/data/text_conversions.h"
#include "platform/locale/text_case.h"

namespace kx::dataset {
namespace {

// The mode word of a master's condition: a static filter with local formats and partial
// comparisons.
constexpr uint16_t kMasterFilterMode = 65 + 32;

// Splits at ";", trims each part and drops empty ones, so "NEV; ;JALAPA;" gives {"NEV", "JALAPA"}
// and "" gives an empty list. The loop runs while pos <= size, so the last part is read even
// without a trailing ";".
std::vector<std::u16string> SplitNames(std::u16string_view names) {
  std::vector<std::u16string> list;
  size_t pos = 0;
  while (pos <= names.size()) {
    size_t end = names.find(u';', pos);
    if (end == std::u16string_view::npos) end = names.size();
    std::u16string name = data::TrimSpaces(names.substr(pos, end - pos));
    if (!name.empty()) list.push_back(std::move(name));
    pos = end + 1;
  }
  return list;
}

// A table name as link texts name it: without a ".dat" extension.
std::u16string LinkTableName(std::u16string name) {
  // Only a ".dat" compared upper-cased is removed, and only from a name longer than the extension.
  if (name.size() > 4 &&
      locale::ToUpper(std::u16string_view(name).substr(name.size() - 4)) == u".DAT") {
    name.resize(name.size() - 4);
  }
  return name;
}

std::u16string LinkSide(const std::u16string& table, const std::vector<std::u16string>& fields) {
  // Builds "$" + table + "[" + fields + "]": table "Recept.dat" with {NEV} gives "$Recept[$NEV]".
  std::u16string text = u"$" + LinkTableName(table) + u"[";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += u",";
    text += u"$" + fields[i];
  }
  return text + u"]";
}

}  // namespace

void TVdbTable::SetMasterSource(data::TDataSource* source) {
  // The same source changes nothing.
  if (source == FMasterLink.DataSource()) return;
  FMasterLink.SetDataSource(source);
  // Removing the source of an open table drops the link at once.
  if (Active() && source == nullptr) MasterDisabled();
}

void TVdbTable::SetMasterFields(std::u16string names) {
  FMasterLink.SetFieldNames(names);
}

void TVdbTable::SetDetailFields(std::u16string names) {
  FDetailFields = std::move(names);
  // Relinks only when the table is open, the link is active and the master fields resolved.
  if (Active() && FMasterLink.Active() && !FMasterLink.Fields().empty()) MasterChanged();
}

TVdbTable* TVdbTable::MasterTable() const {
  auto* master = dynamic_cast<TVdbTable*>(FMasterLink.DataSet());
  // Only an open table component of the same database counts. Otherwise the result is null, and
  // callers filter by the master's values instead.
  if (master == nullptr || !master->Active() || master->Database() != Database()) return nullptr;
  return master;
}

std::vector<std::u16string> TVdbTable::DetailFieldNames() const {
  // Explicit DetailFields win; otherwise each master field gives a detail field of the same name.
  if (!FDetailFields.empty()) return SplitNames(FDetailFields);
  std::vector<std::u16string> names;
  const TVdbTable* master = MasterTable();
  for (const data::TField* field : FMasterLink.Fields()) {
    std::u16string name = field->FieldName();
    if (master != nullptr && field->FieldNo() > 0) {
      // A link or relation column of the master that refers to this table joins this
      // table's record id.
      const TVdbFieldDefVdb& column =
          master->FieldDefsVdb()[static_cast<size_t>(field->FieldNo() - 1)];
      // A master link or relation column whose specification names this table (ignoring ".dat" and
      // case) is joined to this table's auto-increment column. With several such columns, the last
      // one wins.
      if ((column.FieldType == vdb::dtLink || column.FieldType == vdb::dtRelation) &&
          locale::ToUpper(LinkTableName(column.Specification)) ==
              locale::ToUpper(LinkTableName(FTableName))) {
        for (const TVdbFieldDefVdb& own : FieldDefsVdb()) {
          if (own.FieldType == vdb::dtAutoInc) name = own.Name;
        }
      }
    }
    names.push_back(std::move(name));
  }
  return names;
}

std::u16string TVdbTable::MasterLinkText() const {
  const TVdbTable* master = MasterTable();
  if (master == nullptr) return {};
  std::vector<std::u16string> masterFields;
  for (const data::TField* field : FMasterLink.Fields()) masterFields.push_back(field->FieldName());
  // Detail side first: "$Recept_hv[$NEV]=$Recept[$NEV]".
  return LinkSide(FTableName, DetailFieldNames()) + u"=" +
         LinkSide(master->TableName(), masterFields);
}

void TVdbTable::LinkToMaster() {
  // A link without master fields is refused.
  if (FMasterLink.Fields().empty()) data::DatabaseError(msg::kNoMasterFields, this);
  if (TVdbTable* master = MasterTable()) {
    LinkToMasterTable(*master);
  } else {
    FilterByMaster();
  }
}

void TVdbTable::LinkToMasterTable(TVdbTable& master) {
  const std::u16string text = MasterLinkText();
  // A negative master record number is passed as 0.
  const int32_t masterRecNo = std::max(master.RecordNo(), 0);
  std::u16string sortBy;
  const std::u16string index = ActiveIndexName();
  if (!index.empty()) {
    vdb::TVdbIndexDesc desc;
    // The active index's descriptor name becomes the sort of the linked records; if it cannot be
    // read, no sort is given.
    if (vdb::VdbRltnGetIndexDesc(SessionHdl(), FRltnHdl, index, desc) >= 0) sortBy = desc.Name;
  }
  const int result = vdb::VdbTableLink(Handle(), master.Handle(), masterRecNo, text, sortBy);
  // The raised message carries the link text after its context.
  if (result < 0) RaiseStatus(Format(u"%s %s", {msg::kLinkingToMaster, text}), result);
}

void TVdbTable::FilterByMaster() {
  const std::vector<data::TField*>& masterFields = FMasterLink.Fields();
  const std::vector<std::u16string> detailNames = DetailFieldNames();
  std::u16string condition;
  // Master field i pairs with detail name i, as far as the shorter list goes. Each pair gives "COL
  // IS NULL" or "COL = literal", joined with " and ".
  for (size_t i = 0; i < masterFields.size() && i < detailNames.size(); ++i) {
    const data::TField& detail = FieldByName(detailNames[i]);
    const TVdbFieldDefVdb& column = FieldDefsVdb()[static_cast<size_t>(detail.FieldNo() - 1)];
    const data::TFieldValue value = masterFields[i]->Value();
    std::u16string part;
    if (data::IsNullValue(value)) {
      part = column.Name + u" IS NULL";
    } else {
      std::u16string literal;
      if (!ConditionLiteral(value, column.FieldType, static_cast<int>(column.SizeOrPrecision),
                            literal)) {
        // A master value with no literal for the column's type and size stops the link.
        data::DatabaseError(msg::kMasterFieldType, this);
      }
      part = column.Name + u" = " + literal;
    }
    if (!condition.empty()) condition += u" and ";
    condition += part;
  }
  const std::u16string context = Format(msg::kOpeningDetail, {FTableName});
  const int result = vdb::VdbTableSetSQLFilter(Handle(), condition, kMasterFilterMode, false);
  if (result < 0) RaiseStatus(context, result, condition);
  // The condition is set first, then activated; activating is what restricts the records.
  Check(context, vdb::VdbTableActivateFilter(Handle()));
  // The order is chosen again after the filter.
  SelectIndexOfCursor();
}

void TVdbTable::StartAppend() {
  TVdbDataSet::StartAppend();
  // A detail of a table of this database got its link columns from the cursor; a master of
  // another kind gives its values here.
  if (!FMasterLink.Active() || MasterTable() != nullptr) return;
  const std::vector<data::TField*>& masterFields = FMasterLink.Fields();
  const std::vector<std::u16string> detailNames = DetailFieldNames();
  for (size_t i = 0; i < masterFields.size() && i < detailNames.size(); ++i) {
    // Copies each master value into the paired field of the record being appended.
    SetFieldData(FieldByName(detailNames[i]), ActiveBuffer(), masterFields[i]->Value());
  }
}

void TVdbTable::MasterChanged() {
  if (!Active()) return;
  CheckBrowseMode();
  const int32_t current = RecordNo();
  LinkToMaster();
  // Back to the record shown when it still belongs to the master's records.
  if (current > 0 && vdb::VdbTableSetRecNo(Handle(), current) > 0 &&
      vdb::VdbTableMoveBy(Handle(), 0) == current) {
    CursorOnFoundRecord();
    CursorPosChanged();
    Resync(0);
    return;
  }
  First();
}

void TVdbTable::MasterDisabled() {
  if (!Active()) return;
  CheckBrowseMode();
  // A renewed cursor carries no link or filter, so the order is applied again before moving to the
  // first record.
  RenewCursor();
  SelectIndexOfCursor();
  First();
}

}  // namespace kx::dataset
