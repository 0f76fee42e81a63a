// Digests of files and standard input, printed as md5sum prints them.
#pragma once

#include <string>
#include <vector>

#include "core/context.hpp"

namespace md5twin::cli {

struct DigestOutcome {
  bool ok = false;
  std::string hex;    // 32 lower-case hex digits, when ok
  std::string error;  // the reason, when not ok
  bool missing = false;
};

// Reads one input ("-" is standard input) whole through the digest object's streaming interface.
// Safe to call from several threads at once.
DigestOutcome DigestInput(const Context& context, const std::string& name);

// Prints a line for each input, in the order given; false when one could not be read.
bool DigestFiles(const Context& context, const std::vector<std::string>& names);

}  // namespace md5twin::cli
