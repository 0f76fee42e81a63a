#include "native/Md5.hpp"

#include <cstring>

#include "kernels.hpp"

// The scalar transform is compiled with the default flags and serves every set (the kernels of one,
// two and four lanes).
#define MD5TWIN_NATIVE_ISA scalar
#include "md5_rounds.hpp"

namespace md5twin::native {

namespace detail {

void TransformBlocks(uint32_t (&state)[4], const uint8_t* blocks, size_t count) {
  using Ops = scalar::ScalarOps;
  uint32_t w[4][1] = {{state[0]}, {state[1]}, {state[2]}, {state[3]}};
  for (size_t i = 0; i < count; ++i, blocks += 64) {
    const uint32_t start[4] = {w[0][0], w[1][0], w[2][0], w[3][0]};
    scalar::Steps<Ops, 1>(w, [blocks](int k, int) { return scalar::LoadLittleEndian(blocks + 4 * k); },
                          std::make_integer_sequence<int, 64>{});
    for (int k = 0; k < 4; ++k) w[k][0] += start[k];
  }
  for (int k = 0; k < 4; ++k) state[k] = w[k][0];
}

void OneLane(int32_t* state, const uint8_t* const* blocks, int32_t* /*failed: never*/) {
  uint32_t words[4];
  for (int k = 0; k < 4; ++k) words[k] = static_cast<uint32_t>(state[k]);
  TransformBlocks(words, blocks[0], 1);
  for (int k = 0; k < 4; ++k) state[k] = static_cast<int32_t>(words[k]);
}

void TwoLanes(int32_t* state, const uint8_t* const* blocks, int32_t* failed) {
  scalar::Transform<scalar::ScalarOps, 2>(state, blocks, failed);
}

void FourLanes(int32_t* state, const uint8_t* const* blocks, int32_t* failed) {
  // Four chains side by side need more general registers than there are.
  scalar::TransformInParts<scalar::ScalarOps, 2, 2>(state, blocks, failed);
}

}  // namespace detail

void Md5::Reset() {
  // RFC 1321's initial words A, B, C, D.
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  count_ = 0;
}

void Md5::Update(std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  if (n == 0) return;
  const size_t waiting = static_cast<size_t>(count_ % 64);
  count_ += n;
  if (waiting != 0) {
    const size_t take = n < 64 - waiting ? n : 64 - waiting;
    std::memcpy(buffer_ + waiting, p, take);
    p += take;
    n -= take;
    if (waiting + take < 64) return;
    detail::TransformBlocks(state_, buffer_, 1);
  }
  detail::TransformBlocks(state_, p, n / 64);
  p += n / 64 * 64;
  n %= 64;
  if (n != 0) std::memcpy(buffer_, p, n);
}

Digest Md5::Final() {
  // 0x80, zeros up to block position 56, then the length in bits modulo 2^64, low byte first.
  const uint64_t bits = count_ * 8;
  const size_t position = static_cast<size_t>(count_ % 64);
  uint8_t tail[72] = {0x80};
  const size_t padding = position < 56 ? 56 - position : 120 - position;
  for (size_t b = 0; b < 8; ++b) tail[padding + b] = static_cast<uint8_t>(bits >> (8 * b));
  Update({tail, padding + 8});
  Digest digest{};
  for (size_t k = 0; k < 4; ++k)
    for (size_t b = 0; b < 4; ++b) digest[4 * k + b] = static_cast<uint8_t>(state_[k] >> (8 * b));
  Reset();
  return digest;
}

Digest Md5::Of(std::span<const uint8_t> bytes) {
  Md5 md5;
  md5.Update(bytes);
  return md5.Final();
}

}  // namespace md5twin::native
