// Tables: order, key and condition searches, ranges, filters and links.
#include "dataset/calls/call_registry.h"

namespace vdb {
namespace {

using calls::RunTable;

constexpr uint16_t kLocateKindMask = 0x0F;
constexpr uint16_t kLocate = 5;
constexpr uint16_t kLookup = 4;

}  // namespace

// Every function here follows one pattern: RunTable gets the table handle, a status code chosen
// for that call, and a lambda that does the work on the table's cursor and returns its int result.
int VdbTableSetIndex(int32_t tableHdl, std::u16string_view indexName, bool reverse) {
  return RunTable(tableHdl, vsIndexDoesNotExist,
                  [&](TVdbCursor& cursor) { return cursor.SetIndex(indexName, reverse); });
}

int VdbTableSetSortOrder(int32_t tableHdl, std::u16string_view specification) {
  return RunTable(tableHdl, vsInvalidIndexDefinition,
                  [&](TVdbCursor& cursor) { return cursor.SetSortOrder(specification); });
}

int32_t VdbTableLocateRec2(int32_t tableHdl, std::u16string_view indexName,
                           std::span<const uint8_t> keyRecord, int levels, bool exact) {
  return RunTable(tableHdl, vsReadError, [&](TVdbCursor& cursor) -> int32_t {
    // The key buffer must hold a whole record of the cursor, not just the key fields; a shorter
    // span returns vsBufferTooSmall before LocateKey reads it.
    if (keyRecord.size() < static_cast<size_t>(cursor.RecordSize())) return vsBufferTooSmall;
    bool matched = exact;
    return cursor.LocateKey(indexName, keyRecord.data(), levels, matched);
  });
}

int VdbTableLocateRec3(int32_t tableHdl, std::u16string_view condition, uint16_t mode) {
  return RunTable(tableHdl, vsInvalidSearchCondition, [&](TVdbCursor& cursor) -> int32_t {
    // Only the low four bits of mode pick the kind, while the whole mode, upper bits included,
    // still goes to Locate. For example, mode 0x25 gives kind 5 and is accepted, whereas mode 0x13
    // gives kind 3 and returns vsInvalidAccess without searching.
    const uint16_t kind = mode & kLocateKindMask;
    if (kind != kLocate && kind != kLookup) return vsInvalidAccess;
    const int found = cursor.Locate(condition, tesVelmoraSQL, mode);
    // The cursor tells a failure apart only by its own value; the code is the last error's.
    if (found == TVdbCursor::kLocateFailed) return -cursor.Session().Services().LastErrorCode();
    return found;
  });
}

int VdbTableSetSQLFilter(int32_t tableHdl, std::u16string_view condition, uint16_t mode,
                         bool background) {
  return RunTable(tableHdl, vsInvalidExpression, [&](TVdbCursor& cursor) {
    // The condition is given to the cursor as tesVelmoraSQL text, the same as in
    // VdbTableLocateRec3; mode and background pass through unchanged.
    return cursor.SetUserSqlFilter(condition, tesVelmoraSQL, mode, background);
  });
}

int VdbTableActivateFilter(int32_t tableHdl) {
  return RunTable(tableHdl, vsInvalidExpression,
                  [&](TVdbCursor& cursor) { return cursor.ActivateFilter(); });
}

int VdbTableDeactivateFilter(int32_t tableHdl) {
  return RunTable(tableHdl, vsInvalidExpression,
                  [&](TVdbCursor& cursor) { return cursor.DeactivateFilter(); });
}

int VdbTableSetRange(int32_t tableHdl, std::span<const uint8_t> startRecord,
                     std::span<const uint8_t> endRecord, int recordSize, int startLevels,
                     int endLevels) {
  return RunTable(tableHdl, vsInvalidAccess, [&](TVdbCursor& cursor) -> int32_t {
    const auto size = static_cast<size_t>(cursor.RecordSize());
    // Both the caller's recordSize and each span must cover the cursor's record size. With a
    // record size of 120, a recordSize of 100 returns vsBufferTooSmall even when both spans hold
    // 200 bytes.
    if (recordSize < cursor.RecordSize() || startRecord.size() < size || endRecord.size() < size) {
      return vsBufferTooSmall;
    }
    return cursor.SetUserRange(startRecord.data(), endRecord.data(), startLevels, endLevels);
  });
}

int VdbTableClearRange(int32_t tableHdl) {
  return RunTable(tableHdl, vsInvalidAccess,
                  [&](TVdbCursor& cursor) { return cursor.ClearUserRange(); });
}

int VdbTableLink(int32_t tableHdl, int32_t masterHdl, int32_t masterRecNo,
                 std::u16string_view linkText, std::u16string_view sortBy) {
  return RunTable(tableHdl, vsInvalidEquateJoin, [&](TVdbCursor& cursor) {
    return cursor.SetLink(masterHdl, masterRecNo, linkText, sortBy);
  });
}

}  // namespace vdb
