// Checked signed addition: a 16- or 32-bit sum that leaves its range raises error 6 (Overflow)
// instead of wrapping.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/errors.hpp"

namespace md5twin::platform {

namespace detail {
[[noreturn]] void RaiseOverflow();
}

template <typename T>
concept CheckedInt = std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>;

template <CheckedInt T>
constexpr T CheckedAdd(T a, T b) {
  T r;
  if (__builtin_add_overflow(a, b, &r)) detail::RaiseOverflow();
  return r;
}

}  // namespace md5twin::platform
