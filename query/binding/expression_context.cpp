/*
 * Resolves the names used in expressions, and hands out the record bytes behind them. There are
 * two sources: open accessors with their tables, or a bare list of column definitions with one
 * record held in FRecord. Both sources turn a name into a TVdbColumnRef holding its slot, 1-based
 * field number, type and position. Named SQL variables are found ignoring ASCII case and keep one
 * value in the type first given.
 */
#include "query/binding/expression_context.h"

#include "engine/catalog/catalog.h"
#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_set.h"
#include "engine/definitions/column_defs.h"
#include "engine/definitions/named_def.h"
#include "platform/os/text.h"
#include "storage/errors/engine_error.h"

namespace vdb {

namespace {

// FieldNo counts from 1, so the first column gets 1. A missing name answers false and leaves ref
// untouched.
bool ColumnOf(const TVdbColumnDefs& columns, std::u16string_view name, TVdbColumnRef& ref) {
  const int position = columns.Find(name);
  if (position < 0) return false;
  const TVdbColumnDef& column = columns.At(position);
  ref.FieldNo = position + 1;
  ref.DataType = column.GetDataType();
  ref.Position = column.GetPosition();
  return true;
}

}  // namespace

// ---- TVdbAccessorContext ---------------------------------------------------------------

bool TVdbAccessorContext::FindInSlot(int rltnIdx, std::u16string_view name, TVdbColumnRef& ref) {
  // A slot without an accessor, or whose table lacks the column, answers false. RltnIdx is set
  // only on success.
  const TVdbAccessor* accessor = FAccessors.Get(rltnIdx);
  if (accessor == nullptr || !ColumnOf(accessor->Relation().ColumnDefs(), name, ref)) return false;
  ref.RltnIdx = rltnIdx;
  return true;
}

bool TVdbAccessorContext::FindColumn(std::u16string_view qualifier, std::u16string_view name,
                                     TVdbColumnRef& ref) {
  // A qualified name is looked up only in the slot its qualifier names; 0 means no such slot, and
  // no other slot is tried.
  if (!qualifier.empty()) {
    const int rltnIdx = FAccessors.FindRltnIdx(qualifier);
    return rltnIdx != 0 && FindInSlot(rltnIdx, name, ref);
  }
  // An unqualified name is tried in the primary slot first, then in RltnIdxVector order. A name
  // present in several tables therefore binds to the first found.
  if (FAccessors.PrimaryRltnIdx() != 0 && FindInSlot(FAccessors.PrimaryRltnIdx(), name, ref)) {
    return true;
  }
  for (const int rltnIdx : FAccessors.RltnIdxVector()) {
    if (FindInSlot(rltnIdx, name, ref)) return true;
  }
  return false;
}

const uint8_t* TVdbAccessorContext::Record(int rltnIdx) {
  // A candidate record set for one slot takes the place of that accessor's current record.
  if (FCandidate != nullptr && rltnIdx == FCandidateRltnIdx) return FCandidate;
  TVdbAccessor* accessor = FAccessors.Get(rltnIdx);
  return accessor == nullptr ? nullptr : accessor->CurrentRecord();
}

std::u16string TVdbAccessorContext::ReadLargeValue(int rltnIdx, const TVdbColumnRef& column) {
  TVdbBaseTable* table = Table(rltnIdx);
  const uint8_t* record = Record(rltnIdx);
  std::u16string text;
  // Without a table or record, the value reads as empty text rather than an error.
  if (table == nullptr || record == nullptr) return text;
  const int result = column.DataType->GetColumnType() == dtWideMemo
                         ? table->ReadWideMemo(record, column.FieldNo, text)
                         : table->ReadMemo(record, column.FieldNo, text);
  // The read functions answer a negative code on failure; it is negated to become the engine
  // error's code.
  if (result < 0) throw EVdbEngine(-result, table->LastErrorMessage());
  return text;
}

TVdbBaseTable* TVdbAccessorContext::Table(int rltnIdx) {
  TVdbAccessor* accessor = FAccessors.Get(rltnIdx);
  return accessor == nullptr ? nullptr : &accessor->Relation();
}

TVdbBaseTable* TVdbAccessorContext::FindTable(std::u16string_view name) {
  // Tables open in the accessors come first; otherwise the catalog is asked, where only a positive
  // index counts.
  if (const int rltnIdx = FAccessors.FindRltnIdx(name); rltnIdx != 0) return Table(rltnIdx);
  TVdbCatalog& catalog = FAccessors.Catalog();
  const int rltnIdx = catalog.FindRltnIdx(name);
  return rltnIdx > 0 ? catalog.GetBaseTable(rltnIdx) : nullptr;
}

// ---- TVdbColumnsContext -----------------------------------------------------------------

TVdbColumnsContext::TVdbColumnsContext(const TVdbColumnDefs& columns) {
  for (int i = 0; i < columns.Count(); ++i) {
    const TVdbColumnDef& column = columns.At(i);
    TColumn copy;
    copy.Name = column.GetName();
    copy.Ref.RltnIdx = kRltnIdx;
    copy.Ref.FieldNo = i + 1;
    copy.Ref.DataType = column.GetDataType();
    copy.Ref.Position = column.GetPosition();
    FColumns.push_back(std::move(copy));
  }
}

bool TVdbColumnsContext::FindColumn(std::u16string_view qualifier, std::u16string_view name,
                                    TVdbColumnRef& ref) {
  if (!qualifier.empty()) return false;
  for (const TColumn& column : FColumns) {
    if (!VdbSameIdentifier(column.Name, name)) continue;
    const int16_t code = column.Ref.DataType->GetColumnType();
    // Large values and relations are not in the record; such a column cannot be computed
    // with here.
    if (code == dtMemo || code == dtWideMemo || code == dtBlob || code == dtRelation) {
      // A matching memo, blob or relation column raises error 44 instead of answering false.
      VdbRaise(44, {column.Ref.DataType->GetSqlName()});
    }
    ref = column.Ref;
    return true;
  }
  return false;
}

const uint8_t* TVdbColumnsContext::Record(int rltnIdx) {
  return rltnIdx == kRltnIdx ? FRecord : nullptr;
}

std::u16string TVdbColumnsContext::ReadLargeValue(int, const TVdbColumnRef& column) {
  VdbRaise(44, {column.DataType->GetSqlName()});
}

// ---- variables ----

void TVdbSqlVariable::SetValue(const TVdbDataValue& value, const TVdbDataType& type) {
  // The old value is released first. The first type given fixes the variable's type, and later
  // values of another type are converted to it.
  FValue.Release();
  if (FDataType == nullptr) FDataType = &type;
  if (FDataType == &type) {
    type.Assign(FValue, value);
  } else {
    TVdbDataType::Convert(value, FValue, type, *FDataType, true);
  }
  FHasValue = true;
}

void TVdbSqlVariable::Clear() {
  FValue.Release();
  FHasValue = false;
}

TVdbSqlVariable* TVdbSqlVariableList::Find(std::u16string_view name) {
  for (const auto& variable : FVariables) {
    // Names match ignoring ASCII letter case, so FindOrAdd with a differently cased name returns
    // the same variable.
    if (kx::SameTextAscii(variable->Name(), name)) return variable.get();
  }
  return nullptr;
}

TVdbSqlVariable& TVdbSqlVariableList::FindOrAdd(std::u16string_view name) {
  if (TVdbSqlVariable* found = Find(name)) return *found;
  FVariables.push_back(std::make_unique<TVdbSqlVariable>(std::u16string(name)));
  return *FVariables.back();
}

}  // namespace vdb
