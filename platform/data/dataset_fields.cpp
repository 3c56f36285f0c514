// Fields of a dataset: making and binding them, reading and writing their values (the
// calculated-field area included), blob streams, filters and searches.

#include <cstring>

#include "platform/data/dataset.h"
#include "platform/data/text_conversions.h"
#include "platform/locale/text_case.h"

namespace kx::data {
namespace {

// How a calculated field's value is kept in its slot of the calculated-field area: a
// byte that is 0 for null, then the value.
enum class TSlotKind { kNone, kBool, kInteger, kFloat, kMoment, kText };

// Any type not listed, such as a blob or memo, gives kNone, so CalcSlotSize returns 0 and
// BindFields rejects it as a calculated field.
TSlotKind SlotKindOf(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftGuid:
      return TSlotKind::kText;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftByte:
    case ftLargeint:
    case ftAutoInc:
      return TSlotKind::kInteger;
    case ftBoolean:
      return TSlotKind::kBool;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return TSlotKind::kFloat;
    case ftDate:
    case ftTime:
    case ftDateTime:
      return TSlotKind::kMoment;
    default:
      return TSlotKind::kNone;
  }
}

// Capacity in UTF-16 units; a field with Size 0 still gets room for one unit.
int TextSlotChars(const TField& field) {
  return field.Size() > 0 ? field.Size() : 1;
}

// Bytes of a calculated field's slot; 0 for a type that cannot be calculated.
int CalcSlotSize(const TField& field) {
  // Sizes count the leading null byte: a bool takes 1+1 = 2 bytes, a number 1+8 = 9, and text 1 +
  // 4 length bytes + 2 per unit, so Size 40 gives 85.
  switch (SlotKindOf(field.DataType())) {
    case TSlotKind::kBool:
      return 2;
    case TSlotKind::kInteger:
    case TSlotKind::kFloat:
    case TSlotKind::kMoment:
      return 1 + 8;
    case TSlotKind::kText:
      return 1 + 4 + 2 * TextSlotChars(field);
    case TSlotKind::kNone:
      break;
  }
  return 0;
}

// The group of interchangeable types a field class serves.
int TypeGroup(TFieldType type) {
  // Lets BindFields accept a field whose type differs from its definition within one group: for
  // example, a ftCurrency field binds to a ftBCD definition because both map to ftFloat.
  switch (type) {
    case ftFixedChar:
      return ftString;
    case ftFixedWideChar:
      return ftWideString;
    case ftCurrency:
    case ftBCD:
      return ftFloat;
    case ftFmtMemo:
      return ftMemo;
    case ftGraphic:
    case ftTypedBinary:
      return ftBlob;
    default:
      return type;
  }
}

// Both sides are uppercased through the locale when case-insensitive; a partial key is a prefix,
// so with both options "R35" matches key "r3", and an empty key matches every value.
bool TextMatches(std::u16string_view value, std::u16string_view key, TLocateOptions options) {
  std::u16string a(value), b(key);
  if (options & loCaseInsensitive) {
    a = locale::ToUpper(a);
    b = locale::ToUpper(b);
  }
  if (options & loPartialKey) return a.starts_with(b);
  return a == b;
}

}  // namespace

// Puts the dataset into a temporary state (dsCalcFields, dsFilter) with the record the
// fields read, and restores the state before when it goes away. Data links hear nothing.
class TDataSet::TTempState {
 public:
  // The destructor restores the saved state and buffer even when an exception leaves the scope, so
  // nested uses unwind in order: a calculation inside ScanRecords' dsFilter state returns to
  // dsFilter.
  TTempState(TDataSet& dataSet, TDataSetState state, TRecordBuffer buffer)
      : FDataSet(dataSet), FOldState(dataSet.FState), FOldBuffer(dataSet.FTempBuffer) {
    dataSet.FState = state;
    dataSet.FTempBuffer = buffer;
  }
  ~TTempState() {
    FDataSet.FState = FOldState;
    FDataSet.FTempBuffer = FOldBuffer;
  }
  // A copy would restore the saved state a second time.
  TTempState(const TTempState&) = delete;
  TTempState& operator=(const TTempState&) = delete;

 private:
  TDataSet& FDataSet;
  const TDataSetState FOldState;
  const TRecordBuffer FOldBuffer;
};

// ---- Making and binding fields ----------------------------------------------------------

TField& TDataSet::AddField(std::unique_ptr<TField> field) {
  // Only an inactive dataset takes new fields; a field owned by any dataset is refused, and a
  // duplicate is refused only when the name is non-empty.
  CheckInactive();
  if (field->FDataSet != nullptr)
    DatabaseErrorFmt(u"Field '%s' belongs to a dataset", {field->FieldName()}, this);
  if (!field->FieldName().empty() && FFields.Find(field->FieldName()) != nullptr) {
    DatabaseErrorFmt(msg::kDuplicateFieldName, {field->FieldName()}, this);
  }
  field->FDataSet = this;
  TField& added = *field;
  FFields.Add(std::move(field));
  return added;
}

// A null result makes CreateAndBindFields skip that definition.
std::unique_ptr<TField> TDataSet::CreateFieldObject(const TFieldDef& def) {
  return CreateStandardField(def.DataType(), def.Size());
}

void TDataSet::CreateAndBindFields() {
  // Default fields are made only when no field was added beforehand, and they are flagged so
  // DestroyDefaultFields can remove them.
  if (FFields.Count() == 0) {
    FDefaultFields = true;
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
      const TFieldDef& def = FFieldDefs[i];
      std::unique_ptr<TField> field = CreateFieldObject(def);
      if (field == nullptr) continue;
      field->FFieldName = def.Name();
      field->FRequired = def.Required();
      field->FReadOnly = def.ReadOnly();
      field->FDataSet = this;
      FFields.Add(std::move(field));
    }
  }
  BindFields(true);
}

// Every call resets field numbers and the calculated-field layout, so binding false leaves
// FFieldNo 0 everywhere and no calculated area. Calculated fields take consecutive offsets: an
// integer and then a bool give offsets 0 and 9 and a size of 11. An error stops the loop with
// earlier fields already bound.
void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  FCalcFieldCount = 0;
  for (int i = 0; i < FFields.Count(); ++i) {
    TField& field = FFields[i];
    field.FFieldNo = 0;
    if (!binding) continue;
    if (field.FieldKind() == fkCalculated) {
      const int size = CalcSlotSize(field);
      if (size == 0) DatabaseErrorFmt(msg::kCalcFieldNotAllowed, {field.DisplayName()}, this);
      field.FOffset = FCalcFieldsSize;
      FCalcFieldsSize += size;
      ++FCalcFieldCount;
      continue;
    }
    const TFieldDef* def = FFieldDefs.Find(field.FieldName());
    if (def == nullptr) DatabaseErrorFmt(msg::kFieldNotFound, {field.FieldName()}, this);
    if (TypeGroup(field.DataType()) != TypeGroup(def->DataType())) {
      DatabaseErrorFmt(
          msg::kFieldTypeMismatch,
          {field.FieldName(), FieldTypeName(field.DataType()), FieldTypeName(def->DataType())},
          this);
    }
    field.FFieldNo = def->FieldNo();
  }
}

void TDataSet::DestroyDefaultFields() {
  // Does nothing unless the fields were made by default.
  if (!FDefaultFields) return;
  FFields.FItems.clear();
  FDefaultFields = false;
}

TField& TDataSet::FieldByName(std::u16string_view name) const {
  TField* field = FFields.Find(name);
  if (field == nullptr) DatabaseErrorFmt(msg::kFieldNotFound, {name}, this);
  return *field;
}

// Splits on ';', trims each name and skips empty ones, so "ID; NEV;" gives ID and NEV; an unknown
// name raises through FieldByName.
std::vector<TField*> TDataSet::GetFieldList(std::u16string_view names) const {
  std::vector<TField*> fields;
  size_t pos = 0;
  // The <= lets the text after the last ';' be read; then pos becomes size+1 and the loop ends.
  while (pos <= names.size()) {
    size_t end = names.find(u';', pos);
    if (end == std::u16string_view::npos) end = names.size();
    const std::u16string name = TrimSpaces(names.substr(pos, end - pos));
    if (!name.empty()) fields.push_back(&FieldByName(name));
    pos = end + 1;
  }
  return fields;
}

// ---- Field values ------------------------------------------------------------------------

TRecordBuffer TDataSet::GetStateBuffer() {
  // A browse state with an empty window and any state not listed give null, which reads turn into
  // a null value.
  switch (FState) {
    case dsBrowse:
      return FRecordCount == 0 ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
    case dsFilter:
      return FTempBuffer;
    default:
      return nullptr;
  }
}

TFieldValue TDataSet::ReadFieldValue(const TField& field) {
  TRecordBuffer buffer = GetStateBuffer();
  if (buffer == nullptr) return {};
  if (field.FieldKind() == fkCalculated) return ReadCalcSlot(field, buffer);
  return GetFieldData(field, buffer);
}

// Data fields cannot be written while calculating; read-only fields are writable only in dsSetKey.
void TDataSet::CheckFieldWrite(const TField& field) const {
  switch (FState) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
      break;
    default:
      DatabaseError(msg::kNotEditing, this);
  }
  if ((FState == dsCalcFields && field.FieldKind() == fkData) ||
      (field.ReadOnly() && FState != dsSetKey)) {
    DatabaseErrorFmt(msg::kFieldReadOnly, {field.DisplayName()}, this);
  }
}

void TDataSet::WriteFieldValue(TField& field, const TFieldValue& value) {
  TRecordBuffer buffer = GetStateBuffer();
  if (buffer == nullptr) DatabaseError(msg::kNotEditing, this);
  if (field.FieldKind() == fkCalculated) {
    WriteCalcSlot(field, buffer, value);
  } else {
    SetFieldData(field, buffer, value);
  }
  // Values computed or tested in a temporary state are not changes of the record.
  if (FState != dsCalcFields && FState != dsFilter) field.DataChanged();
}

// A zero flag byte means null; moments are stored as a double and returned as TDateTime; text is a
// 4-byte length followed by that many UTF-16 units.
TFieldValue TDataSet::ReadCalcSlot(const TField& field, TRecordBuffer buffer) {
  const uint8_t* area = CalcFieldsArea(buffer);
  if (area == nullptr) return {};
  const uint8_t* slot = area + field.FOffset;
  if (slot[0] == 0) return {};
  const uint8_t* data = slot + 1;
  switch (SlotKindOf(field.DataType())) {
    case TSlotKind::kBool:
      return TFieldValue{data[0] != 0};
    case TSlotKind::kInteger: {
      int64_t value;
      std::memcpy(&value, data, sizeof value);
      return TFieldValue{value};
    }
    case TSlotKind::kFloat:
    case TSlotKind::kMoment: {
      double value;
      std::memcpy(&value, data, sizeof value);
      if (SlotKindOf(field.DataType()) == TSlotKind::kMoment) return TFieldValue{TDateTime{value}};
      return TFieldValue{value};
    }
    case TSlotKind::kText: {
      int32_t length;
      std::memcpy(&length, data, sizeof length);
      std::u16string text(static_cast<size_t>(length), u'\0');
      std::memcpy(text.data(), data + 4, text.size() * 2);
      return TFieldValue{std::move(text)};
    }
    case TSlotKind::kNone:
      break;
  }
  return {};
}

void TDataSet::WriteCalcSlot(const TField& field, TRecordBuffer buffer, const TFieldValue& value) {
  uint8_t* area = CalcFieldsArea(buffer);
  if (area == nullptr) DatabaseError(msg::kNotSupported, this);
  uint8_t* slot = area + field.FOffset;
  // The slot is zeroed first, so a null or shorter value leaves no bytes from the previous one.
  std::memset(slot, 0, static_cast<size_t>(CalcSlotSize(field)));
  if (IsNullValue(value)) return;
  slot[0] = 1;
  uint8_t* data = slot + 1;
  if (const auto* b = std::get_if<bool>(&value)) {
    data[0] = *b ? 1 : 0;
  } else if (const auto* i = std::get_if<int64_t>(&value)) {
    std::memcpy(data, i, sizeof *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    std::memcpy(data, d, sizeof *d);
  } else if (const auto* t = std::get_if<TDateTime>(&value)) {
    std::memcpy(data, &t->Value, sizeof t->Value);
  } else if (const auto* s = std::get_if<std::u16string>(&value)) {
    // Text is cut to the slot capacity: with Size 5, an 8-unit string keeps 5 units.
    const int32_t length = static_cast<int32_t>(
        std::min<size_t>(s->size(), static_cast<size_t>(TextSlotChars(field))));
    std::memcpy(data, &length, sizeof length);
    std::memcpy(data + 4, s->data(), static_cast<size_t>(length) * 2);
  }
}

// Zeroing sets every flag byte to 0, so every calculated field reads as null.
void TDataSet::ClearCalcFields(TRecordBuffer buffer) {
  uint8_t* area = CalcFieldsArea(buffer);
  if (area != nullptr && FCalcFieldsSize > 0)
    std::memset(area, 0, static_cast<size_t>(FCalcFieldsSize));
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  // With no calculated fields, OnCalcFields is not fired at all.
  if (FCalcFieldCount > 0) CalculateFields(buffer);
}

// The slots are cleared first, so any calculated field the handler does not set reads as null.
void TDataSet::CalculateFields(TRecordBuffer buffer) {
  TTempState temp(*this, dsCalcFields, buffer);
  ClearCalcFields(buffer);
  Fire(OnCalcFields);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  CheckActive();
  if (!field.IsBlob() || field.FDataSet != this) {
    DatabaseErrorFmt(msg::kNoBlobStream, {field.DisplayName()}, this);
  }
  // Only write modes need the field to be writable in the current state; an empty browse window
  // gives an empty memory stream.
  if (mode != bmRead) CheckFieldWrite(field);
  TRecordBuffer buffer = GetStateBuffer();
  if (buffer == nullptr) return std::make_unique<TMemoryStream>();
  return InternalCreateBlobStream(field, buffer, mode);
}

// This version raises kNoBlobStream for every field.
std::unique_ptr<TStream> TDataSet::InternalCreateBlobStream(TField& field, TRecordBuffer,
                                                            TBlobStreamMode) {
  DatabaseErrorFmt(msg::kNoBlobStream, {field.DisplayName()}, this);
}

// ---- Filters and searches ----------------------------------------------------------------

bool TDataSet::RecordPassesFilter(TRecordBuffer buffer) {
  // Calculated fields are filled before the handler runs, so it can read them while fields read
  // the tested buffer through dsFilter.
  if (!FFiltered || !OnFilterRecord) return true;
  GetCalcFields(buffer);
  TTempState temp(*this, dsFilter, buffer);
  bool accept = true;
  OnFilterRecord(*this, accept);
  return accept;
}

// Re-reads only when the filter is in force: a pending change is first posted or cancelled, then
// the dataset moves to First.
void TDataSet::SetFilter(const std::u16string& filter) {
  if (filter == FFilterText) return;
  const bool reread = Active() && FFiltered;
  if (reread) CheckBrowseMode();
  FFilterText = filter;
  if (reread) First();
}

// Switching filtering on or off re-reads whenever the dataset is active.
void TDataSet::SetFiltered(bool filtered) {
  if (filtered == FFiltered) return;
  if (Active()) CheckBrowseMode();
  FFiltered = filtered;
  if (Active()) First();
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  if (options == FFilterOptions) return;
  const bool reread = Active() && FFiltered;
  if (reread) CheckBrowseMode();
  FFilterOptions = options;
  if (reread) First();
}

// Reads from the first record into the spare buffer past the window, so the buffered records stay
// as they are; CursorPosChanged marks the cursor position as unknown. It stops at the first match,
// with the cursor left on that record.
bool TDataSet::ScanRecords(const std::function<bool()>& match) {
  TRecordBuffer spare = FBuffers[FRecordCount];
  CursorPosChanged();
  InternalFirst();
  TTempState temp(*this, dsFilter, spare);
  while (FetchRecord(spare, gmNext) == grOK) {
    if (match()) return true;
  }
  return false;
}

// Two texts compare with the options; any other pair compares by equality, so a null key matches
// only a null value.
bool TDataSet::RecordMatches(const std::vector<TField*>& fields,
                             const std::vector<TFieldValue>& values, TLocateOptions options) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const TFieldValue value = fields[i]->Value();
    const auto* text = std::get_if<std::u16string>(&value);
    const auto* key = std::get_if<std::u16string>(&values[i]);
    const bool same =
        text != nullptr && key != nullptr ? TextMatches(*text, *key, options) : value == values[i];
    if (!same) return false;
  }
  return true;
}

namespace {

void CheckKeyCount(const TDataSet& dataSet, size_t fields, size_t values) {
  if (fields != values) {
    DatabaseErrorFmt(u"%d key values given for %d key fields", {values, fields}, &dataSet);
  }
}

}  // namespace

// Keys are coerced to the field types first. On a match GotoFound resyncs with the found record
// centred; with no match it returns false and leaves the window unchanged.
bool TDataSet::Locate(std::u16string_view keyFields, const std::vector<TFieldValue>& keyValues,
                      TLocateOptions options) {
  CheckActive();
  const std::vector<TField*> fields = GetFieldList(keyFields);
  CheckKeyCount(*this, fields.size(), keyValues.size());
  std::vector<TFieldValue> keys;
  for (size_t i = 0; i < fields.size(); ++i) keys.push_back(fields[i]->Coerce(keyValues[i]));
  return GotoFound(
      [&] { return ScanRecords([&] { return RecordMatches(fields, keys, options); }); });
}

std::vector<TFieldValue> TDataSet::Lookup(std::u16string_view keyFields,
                                          const std::vector<TFieldValue>& keyValues,
                                          std::u16string_view resultFields) {
  // Returns the result fields of the first exact, case-sensitive match, or an empty vector when
  // nothing matches; the window and active record stay put, and no scroll events fire.
  CheckBrowseMode();
  const std::vector<TField*> fields = GetFieldList(keyFields);
  CheckKeyCount(*this, fields.size(), keyValues.size());
  const std::vector<TField*> results = GetFieldList(resultFields);
  std::vector<TFieldValue> keys;
  for (size_t i = 0; i < fields.size(); ++i) keys.push_back(fields[i]->Coerce(keyValues[i]));
  std::vector<TFieldValue> values;
  ScanRecords([&] {
    if (!RecordMatches(fields, keys, 0)) return false;
    for (TField* field : results) values.push_back(field->Value());
    return true;
  });
  // The scan moved the cursor, so its position is marked unknown and the next UpdateCursorPos goes
  // back to the active record.
  CursorPosChanged();
  return values;
}

}  // namespace kx::data
