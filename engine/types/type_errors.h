#pragma once

#include <initializer_list>
#include <string>

#include "platform/os/exceptions.h"
#include "platform/os/format.h"

namespace vdb {

// A data type was asked for an operation it does not have ("Is not a date.",
// "Cannot assign GUID.", "Cannot compare these types", "Enum overflow", ...).
class EVdbDataTypeError : public kx::Exception {
 public:
  using kx::Exception::Exception;
};

// A value could not be converted: text that is no valid date, time, number, GUID or
// enumeration name, or two types without a conversion ("SmallInt->Guid").
class EVdbConvertError : public kx::Exception {
 public:
  using kx::Exception::Exception;
};

// An integer division or remainder by zero, or a floating-point division by zero.
class EVdbDivByZero : public kx::Exception {
 public:
  using kx::Exception::Exception;
};

// Texts of the unsupported operations.
namespace type_error {
inline constexpr char16_t kNotInteger[] = u"Is not an integer.";
inline constexpr char16_t kNotDate[] = u"Is not a date.";
inline constexpr char16_t kNotTime[] = u"Is not a time.";
inline constexpr char16_t kNotGuid[] = u"Is not a GUID.";
inline constexpr char16_t kNotAnsiString[] = u"Is not an ANSI string.";
inline constexpr char16_t kNotWideString[] = u"Is not a wide string.";
inline constexpr char16_t kNotBinary[] = u"Is not a binary.";
inline constexpr char16_t kNotClass[] = u"Is not a class.";
inline constexpr char16_t kAssignInteger[] = u"Cannot assign integer.";
inline constexpr char16_t kAssignDouble[] = u"Cannot assign double.";
inline constexpr char16_t kAssignDate[] = u"Cannot assign date.";
inline constexpr char16_t kAssignTime[] = u"Cannot assign time.";
inline constexpr char16_t kAssignTimeStamp[] = u"Cannot assign time stamp.";
inline constexpr char16_t kAssignGuid[] = u"Cannot assign GUID.";
inline constexpr char16_t kAssignAnsiString[] = u"Cannot assign ANSI string.";
inline constexpr char16_t kAssignAnsiStringRef[] = u"Cannot assign ANSI string reference.";
inline constexpr char16_t kAssignWideString[] = u"Cannot assign Unicode string.";
inline constexpr char16_t kAssignBytes[] = u"Cannot assign bytes.";
inline constexpr char16_t kAssignObject[] = u"Cannot assign object.";
inline constexpr char16_t kConvertToString[] = u"Cannot convert to string";
inline constexpr char16_t kCannotCompare[] = u"Cannot compare these types";
inline constexpr char16_t kNoResultType[] = u"Cannot perform this operation on these data types.";
inline constexpr char16_t kNotImplemented[] = u"Cannot perform the operation on this data type.";
inline constexpr char16_t kNullReference[] = u"Null type cannot be a reference.";
inline constexpr char16_t kEnumOverflow[] = u"Enum overflow";
inline constexpr char16_t kStringTooLong[] = u"String too long";
inline constexpr char16_t kDivByZero[] = u"Division by zero";
}  // namespace type_error

[[noreturn]] void VdbTypeError(const char16_t* text);
[[noreturn]] void VdbConvertError(std::u16string_view format,
                                  std::initializer_list<kx::FormatArg> args = {});

}  // namespace vdb
