// Digests of files and standard input, printed as md5sum prints them: the file work's make, each
// entry a line or a message.
#pragma once

#include <string>
#include <vector>

#include "core/context.hpp"

namespace md5twin::cli {

// Prints a line for each input, in the order given (with -r, a folder's files in walk order);
// false when one could not be read.
bool DigestFiles(const Context& context, const std::vector<std::string>& names);

// The same for the names read from `source` (--files0-from; "-" is standard input), separated by
// NUL bytes. False, with a message, when the list cannot be read or holds a name that is no name.
bool DigestNamesFrom(const Context& context, const std::string& source);

}  // namespace md5twin::cli
