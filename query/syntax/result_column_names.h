#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vdb {

class TVdbExpression;
class TVdbSimpleFactor;

// How the columns of a query's result are named.
//
// A select element with a label is named by its label. One that is a plain column, or
// MAX, MIN, FIRST or LAST of a plain column, is named by that column's name; any other by
// the first 40 characters of its SQL text ("COUNT([ETELTIP])"). A name already taken in the
// result gets "_" and a counter (1, 2, ...), the base shortened so that the whole fits
// into 40 characters.

inline constexpr size_t kSqlResultNameLength = 40;

// The column a select element copies: the element itself when it is a plain column, the
// argument of MAX, MIN, FIRST or LAST when that is one; nullptr otherwise.
const TVdbSimpleFactor* SqlBaseColumnOf(const TVdbExpression& element);

// The name of an unlabelled element whose base column is not known by its definition: the
// base column's name as written (without qualifier), else its SQL text cut to 40
// characters.
std::u16string SqlElementName(const TVdbExpression& element);

// The names given so far in one result; each name asked for comes back unique among them
// (compared as identifiers: neither case- nor accent-sensitive).
class TVdbResultColumnNames {
 public:
  std::u16string Add(std::u16string_view name);
  const std::vector<std::u16string>& Names() const { return FNames; }

 private:
  bool IsTaken(std::u16string_view name) const;

  std::vector<std::u16string> FNames;
};

}  // namespace vdb
