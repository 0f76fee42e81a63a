// A one-dimensional byte array that carries its own lower bound. Elements are addressed by their
// index values, from LBound() to UBound(); every access through At() is bounds-tested and raises
// error 9 (Subscript out of range).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace md5twin::platform {

class ByteArray {
 public:
  // An array with no elements (lower bound 0, upper bound -1).
  ByteArray() = default;
  // Elements `lower` to `upper`, all zero. `upper` may be lower - 1 for an empty array; raises
  // error 9 for any smaller `upper`.
  ByteArray(int32_t lower, int32_t upper);
  // The given bytes, the first at index `lower`.
  explicit ByteArray(std::vector<uint8_t> bytes, int32_t lower = 0);

  int32_t LBound() const noexcept { return lower_; }
  // Upper bound; for an empty array LBound() - 1.
  int64_t UBound() const noexcept { return static_cast<int64_t>(lower_) + static_cast<int64_t>(bytes_.size()) - 1; }
  size_t Size() const noexcept { return bytes_.size(); }
  bool Empty() const noexcept { return bytes_.empty(); }

  // Bounds-tested element access by index value.
  uint8_t& At(int32_t index) { return bytes_[Offset(index)]; }
  const uint8_t& At(int32_t index) const { return bytes_[Offset(index)]; }
  // Raw storage, element LBound() first, for bulk reads and writes that test their range first.
  uint8_t* Data() noexcept { return bytes_.data(); }
  const uint8_t* Data() const noexcept { return bytes_.data(); }
  const std::vector<uint8_t>& Bytes() const noexcept { return bytes_; }

  friend bool operator==(const ByteArray&, const ByteArray&) = default;

 private:
  size_t Offset(int32_t index) const;
  int32_t lower_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace md5twin::platform
