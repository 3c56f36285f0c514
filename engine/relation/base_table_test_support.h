#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/relation/base_table.h"
#include "platform/os/text.h"

namespace vdb::testing {

// Every index holds exactly one key per record, built from the stored record, in order.
inline void ExpectIndexesAgreeWithRecords(TVdbBaseTable& table) {
  const int32_t count = table.RecordCount();
  std::vector<uint8_t> record(table.RecordSize());
  for (int i = 0; i < table.IndexCount(); ++i) {
    TVdbTableIndex& index = table.Index(i);
    SCOPED_TRACE(kx::ToUtf8(index.Name()));
    const auto size = static_cast<size_t>(index.MaxKeySize());
    std::vector<std::vector<uint8_t>> expected;
    // Physical order: numbers are dense in a heap store and ids in a B+ store.
    for (int32_t recNo = table.GetFirstRecordNo(); recNo > 0;
         recNo = table.GetNextRecordNo(recNo)) {
      ASSERT_EQ(table.ReadRecord(recNo, record.data()), 0);
      std::vector<uint8_t> key(size);
      key.resize(static_cast<size_t>(index.BuildKey(recNo, record.data(), key.data())));
      expected.push_back(key);
    }
    std::sort(expected.begin(), expected.end(), [&](auto a, auto b) {
      a.resize(size);
      b.resize(size);
      return index.Layout().Compare(a.data(), b.data()) < 0;
    });
    std::vector<std::vector<uint8_t>> walked;
    std::vector<uint8_t> key(size);
    int32_t keySize = 0;
    for (int found = index.File().Erster_Index(key, keySize); found == 0;
         found = index.File().Naechster_Index(key, keySize)) {
      walked.emplace_back(key.begin(), key.begin() + keySize);
      ASSERT_LE(walked.size(), expected.size());
    }
    EXPECT_EQ(expected.size(), static_cast<size_t>(count));
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(index.File().ItemCount(), count);
  }
}

}  // namespace vdb::testing
