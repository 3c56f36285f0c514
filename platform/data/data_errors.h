#pragma once

#include <string>
#include <string_view>

#include "platform/os/exceptions.h"
#include "platform/os/format.h"

namespace kx::data {

class TComponent;

// The error class of everything about datasets, fields, data sources and connections.
// Components built on this framework raise it (or a class derived from it) for their own
// errors, so one handler of this class catches every database error of the program.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A silent failure: an operation was stopped on purpose (an error event chose to abort).
// The program's error reporting shows nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception(u"Operation aborted") {}
};

// Raises EDatabaseError with the message; when a component with a name is given, the
// message is prefixed with that name and ": " ("tbl_Recept: Field 'X' not found").
[[noreturn]] void DatabaseError(std::u16string_view message, const TComponent* component = nullptr);
// The same after filling the message's placeholders with kx::Format.
[[noreturn]] void DatabaseErrorFmt(std::u16string_view format,
                                   std::initializer_list<FormatArg> args,
                                   const TComponent* component = nullptr);

// The framework's own messages.
namespace msg {
inline constexpr char16_t kDataSetClosed[] = u"Cannot perform this operation on a closed dataset";
inline constexpr char16_t kDataSetOpen[] = u"Cannot perform this operation on an open dataset";
inline constexpr char16_t kNotEditing[] = u"Dataset not in edit or insert mode";
inline constexpr char16_t kDataSetReadOnly[] = u"Cannot modify a read-only dataset";
inline constexpr char16_t kDataSetEmpty[] = u"Cannot perform this operation on an empty dataset";
inline constexpr char16_t kRecordNotFound[] = u"Record not found";
inline constexpr char16_t kBookmarkNotFound[] = u"Bookmark not found";
inline constexpr char16_t kFieldNotFound[] = u"Field '%s' not found";
inline constexpr char16_t kDuplicateFieldName[] = u"Duplicate field name '%s'";
inline constexpr char16_t kFieldRequired[] = u"Field '%s' must have a value";
inline constexpr char16_t kFieldReadOnly[] = u"Field '%s' cannot be modified";
inline constexpr char16_t kFieldTypeMismatch[] =
    u"Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr char16_t kFieldAccessError[] = u"Cannot access field '%s' as type %s";
inline constexpr char16_t kFieldRangeError[] =
    u"%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr char16_t kInvalidIntegerValue[] =
    u"'%s' is not a valid integer value for field '%s'";
inline constexpr char16_t kInvalidFloatValue[] =
    u"'%s' is not a valid floating point value for field '%s'";
inline constexpr char16_t kInvalidBoolValue[] = u"'%s' is not a valid boolean value for field '%s'";
inline constexpr char16_t kInvalidDateValue[] = u"'%s' is not a valid date for field '%s'";
inline constexpr char16_t kInvalidTimeValue[] = u"'%s' is not a valid time for field '%s'";
inline constexpr char16_t kInvalidDateTimeValue[] =
    u"'%s' is not a valid date and time for field '%s'";
inline constexpr char16_t kInvalidGuidValue[] = u"'%s' is not a valid GUID for field '%s'";
inline constexpr char16_t kCalcFieldNotAllowed[] =
    u"Field '%s' of this type cannot be a calculated field";
inline constexpr char16_t kNoBlobStream[] =
    u"Field '%s' has no contents that can be read as a stream";
inline constexpr char16_t kNotSupported[] = u"Operation not supported";
inline constexpr char16_t kCircularDataLink[] = u"Circular datalinks are not allowed";
}  // namespace msg

}  // namespace kx::data
