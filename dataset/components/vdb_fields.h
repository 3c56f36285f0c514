#pragma once

#include <cstdint>

#include "dataset/components/vdb_dataset.h"
#include "platform/data/blob_fields.h"
#include "platform/data/numeric_fields.h"
#include "platform/data/stream.h"
#include "platform/data/string_fields.h"

namespace kx::dataset {

// The field classes the dataset components make for text, wide text, 64-bit integer and
// blob columns. A link column is shown as text: its value is the linked record's id, which
// reads and writes as a number too.
class TVdbStringField : public data::TStringField {
 public:
  explicit TVdbStringField(int size = 20) : data::TStringField(size) {}
};

class TVdbWideStringField : public data::TWideStringField {
 public:
  explicit TVdbWideStringField(int size = 20) : data::TWideStringField(size) {}
};

class TVdbLargeIntField : public data::TLargeintField {};

class TVdbBlobField : public data::TBlobField {};

// The content of a memo, wide memo or blob field in one record buffer, as a stream. The
// content is fetched from the cursor when first needed and cached with the buffer (the
// dataset's blob cache slot); writing replaces the cached content and marks it changed, so
// that posting the record writes it. The stream refers to the cache: it must be released
// before the record buffer changes (the framework's rule for blob streams).
class TVdbBlobStream : public data::TStream {
 public:
  TVdbBlobStream(TVdbDataSet& dataSet, data::TField& field, data::TRecordBuffer buffer,
                 data::TBlobStreamMode mode);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, data::TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

 private:
  TVdbDataSet::TBlobEntry& FEntry;
  const bool FWritable;
  int64_t FPosition = 0;
};

}  // namespace kx::dataset
