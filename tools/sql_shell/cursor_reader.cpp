/*
 * Turns the rows of a call-layer table handle into TCells. Open collects the field specs, the
 * record size and each column's data type, plus a collation for narrow memo columns, in vectors
 * indexed by column position; it must run before ReadAll. ReadAll walks the cursor from the first
 * record, loads each record image into FRecord, and ReadCell decodes every column from its offset.
 * Memo and blob contents are fetched with a separate call into FContent. ReadCell reports such
 * failures through FStatus, because it returns only a cell.
 */
#include "tools/sql_shell/cursor_reader.h"

#include "dataset/calls/engine_calls.h"
#include "dataset/calls/status.h"
#include "engine/types/collation.h"
#include "engine/types/data_type.h"
#include "platform/os/text.h"

namespace kx::sqlshell {

namespace {

using namespace vdb;

// An odd trailing byte is dropped: 5 bytes give 2 code units.
std::u16string FromUtf16Le(const std::vector<uint8_t>& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return text;
}

}  // namespace

bool IsWholeNumberType(int16_t code) {
  const TVdbDataType* type = TVdbDataType::GetDataType(code, false, kVdbMaxLevel);
  // Booleans are excluded by code even when the engine's type calls itself an integer type; an
  // unknown code gives false.
  return type != nullptr && type->IsIntegerType() && code != dtBoolean;
}

int TCursorReader::Open(int32_t tableHdl) {
  FTableHdl = tableHdl;
  if (const int status = VdbTableGetFieldSpecs(tableHdl, FSpecs); status < 0) return status;
  const int recordSize = VdbTableGetRecordSize(tableHdl);
  if (recordSize < 0) return recordSize;
  // A single zero-filled buffer of the record size is reused for every row.
  FRecord.assign(static_cast<size_t>(recordSize), 0);
  FTypes.clear();
  FCollations.clear();
  FColumns.clear();
  for (const TVdbFieldSpec& spec : FSpecs) {
    const TVdbDataType* type = nullptr;
    if (const int status = VdbTableGetDataType(tableHdl, spec.No, type); status < 0) {
      return status;
    }
    // A column whose type cannot be resolved fails Open as a whole.
    if (type == nullptr) return vsWrongColumnType;
    FTypes.push_back(type);
    const TVdbCollation* collation = nullptr;
    // Only narrow memos carry code-page text and need a collation, looked up from SelectOrLink,
    // with the engine's collation as the fallback.
    if (type->GetColumnType() == dtMemo) {
      collation = TVdbCollation::Find(spec.SelectOrLink);
      if (collation == nullptr) collation = &TVdbCollation::Engine();
    }
    FCollations.push_back(collation);
    const int16_t code = type->GetColumnType();
    // Whole numbers and floats are marked numeric, so the table output aligns them to the right.
    FColumns.push_back({ToUtf8(spec.Name), IsWholeNumberType(code) || code == dtFloat});
  }
  return 0;
}

int16_t TCursorReader::ColumnType(size_t column) const {
  return FTypes[column]->GetColumnType();
}

int TCursorReader::ReadAll(TResultSink& sink) {
  sink.Begin(FColumns);
  int64_t rows = 0;
  // One row of cells is reused for each row handed to the sink.
  std::vector<TCell> cells(FColumns.size());
  int32_t recNo = VdbTableFirst(FTableHdl);
  for (; recNo > 0; recNo = VdbTableMoveBy(FTableHdl, 1)) {
    if (const int status = VdbTableGetRecord(FTableHdl, FRecord); status < 0) return status;
    // Cleared before each row, so a blob failure in one row is not carried into the next.
    FStatus = 0;
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = ReadCell(i, recNo);
    if (FStatus < 0) return FStatus;
    sink.Row(cells);
    ++rows;
  }
  // Only vsRecordDoesNotExist counts as running out of rows; any other non-positive result is
  // returned, and End is not called.
  if (recNo != vsRecordDoesNotExist) return recNo;
  sink.End(rows);
  return 0;
}

TCell TCursorReader::ReadCell(size_t column, int32_t recNo) {
  const TVdbDataType& type = *FTypes[column];
  const int16_t code = type.GetColumnType();
  // Relation and unknown columns always read as NULL.
  if (code == dtRelation || code == dtUnknown) return {};
  TVdbDataValue value;
  // The value is bound to the column's bytes in the record image at its internal position.
  type.SetReference(value, FRecord.data() + FSpecs[column].InternalPosition);
  if (type.IsNull(value)) return {};
  // Tested before the switch, so every whole-number type, including record ids and links, goes
  // through GetInteger.
  if (IsWholeNumberType(code)) return IntegerCell(type.GetInteger(value));
  switch (code) {
    case dtFloat:
      return FloatCell(type.GetDouble(value));
    case dtBoolean:
      return BooleanCell(type.GetInteger(value) != 0);
    case dtDate:
      return DateCell(type.GetDate(value));
    case dtTime:
      // Engine ticks become milliseconds, the unit TimeCell takes.
      return TimeCell(type.GetTime(value) / kVdbTicksPerMillisecond);
    case dtDateTime: {
      const TVdbTimeStamp stamp = type.GetTimeStamp(value);
      return TimeStampCell(stamp.Date, stamp.Time);
    }
    case dtFixedBinary:
      return BlobCell(type.GetBytes(value));
    case dtMemo:
    case dtWideMemo:
    case dtBlob: {
      // The contents are not in the record image; they are fetched by record number and column
      // number into the reused FContent buffer.
      const int status = VdbTableGetBlob(FTableHdl, recNo, FSpecs[column].No, FContent);
      if (status < 0) {
        FStatus = status;
        return {};
      }
      if (code == dtBlob) return BlobCell(FContent);
      if (code == dtWideMemo) return TextCell(FromUtf16Le(FContent));
      // Narrow memo bytes go through the column's collation to UTF-16; TextCell then makes UTF-8.
      return TextCell(FCollations[column]->ToWide(
          std::string_view(reinterpret_cast<const char*>(FContent.data()), FContent.size())));
    }
    case dtEnum:
    case dtGuid:
      return TextCell(type.ConvertToString(value));
    default:
      // Every remaining type, such as strings, is read as a wide string.
      return TextCell(type.GetWideString(value));
  }
}

}  // namespace kx::sqlshell
