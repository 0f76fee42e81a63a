// Test access to the private members of Class1, and helpers shared by the Class1 tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Class1_internal.hpp"
#include "digestclass/Class1.hpp"
#include "known_digests.hpp"
#include "test_support.hpp"
#include "platform/ansi.hpp"
#include "platform/bytearray.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace md5twin::digestclass {

// The tests reach the private members of Class1 through the friend that holds them.
using Class1TestAccess = Class1Internals;

}  // namespace md5twin::digestclass

namespace md5twin::testing {

inline platform::ByteArray Bytes(std::string_view s, int32_t lower = 0) {
  return platform::ByteArray(std::vector<uint8_t>(s.begin(), s.end()), lower);
}

}  // namespace md5twin::testing
