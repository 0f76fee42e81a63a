// Digests of files and standard input, printed as md5sum prints them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/lane_pool.hpp"

namespace md5twin::cli {

// Reads one input ("-" is standard input) whole through the digest object's streaming interface.
// Safe to call from several threads at once.
DigestOutcome DigestInput(const Context& context, const std::string& name);

// The job that digests one input and then calls `emit` with its outcome: a file through the
// runner's lanes, standard input ("-") through the digest object on the submitting thread, in turn.
Job DigestJob(const Context& context, const std::string& name, std::function<void(const DigestOutcome&)> emit);

// Prints a line for each input, in the order given; false when one could not be read.
bool DigestFiles(const Context& context, const std::vector<std::string>& names);

}  // namespace md5twin::cli
