// md5twin on a POSIX system: the arguments as bytes, the locale from the environment, and the
// exit after standard output is closed. The System is the file work's (filework/os_system.hpp).
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/main.hpp"
#include "filework/os_system.hpp"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::unique_ptr<md5twin::filework::System> owned = md5twin::filework::OsSystem();
  md5twin::filework::System& system = *owned;
  int code = md5twin::cli::Main(args, system);
  if (system.StandardInputFailed()) {
    system.Write(md5twin::filework::System::Stream::Err, "md5twin: standard input: " + system.ErrorText(EBADF) + "\n");
    code = 1;
  }
  // Nothing goes to stdout through stdio; closing it still reports a descriptor that failed.
  if (std::fclose(stdout) != 0) {
    system.Write(md5twin::filework::System::Stream::Err, "md5twin: write error\n");
    return 1;
  }
  return code;
}
