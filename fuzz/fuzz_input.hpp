// What the fuzz targets share: the fuzzer's bytes read front to back, and the way a target stops on
// a finding.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace md5twin::fuzz {

// The fuzzer's bytes, read front to back; zeros once they run out.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Little-endian: the first byte read is the low one. The reads are separate statements, since the
  // operands of | may be evaluated in either order.
  uint16_t U16() {
    const uint32_t low = Byte();
    const uint32_t high = Byte();
    return static_cast<uint16_t>(low | (high << 8));
  }
  uint32_t U32() {
    const uint32_t low = U16();
    const uint32_t high = U16();
    return low | (high << 16);
  }
  // Copies up to n of the next bytes into out; returns how many there were. The caller fills the rest.
  size_t Take(uint8_t* out, size_t n) {
    const size_t take = std::min(n, size_ - at_);
    if (take > 0) std::memcpy(out, data_ + at_, take);
    at_ += take;
    return take;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Reports a finding and stops, so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

}  // namespace md5twin::fuzz
