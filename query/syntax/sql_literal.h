#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/types/data_type.h"

namespace vdb {

// Literals of the query language: how a number token is typed, what value and type a
// literal's text has, what type it takes when it is compared with a column, and how it is
// written back as text.

// The column type a number token stands for: dtDateTime when it contains "_", dtDate with
// exactly two dots, dtTime with a ":", else dtLargeInt for an integer and dtFloat for a
// floating-point number. Raises EVdbEngine 158 for a time stamp, date or time that is not
// valid, 41 "Expression not complete" for more dots, 46 for no number at all.
int16_t SqlClassifyNumber(std::u16string_view text);

// The value of a literal written as text of a column type, and its type (level 6, not
// nullable): strings as VARCHAR or VARWCHAR of their length (a memo type when longer than
// a string can be), numbers as BigInt or DOUBLE, dates, times and time stamps by the
// engine's text forms (137, 140, 158 when not valid), TRUE/FALSE as Boolean, NULL
// (dtUnknown) as the null type.
void SqlReadLiteral(std::u16string_view text, int16_t columnType, TVdbDataValue& value,
                    const TVdbDataType*& type);

// The type a literal takes when compared with a column of type `column`: the column's
// type without nullability (an empty string stays a value), for strings with room for the
// whole literal; a number keeps its own type against a numeric column, so 2.5 is not
// rounded for an integer column.
const TVdbDataType* SqlLiteralTargetType(const TVdbDataType& column, const TVdbDataType& natural,
                                         std::u16string_view text);

// Converts a literal's value into target. Raises EVdbEngine: 46 for text that is no
// number or GUID, 137, 140, 158 for dates, times and time stamps, 50 for an unknown
// enumeration name, 44 "<from>-><to>" when the types do not convert, and the target's
// range errors (81).
void SqlConvertLiteral(const TVdbDataValue& value, const TVdbDataType& type, TVdbDataValue& out,
                       const TVdbDataType& target, std::u16string_view text);

// A literal as SQL text: strings in single quotes (inner quotes not doubled), dates, times
// and time stamps as DATE'...', TIME'...', TIMESTAMP'...', NULL, other literals as written.
std::u16string SqlLiteralText(std::u16string_view text, int16_t columnType);

}  // namespace vdb
