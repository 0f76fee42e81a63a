// Checks of files against lists of digests (-c), reported as md5sum reports them.
#pragma once

#include "core/context.hpp"

namespace md5twin::cli {

// Checks every list named in the operands (standard input when there are none); false when a list
// could not be read or had no proper line, or a check failed (as the options define failure).
bool CheckLists(const Context& context);

}  // namespace md5twin::cli
