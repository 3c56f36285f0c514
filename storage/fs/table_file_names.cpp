/*
 * Builds the names of a table's file and of its index, memo, blob, lock, move, redo and journal
 * files from the table's level, and classifies index names by kind. Below level 4 index names
 * follow a separate scheme, which GetIndexKind reads back with LegacyIndexKind instead of
 * ModernIndexKind.
 */
#include "storage/fs/table_file_names.h"

#include "platform/os/format.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace vdb {

namespace {
bool StartsWithText(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && kx::SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// A positive whole number written in the digits of text, or 0.
int PositiveNumber(std::u16string_view text) {
  // At most 9 digits keeps the value below 2^31, so it cannot overflow int; empty or non-digit
  // text gives 0, and so does "0".
  if (text.empty() || text.size() > 9) return 0;
  int value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + (c - u'0');
  }
  return value;
}

std::u16string SiblingFile(std::u16string_view tableFileName, std::u16string_view extension) {
  return kx::ChangeFileExt(tableFileName, extension);
}

TVdbIndexKind ModernIndexKind(std::u16string_view name) {
  // A name with any extension is a user index at these levels.
  if (!kx::ExtractFileExt(name).empty()) return tikUser;
  if (kx::SameTextAscii(name, kSysIndexId) || kx::SameTextAscii(name, kSysIndexRecordId)) {
    return tikAdl;
  }
  // "sys_In3" is a link-column index; "sys_In" alone or "sys_In0" gives 0 here and falls through
  // to constraint, while "sys_Inr" was matched just above.
  if (StartsWithText(name, u"sys_In") && PositiveNumber(name.substr(6)) > 0) return tikAdl;
  // Any other "sys_" name, such as kSysIndexPrimary or the unique and foreign-key prefixes, is a
  // constraint index.
  if (StartsWithText(name, u"sys_")) return tikConstraint;
  if (StartsWithText(name, u"tmp")) return tikTemporary;
  return tikUser;
}

TVdbIndexKind LegacyIndexKind(std::u16string_view name) {
  const std::u16string ext = kx::ExtractFileExt(name);
  // ".$$i" is compared exactly, the other two without regard to letter case.
  if (ext.empty() || kx::SameTextAscii(ext, u".ind") || ext == u".$$i") return tikUser;
  // Any four-character extension with "$" second, as ".$07" from TemporaryIndexName below level 4,
  // is temporary.
  if (ext.size() == 4 && ext[1] == u'$') return tikTemporary;
  if (kx::SameTextAscii(ext, kLegacyRecordIdIndexExt) ||
      kx::SameTextAscii(ext, kLegacyIdIndexExt)) {
    return tikAdl;
  }
  // ".in1" to ".in9" are link-column indexes; ".in0" and any other extension end as tikUnknown.
  if (ext.size() == 4 && StartsWithText(ext, u".in") && ext[3] >= u'1' && ext[3] <= u'9') {
    return tikAdl;
  }
  return tikUnknown;
}
}  // namespace

std::u16string TableBaseName(std::u16string_view fileName) {
  std::u16string name = kx::ExtractFileName(fileName);
  const std::u16string ext = kx::ExtractFileExt(name);
  // Only these two extensions are stripped: "Recept.rel" keeps ".rel" in its base name.
  if (kx::SameTextAscii(ext, u".dat") || kx::SameTextAscii(ext, u".vdbt")) {
    name.resize(name.size() - ext.size());
  }
  return name;
}

std::u16string DefaultTableExtension(int level, bool isRelationTable) {
  if (level >= 6) return u".vdbt";
  return isRelationTable ? u".rel" : u".dat";
}

std::u16string TableFileName(std::u16string_view dir, std::u16string_view table, int level) {
  return std::u16string(dir).append(table).append(level >= 6 ? u".vdbt" : u".dat");
}

std::u16string RelationTableFileName(std::u16string_view dir, std::u16string_view table,
                                     std::u16string_view column, int level) {
  if (level >= 6)
    return std::u16string(dir).append(table).append(u"!rel_").append(column) + u".vdbt";
  // Below level 6 the relation table is named after the column alone; table is not used.
  return std::u16string(dir).append(column).append(u".rel");
}

std::u16string IndexFileName(std::u16string_view dir, std::u16string_view table,
                             std::u16string_view index, int level) {
  if (level >= 4) {
    return std::u16string(dir).append(table).append(u"!").append(index).append(
        level >= 6 ? u".vdbi" : u".ind");
  }
  std::u16string name = std::u16string(dir).append(index);
  // An index name that already has an extension keeps it; otherwise a table whose name starts with
  // "~" gets ".$$i" and any other ".ind".
  if (kx::ExtractFileExt(index).empty()) name += table.starts_with(u'~') ? u".$$i" : u".ind";
  return name;
}

std::u16string FullTextIndexFileName(std::u16string_view dir, std::u16string_view table,
                                     std::u16string_view index, int level) {
  if (level < 4) return {};
  return std::u16string(dir).append(table).append(u"!").append(index).append(level >= 6 ? u".vdbf"
                                                                                        : u".ift");
}

std::u16string MemoFileName(std::u16string_view tableFileName, int level) {
  return SiblingFile(tableFileName, level >= 6 ? u".vdbm" : u".mmo");
}

std::u16string BlobFileName(std::u16string_view tableFileName, int level) {
  return SiblingFile(tableFileName, level >= 6 ? u".vdbb" : u".blb");
}

std::u16string LockFileName(std::u16string_view tableFileName, int level, bool isRelationTable) {
  if (level >= 6) return SiblingFile(tableFileName, u".vdbl");
  return SiblingFile(tableFileName, isRelationTable ? u".rnt" : u".net");
}

std::u16string MoveFileName(std::u16string_view tableFileName, int level, bool isRelationTable) {
  if (level >= 6) return SiblingFile(tableFileName, u".vdbv");
  return SiblingFile(tableFileName, isRelationTable ? u".rmv" : u".mov");
}

std::u16string RedoFileName(std::u16string_view tableFileName, int level, bool isRelationTable) {
  if (level >= 6) return SiblingFile(tableFileName, u".vdbr");
  return SiblingFile(tableFileName, isRelationTable ? u".rtr" : u".tra");
}

std::u16string JournalFileName(std::u16string_view tableFileName) {
  const std::u16string ext = kx::ExtractFileExt(tableFileName);
  if (kx::SameTextAscii(ext, u".vdbt")) return SiblingFile(tableFileName, u".vdbj");
  // Any extension other than ".vdbt" or ".rel", ".dat" included, gives ".jrn".
  return SiblingFile(tableFileName, kx::SameTextAscii(ext, u".rel") ? u".rjn" : u".jrn");
}

std::u16string LockFileBase(std::u16string_view physicalDir, std::u16string_view table,
                            std::u16string_view singleFileDatabase) {
  std::u16string base = kx::IncludeTrailingDelimiter(physicalDir);
  if (!singleFileDatabase.empty()) {
    // Example: dir "/db", table "Recept" and database file "/data/shop.vdb" give
    // "/db/shop!Recept".
    base += kx::ChangeFileExt(kx::ExtractFileName(singleFileDatabase), u"") + u"!";
  }
  return base.append(table);
}

std::u16string SysLinkIndexName(int n) {
  return kx::Format(u"sys_In%d", {n});
}

std::u16string LegacySystemIndexFileName(std::u16string_view tableFullName,
                                         std::u16string_view extension) {
  // Names longer than 40 characters are cut to 40 before the extension; shorter ones are used
  // whole.
  return std::u16string(tableFullName.substr(0, 40)).append(extension);
}

std::u16string LegacyLinkIndexExt(int n) {
  return kx::Format(u".in%d", {n});
}

TVdbIndexKind GetIndexKind(std::u16string_view indexName, int level) {
  return level >= 4 ? ModernIndexKind(indexName) : LegacyIndexKind(indexName);
}

std::u16string TemporaryIndexName(int number, int level, std::u16string_view tableFileName) {
  // Number 7 gives "tmp007" here, and "Recept.dat.$07" below level 4 for table file "Recept.dat".
  if (level >= 4) return kx::Format(u"tmp%.3d", {number});
  return kx::Format(u"%s.$%.2d", {tableFileName, number});
}

}  // namespace vdb
