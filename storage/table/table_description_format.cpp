/*
 * Turns a TVdbTableDescription into the byte layout of a level 5 or 6 table description, and
 * parses those bytes back. EncodeTableDescription first runs CheckStorable, so an unstorable
 * description raises before any byte is produced. It then writes the check string, the padded
 * scrambled password, the header fields, the user types (level 6 only), the columns, the keys, the
 * checks and the foreign keys through one TVdbFieldWriter. DecodeTableDescription reads the same
 * fields in the same order and verifies the credentials before it reads anything else. WriteColumn
 * and ReadColumn pick their per-type extra fields with the same type tests, so the two must change
 * together.
 */
#include "storage/table/table_description_format.h"

#include <limits>
#include <mutex>
#include <random>

#include "platform/locale/code_page.h"
#include "storage/crypto/password.h"
#include "storage/errors/engine_error.h"
#include "storage/table/field_stream.h"

namespace vdb {

namespace {

// Error codes passed to VdbRaise and to the reader: 38 marks failed credentials, 134 a malformed
// description; the rest report descriptions that cannot be stored.
constexpr int kBadCredentials = 38;
constexpr int kInvalidParameter = 49;
constexpr int kTooManyColumns = 59;
constexpr int kNoRecordIdColumn = 64;
constexpr int kUnsupportedFeature = 117;
constexpr int kCorrupt = 134;
constexpr int kZeroFieldSize = 143;

// The scrambled password is padded with zero units up to this length on write; decoding strips the
// zeros again before it compares.
constexpr int kPasswordFieldLength = 40;
constexpr char16_t kEnumSeparator = u'\n';
constexpr char16_t kQueryDialectMark = u'@';
constexpr std::u16string_view kSelfLink = u"@";

struct CheckLetter {
  size_t index;
  char16_t letter;
};
// Every index lies below kCheckStringLength (40), so NewCheckString and IsValidCheckString can
// index without bounds checks.
constexpr CheckLetter kCheckLetters[] = {{7, u'v'}, {24, u'd'}, {37, u'b'}};

bool IsUserTypeLevel(int level) {
  return level >= 6;
}

// The password field as stored, without its zero padding.
std::u16string ScrambledPassword(int level, std::u16string_view password,
                                 const kx::locale::TCodePage& codePage) {
  // At level 5 the password is first converted to the table's code page and scrambled as bytes;
  // each byte is widened through uint8_t, so byte 0xE9 becomes unit 0x00E9 and not a sign-extended
  // 0xFFE9.
  if (IsUserTypeLevel(level)) return ScramblePassword(password);
  const std::string scrambled = ScramblePassword(codePage.FromUnicode(password));
  std::u16string units;
  for (const char byte : scrambled) units.push_back(static_cast<uint8_t>(byte));
  return units;
}

// Lets the zero-padded stored field compare equal to a freshly scrambled password that has no
// padding.
std::u16string_view WithoutTrailingZeros(std::u16string_view text) {
  while (!text.empty() && text.back() == u'\0') text.remove_suffix(1);
  return text;
}

bool HasCollationAndLength(uint8_t type) {
  return type == sctString || type == sctWideString;
}
bool HasCollationOnly(uint8_t type) {
  return type == sctMemo || type == sctWideMemo;
}
bool HasLinkedTable(uint8_t type) {
  return type == sctLink || type == sctRelation;
}

// {"a","b"} joins to "a\nb"; an empty list joins to "", which SplitEnumNames reads back as an
// empty list.
std::u16string JoinEnumNames(const std::vector<std::u16string>& names) {
  std::u16string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += kEnumSeparator;
    joined += names[i];
  }
  return joined;
}

// "a\n\nb" splits to {"a","","b"}; on the last piece end is npos, and npos - start makes substr
// take the rest of the text.
std::vector<std::u16string> SplitEnumNames(std::u16string_view joined) {
  std::vector<std::u16string> names;
  if (joined.empty()) return names;
  size_t start = 0;
  while (true) {
    const size_t end = joined.find(kEnumSeparator, start);
    names.emplace_back(joined.substr(start, end - start));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return names;
}

// A count above 65535 would not fit the 16-bit field, so the writer is failed rather than given a
// silently truncated count.
void WriteCount(TVdbFieldWriter& writer, size_t count) {
  if (count > std::numeric_limits<uint16_t>::max()) writer.Fail();
  writer.U16(static_cast<uint16_t>(count));
}

// Columns are checked for emptiness first, so the front() call below always has a column to name.
// The record size is summed in 32 bits: two 40000-byte columns give 80000, which is above 65535
// and raises 59. Skipped bytes raise 117 because the level 5 and 6 layout has no field to hold
// them.
void CheckStorable(int level, const TVdbTableDescription& d, std::u16string_view tableName) {
  if (d.Columns.empty() || d.Columns.size() > kMaxColumnCount) VdbRaise(kTooManyColumns);
  const int32_t recordSize = d.RecordSize();
  if (recordSize > std::numeric_limits<uint16_t>::max()) VdbRaise(kTooManyColumns);
  if (recordSize == 0) VdbRaise(kZeroFieldSize, {d.Columns.front().Name});
  if (d.Capacity <= 0) VdbRaise(kInvalidParameter, {u"Capacity"});
  if (!d.RecordIdIndexSpec.empty() && RecordIdPosition(d) < 0) {
    VdbRaise(kNoRecordIdColumn, {tableName});
  }
  if (!IsUserTypeLevel(level) && !d.UserTypes.empty()) {
    VdbRaise(kUnsupportedFeature, {tableName, u"User types"});
  }
  bool skipped = d.SkippedTrailingBytes != 0;
  for (const TVdbStoredColumn& column : d.Columns) skipped |= column.SkippedBytesBefore != 0;
  if (skipped) VdbRaise(kUnsupportedFeature, {tableName, u"Column types 14 and 15"});
}

void WriteColumn(TVdbFieldWriter& w, const TVdbStoredColumn& column) {
  // Errors the writer raises while writing this column name the column.
  w.SetSubject(column.Name);
  w.U8(column.ColumnType);
  w.WideString(column.Name);
  w.U32(column.Options);
  w.U16(column.Size);
  // Only a non-empty calculation gets the mark, so "ADAG * 2" is stored as "@ADAG * 2", and an
  // empty one is stored empty whatever its flag says.
  if (!column.Calculation.empty() && column.CalculationInQueryDialect) {
    w.WideString(kQueryDialectMark + column.Calculation);
  } else {
    w.WideString(column.Calculation);
  }
  const uint8_t type = column.ColumnType;
  if (HasCollationAndLength(type)) {
    w.WideString(column.CollationName);
    w.U16(column.MaxLength);
  } else if (HasCollationOnly(type)) {
    w.WideString(column.CollationName);
  } else if (type == sctFloat) {
    w.U8(column.Scale);
  } else if (type == sctEnum) {
    w.WideString(JoinEnumNames(column.EnumNames));
  } else if (HasLinkedTable(type)) {
    w.WideString(column.LinkedTable);
  } else if (type == sctTime) {
    w.U8(column.Precision);
  }
}

TVdbStoredColumn ReadColumn(TVdbFieldReader& r, std::u16string_view tableName) {
  TVdbStoredColumn column;
  column.ColumnType = r.U8();
  column.Name = r.WideString();
  column.Options = r.U32();
  column.Size = r.U16();
  std::u16string calculation = r.WideString();
  // An empty calculation reads back as in the query dialect, the struct default, so a column
  // without a calculation round-trips unchanged.
  if (!calculation.empty() && calculation.front() == kQueryDialectMark) {
    column.Calculation = calculation.substr(1);
  } else {
    column.CalculationInQueryDialect = calculation.empty();
    column.Calculation = std::move(calculation);
  }
  const uint8_t type = column.ColumnType;
  if (HasCollationAndLength(type)) {
    column.CollationName = r.WideString();
    column.MaxLength = r.U16();
  } else if (HasCollationOnly(type)) {
    column.CollationName = r.WideString();
  } else if (type == sctFloat) {
    column.Scale = r.U8();
  } else if (type == sctEnum) {
    column.EnumNames = SplitEnumNames(r.WideString());
  } else if (HasLinkedTable(type)) {
    column.LinkedTable = r.WideString();
    // Only Link columns map "@" to the table's own name; a Relation column keeps the "@" as read.
    if (type == sctLink && column.LinkedTable == kSelfLink) column.LinkedTable = tableName;
  } else if (type == sctTime) {
    column.Precision = r.U8();
  }
  return column;
}

}  // namespace

std::u16string NewCheckString() {
  // The generator is seeded once per process and shared by all callers; the lock serializes its
  // use, while each call builds its own distribution.
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> letter(0, 25);
  std::u16string text(kCheckStringLength, u'a');
  {
    std::lock_guard guard(lock);
    for (char16_t& c : text) c = static_cast<char16_t>(u'a' + letter(generator));
  }
  // The marks overwrite three of the random letters, so every string made here passes
  // IsValidCheckString.
  for (const CheckLetter& mark : kCheckLetters) text[mark.index] = mark.letter;
  return text;
}

bool IsValidCheckString(std::u16string_view text) {
  // Only the length and the three marked letters are checked; any other content is accepted.
  if (text.size() != kCheckStringLength) return false;
  for (const CheckLetter& mark : kCheckLetters) {
    if (text[mark.index] != mark.letter) return false;
  }
  return true;
}

int64_t RecordIdPosition(const TVdbTableDescription& description) {
  int64_t position = 0;
  for (const TVdbStoredColumn& column : description.Columns) {
    // Skipped bytes count toward the offset: with columns of sizes 2 and 4, where the second is
    // the RecordId, the result is 2.
    position += column.SkippedBytesBefore;
    if (column.ColumnType == sctRecordId) return position;
    position += column.Size;
  }
  return -1;
}

std::vector<uint8_t> EncodeTableDescription(int level, const TVdbTableDescription& d,
                                            std::u16string_view password,
                                            const kx::locale::TCodePage& codePage,
                                            std::u16string_view tableName) {
  CheckStorable(level, d, tableName);
  TVdbFieldWriter w;
  w.SetSubject(tableName);
  // A fresh check string is written on every call, so two encodings of the same description differ
  // in these bytes.
  w.WideString(NewCheckString());
  std::u16string passwordField = ScrambledPassword(level, password, codePage);
  // The field is padded but never cut, so a scrambled password longer than 40 units is written
  // whole.
  if (passwordField.size() < kPasswordFieldLength) passwordField.resize(kPasswordFieldLength);
  w.WideString(passwordField);
  w.WideString(d.CollationName);
  w.I32(d.Capacity);
  // Reserved fields are written as zero; DecodeTableDescription skips them.
  w.U32(0);
  // The cast cannot truncate: CheckStorable has already limited the record size to 65535.
  w.U16(static_cast<uint16_t>(d.RecordSize()));
  w.U16(0);
  w.WideString(d.RecordIdIndexSpec);
  // UniqueIdInfo is present only after a non-empty specification, and decoding uses the same test.
  if (!d.RecordIdIndexSpec.empty()) w.U8(d.UniqueIdInfo);
  if (IsUserTypeLevel(level)) {
    WriteCount(w, d.UserTypes.size());
    for (const TVdbStoredUserType& type : d.UserTypes) {
      w.SetSubject(type.Name);
      w.WideString(type.Name);
      w.U16(type.TypeCode);
      w.U16(type.SuperTypeCode);
    }
  }
  // CheckStorable has already limited this count to 1 to 1000, so it needs no WriteCount.
  w.U16(static_cast<uint16_t>(d.Columns.size()));
  for (const TVdbStoredColumn& column : d.Columns) WriteColumn(w, column);
  // Resetting the subject makes a count failure name the table rather than the last column or key.
  w.SetSubject(tableName);
  WriteCount(w, d.CandidateKeys.size());
  for (const TVdbStoredCandidateKey& key : d.CandidateKeys) {
    w.SetSubject(key.Name);
    w.U8(key.IsPrimary ? 1 : 0);
    w.WideString(key.Name);
    w.WideString(key.ColumnNames);
  }
  w.SetSubject(tableName);
  WriteCount(w, d.Checks.size());
  for (const TVdbStoredCheck& check : d.Checks) {
    w.SetSubject(check.Name);
    w.WideString(check.Name);
    w.WideString(check.Condition);
    // Each check carries a trailing empty string, which decoding reads and discards.
    w.WideString(u"");
  }
  w.SetSubject(tableName);
  WriteCount(w, d.ForeignKeys.size());
  for (const TVdbStoredForeignKey& key : d.ForeignKeys) {
    w.SetSubject(key.Name);
    w.WideString(key.Name);
    w.WideString(key.ChildColumns);
    w.WideString(key.ParentTable);
    w.WideString(key.ParentColumns);
    w.U8(key.UpdateAction);
    w.U8(key.DeleteAction);
  }
  return std::move(w.Data());
}

TVdbTableDescription DecodeTableDescription(int level, const uint8_t* data, size_t size,
                                            std::u16string_view password,
                                            const kx::locale::TCodePage& codePage,
                                            std::u16string_view tableName) {
  // Any read that runs past size raises 134 through this reader.
  TVdbFieldReader r(data, size, kCorrupt);
  // A wrong key decrypts the description to other bytes: the check string's count is then
  // already wrong, so nothing past it is trusted.
  if (r.U16() != kCheckStringLength) VdbRaise(kBadCredentials);
  // Both credential tests come before the first description field, so bytes decrypted with a wrong
  // key never reach the column parsing.
  if (!IsValidCheckString(r.WideChars(kCheckStringLength))) VdbRaise(kBadCredentials);
  const std::u16string stored = r.WideString();
  if (WithoutTrailingZeros(stored) !=
      WithoutTrailingZeros(ScrambledPassword(level, password, codePage))) {
    VdbRaise(kBadCredentials);
  }

  TVdbTableDescription d;
  d.CollationName = r.WideString();
  d.Capacity = r.I32();
  r.Skip(4);
  const uint16_t recordSize = r.U16();
  r.Skip(2);
  // The capacity and the record size are validated as soon as they are read, before any user type
  // or column is read.
  if (d.Capacity <= 0 || recordSize == 0) r.Fail();
  d.RecordIdIndexSpec = r.WideString();
  if (!d.RecordIdIndexSpec.empty()) d.UniqueIdInfo = r.U8();
  if (IsUserTypeLevel(level)) {
    const uint16_t count = r.U16();
    for (uint16_t i = 0; i < count; ++i) {
      TVdbStoredUserType type;
      type.Name = r.WideString();
      type.TypeCode = r.U16();
      type.SuperTypeCode = r.U16();
      d.UserTypes.push_back(std::move(type));
    }
  }
  const uint16_t columnCount = r.U16();
  if (columnCount == 0 || columnCount > kMaxColumnCount) r.Fail();
  d.Columns.reserve(columnCount);
  for (uint16_t i = 0; i < columnCount; ++i) d.Columns.push_back(ReadColumn(r, tableName));
  // ReadColumn never sets skipped bytes, so this sum is the plain column sizes: for two columns of
  // 4 and 42 bytes it must equal 46.
  if (d.RecordSize() != recordSize) r.Fail();
  if (!d.RecordIdIndexSpec.empty() && RecordIdPosition(d) < 0) r.Fail();

  const uint16_t keyCount = r.U16();
  for (uint16_t i = 0; i < keyCount; ++i) {
    TVdbStoredCandidateKey key;
    key.IsPrimary = r.U8() != 0;
    key.Name = r.WideString();
    key.ColumnNames = r.WideString();
    d.CandidateKeys.push_back(std::move(key));
  }
  const uint16_t checkCount = r.U16();
  for (uint16_t i = 0; i < checkCount; ++i) {
    TVdbStoredCheck check;
    check.Name = r.WideString();
    check.Condition = r.WideString();
    // Discards the empty string that follows each check condition.
    r.WideString();
    d.Checks.push_back(std::move(check));
  }
  const uint16_t foreignKeyCount = r.U16();
  for (uint16_t i = 0; i < foreignKeyCount; ++i) {
    TVdbStoredForeignKey key;
    key.Name = r.WideString();
    key.ChildColumns = r.WideString();
    key.ParentTable = r.WideString();
    key.ParentColumns = r.WideString();
    key.UpdateAction = r.U8();
    key.DeleteAction = r.U8();
    d.ForeignKeys.push_back(std::move(key));
  }
  return d;
}

}  // namespace vdb
