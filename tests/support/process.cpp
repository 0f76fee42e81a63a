/*
 * Runs a child program with its standard streams redirected to files in a scratch directory, then
 * polls until it exits or its deadline passes. Because the output goes to files rather than pipes,
 * the child cannot stall on a full pipe, and the parent reads the results only after reaping it.
 * AsNobody supplies an argument prefix for running a command without root's rights.
 */
#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "temp_dir.hpp"

namespace md5twin::testing {

namespace fs = std::filesystem;

ProcessResult Spawn(const std::string& path, std::vector<std::string> argv, const fs::path& cwd,
                    const fs::path& scratch, const std::string& input, std::chrono::milliseconds deadline) {
  const fs::path in = scratch / "stdin", out = scratch / "stdout", err = scratch / "stderr";
  WriteWhole(in, input);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before the chdir, so a relative scratch path still resolves against the parent's
    // directory.
    const int i = ::open(in.c_str(), O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666),
              e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // _exit keeps the child from running exit handlers or flushing stdio buffers inherited from
    // the parent.
    if (i < 0 || o < 0 || e < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(path.c_str(), args.data());
    ::_exit(127);
  }
  ProcessResult r;
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() >= end) {
      r.timedOut = true;
      ::kill(pid, SIGTERM);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child ended by SIGTERM (15) reports 143.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadWhole(out);
  r.err = ReadWhole(err);
  return r;
}

std::vector<std::string> AsNobody() {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

}  // namespace md5twin::testing
