#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/pages/page_manager.h"

namespace vdb {

class TVdbClientStorage;

// A cursor on one logical page of a client storage. While a page is attached its tile
// group stays in the cache. Every access first re-attaches the page when its group was
// invalidated meanwhile, and every write marks the group changed. Offsets are checked:
// an access outside the page raises EVdbPageManager instead of touching other memory.
// A site belongs to one thread at a time; its client storage must outlive it.
class TVdbStoragePageSite {
 public:
  explicit TVdbStoragePageSite(TVdbClientStorage& clientStorage);
  ~TVdbStoragePageSite();
  TVdbStoragePageSite(const TVdbStoragePageSite&) = delete;
  TVdbStoragePageSite& operator=(const TVdbStoragePageSite&) = delete;

  // Attaches page pageNo, which must lie in [0, PageCount): otherwise raises
  // EVdbPageManager ("Loading page %d of storage \"%s\": Page no is invalid").
  void LoadPage(int64_t pageNo);
  // Attaches page pageNo, creating its tiles when it lies beyond the end of the file.
  void InitPage(int64_t pageNo);
  void UnloadPage();
  // Copies the current page's content to page pageNo and moves there.
  void MovePage(int64_t pageNo);
  // Marks the page's group changed.
  void Modify();

  int32_t PageSize() const;
  int64_t PageNo() const { return FPageNo; }
  // The page's first byte; valid until the page is unloaded or invalidated.
  uint8_t* Memory();
  uint8_t* GetAddress(int32_t offset);

  void Copy(int32_t offsetFrom, int32_t offsetTo, int32_t count);
  void CopyFrom(const void* source, int32_t offsetFrom, int32_t offsetTo, int32_t count);
  void CopyFrom(TVdbStoragePageSite& source, int32_t offsetFrom, int32_t offsetTo, int32_t count);
  void CopyTo(int32_t offsetFrom, void* dest, int32_t offsetTo, int32_t count);

  int8_t ReadInt8(int32_t offset);
  int16_t ReadInt16(int32_t offset);
  int32_t ReadInt32(int32_t offset);
  void WriteInt8(int32_t offset, int8_t value);
  void WriteInt16(int32_t offset, int16_t value);
  void WriteInt32(int32_t offset, int32_t value);

  // Word-prefixed strings: a 16-bit length, then that many bytes or UTF-16 code units.
  // The forms with a reference advance the offset past the string.
  std::string ReadWPAnsiString(int32_t offset);
  std::string ReadWPAnsiString(int32_t& offset, bool advance);
  std::u16string ReadWPWideString(int32_t offset);
  std::u16string ReadWPWideString(int32_t& offset, bool advance);
  void WriteWPAnsiString(int32_t offset, std::string_view text);
  void WriteWPAnsiString(int32_t& offset, std::string_view text, bool advance);
  void WriteWPWideString(int32_t offset, std::u16string_view text);
  void WriteWPWideString(int32_t& offset, std::u16string_view text, bool advance);

 private:
  friend class TVdbClientStorage;

  void Attach(int64_t pageNo, bool create);
  void AttachLocked(int64_t pageNo, bool create);
  void DetachLocked();
  // Re-attaches after an invalidation; called before every access.
  void Ensure();
  // The address of [offset, offset + count) after checking it lies inside the page.
  uint8_t* Span(int32_t offset, int64_t count);
  uint8_t* WritableSpan(int32_t offset, int64_t count);

  TVdbClientStorage& FClientStorage;
  int64_t FPageNo = -1;
  int32_t FTileOffset = 0;
  TVdbStoragePage* FStorageTile = nullptr;
};

}  // namespace vdb
