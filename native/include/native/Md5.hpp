// Plain MD5 (RFC 1321) at the machine's speed: unsigned 32-bit words, one message per object.
//
//   native::Md5 md5;
//   md5.Update(piece);              // any number of pieces, of any length
//   lanes::Digest d = md5.Final();  // the object then starts a new message
//
// Many messages at once on one thread: native::Md5Lanes (native/Md5Lanes.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "lanes/MessageLanes.hpp"

namespace md5twin::native {

using lanes::Digest;
using lanes::DigestHex;

class Md5 {
 public:
  Md5() { Reset(); }

  // Drops the message so far and starts a new one.
  void Reset();
  // Appends bytes to the message.
  void Update(std::span<const uint8_t> bytes);
  // The digest of the message; the object starts a new message afterwards.
  Digest Final();

  // The digest of `bytes`.
  static Digest Of(std::span<const uint8_t> bytes);

 private:
  uint32_t state_[4];
  uint64_t count_;       // bytes appended, modulo 2^64
  uint8_t buffer_[64];   // the first count_ % 64 bytes wait for the rest of their block
};

}  // namespace md5twin::native
