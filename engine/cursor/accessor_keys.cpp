// Ranges and key searches of the accessor.
#include <algorithm>
#include <cstring>

#include "engine/cursor/accessor.h"
#include "engine/cursor/accessor_run.h"
#include "engine/types/type_errors.h"

namespace vdb {

namespace {
// The largest int32_t. An upper bound key carries it as its record number, so it sorts after every
// record with the same items. RecordNoFromText accepts nothing above it.
constexpr int32_t kUpperBoundRecordNo = 2147483647;
}  // namespace

// A bound needs the 4 bytes TVdbKeyLayout::RecordNo reads before it is read at all. The empty
// vectors ClearRange leaves count as no bound, and so does a key whose record number is 0.
bool TVdbAccessor::BoundPresent(const std::vector<uint8_t>& bound) {
  return bound.size() >= 4 && TVdbKeyLayout::RecordNo(bound.data()) != 0;
}

// Every key buffer here is the index file's IndSize bytes, zero-filled. Bytes that key building
// leaves unwritten are therefore 0, and keys can be copied and compared at one fixed length.
std::vector<uint8_t> TVdbAccessor::NewKey(int indexNo) const {
  return std::vector<uint8_t>(static_cast<size_t>(FRelation.Index(indexNo).File().IndSize()), 0);
}

void TVdbAccessor::BuildKey(int indexNo, int32_t recNo, const uint8_t* record,
                            std::vector<uint8_t>& key) {
  // The key is rebuilt from NewKey rather than reused, so no bytes of an earlier, longer key
  // survive past the new one.
  key = NewKey(indexNo);
  Require(FRelation.CalcIndexInfo(indexNo, recNo, record, key));
}

// The entry points below that take an index number check it first, so the Index(indexNo) lookups
// after it stay in range. An out-of-range number raises engine error 36 with the number as text,
// which Run returns as -36.
void TVdbAccessor::RequireIndex(int indexNo) const {
  if (indexNo < 0 || indexNo >= FRelation.IndexCount()) {
    VdbRaise(36, {kx::Format(u"%d", {indexNo})});
  }
}

// The number of items in the index's key. LocateRecord2 and MakeRangeKey treat an item count of
// zero or less as this many.
int TVdbAccessor::ItemCount(int indexNo) const {
  return static_cast<int>(FRelation.Index(indexNo).Layout().PartCount());
}

// The key items after the first itemCount take their type's smallest value, or its largest
// for an upper bound (the other way round for a descending item), so that the bound keys
// enclose every key that starts with the given items.
void TVdbAccessor::FillKeyItems(int indexNo, uint8_t* record, int itemCount, bool upper) {
  const std::vector<TVdbIndexPart>& parts = FRelation.Index(indexNo).File().IndexDef().Parts;
  // A negative itemCount counts as 0, so every item is filled. An itemCount at or past the part
  // count fills none.
  for (size_t i = static_cast<size_t>(std::max(itemCount, 0)); i < parts.size(); ++i) {
    const TVdbColumnDef* column = FRelation.ColumnDefs().ByNo(parts[i].ColumnNo);
    // A part whose column is not found keeps the bytes the record already has.
    if (column == nullptr) continue;
    const TVdbDataType& type = *column->GetDataType();
    uint8_t* bytes = record + column->GetPosition();
    // The maximum is wanted exactly when upper and Descending differ. That covers an upper bound
    // on an ascending item, and a lower bound on a descending item, where larger values sort
    // first.
    const bool maximum = upper != parts[i].Descending;
    TVdbDataValue value;
    // The value refers to the column's bytes inside record, so setting it to an extreme writes the
    // record itself, as the memset fallback does.
    type.SetReference(value, bytes);
    try {
      maximum ? type.GetMaximum(value) : type.GetMinimum(value);
    } catch (const EVdbDataTypeError&) {
      // A type without a known extreme: its bytes' extreme.
      std::memset(bytes, maximum ? 0xFF : 0x00, static_cast<size_t>(type.GetDataSize()));
    }
  }
}

// Keys are read part by part from the front, so a layout of the leading parts reads the
// leading items of a whole key.
TVdbKeyLayout TVdbAccessor::LeadingLayout(int indexNo, int itemCount) const {
  const TVdbIndexDefinition& def = FRelation.Index(indexNo).File().IndexDef();
  std::vector<TVdbKeyPart> parts;
  // Counts past the index's part count are clamped, and a count of zero or less gives a layout
  // with no parts.
  for (int i = 0; i < std::min(itemCount, ItemCount(indexNo)); ++i) {
    const TVdbIndexPart& part = def.Parts[static_cast<size_t>(i)];
    parts.push_back({FRelation.ColumnDefs().ByNo(part.ColumnNo)->GetDataType(), part.Size,
                     part.Descending, false});
  }
  // The index's variable-size setting is kept, so the leading parts are read as the index stores
  // them.
  return TVdbKeyLayout(std::move(parts), def.IsVarSize);
}

bool TVdbAccessor::LeadingItemsEqual(int indexNo, const uint8_t* a, const uint8_t* b,
                                     int itemCount) const {
  bool partsEqual = false;
  // When the count covers every item, the index's own layout is used and no layout is built. Only
  // the equality flag Compare sets matters here, not its ordering result.
  if (itemCount >= ItemCount(indexNo)) {
    FRelation.Index(indexNo).Layout().Compare(a, b, 0, &partsEqual);
  } else {
    LeadingLayout(indexNo, itemCount).Compare(a, b, 0, &partsEqual);
  }
  return partsEqual;
}

// Replaces every item of key after the first itemCount with the value that sorts first for it,
// keeping the leading items' bytes as they are. This splice also works for variable-size keys,
// where items differ in length.
void TVdbAccessor::MinimumAfterLeadingItems(int indexNo, std::vector<uint8_t>& key, int itemCount) {
  if (itemCount >= ItemCount(indexNo)) return;
  // The all-items-first key is built from an initialized record with every item filled (itemCount
  // 0) and with record number 0.
  std::vector<uint8_t> record(static_cast<size_t>(FRelation.RecordSize()), 0);
  Require(FRelation.InitRecord(record.data(), false));
  FillKeyItems(indexNo, record.data(), 0, false);
  std::vector<uint8_t> minimum;
  BuildKey(indexNo, 0, record.data(), minimum);
  const TVdbKeyLayout leading = LeadingLayout(indexNo, itemCount);
  // keep is the length of the leading items in key; from and to bound the trailing items in the
  // minimum key. Example: leading items taking 6 bytes in key and 4 in a 10-byte minimum key give
  // key bytes 0 to 6 followed by minimum bytes 4 to 10.
  const auto keep = static_cast<size_t>(leading.KeyLength(key.data()));
  const auto from = static_cast<size_t>(leading.KeyLength(minimum.data()));
  const auto to = static_cast<size_t>(FRelation.Index(indexNo).Layout().KeyLength(minimum.data()));
  std::vector<uint8_t> result(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(keep));
  result.insert(result.end(), minimum.begin() + static_cast<std::ptrdiff_t>(from),
                minimum.begin() + static_cast<std::ptrdiff_t>(to));
  // The spliced key is brought back to the fixed buffer size, zero-padded.
  result.resize(key.size(), 0);
  key = std::move(result);
}

// Splits text at separator and writes the pieces as strings into the index's columns, in part
// order, on a freshly initialized record. The return is how many items were given; callers pass it
// to FillKeyItems so the rest get extremes.
int TVdbAccessor::TextIntoRecord(int indexNo, std::u16string_view text, char16_t separator,
                                 std::vector<uint8_t>& record) {
  record.assign(static_cast<size_t>(FRelation.RecordSize()), 0);
  Require(FRelation.InitRecord(record.data(), false));
  // Empty text gives no items, not one empty item, so callers fill every item.
  if (text.empty()) return 0;
  const std::vector<TVdbIndexPart>& parts = FRelation.Index(indexNo).File().IndexDef().Parts;
  int given = 0;
  // Text beyond the last part is ignored: "a;b;c" on a two-part index sets "a" and "b" and returns
  // 2. A trailing separator counts as one more, empty item, so "a;" also returns 2.
  for (size_t start = 0; given < static_cast<int>(parts.size());) {
    // find gives npos when no separator is left, and min turns that into the end of the text.
    const size_t end = std::min(text.find(separator, start), text.size());
    FRelation.ColumnAccess().SetAsStringW(record.data(), parts[static_cast<size_t>(given)].ColumnNo,
                                          text.substr(start, end - start));
    ++given;
    if (end == text.size()) break;
    start = end + 1;
  }
  return given;
}

// Only leading and trailing spaces are trimmed. Anything other than the digits 0 to 9, a sign
// included, raises engine error 46 with the untrimmed text.
int32_t TVdbAccessor::RecordNoFromText(std::u16string_view text) const {
  std::u16string_view digits = text;
  while (!digits.empty() && digits.front() == u' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == u' ') digits.remove_suffix(1);
  int64_t value = 0;
  for (const char16_t c : digits) {
    // Checking before each multiplication keeps value within int64_t: it is at most 2147483647
    // here, so value * 10 + 9 stays far below the limit.
    if (c < u'0' || c > u'9' || value > kUpperBoundRecordNo) {
      VdbRaise(46, {std::u16string(text)});
    }
    value = value * 10 + (c - u'0');
  }
  // Empty or all-space text raises here. So does a last digit that pushes the value past the
  // limit, such as 2147483648. The text "0" passes and gives 0.
  if (digits.empty() || value > kUpperBoundRecordNo) VdbRaise(46, {std::u16string(text)});
  return static_cast<int32_t>(value);
}

// ---- ranges ---------------------------------------------------------------------------

int TVdbAccessor::MakeRangeKey(int indexNo, const uint8_t* record, int itemCount, bool upper,
                               std::vector<uint8_t>& key) {
  // Items after the first itemCount take extremes; none do when itemCount is zero or less. The
  // record number is 1 for a lower bound and the largest int32_t for an upper one, so the key
  // sorts before or after every record with the given items. Errors come back through Run as
  // negated codes.
  return Run([&] {
    RequireIndex(indexNo);
    // A full RecordSize copy: the caller's buffer must be a whole record, and it is left
    // unchanged.
    std::vector<uint8_t> bounds(record, record + FRelation.RecordSize());
    const int items = itemCount <= 0 ? ItemCount(indexNo) : itemCount;
    FillKeyItems(indexNo, bounds.data(), items, upper);
    BuildKey(indexNo, upper ? kUpperBoundRecordNo : 1, bounds.data(), key);
    return 0;
  });
}

int TVdbAccessor::SetRange(std::span<const uint8_t> lowerKey, std::span<const uint8_t> upperKey) {
  // Only index and record-number orders take a range. -15 is returned directly, outside Run, so
  // the last error is not cleared.
  if (FCurrentAccessType != tatIndex && FCurrentAccessType != tatRecordNo) return -15;
  auto take = [&](std::span<const uint8_t> key, std::vector<uint8_t>& bound) {
    // A key shorter than the 4 bytes of a record number leaves that bound empty, that is, absent.
    if (key.size() < 4) {
      bound.clear();
      return;
    }
    // In index order the bound is a full-size key buffer, and the key is copied into it, cut or
    // zero-padded. In record-number order the bound keeps the key's own length.
    bound = FCurrentAccessType == tatIndex ? NewKey(FCurrentIndexNo)
                                           : std::vector<uint8_t>(key.size(), 0);
    std::copy_n(key.begin(), std::min(key.size(), bound.size()), bound.begin());
  };
  take(lowerKey, FRangeLowerBound);
  take(upperKey, FRangeUpperBound);
  // The position itself is not moved. The stored sequence number is reset, to -1 while on a record
  // and to 0 when not.
  FCurrentSequenceNo = FCurrentRecordNo > 0 ? -1 : 0;
  return 0;
}

int TVdbAccessor::SetRange(std::u16string_view lowerText, std::u16string_view upperText,
                           char16_t separator) {
  if (FCurrentAccessType != tatIndex && FCurrentAccessType != tatRecordNo) return -15;
  // Both bounds are built in locals and stored only at the end. Text that fails to parse, such as
  // "3x", raises through Run and leaves the earlier range unchanged.
  return Run([&] {
    std::vector<uint8_t> bounds[2];
    const std::u16string_view texts[2] = {lowerText, upperText};
    for (int i = 0; i < 2; ++i) {
      // Empty text leaves that bound empty, so the range is open on that side.
      if (texts[i].empty()) continue;
      if (FCurrentAccessType == tatRecordNo) {
        // In record-number order a bound is just the 4-byte record number parsed from the text.
        bounds[i].assign(4, 0);
        TVdbKeyLayout::SetRecordNo(bounds[i].data(), RecordNoFromText(texts[i]));
        continue;
      }
      std::vector<uint8_t> record;
      const int given = TextIntoRecord(FCurrentIndexNo, texts[i], separator, record);
      // i == 1 is the upper bound: the items not given take the values that sort last, and the
      // record number is the largest. The lower bound takes first-sorting values and record number
      // 1. So "Főétel" to "Főétel" on a two-item index spans every record whose first item is
      // "Főétel".
      FillKeyItems(FCurrentIndexNo, record.data(), given, i == 1);
      BuildKey(FCurrentIndexNo, i == 1 ? kUpperBoundRecordNo : 1, record.data(), bounds[i]);
    }
    FRangeLowerBound = std::move(bounds[0]);
    FRangeUpperBound = std::move(bounds[1]);
    FCurrentSequenceNo = FCurrentRecordNo > 0 ? -1 : 0;
    return 0;
  });
}

// Empty vectors are what BoundPresent reads as no bound.
void TVdbAccessor::ClearRange() {
  FRangeLowerBound.clear();
  FRangeUpperBound.clear();
}

bool TVdbAccessor::HasRange() const {
  return BoundPresent(FRangeLowerBound) || BoundPresent(FRangeUpperBound);
}

void TVdbAccessor::GetRange(std::vector<uint8_t>& lowerKey, std::vector<uint8_t>& upperKey) const {
  lowerKey = FRangeLowerBound;
  upperKey = FRangeUpperBound;
}

// ---- key search -----------------------------------------------------------------------

int32_t TVdbAccessor::LocateRecord(int indexNo, std::u16string_view indexString,
                                   char16_t separator) {
  // The items not given and record number 0 make the search key sort before every record with the
  // given items, so the first such record is found. 0 is returned, with the position kept, when
  // nothing is found or the found key differs in a given item.
  return Run([&] {
    RequireIndex(indexNo);
    // The read request is held for the whole search.
    TReadRequest read(FRelation);
    std::vector<uint8_t> record;
    const int given = TextIntoRecord(indexNo, indexString, separator, record);
    FillKeyItems(indexNo, record.data(), given, false);
    std::vector<uint8_t> search;
    BuildKey(indexNo, 0, record.data(), search);
    std::vector<uint8_t> key = search;
    int32_t size = FRelation.Index(indexNo).Layout().KeyLength(key.data());
    // FindSortInfo replaces key and size with the key it finds and returns that key's record
    // number.
    const int32_t found = Require(FRelation.FindSortInfo(indexNo, key, size));
    if (found <= 0) return 0;
    // Bytes past the found key's length are cleared, so none of the search key's bytes remain in
    // it.
    std::fill(key.begin() + size, key.end(), uint8_t{0});
    if (!LeadingItemsEqual(indexNo, key.data(), search.data(), given)) return 0;
    // Unlike LocateRecord2, the record found is taken without a ValidInOrder check.
    TPosition position{found, -1, {}, -1};
    LocateCurrentInOrder(position, indexNo, std::move(key));
    SetCurrent(std::move(position));
    return found;
  });
}

int32_t TVdbAccessor::LocateRecord2(int indexNo, std::span<const uint8_t> indexInfo, bool& exact,
                                    int itemCount) {
  // With exact set, only a record whose first items equal indexInfo's counts; otherwise the
  // nearest key at or after it is taken. exact comes back true when the record found matched. The
  // item count is clamped to the index, and zero or less means every item.
  return Run([&] {
    RequireIndex(indexNo);
    TReadRequest read(FRelation);
    const int items = itemCount <= 0 ? ItemCount(indexNo) : std::min(itemCount, ItemCount(indexNo));
    std::vector<uint8_t> search = NewKey(indexNo);
    // indexInfo is copied into a full-size buffer, cut or zero-padded.
    std::copy_n(indexInfo.begin(), std::min(indexInfo.size(), search.size()), search.begin());
    // Record number 0 sorts before every record: the first of equal keys is found; the
    // items not matched do not narrow the search.
    TVdbKeyLayout::SetRecordNo(search.data(), 0);
    // Items past the count are replaced with their first-sorting values. The search then starts at
    // the first key with the leading items, whatever the rest of indexInfo holds.
    MinimumAfterLeadingItems(indexNo, search, items);
    std::vector<uint8_t> key = search;
    int32_t size = FRelation.Index(indexNo).Layout().KeyLength(key.data());
    // Nothing moves until a record is found, so a failure keeps the position.
    for (int32_t found = Require(FRelation.FindSortInfo(indexNo, key, size)); found > 0;
         found = Require(FRelation.FindNextIndexInfo(indexNo, key, size))) {
      std::fill(key.begin() + size, key.end(), uint8_t{0});
      const bool matched = LeadingItemsEqual(indexNo, key.data(), search.data(), items);
      // With exact, the first key that differs ends the search: keys are in order, so no later key
      // matches either. This holds even when matching keys were passed over as not valid in the
      // order.
      if (exact && !matched) return 0;
      // Records ValidInOrder rejects, such as those outside the accessor's range, are passed over.
      // A nearest search therefore lands on the next record valid in the order.
      if (ValidInOrder(found)) {
        TPosition position{found, -1, {}, -1};
        LocateCurrentInOrder(position, indexNo, std::move(key));
        SetCurrent(std::move(position));
        exact = matched;
        return found;
      }
    }
    // Running out of keys returns 0, with the position kept.
    return 0;
  });
}

}  // namespace vdb
