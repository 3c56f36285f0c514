#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vdb {

// An equate join between two tables, as a detail cursor follows its master: each detail
// column equals the master column at its place. Text is its normalised form
// "detail[columns]=master[columns]" (columns joined by ",").
struct TVdbStaticLink {
  std::u16string Text;
  std::u16string DetailTable;
  std::vector<std::u16string> DetailColumns;
  std::u16string MasterTable;
  std::vector<std::u16string> MasterColumns;
};

// The session's link model: the links between its tables. Holds the static links that
// detail cursors follow (links through Link and Relation columns come with those columns).
// Used by the session's thread.
class TVdbAdlModel {
 public:
  // Splits a link text into its two sides. Each side is a table name followed by a column
  // list in brackets, the sides joined by "=": $Recept_hv[$NEV]=$Recept[$NEV]. A name is
  // a word, "$" and a word, or a name in double quotes (two of them standing for one).
  // Raises EVdbEngine for a malformed text: 56 '"%s" expected but "%s" found', 45 for a
  // character not allowed where it stands.
  static TVdbStaticLink ParseStaticLink(std::u16string_view text);

  // Adds the link of a link text (once; an equal normalised text is the same link) and
  // answers it. Raises as ParseStaticLink.
  TVdbStaticLink AddStaticLink(std::u16string_view text);
  // The link with that normalised text, or null.
  const TVdbStaticLink* FindStaticLink(std::u16string_view normalisedText) const;
  const std::vector<TVdbStaticLink>& StaticLinks() const { return FStaticLinks; }
  void Clear() { FStaticLinks.clear(); }

 private:
  std::vector<TVdbStaticLink> FStaticLinks;
};

}  // namespace vdb
