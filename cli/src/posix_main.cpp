// md5twin on a POSIX system: the arguments as bytes and the locale from the environment. The
// System is the file work's (filework/os_system.hpp).
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "core/main.hpp"
#include "filework/os_system.hpp"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::unique_ptr<md5twin::filework::System> system = md5twin::filework::OsSystem();
  return md5twin::cli::Main(args, *system);
}
