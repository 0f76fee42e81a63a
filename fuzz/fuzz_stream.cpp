// The streaming interface of Class1 under made-up call sequences: MD5Init, MD5Update with chosen
// lengths and arrays of chosen lower bounds and sizes (invalid ones included), MD5Final, the state
// readers and LongLeftRotate, directly or by name.
//
// A model follows the object: OpenSSL's MD5 context fed with exactly the bytes the object accepted
// (its chaining words start at zero on a new object, as the object's do), and the byte count the
// object must keep. After every call the outcome must be the documented one:
//   InputLen < 0                      error 5, nothing changed;
//   InputLen > 32767                  error 6, the count advanced by InputLen;
//   an index 0 .. InputLen-1 missing  error 9, the count advanced by InputLen, the bytes before the
//                                     missing index taken, the blocks they completed in the state;
//   otherwise                         no error, the bytes taken.
// While the object describes a message (from MD5Init or creation up to the first error), its state
// words, count and waiting bytes must equal the model's, and the first MD5Final after MD5Init must
// give OpenSSL's digest of the accepted bytes. MD5Final continues the stream: the model appends the
// padding and the length, so a second MD5Final is followed too.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "class1_test_support.hpp"
#include "digestclass/Class1.hpp"
#include "platform/bytearray.hpp"
#include "platform/call_by_name.hpp"
#include "platform/errors.hpp"
#include "fuzz_input.hpp"
#include "reference_md5.hpp"

using namespace md5twin;

namespace {

using digestclass::Class1;
using Access = digestclass::Class1TestAccess;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

using fuzz::Fail;
using fuzz::Input;

void Expect(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

std::string Hex(const uint8_t* p, size_t n, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The object as the model sees it.
struct Model {
  MD5_CTX ctx{};
  int64_t count = 0;          // the byte count the object must keep
  bool describes = true;      // false from the first error of a call until MD5Init
  bool fromInit = false;      // the stream began with MD5Init (not with a new object)
  bool finished = false;      // MD5Final has run since MD5Init
  std::vector<uint8_t> bytes; // accepted since MD5Init, for the digest of a whole message

  Model() {
    MD5_Init(&ctx);
    ctx.A = ctx.B = ctx.C = ctx.D = 0;  // a new object's words are zero
  }
  void Init() {
    MD5_Init(&ctx);
    count = 0;
    describes = true;
    fromInit = true;
    finished = false;
    bytes.clear();
  }
  void Take(const uint8_t* p, size_t n) {
    if (n == 0) return;
    MD5_Update(&ctx, p, n);
    if (fromInit && !finished) bytes.insert(bytes.end(), p, p + n);
  }
  // The state words as GetValues writes them.
  std::string Words() const {
    uint8_t b[16];
    const MD5_LONG w[4] = {ctx.A, ctx.B, ctx.C, ctx.D};
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 4; ++i) b[4 * k + i] = static_cast<uint8_t>(w[k] >> (8 * i));
    return Hex(b, 16, true);
  }
};

// `cut`: a call ended on a missing index, so the count runs ahead of the bytes taken.
void CheckAgainstModel(Class1& object, const Model& m, const char* after, bool cut = false) {
  Expect(Access::ByteCounter(object) == m.count, std::string("ByteCounter after ") + after + ": " +
                                                     std::to_string(Access::ByteCounter(object)) + ", expected " +
                                                     std::to_string(m.count));
  if (!m.describes) return;
  const std::string got = platform::ToUtf8(object.GetValues());
  Expect(got == m.Words(), std::string("state after ") + after + ": " + got + ", expected " + m.Words());
  if (!cut) Expect(m.ctx.num == static_cast<size_t>(m.count % 64), std::string("model out of step after ") + after);
  Expect(std::memcmp(Access::ByteBuffer(object).data(), m.ctx.data, m.ctx.num) == 0,
         std::string("waiting bytes after ") + after);
}

int32_t ChooseLength(Input& in) {
  static constexpr int32_t kSpecial[] = {0,     1,     55, 56, 63,  64,   65,   127,   128,  4096,
                                         Class1::kMaxUpdateLength, 32768, 32769, -1, -5, -64, kMin, kMax, 65535, 65536};
  const uint8_t how = in.Byte();
  switch (how % 8) {
    case 0: return kSpecial[in.Byte() % std::size(kSpecial)];
    case 1: return static_cast<int32_t>(in.U16() % 1100);
    case 2: return static_cast<int32_t>(in.U32());
    default: return in.Byte() % 130;
  }
}

// An array for a call with `length`: its lower bound and size chosen so that the indices
// 0 .. length-1 are all there, or some are missing, or the array is longer than needed.
platform::ByteArray ChooseArray(Input& in, int32_t length) {
  static constexpr int32_t kLower[] = {0, 0, 0, 0, 1, -5, -1, 2, -3, -64, kMin, kMax};
  const uint8_t pick = in.Byte();
  int32_t lower = kLower[pick % std::size(kLower)];
  if (pick >= 240) lower = -static_cast<int32_t>(in.Byte() % 80);
  const int64_t need = std::max<int64_t>(0, static_cast<int64_t>(std::max(length, 0)) - std::min<int64_t>(lower, 0));
  int64_t size = 0;
  const uint8_t shape = in.Byte();
  switch (shape % 6) {
    case 0: size = need - 1 - in.Byte() % 70; break;  // short
    case 1: size = 0; break;
    case 2: size = need + in.Byte() % 70; break;  // longer than needed
    case 3: size = in.Byte(); break;
    default: size = need; break;  // exact
  }
  // An upper bound must be a 32-bit index too.
  size = std::clamp<int64_t>(size, 0, std::min<int64_t>(70000, int64_t{kMax} - lower + 1));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // What the input lacks is a fixed pattern.
  for (size_t i = in.Take(bytes.data(), bytes.size()); i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 31 + 7);
  return platform::ByteArray(std::move(bytes), lower);
}

void Update(Class1& object, Model& m, Input& in, bool byName) {
  const int32_t length = ChooseLength(in);
  const platform::ByteArray array = ChooseArray(in, length);
  const int64_t before = Access::ByteCounter(object);
  const std::string wordsBefore = platform::ToUtf8(object.GetValues());

  const int32_t error = testing::ErrorNumberOf([&] {
    if (byName) {
      platform::CallByName(object, u"md5update", {platform::Value(length), platform::Value(array)});
    } else {
      object.MD5Update(length, array);
    }
  });

  const std::string call = "MD5Update(" + std::to_string(length) + ", array " + std::to_string(array.LBound()) +
                           " to " + std::to_string(array.UBound()) + ")";
  if (length < 0) {
    Expect(error == platform::err::InvalidProcedureCall, call + ": error " + std::to_string(error) + ", expected 5");
    Expect(Access::ByteCounter(object) == before && platform::ToUtf8(object.GetValues()) == wordsBefore,
           call + ": refused, but the object changed");
    CheckAgainstModel(object, m, call.c_str());
    return;
  }
  m.count += length;
  if (length > Class1::kMaxUpdateLength) {
    Expect(error == platform::err::Overflow, call + ": error " + std::to_string(error) + ", expected 6");
    m.describes = false;
    CheckAgainstModel(object, m, call.c_str());
    return;
  }
  int64_t present = 0;
  if (array.LBound() <= 0) present = std::clamp<int64_t>(array.UBound() + 1, 0, length);
  if (present > 0) m.Take(array.Data() - static_cast<int64_t>(array.LBound()), static_cast<size_t>(present));
  if (present < length) {
    Expect(error == platform::err::SubscriptOutOfRange, call + ": error " + std::to_string(error) + ", expected 9");
    // The bytes before the missing index are in: check the state before giving the message up.
    CheckAgainstModel(object, m, call.c_str(), true);
    m.describes = false;
    return;
  }
  Expect(error == 0, call + ": error " + std::to_string(error) + ", expected none");
  CheckAgainstModel(object, m, call.c_str());
}

void Final(Class1& object, Model& m) {
  const int32_t error = testing::ErrorNumberOf([&] { object.MD5Final(); });
  Expect(error == 0, "MD5Final: error " + std::to_string(error));
  const uint64_t bits = static_cast<uint64_t>(m.count) * 8;
  const int64_t position = m.count % 64;
  const int64_t padding = position < 56 ? 56 - position : 120 - position;
  if (m.describes) {
    uint8_t tail[72] = {0x80};
    for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<uint8_t>(bits >> (8 * i));
    // Through MD5_Update, so that the model goes on like the object after a second MD5Final.
    MD5_Update(&m.ctx, tail, static_cast<size_t>(padding + 8));
  }
  m.count += padding + 8;
  CheckAgainstModel(object, m, "MD5Final");
  if (m.describes && m.fromInit && !m.finished) {
    const std::string expected = md5twin::testing::ReferenceMd5(m.bytes.data(), m.bytes.size());
    const std::string got = platform::ToUtf8(platform::LCase(object.GetValues()));
    Expect(got == expected, "digest of " + std::to_string(m.bytes.size()) + " bytes: " + got + ", expected " + expected);
  }
  m.finished = true;
}

void Readers(Class1& object, const Model& m) {
  CheckAgainstModel(object, m, "the state readers");
  const platform::Text registers[4] = {object.RegisterA(), object.RegisterB(), object.RegisterC(), object.RegisterD()};
  const std::string words = platform::ToUtf8(object.GetValues());
  for (int k = 0; k < 4; ++k) {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(std::stoul(words.substr(8 * k + 2 * i, 2), nullptr, 16)) << (8 * i);
    const int32_t signedWord = static_cast<int32_t>(w);
    Expect(platform::ToUtf8(registers[k]) == std::to_string(signedWord), "Register" + std::string(1, "ABCD"[k]));
  }
}

void Rotate(Class1& object, Input& in) {
  static constexpr int32_t kBits[] = {0, 1, 4, 31, 32, 33, -1, -31, -32, -33, kMin, kMax, 7, 23};
  const int32_t start = static_cast<int32_t>(in.U32());
  const uint8_t pick = in.Byte();
  const int32_t bitsIn = pick < 128 ? kBits[pick % std::size(kBits)] : static_cast<int32_t>(in.U32());
  int32_t value = start, bits = bitsIn;
  const int32_t result = object.LongLeftRotate(value, bits);
  const int32_t reduced = bitsIn % 32;
  const uint32_t u = static_cast<uint32_t>(start);
  const uint32_t expected = reduced <= 0 ? u : (u << reduced) | (u >> (32 - reduced));
  Expect(bits == reduced && static_cast<uint32_t>(result) == expected && value == result,
         "LongLeftRotate(" + std::to_string(start) + ", " + std::to_string(bitsIn) + ")");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  Class1 object;
  Model m;
  CheckAgainstModel(object, m, "creation");
  for (int calls = 0; in.More() && calls < 64; ++calls) {
    switch (in.Byte() % 10) {
      case 0: object.MD5Init(); m.Init(); CheckAgainstModel(object, m, "MD5Init"); break;
      case 1: Final(object, m); break;
      case 2: Readers(object, m); break;
      case 3: Rotate(object, in); break;
      case 4: Update(object, m, in, true); break;
      default: Update(object, m, in, false); break;
    }
  }
  return 0;
}
