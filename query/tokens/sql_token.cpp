/*
 * Maps words of the query language to their keyword tokens, and tokens back to the text used in
 * "expected" messages. One constexpr table of upper-case keyword texts serves both directions. It
 * is checked at compile time for its size and strict order, searched by binary search in
 * SqlKeywordToken and scanned in order in SqlTokenName. Several texts may share one token, and the
 * first of them names it.
 */
#include "query/tokens/sql_token.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/os/text.h"

namespace vdb {

namespace {

// Text is upper-case ASCII, the form SqlKeywordToken upper-cases a word into before comparing.
struct TKeyword {
  std::u16string_view Text;
  TSqlTokenType Token;
};

// Sorted by text, so that a word is found by binary search.
constexpr TKeyword kKeywords[] = {
    {u"ACTION", sttAction},
    {u"ADD", sttAdd},
    {u"ALL", sttAll},
    {u"ALTER", sttAlter},
    {u"AND", sttAnd},
    {u"ANY", sttAny},
    {u"AS", sttAs},
    {u"ASC", sttAsc},
    {u"ASCENDING", sttAsc},
    {u"AT", sttAt},
    {u"BETWEEN", sttBetween},
    {u"BOTH", sttBoth},
    {u"BY", sttBy},
    {u"CASCADE", sttCascade},
    {u"CASE", sttCase},
    {u"CHECK", sttCheck},
    {u"COLLATE", sttCollate},
    {u"COLUMN", sttColumn},
    {u"CONSTRAINT", sttConstraint},
    {u"CONTAINING", sttContaining},
    {u"CONTAINS", sttContains},
    {u"CORRESPONDING", sttCorresponding},
    {u"CREATE", sttCreate},
    {u"CROSS", sttCross},
    {u"DAT", sttDat},
    {u"DEFAULT", sttDefault},
    {u"DELETE", sttDelete},
    {u"DESC", sttDesc},
    {u"DESCENDING", sttDesc},
    {u"DICTIONARY", sttDictionary},
    {u"DISTINCT", sttDistinct},
    {u"DIV", sttDiv},
    {u"DROP", sttDrop},
    {u"ELSE", sttElse},
    {u"ENCRYPTION", sttEncryption},
    {u"END", sttEnd_},
    {u"ESCAPE", sttEscape},
    {u"EXCEPT", sttExcept},
    {u"EXISTS", sttExists},
    {u"FALSE", sttFalse},
    {u"FOR", sttFor},
    {u"FOREIGN", sttForeign},
    {u"FROM", sttFrom},
    {u"FULL", sttFull},
    {u"FULLTEXTINDEX", sttFullTextIndex},
    {u"GROUP", sttGroup},
    {u"HAS", sttHas},
    {u"HAVING", sttHaving},
    {u"IN", sttIn},
    {u"INDEX", sttIndex},
    {u"INNER", sttInner},
    {u"INSERT", sttInsert},
    {u"INTERSECT", sttIntersect},
    {u"INTO", sttInto},
    {u"IS", sttIs},
    {u"JOIN", sttJoin},
    {u"KEY", sttKey},
    {u"LEADING", sttLeading},
    {u"LEFT", sttLeft},
    {u"LEVEL", sttLevel},
    {u"LIKE", sttLike},
    {u"MOD", sttMod},
    {u"MODIFY", sttModify},
    {u"NO", sttNo},
    {u"NOT", sttNot},
    {u"NULL", sttNull},
    {u"NUMERIC", sttNull},
    {u"ON", sttOn},
    {u"OR", sttOr},
    {u"ORDER", sttOrder},
    {u"OUTER", sttOuter},
    {u"PASSWORD", sttPassword},
    {u"PRECISION", sttPrecision},
    {u"PRIMARY", sttPrimary},
    {u"REFERENCES", sttReferences},
    {u"RENAME", sttRename},
    {u"RIGHT", sttRight},
    {u"SELECT", sttSelect},
    {u"SET", sttSet},
    {u"SOME", sttSome},
    {u"TABLE", sttTable},
    {u"THEN", sttThen},
    {u"TO", sttTo},
    {u"TOP", sttTop},
    {u"TRAILING", sttTrailing},
    {u"TRUE", sttTrue},
    {u"UNION", sttUnion},
    {u"UNIQUE", sttUnique},
    {u"UPDATE", sttUpdate},
    {u"VALUES", sttValues},
    {u"WHEN", sttWhen},
    {u"WHERE", sttWhere},
};
// Pins the number of entries, so adding or removing a keyword fails to compile until this count
// changes with it.
static_assert(std::size(kKeywords) == 92);

// The strict comparison rejects a duplicate text as well as a misplaced one. Either would let
// lower_bound miss a word.
constexpr bool KeywordsSorted() {
  for (size_t i = 1; i < std::size(kKeywords); ++i) {
    if (!(kKeywords[i - 1].Text < kKeywords[i].Text)) return false;
  }
  return true;
}
static_assert(KeywordsSorted());

}  // namespace

TSqlTokenType SqlKeywordToken(std::u16string_view word) {
  // No keyword is longer than 13 characters (CORRESPONDING and FULLTEXTINDEX have 13), so a longer
  // word is an identifier without upper-casing or searching.
  if (word.size() > 13) return sttIdentifier;
  // Only ASCII letters are upper-cased, so "select" finds SELECT, while a word holding any of
  // ÄÖÜäöü can never equal an all-ASCII keyword.
  const std::u16string upper = kx::AsciiUpper(word);
  // lower_bound gives the first entry not below the word. For "ASCE" that is ASCENDING, so the
  // equality test below is what turns a mere prefix into sttIdentifier.
  const auto* found =
      std::lower_bound(std::begin(kKeywords), std::end(kKeywords), std::u16string_view(upper),
                       [](const TKeyword& k, std::u16string_view w) { return k.Text < w; });
  // The search also ends past the table for a word above WHERE, such as "ZONE".
  if (found == std::end(kKeywords) || found->Text != upper) return sttIdentifier;
  return found->Token;
}

// Symbols and the non-keyword tokens are named in the switch. sttMod is caught there as "%" before
// the table scan, which would otherwise answer MOD.
std::u16string_view SqlTokenName(TSqlTokenType type) {
  switch (type) {
    case sttEnd:
      return kSqlEndOfStatement;
    case sttIdentifier:
      return u"<identifier>";
    case sttReference:
      return u"<name of table, index, column etc.>";
    case sttString:
      return u"<string>";
    case sttNumber:
      return u"<number>";
    case sttParameter:
      return u":";
    case sttDataType:
      return u"<data type>";
    case sttLeftParen:
      return u"(";
    case sttRightParen:
      return u")";
    case sttComma:
      return u",";
    case sttSemicolon:
      return u";";
    case sttAsterisk:
      return u"*";
    case sttPeriod:
      return u".";
    case sttPlus:
      return u"+";
    case sttMinus:
      return u"-";
    case sttSlash:
      return u"/";
    case sttMod:
      return u"%";
    case sttEqual:
      return u"=";
    case sttNotEqual:
      return u"!=";
    case sttLess:
      return u"<";
    case sttLessOrEqual:
      return u"<=";
    case sttGreater:
      return u">";
    case sttGreaterOrEqual:
      return u">=";
    case sttExclamation:
      return u"!";
    default:
      break;
  }
  // A keyword: the first (canonical) text of the table that maps to it.
  for (const TKeyword& keyword : kKeywords) {
    if (keyword.Token == type) return keyword.Text;
  }
  // A value with neither a case above nor a table entry is named "?".
  return u"?";
}

}  // namespace vdb
