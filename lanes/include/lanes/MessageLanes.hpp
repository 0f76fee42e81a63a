// MessageLanes: many messages digested at once on one thread, one block of each per round. It holds
// what does not depend on the arithmetic: each lane's buffer, its stage, the padding, and the rounds
// that hand the waiting blocks to a kernel. The arithmetic (Class1's, in digestclass::Md5Lanes, or
// the native one, in native::Md5Lanes) comes as a table of kernels and words, with the lane count
// its engine measured fastest.
//
// Each lane streams one message at a time and can be started, fed, finished and read on its own,
// so a worker keeps all its lanes busy: a lane whose message ends takes the next one.
//
//   lanes.Start(l);                                    // lane l begins a message
//   auto space = lanes.FreeSpace(l);                   // while lanes.WantsData(l):
//   size_t n = read(fd, space.data(), space.size());   //   read straight into the lane's buffer
//   n > 0 ? lanes.Commit(l, n) : lanes.Finish(l);      //   ... or end the message
//   lanes.Run();                                       // transform what every lane has waiting
//   if (lanes.Done(l)) digest = lanes.TakeDigest(l);   // lane l is idle again
//
// An object belongs to one thread at a time; objects share nothing but read-only tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lanes/Dispatch.hpp"
#include "lanes/LaneKernels.hpp"

namespace md5twin::lanes {

// A finished digest: the 16 bytes of RFC 1321 (the words A, B, C, D, each low byte first).
using Digest = std::array<uint8_t, 16>;
// The digest as 32 hexadecimal digits, lower or upper case.
std::string DigestHex(const Digest& digest, bool upperCase = false);

// An arithmetic as MessageLanes runs it. Every function is called with a set the processor runs.
struct LaneArithmetic {
  // The engine's name, at the head of its error messages ("Md5Lanes", "native::Md5Lanes").
  std::string_view engine;
  // Its kernels by set; dispatch picks the table for the set the object runs (ChooseKernels).
  KernelsBySet kernels;
  // The words a message starts from, A to D, and the two words of a length in bits appended by the
  // padding (low, high). Either may set `failed`: the message's digest then raises error 6.
  void (*initialWords)(int32_t (&words)[4], int32_t& failed);
  void (*lengthWords)(int64_t byteCount, int32_t& low, int32_t& high, int32_t& failed);
  // The lane count for 0: the one that hashes fastest per core with the set, as the engine measured
  // it (the engine's DefaultLanes).
  int (*defaultLanes)(Isa isa);
  // Optional: `count` consecutive blocks of one message at once, its words as the one-lane kernel
  // takes them, for a lane that has the engine to itself. Null: the one-lane kernel, block by block.
  void (*oneLaneBlocks)(int32_t (&words)[4], const uint8_t* blocks, size_t count, int32_t& failed) = nullptr;
};

class MessageLanes {
 public:
  // Bytes each lane buffers by default (a multiple of 64): a worker with 32 lanes holds 1 MiB.
  static constexpr size_t kDefaultBufferBytes = 32 * 1024;

  // `laneCount` must be one of kLaneCounts, or 0 for the arithmetic's default for the set;
  // `bufferBytes` a multiple of 64 of at least 128; `isa` one the processor supports (IsaSupported).
  // Anything else raises error 5 (invalid procedure call). The arithmetic must outlive the object.
  MessageLanes(const LaneArithmetic& arithmetic, int laneCount, lanes::Isa isa, size_t bufferBytes = kDefaultBufferBytes);
  virtual ~MessageLanes();
  MessageLanes(const MessageLanes&) = delete;
  MessageLanes& operator=(const MessageLanes&) = delete;

  int LaneCount() const;
  lanes::Isa Isa() const;

  // Lane l begins a new message. The lane must be idle: never started, or its last digest taken.
  // Lanes are numbered 0 to LaneCount() - 1.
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
  // Lane l's message ends here: its padding and length are appended. The digest is ready once the
  // following Run() calls have transformed the rest (Done).
  void Finish(int lane);

  // Transforms blocks in rounds, one block of every lane that has a whole block waiting per round,
  // until some open lane has no whole block left (it needs data) or no lane has one. Lanes without
  // a whole block (idle, waiting for data, done) sit the round out unchanged. When few lanes are
  // active their words go through the smallest kernel that holds them.
  void Run();

  // Whether lane l's message is finished and all of it transformed.
  bool Done(int lane) const;
  // Lane l's digest; the lane is idle afterwards. The lane must be Done. Raises error 6 (overflow)
  // when the arithmetic failed on the lane's message.
  Digest TakeDigest(int lane);
  // Drops lane l's message, whatever its stage; the lane is idle afterwards.
  void Abandon(int lane);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace md5twin::lanes
