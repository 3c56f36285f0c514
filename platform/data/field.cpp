/*
 * Implements how a field reads, writes and converts the current record's value through its
 * dataset. A read goes through ReadValue to the dataset and gives null when the field has no
 * dataset. A write in SetValue has the dataset check that the write is allowed, then the subclass
 * Coerce converts the value, OnValidate may refuse it, and StoreValue hands it to the dataset. The
 * As getters turn null into a zero-like value and otherwise call the virtual To readers, which
 * convert between kinds or raise EDatabaseError. Name, kind and size setters need a closed
 * dataset; display setters notify the data links.
 */
#include "platform/data/field.h"

#include <cmath>

#include "platform/data/data_errors.h"
#include "platform/data/dataset.h"
#include "platform/data/text_conversions.h"
#include "platform/os/text.h"

namespace kx::data {

TField::TField(TFieldType dataType, int size) : FDataType(dataType), FSize(size) {}

void TField::SetFieldName(std::u16string name) {
  // CheckInactive is called only when a dataset is set, so a field with no dataset can be changed
  // at any time.
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FFieldName = std::move(name);
}

void TField::SetFieldKind(TFieldKind kind) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FFieldKind = kind;
}

void TField::SetSize(int size) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FSize = size;
}

bool TField::CanModify() const {
  if (FReadOnly || FDataSet == nullptr || !FDataSet->CanModify()) return false;
  // A data field can be written whenever the dataset allows it; a calculated field only while the
  // dataset is in dsCalcFields state.
  return FFieldKind == fkData || FDataSet->State() == dsCalcFields;
}

void TField::SetVisible(bool visible) {
  // An unchanged value sends no layout event.
  if (FVisible == visible) return;
  FVisible = visible;
  LayoutChanged();
}

void TField::SetDisplayLabel(std::u16string label) {
  FDisplayLabel = std::move(label);
  LayoutChanged();
}

void TField::SetDisplayWidth(int width) {
  FDisplayWidth = width;
  LayoutChanged();
}

void TField::SetAlignment(TAlignment alignment) {
  FAlignment = alignment;
  FAlignmentSet = true;
  LayoutChanged();
}

void TField::LayoutChanged() {
  // The event is sent only while the dataset is active.
  if (FDataSet != nullptr && FDataSet->Active()) FDataSet->DataEvent(deLayoutChange, 0);
}

TDataSet& TField::CheckDataSet() const {
  // AccessError is noreturn and relies on this call raising, so the dereference below is reached
  // only when there is a dataset.
  if (FDataSet == nullptr) DatabaseErrorFmt(u"Field '%s' has no dataset", {DisplayName()});
  return *FDataSet;
}

TFieldValue TField::ReadValue() const {
  if (FDataSet == nullptr) return {};
  return FDataSet->ReadFieldValue(*this);
}

void TField::StoreValue(const TFieldValue& value) {
  // Expects a dataset; SetValue calls it only after CheckDataSet has succeeded.
  FDataSet->WriteFieldValue(*this, value);
}

void TField::SetValue(const TFieldValue& value) {
  // The permission check runs before any conversion, and OnValidate sees the converted value, so
  // either step can refuse the write before anything is stored.
  CheckDataSet().CheckFieldWrite(*this);
  const TFieldValue converted = Coerce(value);
  if (OnValidate) OnValidate(*this, converted);
  StoreValue(converted);
}

void TField::DataChanged() {
  // The field's address travels as the event's integer argument, so handlers can tell which field
  // changed.
  CheckDataSet().DataEvent(deFieldChange, reinterpret_cast<intptr_t>(this));
}

void TField::FocusControl() {
  CheckDataSet().DataEvent(deFocusControl, reinterpret_cast<intptr_t>(this));
}

std::u16string TField::AsString() const {
  const TFieldValue value = Value();
  // Null reads as an empty text without calling FormatValue, which takes only non-null values.
  return IsNullValue(value) ? std::u16string() : FormatValue(value, false);
}

int32_t TField::AsInteger() const {
  const int64_t value = AsLargeInt();
  // A value outside 32 bits raises the range error instead of wrapping: 3000000000 raises.
  if (value < INT32_MIN || value > INT32_MAX) {
    DatabaseErrorFmt(msg::kFieldRangeError,
                     {value, DisplayName(), int64_t{INT32_MIN}, int64_t{INT32_MAX}});
  }
  return static_cast<int32_t>(value);
}

int64_t TField::AsLargeInt() const {
  const TFieldValue value = Value();
  return IsNullValue(value) ? 0 : ToLargeInt(value);
}

double TField::AsFloat() const {
  const TFieldValue value = Value();
  return IsNullValue(value) ? 0.0 : ToFloat(value);
}

bool TField::AsBoolean() const {
  const TFieldValue value = Value();
  return IsNullValue(value) ? false : ToBoolean(value);
}

TDateTime TField::AsDateTime() const {
  const TFieldValue value = Value();
  return IsNullValue(value) ? TDateTime{} : ToDateTime(value);
}

std::u16string TField::Text() const {
  std::u16string text = AsString();
  // OnGetText may rewrite the text; the const_cast lets a const getter hand the handler a mutable
  // field.
  if (OnGetText) OnGetText(const_cast<TField&>(*this), text, false);
  return text;
}

std::u16string TField::DisplayText() const {
  const TFieldValue value = Value();
  // Same as AsString except that FormatValue gets displayText set to true.
  std::u16string text = IsNullValue(value) ? std::u16string() : FormatValue(value, true);
  if (OnGetText) OnGetText(const_cast<TField&>(*this), text, true);
  return text;
}

void TField::SetText(std::u16string_view text) {
  if (OnSetText) {
    OnSetText(*this, text);
  } else {
    SetAsString(text);
  }
}

int64_t TField::ToLargeInt(const TFieldValue& value) const {
  if (const auto* i = std::get_if<int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) {
    // NaN, infinities and magnitudes of 9.2e18 or more raise instead of overflowing llround.
    // Halves round away from zero, so 2.5 gives 3.
    if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18) {
      DatabaseErrorFmt(msg::kFieldRangeError,
                       {*d, DisplayName(), int64_t{INT64_MIN}, int64_t{INT64_MAX}});
    }
    return std::llround(*d);
  }
  if (const auto* s = std::get_if<std::u16string>(&value)) {
    int64_t result = 0;
    if (!TryStrToInt64(*s, result)) ConversionError(msg::kInvalidIntegerValue, *s);
    return result;
  }
  AccessError(u"Integer");
}

double TField::ToFloat(const TFieldValue& value) const {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
  // A moment reads as its day count, with the time as the fraction.
  if (const auto* t = std::get_if<TDateTime>(&value)) return t->Value;
  if (const auto* s = std::get_if<std::u16string>(&value)) {
    double result = 0;
    if (!TryStrToFloat(*s, result)) ConversionError(msg::kInvalidFloatValue, *s);
    return result;
  }
  AccessError(u"Float");
}

bool TField::ToBoolean(const TFieldValue& value) const {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (const auto* s = std::get_if<std::u16string>(&value)) {
    // The text is compared with "True" and "False" after trimming spaces; any other text raises.
    if (SameTextAscii(TrimSpaces(*s), u"True")) return true;
    if (SameTextAscii(TrimSpaces(*s), u"False")) return false;
    ConversionError(msg::kInvalidBoolValue, *s);
  }
  AccessError(u"Boolean");
}

TDateTime TField::ToDateTime(const TFieldValue& value) const {
  if (const auto* t = std::get_if<TDateTime>(&value)) return *t;
  if (const auto* d = std::get_if<double>(&value)) return TDateTime{*d};
  if (const auto* s = std::get_if<std::u16string>(&value)) {
    TDateTime result;
    if (!TryStrToDateTime(*s, result)) ConversionError(msg::kInvalidDateTimeValue, *s);
    return result;
  }
  AccessError(u"DateTime");
}

std::u16string TField::AnyValueToText(const TFieldValue& value) const {
  if (const auto* s = std::get_if<std::u16string>(&value)) return *s;
  if (const auto* i = std::get_if<int64_t>(&value)) return FromUtf8(std::to_string(*i));
  if (const auto* d = std::get_if<double>(&value)) return FloatToStr(*d);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? u"True" : u"False";
  if (const auto* t = std::get_if<TDateTime>(&value)) return DateTimeToStr(*t);
  // Null is tested after the other kinds and gives an empty text; other kinds, such as bytes,
  // raise.
  if (IsNullValue(value)) return {};
  AccessError(u"String");
}

bool TField::IsBlankNumber(const TFieldValue& value, std::u16string_view typeName) const {
  if (IsNullValue(value)) return true;
  // A text of only spaces counts as blank, so writing "  " to a number field stores null.
  if (const auto* s = std::get_if<std::u16string>(&value)) return TrimSpaces(*s).empty();
  // Kinds that can never be a number raise here; other values return false for the caller to
  // convert.
  if (std::holds_alternative<bool>(value) || std::holds_alternative<TDateTime>(value) ||
      std::holds_alternative<TBytes>(value)) {
    AccessError(typeName);
  }
  return false;
}

void TField::AccessError(std::u16string_view typeName) const {
  DatabaseErrorFmt(msg::kFieldAccessError, {DisplayName(), typeName});
}

void TField::ConversionError(const char16_t* format, std::u16string_view text) const {
  // The format receives the text first and the field's display name second.
  DatabaseErrorFmt(format, {text, DisplayName()});
}

}  // namespace kx::data
