#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/data/field_types.h"

namespace kx::data {

class TDataSet;

// A data field shows a column of the component's records; a calculated field holds a
// value the program's OnCalcFields event computes for each record.
enum TFieldKind : uint8_t { fkData, fkCalculated };
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// One column of a dataset as the program and bound controls see it: its name, how it is
// shown, and the value it has in the dataset's current record.
//
// A field belongs to one dataset (TDataSet::Fields owns it). Which record a field reads
// and writes follows the dataset's state: the active record in browse, edit and insert;
// the key buffer in set-key; the record being computed in calc-fields; the record being
// tested in filter. Reading when there is no record (a closed or empty dataset) gives
// null. Writing needs the dataset in edit, insert or set-key state (calculated fields
// also in calc-fields state) and a field that is not read-only (set-key state writes
// read-only fields too); otherwise it raises EDatabaseError.
//
// Values cross between kinds as follows: every field reads and writes as text (AsString;
// an empty text writes null, except into text fields); numbers convert between integer
// and float (floats are rounded to the nearest integer, and raise when out of the
// field's range); a text reads as a number, boolean or date when it holds one; anything
// else raises EDatabaseError "Cannot access field '%s' as type %s". Null reads as 0,
// false, an empty text or day 0.
class TField {
 public:
  using TNotifyEvent = std::function<void(TField& field)>;
  // Called before a value is stored, with the value (already of the field's kind); raise
  // to refuse it.
  using TValidateEvent = std::function<void(TField& field, const TFieldValue& newValue)>;
  // Supplies the text of the field: for display (displayText) or for editing.
  using TGetTextEvent = std::function<void(TField& field, std::u16string& text, bool displayText)>;
  // Takes an edited text in place of SetAsString.
  using TSetTextEvent = std::function<void(TField& field, std::u16string_view text)>;

  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  const std::u16string& FieldName() const { return FFieldName; }
  // Only while the field belongs to no dataset or its dataset is closed.
  void SetFieldName(std::u16string name);
  TFieldType DataType() const { return FDataType; }
  TFieldKind FieldKind() const { return FFieldKind; }
  // Only while the field belongs to no dataset or its dataset is closed.
  void SetFieldKind(TFieldKind kind);
  // The number of the field definition a data field is bound to (from 1); 0 while the
  // dataset is closed and for calculated fields.
  int FieldNo() const { return FFieldNo; }
  // The field's position in its dataset's Fields.
  int Index() const { return FIndex; }
  int Size() const { return FSize; }
  void SetSize(int size);

  bool Required() const { return FRequired; }
  void SetRequired(bool required) { FRequired = required; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  // True when a value can be written now: the field is not read-only, its dataset is
  // open and can be modified, and a calculated field is being calculated or a data field
  // is a field of the component's records.
  bool CanModify() const;
  bool IsBlob() const { return IsBlobFieldType(FDataType); }

  // How bound controls show the field; changing one tells the dataset's data links that
  // the layout changed.
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  // The caption; empty means the field name (DisplayName gives whichever applies).
  const std::u16string& DisplayLabel() const { return FDisplayLabel; }
  void SetDisplayLabel(std::u16string label);
  const std::u16string& DisplayName() const {
    return FDisplayLabel.empty() ? FFieldName : FDisplayLabel;
  }
  // In characters; a default by type until set.
  int DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth(); }
  void SetDisplayWidth(int width);
  TAlignment Alignment() const { return FAlignmentSet ? FAlignment : DefaultAlignment(); }
  void SetAlignment(TAlignment alignment);

  // The value in the current record (see the class comment), as the field's kind.
  TFieldValue Value() const { return ReadValue(); }
  // Checks that the field can be written now, converts the value to the field's kind,
  // runs OnValidate, stores it, and tells the dataset (DataChanged).
  void SetValue(const TFieldValue& value);
  bool IsNull() const { return IsNullValue(Value()); }
  void Clear() { SetValue(TFieldValue{}); }

  std::u16string AsString() const;
  void SetAsString(std::u16string_view text) { SetValue(TFieldValue{std::u16string(text)}); }
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value) { SetValue(TFieldValue{int64_t{value}}); }
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t value) { SetValue(TFieldValue{value}); }
  double AsFloat() const;
  void SetAsFloat(double value) { SetValue(TFieldValue{value}); }
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetValue(TFieldValue{value}); }
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value) { SetValue(TFieldValue{value}); }

  // The text to edit (OnGetText, or AsString) and to show (OnGetText, or the display form,
  // which differs from AsString only for blobs). SetText goes through OnSetText when set,
  // else SetAsString.
  std::u16string Text() const;
  std::u16string DisplayText() const;
  void SetText(std::u16string_view text);

  // Asks the bound control that shows this field to take the focus.
  void FocusControl();
  // Tells the dataset that the field's value changed: OnChange, the modified mark, the
  // calculated fields and the data links. Field setters call it; so must whoever writes
  // a blob through a stream of CreateBlobStream.
  void DataChanged();

  TNotifyEvent OnChange;
  TValidateEvent OnValidate;
  TGetTextEvent OnGetText;
  TSetTextEvent OnSetText;

 protected:
  TField(TFieldType dataType, int size);

  // Reading the value from the dataset and storing a checked and converted one there
  // (then DataChanged); blob fields go through the blob stream instead.
  virtual TFieldValue ReadValue() const;
  virtual void StoreValue(const TFieldValue& value);
  // The value converted to the field's kind (null stays null); raises EDatabaseError when
  // it cannot be.
  virtual TFieldValue Coerce(const TFieldValue& value) const = 0;
  // The text of a value of the field's kind that is not null.
  virtual std::u16string FormatValue(const TFieldValue& value, bool displayText) const = 0;
  virtual int DefaultDisplayWidth() const { return 10; }
  virtual TAlignment DefaultAlignment() const { return taLeftJustify; }

  // Readings of a value of the field's kind that is not null as another kind.
  virtual int64_t ToLargeInt(const TFieldValue& value) const;
  virtual double ToFloat(const TFieldValue& value) const;
  virtual bool ToBoolean(const TFieldValue& value) const;
  virtual TDateTime ToDateTime(const TFieldValue& value) const;

  // The dataset; raises when the field belongs to none.
  TDataSet& CheckDataSet() const;
  // The text a value of any kind has in a text field: numbers in the default format
  // settings, booleans "True"/"False", moments as DateTimeToStr; bytes raise.
  std::u16string AnyValueToText(const TFieldValue& value) const;
  [[noreturn]] void AccessError(std::u16string_view typeName) const;
  // For number fields: true for null and for a text of spaces (both store null); raises
  // the access error for kinds that are no number (booleans, moments, bytes).
  bool IsBlankNumber(const TFieldValue& value, std::u16string_view typeName) const;
  [[noreturn]] void ConversionError(const char16_t* format, std::u16string_view text) const;
  // Tells the dataset's data links that the field's layout changed.
  void LayoutChanged();

 private:
  friend class TDataSet;
  friend class TFields;

  TDataSet* FDataSet = nullptr;
  std::u16string FFieldName;
  const TFieldType FDataType;
  TFieldKind FFieldKind = fkData;
  int FSize;
  int FFieldNo = 0;
  int FIndex = -1;
  int FOffset = 0;  // of a calculated field's slot in the calculated-field area
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  std::u16string FDisplayLabel;
  int FDisplayWidth = 0;
  TAlignment FAlignment = taLeftJustify;
  bool FAlignmentSet = false;
};

}  // namespace kx::data
