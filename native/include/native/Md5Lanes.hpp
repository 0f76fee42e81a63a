// native::Md5Lanes: plain MD5 (RFC 1321, as native::Md5) on many messages at once on one thread, in
// the vector registers of the widest instruction set the processor has. The interface is
// lanes::MessageLanes' (lanes/MessageLanes.hpp, with an example of its use), the same as
// digestclass::Md5Lanes'; the digests never fail.
#pragma once

#include <cstddef>

#include "lanes/Dispatch.hpp"
#include "lanes/MessageLanes.hpp"

namespace md5twin::native {

class Md5Lanes : public lanes::MessageLanes {
 public:
  // The count that hashes fastest per core with the set, and how many messages one thread runs
  // side by side at close to one message's speed each.
  static int DefaultLanes(lanes::Isa isa);
  static int MessagesAtFullSpeed(lanes::Isa isa);

  // `laneCount` must be one of lanes::kLaneCounts, or 0 for DefaultLanes(isa); `bufferBytes` a
  // multiple of 64 of at least 128; `isa` one the processor supports (lanes::IsaSupported).
  // Anything else raises error 5 (invalid procedure call).
  explicit Md5Lanes(int laneCount = 0, lanes::Isa isa = lanes::BestIsa(), size_t bufferBytes = kDefaultBufferBytes);
};

}  // namespace md5twin::native
