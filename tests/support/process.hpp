// Child processes for the tests: a program run in a chosen directory with standard input from a
// string and a deadline, its output and exit code collected; and the md5twin and md5sum programs.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace md5twin::testing {

struct ProcessResult {
  std::string out;
  std::string err;
  int exitCode = -1;      // 128 + signal when killed
  bool timedOut = false;  // still running at the deadline, then stopped with SIGTERM
};

inline constexpr std::chrono::milliseconds kNoDeadline = std::chrono::hours(1);

// Runs the program at `path` with `argv` (argv[0] included, which need not be the path) in `cwd`,
// with standard input from `input`; the streams are captured in files under `scratch`. A program
// still running after `deadline` is stopped with SIGTERM and waited for.
ProcessResult Spawn(const std::string& path, std::vector<std::string> argv, const std::filesystem::path& cwd,
                    const std::filesystem::path& scratch, const std::string& input = "",
                    std::chrono::milliseconds deadline = kNoDeadline);

// `argv[0]` is the program's path.
inline ProcessResult RunWithDeadline(std::vector<std::string> argv, const std::filesystem::path& cwd,
                                     const std::filesystem::path& scratch, std::chrono::milliseconds deadline,
                                     const std::string& input = "") {
  const std::string path = argv.at(0);
  return Spawn(path, std::move(argv), cwd, scratch, input, deadline);
}

// Runs `path` as `argv0 args...`.
inline ProcessResult RunProcess(const std::string& path, const std::string& argv0, const std::vector<std::string>& args,
                                const std::filesystem::path& cwd, const std::filesystem::path& scratch,
                                const std::string& input = "") {
  std::vector<std::string> argv{argv0};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(path, std::move(argv), cwd, scratch, input);
}

// The md5twin built beside the tests, and the md5sum it is compared with.
inline const std::string kMd5twin = MD5TWIN_BINARY;
inline const std::string kMd5sum = MD5SUM_BINARY;

// The options that choose md5twin's engine for a run of the suites, from MD5TWIN_TEST_ENGINE (set
// by CTest for the suites' runs with each engine): "--engine NAME", or none for the default.
inline std::vector<std::string> EngineArgs() {
  const char* engine = std::getenv("MD5TWIN_TEST_ENGINE");
  if (engine == nullptr || *engine == '\0') return {};
  return {"--engine", engine};
}

// Runs the md5twin under test as "md5twin args...".
inline ProcessResult RunMd5twin(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                                const std::filesystem::path& scratch, const std::string& input = "") {
  return RunProcess(kMd5twin, "md5twin", args, cwd, scratch, input);
}

// md5sum's messages as md5twin words them: md5sum names itself as it was called, at the start of a
// message line and in its "Try ... --help" hint.
inline std::string AsMd5twin(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    for (const std::string& name : {kMd5sum + ": ", std::string("md5sum: ")}) {
      if (line.starts_with(name)) {
        line = "md5twin: " + line.substr(name.size());
        break;
      }
    }
    if (line.starts_with("Try 'md5sum --help'")) line.replace(5, 6, "md5twin");
    out += line;
    start = end;
  }
  return out;
}

// The command that runs a program as nobody, when this process may switch to it (it runs as root
// and setpriv is there); otherwise empty.
std::vector<std::string> AsNobody();

}  // namespace md5twin::testing
