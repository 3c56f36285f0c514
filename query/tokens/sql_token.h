#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vdb {

// The tokens of the query language, shared by conditions, expressions and statements.
// Every keyword has a token of its own (ASCENDING reads as ASC, DESCENDING as DESC and
// NUMERIC as NULL); "%" and MOD are one token, and "||" is read as "+".
enum TSqlTokenType : uint8_t {
  sttEnd,
  sttIdentifier,
  sttReference,  // a delimited name: "...", [...] or $name
  sttString,
  sttNumber,
  sttParameter,  // :name, or ? in the compatible mode (named Param1, Param2, ...)
  // Symbols.
  sttLeftParen,
  sttRightParen,
  sttComma,
  sttSemicolon,
  sttAsterisk,
  sttPeriod,
  sttPlus,
  sttMinus,
  sttSlash,
  sttMod,
  sttEqual,
  sttNotEqual,
  sttLess,
  sttLessOrEqual,
  sttGreater,
  sttGreaterOrEqual,
  sttExclamation,
  // Keywords, in the order of the keyword table.
  sttAction,
  sttAdd,
  sttAll,
  sttAlter,
  sttAnd,
  sttAny,
  sttAs,
  sttAsc,
  sttAt,
  sttBetween,
  sttBoth,
  sttBy,
  sttCascade,
  sttCase,
  sttCheck,
  sttCollate,
  sttColumn,
  sttConstraint,
  sttContaining,
  sttContains,
  sttCorresponding,
  sttCreate,
  sttCross,
  sttDat,
  sttDefault,
  sttDelete,
  sttDesc,
  sttDictionary,
  sttDiv,
  sttDistinct,
  sttDrop,
  sttEncryption,
  sttElse,
  sttEnd_,  // the keyword END (sttEnd is the end of the text)
  sttEscape,
  sttExcept,
  sttExists,
  sttFalse,
  sttFor,
  sttForeign,
  sttFrom,
  sttFull,
  sttFullTextIndex,
  sttGroup,
  sttHas,
  sttHaving,
  sttIn,
  sttIndex,
  sttInner,
  sttInsert,
  sttIntersect,
  sttInto,
  sttIs,
  sttJoin,
  sttKey,
  sttLeading,
  sttLeft,
  sttLevel,
  sttLike,
  sttModify,
  sttNo,
  sttNot,
  sttNull,
  sttOn,
  sttOr,
  sttOrder,
  sttOuter,
  sttPassword,
  sttPrecision,
  sttPrimary,
  sttReferences,
  sttRename,
  sttRight,
  sttSelect,
  sttSet,
  sttSome,
  sttTable,
  sttThen,
  sttTo,
  sttTop,
  sttTrailing,
  sttTrue,
  sttUnion,
  sttUnique,
  sttUpdate,
  sttValues,
  sttWhen,
  sttWhere,
  // Used in "expected" messages only.
  sttDataType,
};

// The keyword token of a word (compared after upper-casing its ASCII letters), or
// sttIdentifier when the word is no keyword.
TSqlTokenType SqlKeywordToken(std::u16string_view word);

// How a token is named in an "expected" message: a keyword by its text, a symbol by its
// text ("%" for MOD), and "<end of statement>", "<identifier>", "<name of table, index,
// column etc.>", "<string>", "<number>", "<data type>", ":" for the others.
std::u16string_view SqlTokenName(TSqlTokenType type);

// The text of the end token.
inline constexpr char16_t kSqlEndOfStatement[] = u"<end of statement>";

}  // namespace vdb
