// A system with nothing in it, for the units that ask it one thing: every file is missing, no
// stream takes output, one core. A test's system overrides what its unit asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "filework/system.hpp"

namespace md5twin::testing {

class StubSystem : public filework::System {
 public:
  Opened Open(const std::string&) override { return {}; }
  int64_t RegularFileSize(const std::string&) override { return -1; }
  size_t OpenFileLimit() override { return 0; }
  long Read(int, uint8_t*, size_t, int&) override { return 0; }
  void Close(int) override {}
  std::string ErrorText(int) override { return "error"; }
  int Write(Stream, std::string_view) override { return 0; }
  bool IsTerminal(Stream) override { return false; }
  size_t TerminalColumns() override { return 0; }
  unsigned Cores() override { return 1; }
};

}  // namespace md5twin::testing
