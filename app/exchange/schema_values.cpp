/*
 * Converts the schema.org recipe values that are not plain text in both directions: minutes to and
 * from ISO 8601 durations, energy text to whole kilocalories and back, and a stored description to
 * and from its paragraphs. DurationMinutes and EnergyCalories share ReadDecimal and Trimmed, and
 * each returns nothing for text it does not accept. The description functions share Lines, which
 * splits at any line break. DescriptionOf writes the CR LF form that DescriptionParagraphs reads
 * back.
 */
#include "app/exchange/schema_values.h"

#include <cctype>
#include <cmath>

namespace kx {

namespace {

// Kilojoules in one kilocalorie: 1340 kJ / 4.184 = 320.3, which is rounded to 320.
constexpr double kKilojoulesPerCalorie = 4.184;

char Upper(char ch) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
}

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

// A number of digits with an optional decimal part (point or comma) at pos; pos is moved
// past it. Nothing when no digit is there.
std::optional<double> ReadDecimal(std::string_view text, size_t& pos) {
  const size_t start = pos;
  double value = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    // Clamping at 1e12 keeps a long run of digits finite. A clamped value still lies past
    // kLongestDuration and past the energy limit, so the callers reject it.
    value = std::min(value * 10 + (text[pos] - '0'), 1e12);
    ++pos;
  }
  if (pos == start) return std::nullopt;
  // A point or comma counts only when a digit follows, so "5." stops before the point. "1,5" reads
  // 1 + 5 × 0.1 = 1.5.
  if (pos + 1 < text.size() && (text[pos] == '.' || text[pos] == ',') && IsDigit(text[pos + 1])) {
    double scale = 0.1;
    for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos, scale /= 10) {
      value += (text[pos] - '0') * scale;
    }
  }
  return value;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string IsoDurationOf(int minutes) {
  std::string text = "PT";
  if (minutes >= 60) text += std::to_string(minutes / 60) + "H";
  // The minutes part is also written when the total is under an hour, so 0 gives "PT0M" rather
  // than a bare "PT".
  if (minutes % 60 != 0 || minutes < 60) text += std::to_string(minutes % 60) + "M";
  return text;
}

std::optional<int> DurationMinutes(std::string_view text) {
  text = Trimmed(text);
  if (text.empty() || Upper(text[0]) != 'P') return std::nullopt;
  double minutes = 0;
  bool inTime = false;
  bool anyPart = false;
  for (size_t pos = 1; pos < text.size();) {
    if (Upper(text[pos]) == 'T') {
      if (inTime) return std::nullopt;
      inTime = true;
      ++pos;
      continue;
    }
    const std::optional<double> amount = ReadDecimal(text, pos);
    if (!amount || pos == text.size()) return std::nullopt;
    const char designator = Upper(text[pos++]);
    // Weeks and days are accepted only before T, and hours, minutes and seconds only after it. So
    // M means minutes in "PT2M" but months in "P2M", which fails. "PT1H2D" also fails.
    if (!inTime && designator == 'W') {
      minutes += *amount * 7 * 24 * 60;
    } else if (!inTime && designator == 'D') {
      minutes += *amount * 24 * 60;
    } else if (inTime && designator == 'H') {
      minutes += *amount * 60;
    } else if (inTime && designator == 'M') {
      minutes += *amount;
    } else if (inTime && designator == 'S') {
      minutes += *amount / 60;
    } else {
      return std::nullopt;  // years, months, or a part out of place
    }
    anyPart = true;
  }
  // "PT" alone has no part and fails. The limit is checked on the double before the cast, so the
  // result fits in an int. Seconds round to the nearest minute: PT30S is 0.5, giving 1, and PT29S
  // gives 0.
  if (!anyPart || minutes > kLongestDuration) return std::nullopt;
  return static_cast<int>(std::lround(minutes));
}

std::optional<int> EnergyCalories(std::string_view text) {
  text = Trimmed(text);
  size_t pos = 0;
  const std::optional<double> amount = ReadDecimal(text, pos);
  if (!amount) return std::nullopt;
  // The unit is the word that follows; anything after it (another amount) is left.
  while (pos < text.size() && text[pos] == ' ') ++pos;
  // Only spaces are skipped, so "320kcal" and "320 kcal" give the same unit. The unit ends at
  // white space, '/', '(', ',' or ';', so "320 kcal / 1340 kJ" reads "kcal" and the rest is
  // ignored.
  size_t end = pos;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
         text[end] != '/' && text[end] != '(' && text[end] != ',' && text[end] != ';') {
    ++end;
  }
  const std::string_view unit = text.substr(pos, end - pos);
  double calories = *amount;
  // An empty unit, as in "320", is read as kilocalories; "320 g" fails.
  if (SameLetters(unit, "kJ")) {
    calories /= kKilojoulesPerCalorie;
  } else if (!unit.empty() && !SameLetters(unit, "kcal") && !SameLetters(unit, "cal") &&
             !SameLetters(unit, "calories") && !SameLetters(unit, "calorie") &&
             !SameLetters(unit, "kalória")) {
    return std::nullopt;
  }
  if (calories > 1e9) return std::nullopt;
  return static_cast<int>(std::lround(calories));
}

std::string EnergyText(int calories) {
  return std::to_string(calories) + " kcal";
}

namespace {

bool IsBlank(char16_t ch) {
  return ch == u' ' || ch == u'\t' || ch == u'\u00A0';
}

std::u16string_view TrimmedLine(std::u16string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

// The lines of a text, split at CR LF, LF or CR.
std::vector<std::u16string_view> Lines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // A trailing break adds no empty last line: "a\n" gives one line, and "" gives none.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

std::vector<std::u16string> DescriptionParagraphs(std::u16string_view description) {
  std::vector<std::u16string> paragraphs;
  // open is true while the last paragraph can still take lines. A blank line closes it, and
  // further blank lines add nothing.
  bool open = false;
  for (const std::u16string_view line : Lines(description)) {
    const std::u16string_view text = TrimmedLine(line);
    if (text.empty()) {
      open = false;
    } else if (open) {
      paragraphs.back() += u'\n';
      paragraphs.back() += text;
    } else {
      paragraphs.emplace_back(text);
      open = true;
    }
  }
  return paragraphs;
}

std::u16string DescriptionOf(const std::vector<std::u16string>& paragraphs) {
  std::u16string description;
  for (const std::u16string& paragraph : paragraphs) {
    const std::vector<std::u16string_view> lines = Lines(paragraph);
    if (lines.empty()) continue;
    // Each line already ends in CR LF, so this extra CR LF makes the empty line between
    // paragraphs. For example, {"A\nB", "C"} gives "A\r\nB\r\n\r\nC\r\n".
    if (!description.empty()) description += u"\r\n";
    for (const std::u16string_view line : lines) {
      description += line;
      description += u"\r\n";
    }
  }
  return description;
}

}  // namespace kx
