/*
 * Turns named parameters in statement text into "?" placeholders and keeps the list of parameters,
 * which are looked up by name ignoring ASCII case. ParseSQL scans the text once and copies quoted
 * parts unchanged through SkipQuoted. It calls Add for each name it finds, and Add reuses an
 * existing entry, so a name seen twice stays one parameter under its first spelling.
 */
#include "platform/data/params.h"

#include "platform/data/data_errors.h"
#include "platform/os/text.h"

namespace kx::data {
namespace {

bool IsNameChar(char16_t c) {
  // Every code unit from 0x80 up counts, so names such as "ár" are accepted.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c >= 0x80;
}

// The position just after the quoted part that starts at pos (its closing character, or
// the end of the text when it is missing).
size_t SkipQuoted(std::u16string_view sql, size_t pos) {
  // A doubled quote inside a quoted part ends that part and starts another one, which copies the
  // same text.
  const char16_t close = sql[pos] == u'[' ? u']' : sql[pos];
  const size_t end = sql.find(close, pos + 1);
  return end == std::u16string_view::npos ? sql.size() : end + 1;
}

}  // namespace

TParam& TParams::Add(std::u16string_view name) {
  if (TParam* existing = Find(name)) return *existing;
  FItems.push_back(std::make_unique<TParam>());
  FItems.back()->Name = std::u16string(name);
  return *FItems.back();
}

TParam* TParams::Find(std::u16string_view name) const {
  for (const auto& param : FItems) {
    if (SameTextAscii(param->Name, name)) return param.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(std::u16string_view name) const {
  TParam* param = Find(name);
  if (param == nullptr) DatabaseErrorFmt(u"Parameter '%s' not found", {name});
  return *param;
}

void TParams::AssignValues(const TParams& other) {
  for (auto& param : FItems) {
    if (const TParam* source = other.Find(param->Name)) {
      param->DataType = source->DataType;
      param->Size = source->Size;
      param->Value = source->Value;
    }
  }
}

std::u16string TParams::ParseSQL(std::u16string_view sql, bool create) {
  std::u16string text;
  size_t pos = 0;
  while (pos < sql.size()) {
    const char16_t c = sql[pos];
    if (c == u'\'' || c == u'"' || c == u'[') {
      const size_t end = SkipQuoted(sql, pos);
      text.append(sql.substr(pos, end - pos));
      pos = end;
      continue;
    }
    if (c != u':' || pos + 1 >= sql.size()) {
      text += c;
      ++pos;
      continue;
    }
    if (sql[pos + 1] == u':') {
      text += u':';
      pos += 2;
      continue;
    }
    std::u16string_view name;
    size_t end = pos + 1;
    if (sql[end] == u'"') {
      end = SkipQuoted(sql, end);
      // For :"ab" at position 0, end is 5, just past the closing quote, and the name is the 2
      // characters from position 2.
      name = sql.substr(pos + 2, end - pos - 3);
    } else {
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      name = sql.substr(pos + 1, end - pos - 1);
    }
    if (name.empty()) {
      // A colon with no name, as in "a : b", is kept as text, and the character after it is read
      // normally.
      text += c;
      ++pos;
      continue;
    }
    if (create) Add(name);
    text += u'?';
    pos = end;
  }
  return text;
}

}  // namespace kx::data
