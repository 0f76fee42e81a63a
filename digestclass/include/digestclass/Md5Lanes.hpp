// Md5Lanes: Class1's arithmetic on many messages at once. One thread hashes N independent messages
// (files, say) in lockstep, one block of each per round, with the very same word arithmetic as
// Class1 applied lane by lane; the compiler turns the lanes into vector instructions. The digests
// are those of Class1 (and of RFC 1321) for every message.
//
// The buffering and the interface are lanes::MessageLanes' (lanes/MessageLanes.hpp, with an example
// of its use); this class gives it Class1's kernels. Start is Class1's MD5Init and Finish its
// MD5Final; TakeDigest raises error 6 (overflow) when a range test of the word arithmetic failed on
// the lane's message, as Class1 would have.
#pragma once

#include <cstddef>

#include "lanes/Dispatch.hpp"
#include "lanes/MessageLanes.hpp"

namespace md5twin::digestclass {

// The instruction sets the lane engine is built for (lanes/Dispatch.hpp), under the names Md5Lanes has
// always given them.
using LaneIsa = lanes::Isa;
inline bool LaneIsaSupported(LaneIsa isa) { return lanes::IsaSupported(isa); }
inline LaneIsa BestLaneIsa() { return lanes::BestIsa(); }
inline std::string_view LaneIsaName(LaneIsa isa) { return lanes::IsaName(isa); }

using lanes::Digest;
using lanes::DigestHex;

class Md5Lanes : public lanes::MessageLanes {
 public:
  // The count that hashes fastest per core with the set, and how many messages one thread runs
  // side by side at close to one message's speed each: with fewer files than twice this, a second
  // thread gains next to nothing.
  static int DefaultLanes(LaneIsa isa);
  static int MessagesAtFullSpeed(LaneIsa isa);

  // `laneCount` must be one of lanes::kLaneCounts, or 0 for DefaultLanes(isa); `bufferBytes` a
  // multiple of 64 of at least 128; `isa` one the processor supports (LaneIsaSupported). Anything
  // else raises error 5 (invalid procedure call).
  explicit Md5Lanes(int laneCount = 0, LaneIsa isa = BestLaneIsa(), size_t bufferBytes = kDefaultBufferBytes);
};

}  // namespace md5twin::digestclass
