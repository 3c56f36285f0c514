#include "storage/index/index_definition.h"

#include <algorithm>

#include "platform/locale/code_page.h"
#include "storage/fs/byte_order.h"

namespace vdb {

namespace {
constexpr size_t kEntrySize = 5;
constexpr uint16_t kCalculatedMark = 0xFFFF;
constexpr uint16_t kDescendingBit = 0x8000;
constexpr uint8_t kUniqueFlag = 0xFF;
// The 8-bit text of a computed index's source is in the engine's code page.
constexpr uint16_t kSourceCodePage = 1252;

const kx::locale::TCodePage& SourceCodePage() {
  return *kx::locale::TCodePage::Find(kSourceCodePage);
}

// The source as one byte per character; false when it is too long or holds a character the
// code page does not (which would not read back as written).
bool EncodeSource(std::u16string_view source, std::string& bytes) {
  if (source.size() > kVdbIndexVectorMaxSource) return false;
  const kx::locale::TCodePage& page = SourceCodePage();
  bytes.clear();
  for (const char16_t c : source) {
    const uint8_t byte = page.CharToByte(c);
    if (page.ByteToChar(byte) != c) return false;
    bytes.push_back(static_cast<char>(byte));
  }
  return true;
}

bool WriteComputed(const TVdbIndexDefinition& def, uint8_t* p) {
  std::string bytes;
  if (!EncodeSource(def.Source, bytes)) return false;
  StoreLE16(p, kCalculatedMark);
  StoreLE16(p + 2, def.ResultSize);
  p[4] = def.ResultType;
  p[5] = static_cast<uint8_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), p + 6);
  return true;
}

bool WriteParts(const TVdbIndexDefinition& def, uint8_t* p) {
  if (def.Parts.size() > kVdbIndexVectorMaxParts) return false;
  for (const TVdbIndexPart& part : def.Parts) {
    // Column 0 would end the list early and a number with bit 15 would read as descending.
    if (part.ColumnNo == 0 || part.ColumnNo >= kDescendingBit) return false;
    StoreLE16(p, static_cast<uint16_t>(part.ColumnNo | (part.Descending ? kDescendingBit : 0)));
    StoreLE16(p + 2, part.Size);
    p[4] = part.ColumnType;
    p += kEntrySize;
  }
  if (def.Parts.size() < kVdbIndexVectorMaxParts) p[4] = def.IsUnique ? kUniqueFlag : 0;
  return true;
}

bool ReadComputed(const uint8_t* p, TVdbIndexDefinition& def) {
  def.IsCalculated = true;
  def.ResultSize = LoadLE16(p + 2);
  def.ResultType = p[4];
  const size_t length = std::min<size_t>(p[5], kVdbIndexVectorMaxSource);
  def.Source =
      SourceCodePage().ToUnicode(std::string_view(reinterpret_cast<const char*>(p + 6), length));
  def.ItemSize = 4 + def.ResultSize;
  return p[5] != 0 && p[5] <= kVdbIndexVectorMaxSource;
}

bool ReadParts(const uint8_t* p, TVdbIndexDefinition& def) {
  bool sound = true;
  def.ItemSize = 4;
  for (size_t i = 0; i < kVdbIndexVectorMaxParts; ++i, p += kEntrySize) {
    const uint16_t column = LoadLE16(p);
    if (column == 0) {
      def.IsUnique = p[4] != 0;
      break;
    }
    TVdbIndexPart part;
    part.ColumnNo = column & ~kDescendingBit;
    part.Descending = (column & kDescendingBit) != 0;
    part.Size = LoadLE16(p + 2);
    part.ColumnType = p[4];
    // Only the number 0 ends the list; column 0 marked descending is damage, kept as read.
    if (part.ColumnNo == 0) sound = false;
    def.Parts.push_back(part);
    def.ItemSize += part.Size;
  }
  return sound;
}

}  // namespace

bool VdbWriteIndexVector(const TVdbIndexDefinition& def,
                         std::span<uint8_t, kVdbIndexVectorSize> vector) {
  std::fill(vector.begin(), vector.end(), uint8_t{0});
  const bool written =
      def.IsCalculated ? WriteComputed(def, vector.data()) : WriteParts(def, vector.data());
  if (!written) std::fill(vector.begin(), vector.end(), uint8_t{0});
  return written;
}

bool VdbReadIndexVector(std::span<const uint8_t, kVdbIndexVectorSize> vector,
                        TVdbIndexDefinition& def) {
  def = TVdbIndexDefinition();
  const uint8_t* p = vector.data();
  return LoadLE16(p) == kCalculatedMark ? ReadComputed(p, def) : ReadParts(p, def);
}

}  // namespace vdb
