/*
 * Checks that a raised error carries its number and text whether it is caught as RuntimeError or
 * as std::runtime_error, and that checked addition reports overflow through the same error type.
 * The addition checks are one template, run for 16-bit and 32-bit integers, that tests the last
 * result that fits and the first that does not.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/checked.hpp"
#include "platform/errors.hpp"
#include "test_support.hpp"

using namespace md5twin::platform;

using md5twin::testing::ErrorNumberOf;

TEST(Errors, NumbersAndTexts) {
  const struct {
    int32_t number;
    const char* text;
  } cases[] = {{err::Overflow, "Overflow"},
               {err::SubscriptOutOfRange, "Subscript out of range"},
               {err::InvalidProcedureCall, "Invalid procedure call or argument"},
               {err::FileNotFound, "File not found"},
               {err::InternalError, "Internal error"},
               {12345, "Application-defined or object-defined error"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorText(c.number), c.text);
    try {
      Raise(c.number);
      ADD_FAILURE() << "no error raised for " << c.number;
    } catch (const std::runtime_error& e) {  // callers that trap nothing special see a runtime_error
      // The catch is by reference, so the object keeps its real type and the cast can reach Number
      // and Text.
      const auto* error = dynamic_cast<const RuntimeError*>(&e);
      // ASSERT leaves the test here, before a null pointer would be used.
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->Number(), c.number);
      EXPECT_EQ(error->Text(), c.text);
      EXPECT_EQ(std::string(e.what()), "Run-time error '" + std::to_string(c.number) + "': " + c.text);
    }
  }
  try {
    Raise(err::FileNotFound, "a.txt");  // the standard text, then the detail
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), err::FileNotFound);
    EXPECT_EQ(e.Text(), "File not found: a.txt");
  }
}

template <typename T>
void CheckEdges() {
  constexpr T kMax = std::numeric_limits<T>::max();
  constexpr T kMin = std::numeric_limits<T>::min();
  const T one = 1, minusOne = -1;
  // Results right at the edges are fine.
  EXPECT_EQ(CheckedAdd<T>(static_cast<T>(kMax - 1), one), kMax);
  // Arithmetic on int16_t is done in int, hence the cast back to T.
  EXPECT_EQ(CheckedAdd<T>(static_cast<T>(kMin + 1), minusOne), kMin);
  // One step past them raises error 6.
  EXPECT_EQ(ErrorNumberOf([&] { CheckedAdd<T>(kMax, one); }), err::Overflow);
  EXPECT_EQ(ErrorNumberOf([&] { CheckedAdd<T>(kMin, minusOne); }), err::Overflow);
}

// Here 32767 + 1 must raise although the sum fits in an int: the limit is that of T.
TEST(Checked, Int16Edges) { CheckEdges<int16_t>(); }

TEST(Checked, Int32Edges) { CheckEdges<int32_t>(); }
