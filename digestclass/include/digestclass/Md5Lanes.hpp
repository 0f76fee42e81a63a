// Md5Lanes: Class1's arithmetic on many messages at once. One thread hashes N independent messages
// (files, say) in lockstep, one block of each per round, with the very same word arithmetic as
// Class1 applied lane by lane; the compiler turns the lanes into vector instructions. The digests
// are those of Class1 (and of RFC 1321) for every message.
//
// Each lane streams one message at a time and can be started, fed, finished and read on its own,
// so a worker keeps all its lanes busy: a lane whose message ends takes the next one.
//
//   Md5Lanes lanes;                                    // widest instruction set, its best lane count
//   lanes.Start(l);                                    // lane l begins a message
//   auto space = lanes.FreeSpace(l);                   // while lanes.WantsData(l):
//   size_t n = read(fd, space.data(), space.size());   //   read straight into the lane's buffer
//   n > 0 ? lanes.Commit(l, n) : lanes.Finish(l);      //   ... or end the message
//   lanes.Run();                                       // transform what every lane has waiting
//   if (lanes.Done(l)) digest = lanes.TakeDigest(l);   // lane l is idle again
//
// An object belongs to one thread at a time; objects share nothing but the read-only choice of
// the instruction set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace md5twin::digestclass {

// The instruction sets the lane engine is built for, from narrowest to widest.
enum class LaneIsa {
  Baseline,  // what the compiler targets by default (SSE2 on x86-64)
  Avx2,      // AVX2 and FMA
  Avx512,    // AVX-512 F, DQ, VL and BW
};

// Whether the processor (and the operating system) can run the set.
bool LaneIsaSupported(LaneIsa isa);
// The widest set the processor can run.
LaneIsa BestLaneIsa();
// "baseline", "avx2", "avx512".
std::string_view LaneIsaName(LaneIsa isa);

// A finished digest: the 16 bytes of RFC 1321 (the words A, B, C, D, each low byte first).
using Digest = std::array<uint8_t, 16>;
// The digest as 32 hexadecimal digits, lower or upper case.
std::string DigestHex(const Digest& digest, bool upperCase = false);

class Md5Lanes {
 public:
  // The lane counts the engine is built for.
  static constexpr int kLaneCounts[] = {1, 2, 4, 8, 16, 32};
  // The count that hashes fastest per core with the set (from the benchmarks in bench/).
  static int DefaultLanes(LaneIsa isa);
  // How many messages one thread runs side by side at close to one message's speed each (from the
  // same benchmarks): with fewer files than twice this, a second thread gains next to nothing.
  static int MessagesAtFullSpeed(LaneIsa isa);
  // Bytes each lane buffers by default (a multiple of 64): a worker with 32 lanes holds 1 MiB.
  static constexpr size_t kDefaultBufferBytes = 32 * 1024;

  // `lanes` must be one of kLaneCounts, or 0 for DefaultLanes(isa); `bufferBytes` a multiple of 64
  // of at least 128; `isa` one the processor supports (LaneIsaSupported). Anything else raises
  // error 5 (invalid procedure call).
  explicit Md5Lanes(int lanes = 0, LaneIsa isa = BestLaneIsa(), size_t bufferBytes = kDefaultBufferBytes);
  ~Md5Lanes();
  Md5Lanes(const Md5Lanes&) = delete;
  Md5Lanes& operator=(const Md5Lanes&) = delete;

  int Lanes() const;
  LaneIsa Isa() const;

  // Lane l begins a new message (as Class1's MD5Init). The lane must be idle: never started, or
  // its last digest taken. Lanes are numbered 0 to Lanes() - 1.
  void Start(int lane);
  // Whether lane l's message is open (started, not finished) and its buffer at least half empty:
  // the moment to read the next piece of the message into it.
  bool WantsData(int lane) const;
  // The free part of lane l's buffer, for the next bytes of its open message. The span stays valid
  // until the next call on the object.
  std::span<uint8_t> FreeSpace(int lane);
  // The first n bytes of FreeSpace(lane) are the next bytes of lane l's message.
  void Commit(int lane, size_t n);
  // Appends bytes to lane l's message: at most FreeSpace(lane).size() of them.
  void Feed(int lane, std::span<const uint8_t> bytes);
  // Lane l's message ends here: its padding and length are appended (as Class1's MD5Final). The
  // digest is ready once the following Run() calls have transformed the rest (Done).
  void Finish(int lane);

  // Transforms blocks in rounds, one block of every lane that has a whole block waiting per round,
  // until some open lane has no whole block left (it needs data) or no lane has one. Lanes without
  // a whole block (idle, waiting for data, done) sit the round out unchanged.
  void Run();

  // Whether lane l's message is finished and all of it transformed.
  bool Done(int lane) const;
  // Lane l's digest; the lane is idle afterwards. The lane must be Done. Raises error 6 (overflow)
  // when a range test of the word arithmetic failed on the lane's message, as Class1 would have.
  Digest TakeDigest(int lane);
  // Drops lane l's message, whatever its stage; the lane is idle afterwards.
  void Abandon(int lane);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace md5twin::digestclass
