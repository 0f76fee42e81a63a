// md5twin's entry point, free of any operating system: parses the arguments and runs the mode they
// ask for through a System.
#pragma once

#include <string>
#include <vector>

#include "core/options.hpp"
#include "filework/runner.hpp"
#include "filework/system.hpp"
#include "core/file_work.hpp"

namespace md5twin::cli {

// The whole program: parses `args` (argv without the program name), runs it and writes all of its
// output; returns the exit code. `makeRunner` chooses how files are digested side by side.
int Main(const std::vector<std::string>& args, System& system, const MakeRunner& makeRunner = ThreadRunner);

}  // namespace md5twin::cli
