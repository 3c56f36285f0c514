/*
 * Reads and writes table-file headers of levels 2 to 4: column descriptors in level-specific
 * layouts, the password field, at level 4 an encrypted check string, then enum names,
 * calculations, ranges, level-4 constraints, and the record-id index vector with the next id.
 * WriteLegacyTable starts with the magic and level; ReadLegacyTable begins at the field after them
 * and consumes the rest in the order the writer emits it. Reading checks the key right after the
 * descriptors, then names the columns and folds type-14 and type-15 gap descriptors into
 * skipped-byte counts. Writing first expands those counts into gap descriptors and runs every
 * check before producing bytes.
 */
#include "storage/table/legacy_table_format.h"

#include <algorithm>
#include <limits>
#include <set>

#include "platform/locale/code_page.h"
#include "platform/os/format.h"
#include "platform/os/text.h"
#include "storage/crypto/cryptor.h"
#include "storage/crypto/password.h"
#include "storage/errors/engine_error.h"
#include "storage/table/data_file_kind.h"
#include "storage/table/field_stream.h"
#include "storage/table/index_name_area.h"
#include "storage/table/table_description_format.h"

namespace vdb {

namespace {

// Engine error numbers passed to VdbRaise.
constexpr int kBadCredentials = 38;
constexpr int kInvalidParameter = 49;
constexpr int kTooManyColumns = 59;
constexpr int kExpressionTooLong = 75;
constexpr int kUnsupportedFeature = 117;
constexpr int kZeroFieldSize = 143;
constexpr int kInvalidIdentifier = 173;
constexpr int kInvalidPassword = 186;

// Level 2: 2 zero bytes, a 41-byte name, size, extra and a type-and-nibble byte (2 + 41 + 3 = 46);
// level 3 widens size and extra to 16 bits and adds 5 zero bytes (2 + 41 + 2 + 2 + 1 + 1 + 5 =
// 54).
constexpr int kLevel2DescriptorSize = 46;
constexpr int kLevel3DescriptorSize = 54;
constexpr int kColumnNameLength = 40;
constexpr int kLevel2LinkNameLength = 35;
constexpr int kLanguageCodeLength = 3;
constexpr int kEnumNameLength = 20;
constexpr int kMaxEnumValues = 15;
constexpr int kCalculationLength = 255;
constexpr int kRangeSize = 16;
constexpr int kIndexVectorSize = 50;
// Indices of the check-string units that hold the record size and the column count.
constexpr int kCheckRecordSizeUnit = 7;
constexpr int kCheckColumnCountUnit = 31;
constexpr int kTimeExtra = 5;
// Float descriptors store the scale plus 240: scale 2 is written as 0xF2, and the reader's low
// nibble gives 2 back.
constexpr int kFloatExtraBase = 240;
constexpr uint16_t kColumnCountMask = 0x7FFF;
// In a level-4 options word this bit marks new-style options that are taken as stored; otherwise
// the low nibble is decoded as at levels 2 and 3.
constexpr uint32_t kNewStyleOptions = 0x80;
// The nibble bit meaning no-link-index for record-id and link columns, and nullable for others.
constexpr uint8_t kNibbleFlag = 0x08;
constexpr uint8_t kSkippedType = 14;
constexpr uint8_t kOtherSkippedType = 15;
constexpr uint8_t kMaxLevel2Type = 15;
constexpr int kMaxLevel2Size = 256;

// One column descriptor as the stream holds it.
struct RawColumn {
  // enumCount is read from the descriptor while the enum names come later in the stream; skipped
  // marks gap descriptors of type 14 or 15.
  TVdbStoredColumn column;
  uint16_t enumCount = 0;
  bool skipped = false;
};

// The record id never takes nulls; below level 4 char and string columns cannot be nullable
// either.
bool MayBeNullable(uint8_t type, int level) {
  if (type == sctRecordId) return false;
  if (level >= 4) return true;
  return type != sctChar && type != sctString && type != sctWideString;
}

bool TypeHasNullByte(uint8_t type) {
  // These types get no null byte when nullable; every other type does.
  switch (type) {
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 17:
    case 19:
      return false;
    default:
      return true;
  }
}

bool FlagMeansNoLinkIndex(uint8_t type) {
  return type == sctRecordId || type == sctLink;
}

// The low three bits carry over unchanged; the flag bit turns into no-link-index or nullable by
// type, and is dropped for a type that may not be nullable. E.g. nibble 0x09 on a record-id column
// gives options 1 plus no-link-index.
uint32_t OptionsFromNibble(uint8_t nibble, uint8_t type, int level) {
  uint32_t options = nibble & 0x07u;
  if ((nibble & kNibbleFlag) == 0) return options;
  if (FlagMeansNoLinkIndex(type)) return options | kColumnOptionNoLinkIndex;
  if (MayBeNullable(type, level)) {
    options |= kColumnOptionNullable;
    if (TypeHasNullByte(type)) options |= kColumnOptionNullByte;
  }
  return options;
}

// The null-byte option is not stored; OptionsFromNibble derives it again from the type. Option
// bits above the low three, other than the flag bit, do not survive.
uint8_t NibbleFromOptions(uint32_t options, uint8_t type) {
  auto nibble = static_cast<uint8_t>(options & 0x07u);
  const uint32_t flagBit =
      FlagMeansNoLinkIndex(type) ? kColumnOptionNoLinkIndex : kColumnOptionNullable;
  if ((options & flagBit) != 0) nibble |= kNibbleFlag;
  return nibble;
}

// String lengths follow from the size: the null byte and the length prefix come off.
uint16_t DerivedMaxLength(uint8_t type, uint16_t size, uint32_t options) {
  const int nullByte = (options & kColumnOptionNullByte) != 0 ? 1 : 0;
  const int bytes = size - nullByte;
  // A string prefix is 1 byte up to 256 bytes and 2 beyond: size 21 with a null byte leaves 20
  // bytes and a length of 19; size 300 without one gives 298. A wide string of 42 bytes holds (42
  // - 2) / 2 = 20 units.
  if (type == sctString) return static_cast<uint16_t>(std::max(0, bytes - (bytes <= 256 ? 1 : 2)));
  if (type == sctWideString) return static_cast<uint16_t>(std::max(0, (bytes - 2) / 2));
  return 0;
}

bool IsLinkType(uint8_t type) {
  return type == sctLink || type == sctRelation;
}

bool IsNameChar(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
    return true;
  }
  return c == u'_' || c == u'.' ||
         std::u16string_view(u"ÄÖÜäöüß").find(c) != std::u16string_view::npos;
}

// Levels 2 and 3 write a link as "NAME(TABLE)": the table between the parentheses, the
// name from the leading run of name characters without trailing underscores.
void SplitLinkName(std::u16string& name, std::u16string& linkedTable) {
  // Without both parentheses the name is left as it is.
  const size_t open = name.find(u'(');
  if (open == std::u16string::npos) return;
  const size_t close = name.find(u')', open + 1);
  if (close == std::u16string::npos) return;
  linkedTable = name.substr(open + 1, close - open - 1);
  // E.g. "ITEM_(STOCK)": the table is "STOCK", the leading run is "ITEM_", and dropping the
  // underscore leaves "ITEM".
  size_t end = 0;
  while (end < name.size() && IsNameChar(name[end])) ++end;
  while (end > 0 && name[end - 1] == u'_') --end;
  name.resize(end);
}

// Level 4 descriptors vary in length: a counted name, size less one, type, a 32-bit options word,
// then one field that depends on the type. Levels 2 and 3 are fixed-size records.
RawColumn ReadDescriptor(int level, TVdbFieldReader& r, const kx::locale::TCodePage& cp) {
  RawColumn raw;
  TVdbStoredColumn& c = raw.column;
  if (level == 4) {
    c.Name = cp.ToUnicode(r.CountedString());
    c.Size = static_cast<uint16_t>(r.U16() + 1);
    c.ColumnType = r.U8();
    const uint32_t options = r.U32();
    c.Options = (options & kNewStyleOptions) != 0
                    ? options & ~kNewStyleOptions
                    : OptionsFromNibble(static_cast<uint8_t>(options & 0x0F), c.ColumnType, level);
    if (IsLinkType(c.ColumnType)) {
      c.LinkedTable = cp.ToUnicode(r.CountedString());
    } else if (c.ColumnType == sctFloat) {
      c.Scale = static_cast<uint8_t>(r.U16() & 0x0F);
    } else if (c.ColumnType == sctTime) {
      c.Precision = static_cast<uint8_t>(r.U16() & 0x0F);
    } else if (c.ColumnType == sctEnum) {
      raw.enumCount = r.U16() & 0x0F;
    }
  } else {
    // The whole fixed descriptor must be present before reading.
    r.Require(level == 2 ? kLevel2DescriptorSize : kLevel3DescriptorSize);
    // Two leading bytes, written as zeros.
    r.Skip(2);
    c.Name = cp.ToUnicode(r.ShortString(kColumnNameLength));
    uint16_t sizeLessOne = 0;
    uint16_t extra = 0;
    uint8_t nibble = 0;
    if (level == 2) {
      sizeLessOne = r.U8();
      extra = r.U8();
      const uint8_t typeAndNibble = r.U8();
      c.ColumnType = typeAndNibble & 0x0F;
      nibble = typeAndNibble >> 4;
    } else {
      sizeLessOne = r.U16();
      extra = r.U16();
      c.ColumnType = r.U8();
      nibble = r.U8();
      r.Skip(5);
    }
    c.Size = static_cast<uint16_t>(sizeLessOne + 1);
    c.Options = OptionsFromNibble(nibble & 0x0F, c.ColumnType, level);
    if (IsLinkType(c.ColumnType)) SplitLinkName(c.Name, c.LinkedTable);
    if (c.ColumnType == sctFloat) c.Scale = extra & 0x0F;
    // These levels store no time precision: a size of up to 3 gives 2, a larger size 3.
    if (c.ColumnType == sctTime) c.Precision = sizeLessOne < 3 ? 2 : 3;
    if (c.ColumnType == sctEnum) raw.enumCount = extra & 0x0F;
  }
  raw.skipped = c.ColumnType == kSkippedType || c.ColumnType == kOtherSkippedType;
  // Gap descriptors run through the same derivation; only string types get a nonzero length.
  c.MaxLength = DerivedMaxLength(c.ColumnType, c.Size, c.Options);
  return raw;
}

// Unnamed columns become "Column%d" (descriptor position from 1, plus one); a name equal to
// an earlier one (letter case aside) gets "_2", "_3", ..., its base cut so that the result
// stays within 40 characters.
void NameColumns(std::vector<RawColumn>& raws) {
  // Names are compared in ASCII upper case, so "Name" and "NAME" collide; gap descriptors are
  // neither named nor counted.
  std::set<std::u16string> used;
  for (size_t i = 0; i < raws.size(); ++i) {
    if (raws[i].skipped) continue;
    std::u16string& name = raws[i].column.Name;
    if (name.empty()) name = kx::Format(u"Column%d", {static_cast<int64_t>(i) + 2});
    if (used.count(kx::AsciiUpper(name)) != 0) {
      for (int n = 2;; ++n) {
        const std::u16string suffix = kx::Format(u"_%d", {n});
        std::u16string base = name;
        // E.g. a duplicate name of 40 characters becomes its first 38 plus "_2".
        if (base.size() + suffix.size() > kColumnNameLength) {
          base.resize(kColumnNameLength - suffix.size());
        }
        if (used.count(kx::AsciiUpper(base + suffix)) == 0) {
          name = base + suffix;
          break;
        }
      }
    }
    used.insert(kx::AsciiUpper(name));
  }
}

// Decides the method from the unscrambled password field and checks the key against it.
void CheckPassword(int level, const std::string& field, TkvCryptor& cryptor,
                   const kx::locale::TCodePage& cp) {
  const std::u16string text = cp.ToUnicode(field);
  // A marker in the field fixes the method; with no marker, a non-empty field means protection
  // from level 4 on or when the cryptor cannot be classic, else classic1, and an empty field
  // leaves emNone.
  TkvEncryptionMethod method = MethodOfShortPasswordField(text);
  const bool marker = method != emNone;
  if (!marker && !text.empty()) {
    method = level >= 4 || !cryptor.CanBeClassic() ? emProtection : emClassic1;
  }
  cryptor.SetEncryptionMethod(method);
  try {
    if (!cryptor.Initialize()) VdbRaise(kBadCredentials);
    // Without a marker the field is rebuilt from the cryptor's key and must match byte for byte.
    if (!marker && cp.FromUnicode(ShortPasswordField(cryptor, level)) != field) {
      VdbRaise(kBadCredentials);
    }
  } catch (const EVdbEngine&) {
    throw;
  } catch (const std::exception&) {
    VdbRaise(kBadCredentials);
  }
}

void ReadCheckString(TVdbFieldReader& r, TkvCryptor& cryptor, uint16_t recordSize,
                     uint16_t columnCount) {
  if (r.U16() != kCheckStringLength) VdbRaise(kBadCredentials);
  // The units are decrypted whenever the cryptor has an encryption, then read little-endian; units
  // 7 and 31 must equal the header's record size and column count, so a wrong key fails with 38.
  std::vector<uint8_t> units = r.Bytes(2 * kCheckStringLength);
  if (TVdbEncryption* encryption = cryptor.Encryption()) {
    encryption->DecryptBlock(units.data(), static_cast<int32_t>(units.size()));
  }
  auto unit = [&](int i) { return static_cast<uint16_t>(units[2 * i] | units[2 * i + 1] << 8); };
  if (unit(kCheckRecordSizeUnit) != recordSize || unit(kCheckColumnCountUnit) != columnCount) {
    VdbRaise(kBadCredentials);
  }
}

// --- writing ----------------------------------------------------------------------------

// The descriptors to write: the columns, with skipped bytes as unnamed type-14 columns.
std::vector<TVdbStoredColumn> DescriptorsToWrite(int level, const TVdbTableDescription& d) {
  // Level 2 stores size less one in a byte, so gaps there are split into pieces of at most 256:
  // 600 skipped bytes become 256, 256 and 88.
  const int maxPiece = level == 2 ? kMaxLevel2Size : std::numeric_limits<uint16_t>::max();
  std::vector<TVdbStoredColumn> out;
  auto addSkipped = [&](int bytes) {
    while (bytes > 0) {
      TVdbStoredColumn gap;
      gap.ColumnType = kSkippedType;
      gap.Size = static_cast<uint16_t>(std::min(bytes, maxPiece));
      bytes -= gap.Size;
      out.push_back(std::move(gap));
    }
  };
  for (const TVdbStoredColumn& column : d.Columns) {
    addSkipped(column.SkippedBytesBefore);
    out.push_back(column);
  }
  addSkipped(d.SkippedTrailingBytes);
  return out;
}

void CheckWritable(int level, const TVdbTableDescription& d,
                   const std::vector<TVdbStoredColumn>& descriptors, std::u16string_view tableName,
                   const kx::locale::TCodePage& cp) {
  // The column limit counts gap descriptors as well as real columns.
  if (descriptors.empty() || descriptors.size() > kMaxColumnCount) VdbRaise(kTooManyColumns);
  const int32_t recordSize = d.RecordSize();
  if (recordSize > std::numeric_limits<uint16_t>::max()) VdbRaise(kTooManyColumns);
  if (recordSize == 0 || d.Columns.empty()) {
    // The error names the first column, or nothing when there are no columns.
    VdbRaise(kZeroFieldSize, {d.Columns.empty() ? u"" : d.Columns.front().Name});
  }
  if (level == 4 && d.Capacity <= 0) VdbRaise(kInvalidParameter, {u"Capacity"});
  if (!d.UserTypes.empty()) VdbRaise(kUnsupportedFeature, {tableName, u"User types"});
  // The collation must fit the 3-byte language code, and level 2 has no field for it.
  if (cp.FromUnicode(d.CollationName).size() > kLanguageCodeLength ||
      (level == 2 && !d.CollationName.empty())) {
    VdbRaise(kUnsupportedFeature, {tableName, u"Collation"});
  }
  if (level < 4 && (!d.CandidateKeys.empty() || !d.Checks.empty() || !d.ForeignKeys.empty())) {
    VdbRaise(kUnsupportedFeature, {tableName, u"Constraints"});
  }
  for (const TVdbStoredColumn& c : descriptors) {
    // Level 2 keeps the type in a nibble and the size less one in a byte, so types above 15 and
    // sizes outside 1 to 256 cannot be stored.
    if (level == 2 && (c.ColumnType > kMaxLevel2Type || c.Size > kMaxLevel2Size || c.Size == 0)) {
      VdbRaise(kUnsupportedFeature,
               {c.Name, c.ColumnType > kMaxLevel2Type ? u"Data type" : u"Column size"});
    }
    // A calculation on a column not marked calculated is a default value, which these levels
    // cannot store.
    if (level < 4 && !c.Calculation.empty() && (c.Options & kColumnOptionCalculated) == 0) {
      VdbRaise(kUnsupportedFeature, {c.Name, u"Default value"});
    }
    if (c.ColumnType == sctEnum) {
      if (c.EnumNames.size() > kMaxEnumValues) {
        VdbRaise(kUnsupportedFeature, {c.Name, u"Enum value count"});
      }
      for (const std::u16string& name : c.EnumNames) {
        if (cp.FromUnicode(name).size() > kEnumNameLength) {
          VdbRaise(kUnsupportedFeature, {c.Name, u"Enum value length"});
        }
      }
    }
  }
}

void WriteDescriptor(int level, TVdbFieldWriter& w, const TVdbStoredColumn& c,
                     const kx::locale::TCodePage& cp) {
  // The subject names the column in any error the writer raises while writing it.
  w.SetSubject(c.Name);
  const uint16_t sizeLessOne = static_cast<uint16_t>(c.Size - 1);
  if (level == 4) {
    w.CountedString(cp.FromUnicode(c.Name));
    w.U16(sizeLessOne);
    w.U8(c.ColumnType);
    // The new-style bit makes ReadDescriptor take the options as written.
    w.U32(c.Options | kNewStyleOptions);
    if (IsLinkType(c.ColumnType)) {
      w.CountedString(cp.FromUnicode(c.LinkedTable));
    } else if (c.ColumnType == sctFloat) {
      w.U16(c.Scale);
    } else if (c.ColumnType == sctTime) {
      w.U16(c.Precision);
    } else if (c.ColumnType == sctEnum) {
      w.U16(static_cast<uint16_t>(c.EnumNames.size()));
    }
    return;
  }
  std::u16string name = c.Name;
  // At levels 2 and 3 a link's table goes into the name as "NAME(TABLE)", which SplitLinkName
  // takes apart; level 2 allows only 35 bytes for it.
  if (IsLinkType(c.ColumnType)) name += u"(" + c.LinkedTable + u")";
  const std::string nameBytes = cp.FromUnicode(name);
  const size_t maxName =
      level == 2 && IsLinkType(c.ColumnType) ? kLevel2LinkNameLength : kColumnNameLength;
  if (nameBytes.size() > maxName) VdbRaise(kInvalidIdentifier, {name});
  uint16_t extra = 0;
  if (c.ColumnType == sctTime) extra = kTimeExtra;
  if (c.ColumnType == sctFloat) extra = static_cast<uint16_t>(c.Scale + kFloatExtraBase);
  if (c.ColumnType == sctEnum) extra = static_cast<uint16_t>(c.EnumNames.size());
  const uint8_t nibble = NibbleFromOptions(c.Options, c.ColumnType);
  // The two bytes ReadDescriptor skips.
  w.Zeros(2);
  w.ShortString(nameBytes, kColumnNameLength);
  if (level == 2) {
    w.U8(static_cast<uint8_t>(sizeLessOne));
    w.U8(static_cast<uint8_t>(extra));
    w.U8(static_cast<uint8_t>(nibble << 4 | (c.ColumnType & 0x0F)));
  } else {
    w.U16(sizeLessOne);
    w.U16(extra);
    w.U8(c.ColumnType);
    w.U8(nibble);
    w.Zeros(5);
  }
}

void WriteCount(TVdbFieldWriter& w, size_t count) {
  // Counts above 65535 make the writer fail rather than wrap.
  if (count > std::numeric_limits<uint16_t>::max()) w.Fail();
  w.U16(static_cast<uint16_t>(count));
}

}  // namespace

int64_t LegacyRecordCountPosition(int level) {
  // Level 2: 4 magic bytes and 2 level bytes; later levels add the 3-byte language code as a
  // 4-byte short string: 6 + 4 = 10.
  return level == 2 ? 6 : 10;
}

int64_t LegacyIndexNamePosition(int level) {
  // record count, record size and column count, after the language code from level 3
  // and before the capacity at level 4
  return LegacyRecordCountPosition(level) + 8 + (level == 4 ? 4 : 0);
}

TVdbTableDescription ReadLegacyTable(int level, TVdbFieldReader& r, TkvCryptor& cryptor,
                                     const kx::locale::TCodePage& cp, TVdbLegacyHeader& header) {
  TVdbTableDescription d;
  if (level >= 3) d.CollationName = cp.ToUnicode(r.ShortString(kLanguageCodeLength));
  header.RecordCount = r.I32();
  const uint16_t recordSize = r.U16();
  // The top bit of the column count is masked off before use.
  const uint16_t columnCount = r.U16() & kColumnCountMask;
  // Below level 4 no capacity is stored and the fixed legacy value is used.
  d.Capacity = level == 4 ? r.I32() : kLegacyCapacity;
  if (columnCount == 0 || columnCount > kMaxColumnCount || recordSize == 0 || d.Capacity <= 0 ||
      header.RecordCount < 0) {
    r.Fail();
  }
  // The index-name area is skipped here, not decoded.
  r.Skip(IndexNameAreaSize(level));

  std::vector<RawColumn> raws;
  raws.reserve(columnCount);
  int64_t descriptorBytes = 0;
  for (uint16_t i = 0; i < columnCount; ++i) {
    raws.push_back(ReadDescriptor(level, r, cp));
    descriptorBytes += raws.back().column.Size;
  }
  // The descriptor sizes, gaps included, must add up to the stored record size.
  if (descriptorBytes != recordSize) r.Fail();

  std::string field = r.ShortString(static_cast<int>(kShortPasswordFieldLength));
  // The key is checked before the check string and anything after it is read, so a wrong key stops
  // reading with 38.
  CheckPassword(level, ScramblePassword(field), cryptor, cp);
  if (level == 4) ReadCheckString(r, cryptor, recordSize, columnCount);

  for (RawColumn& raw : raws) {
    // Enum names follow in descriptor order, enumCount short strings of 20 for each column.
    for (uint16_t v = 0; v < raw.enumCount; ++v) {
      raw.column.EnumNames.push_back(cp.ToUnicode(r.ShortString(kEnumNameLength)));
    }
  }
  // Below level 4 every calculated column has a 255-byte short string; level 4 stores a count of
  // pairs, each a 1-based column number and a wide string.
  if (level < 4) {
    for (RawColumn& raw : raws) {
      if ((raw.column.Options & kColumnOptionCalculated) == 0) continue;
      raw.column.Calculation = cp.ToUnicode(r.ShortString(kCalculationLength));
    }
  } else {
    const uint16_t count = r.U16();
    for (uint16_t i = 0; i < count; ++i) {
      const uint16_t columnNo = r.U16();
      std::u16string source = r.WideString();
      if (columnNo == 0 || columnNo > raws.size()) r.Fail();
      raws[columnNo - 1].column.Calculation = std::move(source);
    }
  }
  for (RawColumn& raw : raws) {
    // An empty calculation is marked as being in the query dialect.
    raw.column.CalculationInQueryDialect = raw.column.Calculation.empty();
    if ((raw.column.Options & kColumnOptionUncompiled) != 0) {
      raw.column.LegacyRange = r.Bytes(kRangeSize);
    }
  }
  if (level == 4) {
    const uint16_t keyCount = r.U16();
    for (uint16_t i = 0; i < keyCount; ++i) {
      TVdbStoredCandidateKey key;
      key.IsPrimary = r.U8() != 0;
      key.Name = cp.ToUnicode(r.CountedString());
      key.ColumnNames = cp.ToUnicode(r.CountedString());
      d.CandidateKeys.push_back(std::move(key));
    }
    const uint16_t checkCount = r.U16();
    for (uint16_t i = 0; i < checkCount; ++i) {
      TVdbStoredCheck check;
      check.Name = cp.ToUnicode(r.CountedString());
      check.Condition = r.WideString();
      d.Checks.push_back(std::move(check));
    }
    const uint16_t foreignKeyCount = r.U16();
    for (uint16_t i = 0; i < foreignKeyCount; ++i) {
      TVdbStoredForeignKey key;
      key.Name = cp.ToUnicode(r.CountedString());
      key.ParentTable = cp.ToUnicode(r.CountedString());
      key.ParentColumns = r.WideString();
      key.ChildColumns = r.WideString();
      r.U8();  // the first copy of the update action
      key.UpdateAction = r.U8();
      key.DeleteAction = r.U8();
      d.ForeignKeys.push_back(std::move(key));
    }
  }

  // Names are settled before the gaps are folded, so generated names count descriptor positions.
  NameColumns(raws);
  uint16_t skipped = 0;
  // E.g. a 5-byte gap followed by a column gives that column SkippedBytesBefore 5; gaps after the
  // last column become SkippedTrailingBytes.
  for (RawColumn& raw : raws) {
    if (raw.skipped) {
      skipped = static_cast<uint16_t>(skipped + raw.column.Size);
      continue;
    }
    raw.column.SkippedBytesBefore = skipped;
    skipped = 0;
    d.Columns.push_back(std::move(raw.column));
  }
  d.SkippedTrailingBytes = skipped;
  // A header made only of gaps is corrupt.
  if (d.Columns.empty()) r.Fail();

  // The index vector and the next id are present only when the description has a record-id column.
  if (RecordIdPosition(d) >= 0) {
    d.RecordIdIndexVector = r.Bytes(kIndexVectorSize);
    header.NextRecordId = r.I32();
  }
  // The records begin right after the last header field read.
  header.RecordsStart = r.Position();
  return d;
}

std::vector<uint8_t> WriteLegacyTable(int level, const TVdbTableDescription& d,
                                      const TkvCryptor& cryptor,
                                      const std::vector<std::u16string>& indexNames,
                                      int32_t recordCount, int32_t nextRecordId,
                                      const kx::locale::TCodePage& cp,
                                      std::u16string_view tableName) {
  const std::vector<TVdbStoredColumn> descriptors = DescriptorsToWrite(level, d);
  // Every check runs before any byte is written.
  CheckWritable(level, d, descriptors, tableName, cp);
  const auto recordSize = static_cast<uint16_t>(d.RecordSize());
  const auto columnCount = static_cast<uint16_t>(descriptors.size());

  std::string passwordField;
  try {
    passwordField = cp.FromUnicode(ShortPasswordField(cryptor, level));
  } catch (const std::exception&) {
    VdbRaise(kInvalidPassword);
  }
  // Classic1 cannot work with an empty key field.
  if (passwordField.empty() && cryptor.EncryptionMethod() == emClassic1) VdbRaise(kInvalidPassword);
  if (passwordField.size() > kShortPasswordFieldLength) VdbRaise(kInvalidPassword);

  TVdbFieldWriter w;
  w.SetSubject(tableName);
  w.U32(kHeapDataFileMagic);
  w.I16(static_cast<int16_t>(level));
  if (level >= 3) w.ShortString(cp.FromUnicode(d.CollationName), kLanguageCodeLength);
  w.I32(recordCount);
  w.U16(recordSize);
  w.U16(columnCount);
  if (level == 4) w.I32(d.Capacity);
  const std::vector<uint8_t> area = EncodeIndexNameArea(level, indexNames, cp);
  w.Bytes(area.data(), area.size());
  for (const TVdbStoredColumn& c : descriptors) WriteDescriptor(level, w, c, cp);
  w.SetSubject(tableName);
  w.ShortString(ScramblePassword(passwordField), static_cast<int>(kShortPasswordFieldLength));
  if (level == 4) {
    std::u16string check = NewCheckString();
    // Units 7 and 31 carry the record size and column count that ReadCheckString compares; the 40
    // units are then encrypted in place in the writer's buffer.
    check[kCheckRecordSizeUnit] = recordSize;
    check[kCheckColumnCountUnit] = columnCount;
    w.U16(kCheckStringLength);
    const size_t start = w.Size();
    for (const char16_t unit : check) w.U16(unit);
    if (TVdbEncryption* encryption = cryptor.Encryption()) {
      encryption->EncryptBlock(w.Data().data() + start, 2 * kCheckStringLength);
    }
  }
  for (const TVdbStoredColumn& c : descriptors) {
    if (c.ColumnType != sctEnum) continue;
    for (const std::u16string& name : c.EnumNames)
      w.ShortString(cp.FromUnicode(name), kEnumNameLength);
  }
  if (level < 4) {
    for (const TVdbStoredColumn& c : descriptors) {
      if ((c.Options & kColumnOptionCalculated) == 0) continue;
      const std::string source = cp.FromUnicode(c.Calculation);
      if (source.size() > kCalculationLength) VdbRaise(kExpressionTooLong);
      w.ShortString(source, kCalculationLength);
    }
  } else {
    size_t count = 0;
    for (const TVdbStoredColumn& c : descriptors) count += c.Calculation.empty() ? 0 : 1;
    WriteCount(w, count);
    // Column numbers are 1-based positions among the descriptors, gaps included, matching what
    // ReadLegacyTable indexes.
    for (size_t i = 0; i < descriptors.size(); ++i) {
      if (descriptors[i].Calculation.empty()) continue;
      w.SetSubject(descriptors[i].Name);
      w.U16(static_cast<uint16_t>(i + 1));
      w.WideString(descriptors[i].Calculation);
    }
  }
  for (const TVdbStoredColumn& c : descriptors) {
    if ((c.Options & kColumnOptionUncompiled) == 0) continue;
    std::vector<uint8_t> range = c.LegacyRange;
    // The range is padded with zeros or cut to 16 bytes.
    range.resize(kRangeSize, 0);
    w.Bytes(range.data(), range.size());
  }
  if (level == 4) {
    WriteCount(w, d.CandidateKeys.size());
    for (const TVdbStoredCandidateKey& key : d.CandidateKeys) {
      w.SetSubject(key.Name);
      w.U8(key.IsPrimary ? 1 : 0);
      w.CountedString(cp.FromUnicode(key.Name));
      w.CountedString(cp.FromUnicode(key.ColumnNames));
    }
    WriteCount(w, d.Checks.size());
    for (const TVdbStoredCheck& check : d.Checks) {
      w.SetSubject(check.Name);
      w.CountedString(cp.FromUnicode(check.Name));
      w.WideString(check.Condition);
    }
    WriteCount(w, d.ForeignKeys.size());
    for (const TVdbStoredForeignKey& key : d.ForeignKeys) {
      w.SetSubject(key.Name);
      w.CountedString(cp.FromUnicode(key.Name));
      w.CountedString(cp.FromUnicode(key.ParentTable));
      w.WideString(key.ParentColumns);
      w.WideString(key.ChildColumns);
      // The update action goes out twice; the reader discards the first copy.
      w.U8(key.UpdateAction);
      w.U8(key.UpdateAction);
      w.U8(key.DeleteAction);
    }
  }
  if (RecordIdPosition(d) >= 0) {
    std::vector<uint8_t> vector = d.RecordIdIndexVector;
    // The vector is padded with zeros or cut to 50 bytes.
    vector.resize(kIndexVectorSize, 0);
    w.Bytes(vector.data(), vector.size());
    w.I32(nextRecordId);
  }
  return std::move(w.Data());
}

}  // namespace vdb
