#pragma once

#include <cstdint>

namespace vdb {

// How two table references are joined.
enum TVdbJoinType : uint8_t {
  tjtNone,
  tjtCrossJoin,
  tjtInnerJoin,
  tjtLeftOuterJoin,
  tjtRightOuterJoin,
  tjtFullOuterJoin,
};

}  // namespace vdb
