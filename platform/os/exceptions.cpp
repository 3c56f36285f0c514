/*
 * Keeps the UTF-16 message and gives runtime_error its UTF-8 form.
 */
#include "platform/os/exceptions.h"

#include "platform/os/text.h"

namespace kx {

Exception::Exception(std::u16string message)
    : std::runtime_error(ToUtf8(message)), FMessage(std::move(message)) {}

}  // namespace kx
