/*
 * Builds and parses the fixed-size index-name area of a table header. The encoder writes the
 * count, pads each name's entry with zeros to its fixed size, and pads the whole area to the
 * level's size; the decoder reads the same layout, skipping each entry's unused tail. Reads go
 * through a field reader whose failures raise 134; the encoder raises 67 or 176.
 */
#include "storage/table/index_name_area.h"

#include "platform/locale/code_page.h"
#include "storage/errors/engine_error.h"
#include "storage/table/field_stream.h"

namespace vdb {

namespace {

// Engine error numbers raised here.
constexpr int kCorrupt = 134;
constexpr int kTooManyIndexes = 67;
constexpr int kInvalidIndexName = 176;

// A 2-byte unit count plus 44 UTF-16 units.
constexpr int32_t kWideEntrySize = 2 + 2 * kMaxIndexNameLength;  // 90
// A length byte plus 44 bytes in the code page.
constexpr int32_t kShortEntrySize = 1 + kMaxIndexNameLength;     // 45
constexpr int kFirstWideLevel = 5;

bool IsWide(int level) {
  return level >= kFirstWideLevel;
}

int32_t EntrySize(int level) {
  return IsWide(level) ? kWideEntrySize : kShortEntrySize;
}

}  // namespace

int MaxIndexNames(int level) {
  // Levels 4 to 6 hold 50 names, levels 2 and 3 hold 15.
  if (IsWide(level) || level == 4) return 50;
  return 15;
}

int32_t IndexNameAreaSize(int level) {
  if (IsWide(level)) return kIndexNameAreaSize;
  // 2 + 15 × 45 = 677 bytes at levels 2 and 3, 2 + 50 × 45 = 2252 at level 4.
  return 2 + MaxIndexNames(level) * kShortEntrySize;
}

std::vector<uint8_t> EncodeIndexNameArea(int level, const std::vector<std::u16string>& names,
                                         const kx::locale::TCodePage& codePage) {
  if (names.size() > static_cast<size_t>(MaxIndexNames(level))) VdbRaise(kTooManyIndexes);
  TVdbFieldWriter writer;
  writer.U16(static_cast<uint16_t>(names.size()));
  for (const std::u16string& name : names) {
    // The entry's end is fixed before writing so that any name, however short, is padded to a
    // whole entry.
    const size_t entryEnd = writer.Size() + static_cast<size_t>(EntrySize(level));
    if (IsWide(level)) {
      if (name.size() > kMaxIndexNameLength) VdbRaise(kInvalidIndexName, {name});
      writer.WideString(name);
    } else {
      // At 8-bit levels the limit applies to the converted bytes, not to the UTF-16 units.
      const std::string bytes = codePage.FromUnicode(name);
      if (bytes.size() > kMaxIndexNameLength) VdbRaise(kInvalidIndexName, {name});
      writer.ShortString(bytes, kMaxIndexNameLength);
    }
    writer.Zeros(entryEnd - writer.Size());
  }
  writer.Zeros(static_cast<size_t>(IndexNameAreaSize(level)) - writer.Size());
  return std::move(writer.Data());
}

std::vector<std::u16string> DecodeIndexNameArea(int level, const uint8_t* area, size_t size,
                                                const kx::locale::TCodePage& codePage) {
  TVdbFieldReader reader(area, size, kCorrupt);
  const int16_t count = reader.I16();
  // The count is read signed, so a value of 0x8000 or above fails here as negative.
  if (count < 0 || count > MaxIndexNames(level)) reader.Fail();
  std::vector<std::u16string> names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int64_t entryEnd = reader.Position() + EntrySize(level);
    // The whole entry must be present before any part of it is read, so a cut-off area fails as
    // corrupt.
    reader.Require(EntrySize(level));
    if (IsWide(level)) {
      const uint16_t length = reader.U16();
      if (length > kMaxIndexNameLength) reader.Fail();
      names.push_back(reader.WideChars(length));
    } else {
      names.push_back(codePage.ToUnicode(reader.ShortString(kMaxIndexNameLength)));
    }
    reader.Skip(entryEnd - reader.Position());
  }
  return names;
}

}  // namespace vdb
