// Digests of files and standard input, printed as md5sum prints them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/lane_pool.hpp"

namespace md5twin::cli {

// Reads one input ("-" is standard input) whole through the digest object's streaming interface.
// Safe to call from several threads at once.
// `output`, when known: standard output's file, which is not digested (the outcome says isOutput).
DigestOutcome DigestInput(const Context& context, const std::string& name, const System::FileId& output = {});

// The job that digests one input and then calls `emit` with its outcome: a file through the
// runner's lanes, standard input ("-") through the digest object on the submitting thread, in turn.
Job DigestJob(const Context& context, const std::string& name, std::function<void(const DigestOutcome&)> emit);

// The same, for an input whose size is known already: a regular file's (read beside others, the
// largest first), or -1 for a stream (read in its turn).
Job DigestJob(const Context& context, const std::string& name, int64_t size,
              std::function<void(const DigestOutcome&)> emit, const System::FileId& output = {});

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
