// Field values in record images, and memo and blob contents through TVdbBlobStream.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dataset/calls/engine_calls.h"
#include "dataset/components/vdb_dataset.h"
#include "dataset/components/vdb_fields.h"
#include "dataset/components/velmora_errors.h"
#include "engine/types/data_type.h"

namespace kx::dataset {
namespace {

using data::TDateTime;
using data::TFieldValue;

// Whenever the slot list is full, its capacity is raised by this many slots at once rather than
// leaving growth to push_back.
constexpr size_t kBlobSlotGrowth = 100;

// Year, month and day packed into one integer: month below 16 and day below 32 fit the low 9 bits,
// e.g. year 10, month 3, day 15 gives 10*512 + 3*32 + 15 = 5231.
int32_t PackDate(TDateTime value) {
  const data::TDateTimeParts parts = data::DecodeDateTime(value);
  return parts.Year * 512 + parts.Month * 32 + parts.Day;
}

// Reverses PackDate: 5231 gives 5231/512 = 10, (5231/32)%16 = 163%16 = 3, 5231%32 = 15; a
// combination that is no valid date yields a default TDateTime instead of raising.
TDateTime UnpackDate(int32_t packed) {
  TDateTime date;
  if (!data::TryEncodeDate(packed / 512, (packed / 32) % 16, packed % 32, date)) return {};
  return date;
}

// Milliseconds since midnight, e.g. 01:02:03.004 gives ((1*60+2)*60+3)*1000+4 = 3723004.
int32_t MillisecondsOfDay(TDateTime value) {
  const data::TDateTimeParts parts = data::DecodeDateTime(value);
  return ((parts.Hour * 60 + parts.Minute) * 60 + parts.Second) * 1000 + parts.Millisecond;
}

// A time of day is the fraction of a day, so the result has no date part.
TDateTime TimeOfDay(int64_t milliseconds) {
  return TDateTime{static_cast<double>(milliseconds) / data::kMsPerDay};
}

// The value of a column that is not null, in the form of the field kind the column maps to.
TFieldValue ReadValue(const vdb::TVdbDataType& type, const vdb::TVdbDataValue& value,
                      int16_t columnType) {
  // Enumeration, link and GUID columns go through the type's string conversion, not its wide
  // string; unmapped column types read as null.
  switch (columnType) {
    case vdb::dtChar:
    case vdb::dtString:
    case vdb::dtWideString:
      return TFieldValue{type.GetWideString(value)};
    case vdb::dtEnum:
    case vdb::dtLink:
    case vdb::dtGuid:
      return TFieldValue{type.ConvertToString(value)};
    case vdb::dtSmallInt:
    case vdb::dtByte:
    case vdb::dtInteger:
    case vdb::dtLargeInt:
    case vdb::dtAutoInc:
      return TFieldValue{type.GetInteger(value)};
    case vdb::dtBoolean:
      return TFieldValue{type.GetInteger(value) != 0};
    case vdb::dtFloat:
      return TFieldValue{type.GetDouble(value)};
    case vdb::dtDate:
      return TFieldValue{UnpackDate(type.GetDate(value))};
    case vdb::dtTime:
      // Plain time columns hold engine ticks; the integer division drops any part below a
      // millisecond.
      return TFieldValue{TimeOfDay(type.GetTime(value) / vdb::kVdbTicksPerMillisecond)};
    case vdb::dtDateTime: {
      const vdb::TVdbTimeStamp stamp = type.GetTimeStamp(value);
      // The time part of a time stamp is already in milliseconds, as WriteValue stores it, so no
      // tick conversion is applied here.
      return TFieldValue{data::CombineDateTime(UnpackDate(stamp.Date), TimeOfDay(stamp.Time))};
    }
    default:
      return {};
  }
}

// Integers are written in decimal; floats, booleans and dates give an empty text.
std::u16string TextOf(const TFieldValue& value) {
  if (const auto* text = std::get_if<std::u16string>(&value)) return *text;
  if (const auto* number = std::get_if<int64_t>(&value)) return Format(u"%d", {*number});
  return {};
}

// Floats round to the nearest integer (2.5 gives 3); text and dates give 0.
int64_t IntegerOf(const TFieldValue& value) {
  if (const auto* number = std::get_if<int64_t>(&value)) return *number;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (const auto* d = std::get_if<double>(&value)) return std::llround(*d);
  return 0;
}

double FloatOf(const TFieldValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  return static_cast<double>(IntegerOf(value));
}

// A value that is not a date is taken as a day count through FloatOf.
TDateTime MomentOf(const TFieldValue& value) {
  if (const auto* moment = std::get_if<TDateTime>(&value)) return *moment;
  return TDateTime{FloatOf(value)};
}

// Stores a value of the field kind (not null) into the column the reference points at.
void WriteValue(const vdb::TVdbDataType& type, vdb::TVdbDataValue& target, const TFieldValue& value,
                int16_t columnType) {
  // Must mirror ReadValue case for case so that a value written and read back keeps its form;
  // booleans are stored as 0 or 1.
  switch (columnType) {
    case vdb::dtChar:
    case vdb::dtString:
    case vdb::dtWideString:
      type.SetWideString(target, TextOf(value));
      break;
    case vdb::dtEnum:
    case vdb::dtLink:
    case vdb::dtGuid:
      type.ConvertFromString(target, TextOf(value));
      break;
    case vdb::dtSmallInt:
    case vdb::dtByte:
    case vdb::dtInteger:
    case vdb::dtLargeInt:
    case vdb::dtAutoInc:
    case vdb::dtBoolean:
      type.SetInteger(target, IntegerOf(value));
      break;
    case vdb::dtFloat:
      type.SetDouble(target, FloatOf(value));
      break;
    case vdb::dtDate:
      type.SetDate(target, PackDate(MomentOf(value)));
      break;
    case vdb::dtTime:
      // The product is formed in 64 bits because a full day of milliseconds times the tick factor
      // can exceed 32 bits.
      type.SetTime(target,
                   int64_t{MillisecondsOfDay(MomentOf(value))} * vdb::kVdbTicksPerMillisecond);
      break;
    case vdb::dtDateTime: {
      const TDateTime moment = MomentOf(value);
      type.SetTimeStamp(target, {PackDate(moment), MillisecondsOfDay(moment)});
      break;
    }
    default:
      // A column type with no mapping raises an engine error naming the type's SQL name.
      vdb::VdbRaise(44, {type.GetSqlName()});
  }
}

}  // namespace

// A buffer with a negative record number (cleared, nothing fetched) reads null in every field, as
// does a column without a data type.
TFieldValue TVdbDataSet::GetFieldData(const data::TField& field, data::TRecordBuffer buffer) {
  const TVdbFieldDefVdb& column = ColumnOf(field);
  if (RecInfo(buffer).RecordNo < 0 || column.DataType == nullptr) return {};
  try {
    vdb::TVdbDataValue value;
    // The value refers into the buffer's record image at the column's position, so reading it
    // copies nothing out of the buffer.
    column.DataType->SetReference(value, buffer + column.Position);
    if (column.DataType->IsNull(value)) return {};
    return ReadValue(*column.DataType, value, column.FieldType);
  } catch (const Exception& e) {
    // Engine errors are reported as database errors prefixed with the field name.
    data::DatabaseError(Format(u"%s: %s", {field.FieldName(), e.Message()}), this);
  }
}

void TVdbDataSet::SetFieldData(const data::TField& field, data::TRecordBuffer buffer,
                               const TFieldValue& value) {
  const TVdbFieldDefVdb& column = ColumnOf(field);
  // Only columns the engine describes with a data type can be written.
  if (column.DataType == nullptr) data::DatabaseError(data::msg::kNotSupported, this);
  try {
    vdb::TVdbDataValue target;
    column.DataType->SetReference(target, buffer + column.Position);
    // A null value lets the type decide between null and the column's default.
    if (data::IsNullValue(value)) {
      column.DataType->SetNullOrDefault(target);
    } else {
      WriteValue(*column.DataType, target, value, column.FieldType);
    }
  } catch (const Exception& e) {
    data::DatabaseError(Format(u"%s: %s", {field.FieldName(), e.Message()}), this);
  }
}

// ---- Memo and blob contents ------------------------------------------------------------------

TVdbDataSet::TBlobEntry& TVdbDataSet::BlobEntry(data::TRecordBuffer buffer, int fieldNo,
                                                bool empty) {
  // Slot -1 means the buffer has no cache yet: a freed slot is reused first (last freed first),
  // otherwise a new cache is appended.
  int32_t& slot = BlobSlot(buffer);
  if (slot < 0) {
    if (!FFreeBlobSlots.empty()) {
      slot = FFreeBlobSlots.back();
      FFreeBlobSlots.pop_back();
    } else {
      if (FBlobInfoList.size() == FBlobInfoList.capacity()) {
        FBlobInfoList.reserve(FBlobInfoList.size() + kBlobSlotGrowth);
      }
      FBlobInfoList.push_back(std::make_unique<TBlobCache>());
      slot = static_cast<int32_t>(FBlobInfoList.size() - 1);
    }
  }
  TBlobCache& cache = *FBlobInfoList[static_cast<size_t>(slot)];
  // The cache is searched linearly by field number, one entry per memo or blob field the buffer
  // has opened.
  auto found = std::find_if(cache.begin(), cache.end(), [&](const std::unique_ptr<TBlobEntry>& e) {
    return e->FieldNo == fieldNo;
  });
  TBlobEntry* entry = found != cache.end() ? found->get() : nullptr;
  if (entry == nullptr) {
    entry = cache.emplace_back(std::make_unique<TBlobEntry>()).get();
    entry->FieldNo = fieldNo;
  } else if (entry->Changed || (FCacheBlobs && !empty)) {
    if (empty) {
      entry->Data.clear();
      entry->Changed = true;
    }
    return *entry;
  }
  // Not cached yet (or not kept between reads): the content as stored.
  entry->Data.clear();
  // An entry opened for writing counts as changed even before anything is written, so the emptied
  // content is written back.
  entry->Changed = empty;
  const int32_t recNo = RecInfo(buffer).RecordNo;
  // Record numbers 0 (not stored yet) and -1 (nothing fetched) have no stored content to fetch.
  if (!empty && recNo > 0) {
    Check(msg::kFetchingRecords, vdb::VdbTableGetBlob(FTableHdl, recNo, fieldNo, entry->Data));
  }
  return *entry;
}

// The entries are cleared and the slot returned to the free list; a slot outside the list is only
// reset to -1.
void TVdbDataSet::DropBlobCache(data::TRecordBuffer buffer) {
  int32_t& slot = BlobSlot(buffer);
  if (slot < 0) return;
  if (static_cast<size_t>(slot) < FBlobInfoList.size()) {
    FBlobInfoList[static_cast<size_t>(slot)]->clear();
    FFreeBlobSlots.push_back(slot);
  }
  slot = -1;
}

std::unique_ptr<data::TStream> TVdbDataSet::InternalCreateBlobStream(data::TField& field,
                                                                     data::TRecordBuffer buffer,
                                                                     data::TBlobStreamMode mode) {
  return std::make_unique<TVdbBlobStream>(*this, field, buffer, mode);
}

// Only bmWrite starts from empty content; other writable modes start from the cached or stored
// content, and bmRead refuses writes.
TVdbBlobStream::TVdbBlobStream(TVdbDataSet& dataSet, data::TField& field,
                               data::TRecordBuffer buffer, data::TBlobStreamMode mode)
    : FEntry(dataSet.BlobEntry(buffer, field.FieldNo(), mode == data::bmWrite)),
      FWritable(mode != data::bmRead) {}

int64_t TVdbBlobStream::Read(void* buffer, int64_t count) {
  // The count is clamped to what remains after the position, so a position at or past the end, or
  // a negative count, reads nothing.
  const int64_t n = std::clamp<int64_t>(Size() - FPosition, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, FEntry.Data.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TVdbBlobStream::Write(const void* buffer, int64_t count) {
  if (!FWritable) data::DatabaseError(data::msg::kNotEditing);
  if (count <= 0) return 0;
  // Writing past the end extends the content to cover the written range.
  if (FPosition + count > Size()) FEntry.Data.resize(static_cast<size_t>(FPosition + count));
  std::memcpy(FEntry.Data.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition += count;
  FEntry.Changed = true;
  return count;
}

int64_t TVdbBlobStream::Seek(int64_t offset, data::TSeekOrigin origin) {
  const int64_t base = origin == data::soBeginning ? 0
                       : origin == data::soCurrent ? FPosition
                                                   : Size();
  // Only a position before the start is refused; one past the end is allowed and the next write
  // extends the content up to it.
  if (base + offset < 0) data::DatabaseError(u"Stream position before its start");
  FPosition = base + offset;
  return FPosition;
}

void TVdbBlobStream::SetSize(int64_t size) {
  if (!FWritable) data::DatabaseError(data::msg::kNotEditing);
  // A negative size empties the content; the position is pulled back so that it never lies beyond
  // the new end.
  FEntry.Data.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  FPosition = std::min(FPosition, Size());
  FEntry.Changed = true;
}

int64_t TVdbBlobStream::Size() {
  // The size is that of the shared cache entry, so every stream on the same buffer and field sees
  // the same length.
  return static_cast<int64_t>(FEntry.Data.size());
}

}  // namespace kx::dataset
