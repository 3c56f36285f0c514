/*
 * Throwing helpers: type errors with fixed text, conversion errors with formatted messages.
 */
#include "engine/types/type_errors.h"

namespace vdb {

void VdbTypeError(const char16_t* text) {
  throw EVdbDataTypeError(text);
}

void VdbConvertError(std::u16string_view format, std::initializer_list<kx::FormatArg> args) {
  throw EVdbConvertError(kx::Format(format, args));
}

}  // namespace vdb
