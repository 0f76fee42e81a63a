#include "lanes/MessageLanes.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/read_buffer.hpp"

namespace md5twin::lanes {

namespace {

constexpr int64_t kMaxByteCount = std::numeric_limits<int64_t>::max();
// Room behind a lane's buffer for the padding and the length (at most 64 + 8 bytes).
constexpr size_t kTail = 128;

[[noreturn]] void RaiseInvalid(std::string_view engine, const std::string& what) {
  platform::Raise(platform::err::InvalidProcedureCall, platform::ErrorText(platform::err::InvalidProcedureCall) + ": " +
                                                           std::string(engine) + ": " + what);
}

[[noreturn]] void RaiseOverflow(std::string_view engine, const std::string& what) {
  platform::Raise(platform::err::Overflow,
                  platform::ErrorText(platform::err::Overflow) + ": " + std::string(engine) + ": " + what);
}

enum class Stage {
  Idle,     // no message
  Open,     // taking bytes
  Closing,  // padding and length appended, blocks still waiting
  Done,     // digest ready
};

struct Lane {
  Stage stage = Stage::Idle;
  int64_t count = 0;  // message bytes fed since Start
  size_t begin = 0;   // the waiting bytes are buffer[begin .. end)
  size_t end = 0;
  int32_t failed = 0;  // the arithmetic failed on this lane's message
};

}  // namespace

std::string DigestHex(const Digest& digest, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  hex.reserve(32);
  for (const uint8_t b : digest) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  return hex;
}

struct MessageLanes::Impl {
  const LaneArithmetic* arithmetic = nullptr;
  int laneCount = 0;
  lanes::Isa isa = lanes::Isa::Baseline;
  size_t capacity = 0;  // bytes a lane buffers, the tail for the padding not counted
  const KernelTable* kernels = nullptr;

  std::vector<Lane> lane;
  // Lane l's buffer at l * (capacity + kTail). Left uninitialised: a lane's bytes are written before
  // they are read, and the pages of lanes never used are never touched.
  platform::ReadBuffer buffers;
  std::vector<int32_t> state;    // word k of lane l at [k * laneCount + l]

  // Scratch of one round.
  std::vector<const uint8_t*> blocks;
  std::vector<int32_t> failed;
  std::vector<int32_t> kept;                 // the words of lanes sitting a round out
  std::vector<int32_t> packed;               // the words of the active lanes side by side
  std::vector<const uint8_t*> packedBlocks;  // ... their blocks
  std::vector<int32_t> packedFailed;
  std::vector<size_t> active;  // ... and their numbers
  std::array<uint8_t, 64> idleBlock{};

  [[noreturn]] void Invalid(const std::string& what) const { RaiseInvalid(arithmetic->engine, what); }
  [[noreturn]] void Overflow(const std::string& what) const { RaiseOverflow(arithmetic->engine, what); }

  uint8_t* Buffer(int l) { return buffers.get() + static_cast<size_t>(l) * (capacity + kTail); }
  Lane& Checked(int l) {
    if (l < 0 || l >= laneCount) Invalid("no lane " + std::to_string(l));
    return lane[static_cast<size_t>(l)];
  }
  Lane& Open(int l) {
    Lane& ln = Checked(l);
    if (ln.stage != Stage::Open) Invalid("lane " + std::to_string(l) + " has no open message");
    return ln;
  }
  // Moves the waiting bytes to the front of the buffer.
  void Compact(int l, Lane& ln) {
    if (ln.begin == 0) return;
    uint8_t* buffer = Buffer(l);
    std::memmove(buffer, buffer + ln.begin, ln.end - ln.begin);
    ln.end -= ln.begin;
    ln.begin = 0;
  }
  bool RunRound();
  void RunAlone(size_t l);
};

MessageLanes::MessageLanes(const LaneArithmetic& arithmetic, int laneCount, lanes::Isa isa, size_t bufferBytes)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.arithmetic = &arithmetic;
  if (laneCount == 0) laneCount = arithmetic.defaultLanes(isa);
  const auto* at = std::find(std::begin(kLaneCounts), std::end(kLaneCounts), laneCount);
  if (at == std::end(kLaneCounts)) m.Invalid(std::to_string(laneCount) + " lanes: the engine offers 1, 2, 4, 8, 16 or 32");
  if (bufferBytes < 128 || bufferBytes % 64 != 0)
    m.Invalid("a lane buffer of " + std::to_string(bufferBytes) + " bytes: a multiple of 64, at least 128");
  if (!IsaSupported(isa)) m.Invalid("this processor cannot run the " + std::string(IsaName(isa)) + " lanes");
  m.laneCount = laneCount;
  m.isa = isa;
  m.capacity = bufferBytes;
  m.kernels = &ChooseKernels(arithmetic.kernels, isa);
  const size_t n = static_cast<size_t>(laneCount);
  m.lane.resize(n);
  m.buffers = platform::MakeReadBuffer(n * (bufferBytes + kTail));
  m.state.resize(4 * n);
  m.blocks.resize(n);
  m.failed.resize(n);
  m.kept.resize(4 * n);
  m.packed.resize(4 * n);
  m.packedBlocks.resize(n);
  m.packedFailed.resize(n);
  m.active.reserve(n);
}

MessageLanes::~MessageLanes() = default;

int MessageLanes::LaneCount() const { return impl_->laneCount; }
lanes::Isa MessageLanes::Isa() const { return impl_->isa; }

void MessageLanes::Start(int l) {
  Impl& m = *impl_;
  Lane& ln = m.Checked(l);
  ln = Lane{};
  ln.stage = Stage::Open;
  int32_t words[4] = {};
  m.arithmetic->initialWords(words, ln.failed);
  for (size_t k = 0; k < 4; ++k) m.state[k * static_cast<size_t>(m.laneCount) + static_cast<size_t>(l)] = words[k];
}

bool MessageLanes::WantsData(int l) const {
  Impl& m = *impl_;
  const Lane& ln = m.Checked(l);
  return ln.stage == Stage::Open && ln.end - ln.begin <= m.capacity / 2;
}

std::span<uint8_t> MessageLanes::FreeSpace(int l) {
  Impl& m = *impl_;
  Lane& ln = m.Open(l);
  m.Compact(l, ln);
  return {m.Buffer(l) + ln.end, m.capacity - ln.end};
}

void MessageLanes::Commit(int l, size_t n) {
  Impl& m = *impl_;
  Lane& ln = m.Open(l);
  if (n > m.capacity - ln.end) m.Invalid("lane " + std::to_string(l) + " has room for fewer bytes");
  if (static_cast<uint64_t>(ln.count) + n > static_cast<uint64_t>(kMaxByteCount))
    m.Overflow("the byte count would pass 2^63 - 1");
  ln.count += static_cast<int64_t>(n);
  ln.end += n;
}

void MessageLanes::Feed(int l, std::span<const uint8_t> bytes) {
  const std::span<uint8_t> space = FreeSpace(l);
  if (bytes.size() > space.size()) impl_->Invalid("lane " + std::to_string(l) + " has room for fewer bytes");
  if (!bytes.empty()) std::memcpy(space.data(), bytes.data(), bytes.size());
  Commit(l, bytes.size());
}

void MessageLanes::Finish(int l) {
  Impl& m = *impl_;
  Lane& ln = m.Open(l);
  // RFC 1321's padding: 0x80, zeros up to block position 56, then the length in bits modulo 2^64,
  // low word first, each word low byte first.
  const size_t position = static_cast<size_t>(ln.count % 64);
  const size_t padding = position < 56 ? 56 - position : 120 - position;  // 1 .. 64
  if (ln.count > kMaxByteCount - static_cast<int64_t>(padding + 8)) m.Overflow("the byte count would pass 2^63 - 1");
  int32_t low = 0, high = 0;
  m.arithmetic->lengthWords(ln.count, low, high, ln.failed);
  m.Compact(l, ln);
  uint8_t* tail = m.Buffer(l) + ln.end;
  std::memset(tail, 0, padding);
  tail[0] = 0x80;
  for (int k = 0; k < 4; ++k) {
    tail[padding + static_cast<size_t>(k)] = static_cast<uint8_t>((low >> (8 * k)) & 0xFF);
    tail[padding + 4 + static_cast<size_t>(k)] = static_cast<uint8_t>((high >> (8 * k)) & 0xFF);
  }
  ln.count += static_cast<int64_t>(padding + 8);
  ln.end += padding + 8;
  ln.stage = Stage::Closing;
}

// One round: a block from every lane that has one; the others keep their words. Returns false
// when no lane had one. When few lanes are active (messages ending, a single long one), their words
// are packed into the smallest lane count that holds them, so that idle lanes cost nothing.
bool MessageLanes::Impl::RunRound() {
  const size_t n = static_cast<size_t>(laneCount);
  active.clear();
  size_t rounds = 0;  // blocks every active lane has waiting: that many rounds run in one go
  for (size_t l = 0; l < n; ++l) {
    const size_t waiting = (lane[l].end - lane[l].begin) / 64;
    if (waiting == 0) continue;
    rounds = active.empty() ? waiting : std::min(rounds, waiting);
    active.push_back(l);
  }
  if (active.empty()) return false;

  size_t kernel = 0;
  while (static_cast<size_t>(kLaneCounts[kernel]) < active.size()) ++kernel;
  const size_t m = static_cast<size_t>(kLaneCounts[kernel]);
  const LaneTransform transform = kernels->transform[kernel];
  if (m < n) {
    // The active lanes side by side in m lanes; any left over run on the idle block and are dropped.
    for (size_t i = 0; i < m; ++i) {
      const bool real = i < active.size();
      const size_t l = real ? active[i] : 0;
      for (size_t k = 0; k < 4; ++k) packed[k * m + i] = state[k * n + l];
      packedBlocks[i] = real ? Buffer(static_cast<int>(l)) + lane[l].begin : idleBlock.data();
      failed[i] = 0;
    }
    for (size_t r = 0; r < rounds; ++r) {
      for (size_t i = 0; i < m; ++i) packedFailed[i] = 0;
      transform(packed.data(), packedBlocks.data(), packedFailed.data());
      for (size_t i = 0; i < active.size(); ++i) {
        failed[i] |= packedFailed[i];
        packedBlocks[i] += 64;
      }
    }
    for (size_t i = 0; i < active.size(); ++i) {  // failed[i] is active lane i's
      const size_t l = active[i];
      for (size_t k = 0; k < 4; ++k) state[k * n + l] = packed[k * m + i];
      lane[l].failed |= failed[i];
    }
  } else {
    for (size_t l = 0; l < n; ++l) {
      const Lane& ln = lane[l];
      const bool on = ln.end - ln.begin >= 64;
      blocks[l] = on ? Buffer(static_cast<int>(l)) + ln.begin : idleBlock.data();
      if (!on)
        for (size_t k = 0; k < 4; ++k) kept[k * n + l] = state[k * n + l];
    }
    for (size_t r = 0; r < rounds; ++r) {
      for (size_t l = 0; l < n; ++l) failed[l] = 0;
      transform(state.data(), blocks.data(), failed.data());
      for (const size_t l : active) {
        lane[l].failed |= failed[l];
        blocks[l] += 64;
      }
    }
    for (size_t l = 0; l < n; ++l)
      if (lane[l].end - lane[l].begin < 64)
        for (size_t k = 0; k < 4; ++k) state[k * n + l] = kept[k * n + l];
  }
  for (const size_t l : active) {
    Lane& ln = lane[l];
    ln.begin += 64 * rounds;
    if (ln.stage == Stage::Closing && ln.begin == ln.end) ln.stage = Stage::Done;
  }
  return true;
}

// Lane l alone has whole blocks and no open lane waits for data, so the rounds would take l's blocks
// one by one until none is left: they go through the arithmetic's one-lane transform in one call
// (or its one-lane kernel in one loop) instead, without the rounds' packing, so that a single big
// file runs at the one-lane transform's own speed.
void MessageLanes::Impl::RunAlone(size_t l) {
  const size_t n = static_cast<size_t>(laneCount);
  Lane& ln = lane[l];
  int32_t words[4];
  for (size_t k = 0; k < 4; ++k) words[k] = state[k * n + l];
  const uint8_t* block = Buffer(static_cast<int>(l)) + ln.begin;
  const size_t count = (ln.end - ln.begin) / 64;
  int32_t anyFailed = 0;
  if (arithmetic->oneLaneBlocks != nullptr) {
    arithmetic->oneLaneBlocks(words, block, count, anyFailed);
  } else {
    for (size_t b = 0; b < count; ++b, block += 64) {
      int32_t f = 0;
      kernels->transform[0](words, &block, &f);
      anyFailed |= f;
    }
  }
  for (size_t k = 0; k < 4; ++k) state[k * n + l] = words[k];
  ln.begin += 64 * count;
  ln.failed |= anyFailed;
  if (ln.stage == Stage::Closing && ln.begin == ln.end) ln.stage = Stage::Done;
}

void MessageLanes::Run() {
  Impl& m = *impl_;
  for (;;) {
    bool starving = false;
    size_t withBlocks = 0, alone = 0;
    for (size_t l = 0; l < m.lane.size(); ++l) {
      const Lane& ln = m.lane[l];
      starving |= ln.stage == Stage::Open && ln.end - ln.begin < 64;
      if (ln.end - ln.begin >= 64) {
        ++withBlocks;
        alone = l;
      }
    }
    if (withBlocks == 1 && !starving) {
      m.RunAlone(alone);
      continue;  // the lane has no whole block left: the next pass returns
    }
    if (!m.RunRound() || starving) return;
  }
}

bool MessageLanes::Done(int l) const { return impl_->Checked(l).stage == Stage::Done; }

Digest MessageLanes::TakeDigest(int l) {
  Impl& m = *impl_;
  Lane& ln = m.Checked(l);
  if (ln.stage != Stage::Done) m.Invalid("lane " + std::to_string(l) + " has no finished digest");
  const int32_t failed = ln.failed;
  ln = Lane{};
  if (failed != 0) m.Overflow("a range test of the word arithmetic failed on lane " + std::to_string(l));
  Digest digest{};
  for (size_t k = 0; k < 4; ++k) {
    const int32_t w = m.state[k * static_cast<size_t>(m.laneCount) + static_cast<size_t>(l)];
    for (size_t b = 0; b < 4; ++b) digest[4 * k + b] = static_cast<uint8_t>((w >> (8 * b)) & 0xFF);
  }
  return digest;
}

void MessageLanes::Abandon(int l) { impl_->Checked(l) = Lane{}; }

}  // namespace md5twin::lanes
