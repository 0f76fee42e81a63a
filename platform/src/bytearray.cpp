/*
 * Builds byte arrays whose first index may be any int32 and turns a caller's index into a
 * zero-based offset, raising SubscriptOutOfRange when it lies outside the array.
 */
#include "platform/bytearray.hpp"

#include <utility>

#include "platform/errors.hpp"

namespace md5twin::platform {

ByteArray::ByteArray(int32_t lower, int32_t upper) : lower_(lower) {
  // Widened first, so no pair of int32 bounds overflows; 0 to -1 gives an empty array.
  const int64_t count = static_cast<int64_t>(upper) - lower + 1;
  if (count < 0) Raise(err::SubscriptOutOfRange);
  bytes_.assign(static_cast<size_t>(count), 0);
}

ByteArray::ByteArray(std::vector<uint8_t> bytes, int32_t lower) : lower_(lower), bytes_(std::move(bytes)) {
  if (UBound() > INT32_MAX) Raise(err::SubscriptOutOfRange);
}

size_t ByteArray::Offset(int32_t index) const {
  const int64_t off = static_cast<int64_t>(index) - lower_;
  if (off < 0 || off >= static_cast<int64_t>(bytes_.size())) Raise(err::SubscriptOutOfRange);
  return static_cast<size_t>(off);
}

}  // namespace md5twin::platform
