// The names of --files0-from: separated by NUL bytes (as find -print0 writes them), read a buffer
// at a time, each handed out as soon as its NUL has come, so that digesting starts while the
// writer of the list is still at work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/system.hpp"

namespace md5twin::cli {

class NulSeparatedNames {
 public:
  NulSeparatedNames(System& system, int handle);

  enum class Status { Name, End, Error };
  // The next name (Name), the end of the list (End), or a failed read (Error, with the system's
  // error number). A last name without its NUL counts; an empty name is given out as it is.
  Status Next(std::string& name, int& error);

 private:
  System& system_;
  int handle_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t start_ = 0, end_ = 0;  // the bytes of buffer_ read but not yet handed out
  bool ended_ = false;
};

}  // namespace md5twin::cli
