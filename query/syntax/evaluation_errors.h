#pragma once

#include "engine/types/type_errors.h"
#include "query/syntax/syntax_tree.h"
#include "storage/errors/engine_error.h"

namespace vdb {

// Runs an arithmetic step of node: an overflow (error 81 of the types) becomes error 43
// "The value is outside the allowed range" with the node's text, a division by zero error
// 178 "Division by zero".
template <typename Op>
void VdbGuardArithmetic(const TVdbSyntaxNode& node, Op&& op) {
  try {
    op();
  } catch (const EVdbDivByZero&) {
    VdbRaise(178);
  } catch (const EVdbEngine& error) {
    if (error.Code() == 81) VdbRaise(43, {node.SqlText()});
    throw;
  }
}

// Turns an error of the data types that escaped evaluation (an operation a type does not
// have, a failed conversion) into an engine error, so that callers see engine codes only:
// a division by zero 178, anything else 44 "Type mismatch" with the type's message.
template <typename Op>
auto VdbAsEngineErrors(Op&& op) -> decltype(op()) {
  try {
    return op();
  } catch (const EVdbEngine&) {
    throw;
  } catch (const EVdbDivByZero&) {
    VdbRaise(178);
  } catch (const kx::Exception& error) {
    VdbRaise(44, {error.Message()});
  }
}

}  // namespace vdb
