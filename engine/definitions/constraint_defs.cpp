/*
 * Converts a key's list of column names to and from its stored comma-joined text, and builds the
 * "${A},${B}" index specification for a key. It also makes deep copies of candidate-key and check
 * constraints, so each copy owns its own index definition or condition. Splitting trims spaces and
 * drops empty names, so splitting a joined list returns the original names unless one of them was
 * empty, had spaces at its ends or contained a comma.
 */
#include "engine/definitions/constraint_defs.h"

namespace vdb {

namespace {
// Only the space character is trimmed, not tabs or other blanks.
std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}
}  // namespace

std::u16string VdbJoinColumnNames(const std::vector<std::u16string>& names) {
  std::u16string text;
  for (const std::u16string& name : names) {
    if (!text.empty()) text += u',';
    text += name;
  }
  return text;
}

// Traced example: " A , ,B" yields "A", then an empty name that is dropped, then "B" once no comma
// remains; an empty text yields no names.
std::vector<std::u16string> VdbSplitColumnNames(std::u16string_view text) {
  std::vector<std::u16string> names;
  while (true) {
    const size_t comma = text.find(u',');
    const std::u16string_view name = TrimBlanks(text.substr(0, comma));
    if (!name.empty()) names.emplace_back(name);
    if (comma == std::u16string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return names;
}

std::u16string VdbColumnNamesSpec(const std::vector<std::u16string>& names) {
  std::u16string text;
  for (const std::u16string& name : names) {
    if (!text.empty()) text += u',';
    // Names are wrapped as they are, with no escaping of "}" or ",".
    text += u"${" + name + u"}";
  }
  return text;
}

// The index definition is cloned rather than shared, so the copy can be changed or dropped on its
// own; a key not yet resolved stays nullptr.
TVdbCandidateKeyDef::TVdbCandidateKeyDef(const TVdbCandidateKeyDef& other)
    : TVdbNamedDef(other),
      FIsPrimary(other.FIsPrimary),
      FColumnNames(other.FColumnNames),
      FIndexDef(other.FIndexDef ? other.FIndexDef->Clone() : nullptr) {}

std::unique_ptr<TVdbCandidateKeyDef> TVdbCandidateKeyDef::Clone() const {
  return std::unique_ptr<TVdbCandidateKeyDef>(new TVdbCandidateKeyDef(*this));
}

std::unique_ptr<TVdbCheckDef> TVdbCheckDef::Clone() const {
  // Relies on FCondition being set, as the constructor requires; the condition is cloned so the
  // copy owns its own.
  return std::make_unique<TVdbCheckDef>(GetName(), FCondition->Clone());
}

}  // namespace vdb
