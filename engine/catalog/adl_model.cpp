/*
 * Parses link texts of the form detail[columns]=master[columns] into a TVdbStaticLink and keeps
 * the distinct ones. TLinkScanner splits the text into name and punctuation tokens and always
 * holds one token ahead. ParseSide reads one table-and-columns side through Name and Expect.
 * ParseStaticLink checks that both sides list equally many columns, then rebuilds Text with
 * Joined. AddStaticLink stores a link only when FindStaticLink finds no stored link with the same
 * Text, so texts that differ only in spacing, quoting or "$" collapse to one entry.
 */
#include "engine/catalog/adl_model.h"

#include <algorithm>

#include "storage/errors/engine_error.h"

namespace vdb {
namespace {

constexpr int kCharacterNotAllowed = 45;
constexpr int kExpected = 56;
constexpr std::u16string_view kEndOfText = u"<end of statement>";

// Only ASCII letters and the six umlauts start a word; digits, "-", "_" and "ß" may only follow
// (IsWordChar).
bool IsWordStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         std::u16string_view(u"ÄÖÜäöü").find(c) != std::u16string_view::npos;
}

bool IsWordChar(char16_t c) {
  return IsWordStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'ß';
}

// Reads a link text token by token, as the expression scanner reads names: words, "$"
// names and names in double quotes; the punctuation of a link is a token of its own.
class TLinkScanner {
 public:
  // The first token is read at once, so IsName, AtEnd and Text describe a token before any other
  // call.
  explicit TLinkScanner(std::u16string_view text) : FText(text) { Advance(); }

  // The current token: a name (IsName), one punctuation character, or the end.
  bool IsName() const { return FIsName; }
  bool AtEnd() const { return FAtEnd; }
  const std::u16string& Text() const { return FToken; }

  void Expect(std::u16string_view punctuation) {
    // A quoted "," is a name, so FIsName keeps it from matching the punctuation ",".
    if (FIsName || FAtEnd || FToken != punctuation) Fail(punctuation);
    Advance();
  }
  std::u16string Name() {
    if (!FIsName) Fail(u"name");
    std::u16string name = FToken;
    Advance();
    return name;
  }
  [[noreturn]] void Fail(std::u16string_view expected) const {
    // At the end, the found part reads kEndOfText instead of the empty token.
    VdbRaise(kExpected, {expected, FAtEnd ? kEndOfText : std::u16string_view(FToken)});
  }

 private:
  void Advance() {
    while (FPos < FText.size() &&
           std::u16string_view(u" \t\n\r").find(FText[FPos]) != std::u16string_view::npos) {
      ++FPos;
    }
    FToken.clear();
    FIsName = false;
    FAtEnd = FPos >= FText.size();
    if (FAtEnd) return;
    const char16_t c = FText[FPos];
    if (IsWordStart(c) || c == u'$') {
      // The "$" itself is skipped: "$NEV" yields the token NEV, the same as the bare word NEV.
      const size_t start = c == u'$' ? FPos + 1 : FPos;
      FPos = start;
      while (FPos < FText.size() && IsWordChar(FText[FPos])) ++FPos;
      FToken.assign(FText.substr(start, FPos - start));
      FIsName = !FToken.empty();
      // A "$" that no word character follows, as in "$[", raises 45 with "$".
      if (!FIsName) VdbRaise(kCharacterNotAllowed, {u"$"});
    } else if (c == u'"') {
      ReadQuoted();
    } else if (std::u16string_view(u"[],=").find(c) != std::u16string_view::npos) {
      FToken.assign(1, c);
      ++FPos;
    } else {
      VdbRaise(kCharacterNotAllowed, {std::u16string(1, c)});
    }
  }

  void ReadQuoted() {
    ++FPos;
    for (;;) {
      if (FPos >= FText.size()) {
        // An unclosed quote reports the end of the statement as found and the closing quote as
        // expected.
        FAtEnd = true;
        Fail(u"\"");
      }
      const char16_t c = FText[FPos++];
      if (c != u'"') {
        FToken.push_back(c);
      } else if (FPos < FText.size() && FText[FPos] == u'"') {
        FToken.push_back(u'"');
        ++FPos;
      } else {
        break;
      }
    }
    // A quoted name counts as a name even when empty ("").
    FIsName = true;
  }

  std::u16string_view FText;
  size_t FPos = 0;
  std::u16string FToken;
  bool FIsName = false;
  bool FAtEnd = false;
};

// At least one column is required: "T[]" fails with 56, name expected, "]" found. Columns are
// appended to the given vector.
void ParseSide(TLinkScanner& scanner, std::u16string& table, std::vector<std::u16string>& columns) {
  table = scanner.Name();
  scanner.Expect(u"[");
  columns.push_back(scanner.Name());
  // Only a "," token continues the list; anything else is left for Expect("]").
  while (!scanner.IsName() && !scanner.AtEnd() && scanner.Text() == u",") {
    scanner.Expect(u",");
    columns.push_back(scanner.Name());
  }
  scanner.Expect(u"]");
}

// Names are joined with "," and no spaces: {A, B} gives "A,B".
std::u16string Joined(const std::vector<std::u16string>& names) {
  std::u16string text;
  for (const std::u16string& name : names) {
    if (!text.empty()) text += u",";
    text += name;
  }
  return text;
}

}  // namespace

TVdbStaticLink TVdbAdlModel::ParseStaticLink(std::u16string_view text) {
  TLinkScanner scanner(text);
  TVdbStaticLink link;
  ParseSide(scanner, link.DetailTable, link.DetailColumns);
  scanner.Expect(u"=");
  ParseSide(scanner, link.MasterTable, link.MasterColumns);
  // Trailing tokens, such as a second "=", fail with 56 and the end of statement as expected.
  if (!scanner.AtEnd()) scanner.Fail(kEndOfText);
  if (link.DetailColumns.size() != link.MasterColumns.size()) {
    VdbRaise(57);  // "The number of columns given does not fit"
  }
  // Example: " $Recept_hv [ $NEV ] = $Recept[$NEV]" becomes "Recept_hv[NEV]=Recept[NEV]". Quoted
  // names are written back without their quotes.
  link.Text = link.DetailTable + u"[" + Joined(link.DetailColumns) + u"]=" + link.MasterTable +
              u"[" + Joined(link.MasterColumns) + u"]";
  return link;
}

TVdbStaticLink TVdbAdlModel::AddStaticLink(std::u16string_view text) {
  TVdbStaticLink link = ParseStaticLink(text);
  // The answer is the freshly parsed link, whether or not an equal one was stored before.
  if (FindStaticLink(link.Text) == nullptr) FStaticLinks.push_back(link);
  return link;
}

const TVdbStaticLink* TVdbAdlModel::FindStaticLink(std::u16string_view normalisedText) const {
  const auto found =
      std::find_if(FStaticLinks.begin(), FStaticLinks.end(),
                   [&](const TVdbStaticLink& link) { return link.Text == normalisedText; });
  // The pointer points into FStaticLinks, so a later push_back that reallocates, or Clear, leaves
  // it dangling.
  return found == FStaticLinks.end() ? nullptr : &*found;
}

}  // namespace vdb
