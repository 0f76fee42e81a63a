/*
 * Copies what is left of the buffer into the caller's string before each refill, so a name may be
 * longer than the buffer. The end of input is remembered in `ended_`: a last name without its NUL
 * comes out first, and the next call returns End.
 */
#include "core/name_list.hpp"

#include <algorithm>
#include <cstring>

namespace md5twin::cli {
namespace {

constexpr size_t kBuffer = size_t{64} << 10;

}  // namespace

NulSeparatedNames::NulSeparatedNames(System& system, int handle)
    : system_(system), handle_(handle), buffer_(new uint8_t[kBuffer]) {}

NulSeparatedNames::Status NulSeparatedNames::Next(std::string& name, int& error) {
  name.clear();
  bool any = false;  // some byte of this name (or its NUL) has been seen
  for (;;) {
    const uint8_t* from = buffer_.get() + start_;
    const auto* nul = static_cast<const uint8_t*>(std::memchr(from, 0, end_ - start_));
    if (nul != nullptr) {
      name.append(reinterpret_cast<const char*>(from), static_cast<size_t>(nul - from));
      // Steps over the NUL too: from "a", NUL, NUL, `start_` goes 0, 2, 3, and the second name is
      // empty.
      start_ += static_cast<size_t>(nul - from) + 1;
      return Status::Name;
    }
    name.append(reinterpret_cast<const char*>(from), end_ - start_);
    any = any || end_ > start_;
    start_ = end_ = 0;
    if (ended_) return any ? Status::Name : Status::End;
    const long n = system_.Read(handle_, buffer_.get(), kBuffer, error);
    if (n < 0) return Status::Error;
    if (n == 0) {
      ended_ = true;
      continue;
    }
    end_ = static_cast<size_t>(n);
  }
}

}  // namespace md5twin::cli
