// Runs a program with a chosen argv[0], in a chosen directory, with standard input from a string,
// and collects what it writes and its exit code.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace md5twin::testing {

struct ProcessResult {
  std::string out;
  std::string err;
  int exitCode = -1;
};

// `scratch` holds the captured streams; `dir` is the working directory of the child.
inline ProcessResult RunProcess(const std::string& path, const std::string& argv0, const std::vector<std::string>& args,
                                const std::filesystem::path& dir, const std::filesystem::path& scratch,
                                const std::string& input = "") {
  const auto inPath = scratch / "stdin", outPath = scratch / "stdout", errPath = scratch / "stderr";
  WriteWhole(inPath, input);
  std::vector<std::string> all{argv0};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadWhole(outPath);
  r.err = ReadWhole(errPath);
  return r;
}

}  // namespace md5twin::testing
