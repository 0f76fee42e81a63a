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

// How the names of a list are separated: by NUL bytes (--files0-from, as find -print0 writes
// them), or one a line (--files-from, as dir /b and ls write them: a CR LF is a line's end too, an
// empty line is skipped, and a list with a byte-order mark is read as a check list is).
enum class NameSeparator { Nul, Line };

// The same for the names read from `source` ("-" is standard input). False, with a message, when
// the list cannot be read or holds a name that is no name.
bool DigestNamesFrom(const Context& context, const std::string& source, NameSeparator separator = NameSeparator::Nul);

}  // namespace md5twin::cli
