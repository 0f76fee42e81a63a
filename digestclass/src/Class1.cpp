#include "digestclass/Class1.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/ansi.hpp"
#include "platform/binary_file.hpp"
#include "platform/errors.hpp"

namespace md5twin::digestclass {

using platform::ByteArray;
using platform::Text;
using platform::Value;

namespace {

// One call of MD5Update takes at most this many bytes: positions within a call are 16-bit numbers.
constexpr int32_t kMaxUpdateLength = 32767;

constexpr int64_t kMaxByteCount = std::numeric_limits<int64_t>::max();

// The signed word with the given 32 bits (0 to 0xFFFFFFFF), for constants written as bit patterns.
consteval int32_t Word(int64_t bits) {
  return static_cast<int32_t>(bits <= 2147483647 ? bits : bits - 4294967296);
}

// kLowMasks[k] has the low k bits set (2^k - 1), for k from 0 to 31.
constexpr std::array<int32_t, 32> kLowMasks = [] {
  std::array<int32_t, 32> masks{};
  for (int k = 0; k < 32; ++k) masks[static_cast<size_t>(k)] = static_cast<int32_t>((int64_t{1} << k) - 1);
  return masks;
}();

[[noreturn]] void RaiseOverflow(const std::string& what) {
  platform::Raise(platform::err::Overflow, what);
}

// The failures of the word arithmetic, kept out of line so the arithmetic itself stays small
// enough to inline into the transform.
[[noreturn, gnu::noinline, gnu::cold]] void RaiseNotAnUnsignedWord() {
  RaiseOverflow("UnsignedToLong takes 0 to 4294967295");
}
[[noreturn, gnu::noinline, gnu::cold]] void RaiseRoundsOutsideTheWord() {
  RaiseOverflow("UnsignedToLong: the value rounds outside the word range");
}
[[noreturn, gnu::noinline, gnu::cold]] void RaiseSubscript() { platform::Raise(platform::err::SubscriptOutOfRange); }

// UnsignedToLong for a value with a fraction, 0 <= v < 2^32: v (less 2^32 from 2^31 on) rounded
// to the nearest whole number, halves to even; error 6 when that leaves the word range.
[[gnu::noinline, gnu::cold]] int32_t RoundedToWord(double v) {
  const double t = v - (v > 2147483647.0 ? 4294967296.0 : 0.0);
  // |t| < 2^31 + 1, so the truncation fits and the remainder t - whole is exact.
  int64_t whole = static_cast<int64_t>(t);
  const double rest = t - static_cast<double>(whole);
  if (rest > 0.5 || (rest == 0.5 && (whole & 1) != 0)) {
    ++whole;
  } else if (rest < -0.5 || (rest == -0.5 && (whole & 1) != 0)) {
    --whole;
  }
  if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max())
    RaiseRoundsOutsideTheWord();
  return static_cast<int32_t>(whole);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Word arithmetic. Words are signed 32-bit integers carrying the 32 bits of an MD5 word. Bitwise
// operations work on them directly; every sum that can carry out of 32 bits is formed from 16-bit
// halves, recombined as an unsigned value in double precision (exact up to 2^53) and brought back
// through UnsignedToLong. No integer operation here can overflow.

int32_t Class1::UnsignedToLong(const double& v) {
  // The negated test also refuses NaN.
  if (!(v >= 0.0 && v < 4294967296.0)) RaiseNotAnUnsignedWord();
  // Every caller in the class passes a whole number: converting it is exact, and truncation gives
  // it (one instruction). Anything with a fraction takes the rounding path below.
  const int64_t whole = static_cast<int64_t>(v);
  if (static_cast<double>(whole) != v) [[unlikely]]
    return RoundedToWord(v);
  // Values from 2^31 on stand for negative words (a selected offset, not a branch: the sign of a
  // word is as good as random).
  return static_cast<int32_t>(whole - (whole > 2147483647 ? int64_t{4294967296} : 0));
}

double Class1::LongToUnsigned(const int32_t& w) { return w >= 0 ? w : w + 4294967296.0; }

int32_t Class1::AddTwoWords(const int32_t& p, const int32_t& q) {
  const int32_t low = (p & 0xFFFF) + (q & 0xFFFF);             // 0 .. 131070
  const int32_t high = (p >> 16) + (q >> 16) + (low >> 16);   // signed high halves plus the carry
  return UnsignedToLong((high & 0xFFFF) * 65536.0 + (low & 0xFFFF));
}

int32_t Class1::AddFourWords(const int32_t& p, const int32_t& q, const int32_t& r, const int32_t& t) {
  const int32_t low = (p & 0xFFFF) + (q & 0xFFFF) + (r & 0xFFFF) + (t & 0xFFFF);  // 0 .. 262140
  const int32_t high = (p >> 16) + (q >> 16) + (r >> 16) + (t >> 16) + (low >> 16);
  return UnsignedToLong((high & 0xFFFF) * 65536.0 + (low & 0xFFFF));
}

int32_t Class1::LongLeftRotate(int32_t& value, int32_t& Bits) {
  Bits %= 32;  // keeps the sign of Bits: 33 -> 1, -33 -> -1
  if (Bits <= 0) return value;
  const int32_t n = Bits;
  // The same word as n one-bit rotations: bits 0 .. 30-n move up by n (they stay below bit 31, so
  // the shift cannot overflow), bit 31-n becomes bit 31, and bits 32-n .. 31 come round to the
  // bottom (the arithmetic shift's copies of the sign are masked off).
  const int32_t kept = (value & kLowMasks[static_cast<size_t>(31 - n)]) << n;
  const int32_t top = ((value >> (31 - n)) & 1) != 0 ? std::numeric_limits<int32_t>::min() : 0;
  const int32_t wrapped = (value >> (32 - n)) & kLowMasks[static_cast<size_t>(n)];
  value = kept | top | wrapped;
  return value;
}

// ---------------------------------------------------------------------------------------------
// The block transform (RFC 1321, section 3.4).

void Class1::DecodeBlockWords(const int16_t& count, std::span<int32_t> words, std::span<const uint8_t> bytes) {
  if (count - 1 < 0) return;
  size_t j = 0;
  for (int32_t i = 0; i <= count - 1; i += 4, ++j) {
    const size_t at = static_cast<size_t>(i);
    if (at + 3 >= bytes.size() || j >= words.size()) RaiseSubscript();
    words[j] = UnsignedToLong(bytes[at] + bytes[at + 1] * 256.0 + bytes[at + 2] * 65536.0 + bytes[at + 3] * 16777216.0);
  }
}

void Class1::FinishStep(int32_t& a, const int32_t& b, const int32_t& mix, const int32_t& x, const int32_t& s,
                        const int32_t& ac) {
  a = AddFourWords(a, mix, x, ac);
  int32_t bits = s;
  LongLeftRotate(a, bits);
  a = AddTwoWords(a, b);
}

void Class1::RoundFF(int32_t& a, const int32_t& b, const int32_t& c, const int32_t& d, const int32_t& x,
                     const int32_t& s, const int32_t& ac) {
  const int32_t f = (b & c) | (~b & d);
  FinishStep(a, b, f, x, s, ac);
}

void Class1::RoundGG(int32_t& a, const int32_t& b, const int32_t& c, const int32_t& d, const int32_t& x,
                     const int32_t& s, const int32_t& ac) {
  const int32_t g = (b & d) | (c & ~d);
  FinishStep(a, b, g, x, s, ac);
}

void Class1::RoundHH(int32_t& a, const int32_t& b, const int32_t& c, const int32_t& d, const int32_t& x,
                     const int32_t& s, const int32_t& ac) {
  const int32_t h = b ^ c ^ d;
  FinishStep(a, b, h, x, s, ac);
}

void Class1::RoundII(int32_t& a, const int32_t& b, const int32_t& c, const int32_t& d, const int32_t& x,
                     const int32_t& s, const int32_t& ac) {
  const int32_t i = c ^ (b | ~d);
  FinishStep(a, b, i, x, s, ac);
}

// Flattened: the step operations and the word arithmetic are inlined into the 64 steps, where the
// rotation counts and constants are known.
[[gnu::flatten]] void Class1::TransformBlock(const Block& block) {
  // The sixteen message words; index 16 stays zero.
  std::array<int32_t, 17> X{};
  int32_t A = State[1], B = State[2], C = State[3], D = State[4];
  DecodeBlockWords(64, X, block);

  // The additive constant of step n is the integer part of 4294967296 * |sin n|.
  RoundFF(A, B, C, D, X[0], 7, Word(0xd76aa478));
  RoundFF(D, A, B, C, X[1], 12, Word(0xe8c7b756));
  RoundFF(C, D, A, B, X[2], 17, Word(0x242070db));
  RoundFF(B, C, D, A, X[3], 22, Word(0xc1bdceee));
  RoundFF(A, B, C, D, X[4], 7, Word(0xf57c0faf));
  RoundFF(D, A, B, C, X[5], 12, Word(0x4787c62a));
  RoundFF(C, D, A, B, X[6], 17, Word(0xa8304613));
  RoundFF(B, C, D, A, X[7], 22, Word(0xfd469501));
  RoundFF(A, B, C, D, X[8], 7, Word(0x698098d8));
  RoundFF(D, A, B, C, X[9], 12, Word(0x8b44f7af));
  RoundFF(C, D, A, B, X[10], 17, Word(0xffff5bb1));
  RoundFF(B, C, D, A, X[11], 22, Word(0x895cd7be));
  RoundFF(A, B, C, D, X[12], 7, Word(0x6b901122));
  RoundFF(D, A, B, C, X[13], 12, Word(0xfd987193));
  RoundFF(C, D, A, B, X[14], 17, Word(0xa679438e));
  RoundFF(B, C, D, A, X[15], 22, Word(0x49b40821));

  RoundGG(A, B, C, D, X[1], 5, Word(0xf61e2562));
  RoundGG(D, A, B, C, X[6], 9, Word(0xc040b340));
  RoundGG(C, D, A, B, X[11], 14, Word(0x265e5a51));
  RoundGG(B, C, D, A, X[0], 20, Word(0xe9b6c7aa));
  RoundGG(A, B, C, D, X[5], 5, Word(0xd62f105d));
  RoundGG(D, A, B, C, X[10], 9, Word(0x02441453));
  RoundGG(C, D, A, B, X[15], 14, Word(0xd8a1e681));
  RoundGG(B, C, D, A, X[4], 20, Word(0xe7d3fbc8));
  RoundGG(A, B, C, D, X[9], 5, Word(0x21e1cde6));
  RoundGG(D, A, B, C, X[14], 9, Word(0xc33707d6));
  RoundGG(C, D, A, B, X[3], 14, Word(0xf4d50d87));
  RoundGG(B, C, D, A, X[8], 20, Word(0x455a14ed));
  RoundGG(A, B, C, D, X[13], 5, Word(0xa9e3e905));
  RoundGG(D, A, B, C, X[2], 9, Word(0xfcefa3f8));
  RoundGG(C, D, A, B, X[7], 14, Word(0x676f02d9));
  RoundGG(B, C, D, A, X[12], 20, Word(0x8d2a4c8a));

  RoundHH(A, B, C, D, X[5], 4, Word(0xfffa3942));
  RoundHH(D, A, B, C, X[8], 11, Word(0x8771f681));
  RoundHH(C, D, A, B, X[11], 16, Word(0x6d9d6122));
  RoundHH(B, C, D, A, X[14], 23, Word(0xfde5380c));
  RoundHH(A, B, C, D, X[1], 4, Word(0xa4beea44));
  RoundHH(D, A, B, C, X[4], 11, Word(0x4bdecfa9));
  RoundHH(C, D, A, B, X[7], 16, Word(0xf6bb4b60));
  RoundHH(B, C, D, A, X[10], 23, Word(0xbebfbc70));
  RoundHH(A, B, C, D, X[13], 4, Word(0x289b7ec6));
  RoundHH(D, A, B, C, X[0], 11, Word(0xeaa127fa));
  RoundHH(C, D, A, B, X[3], 16, Word(0xd4ef3085));
  RoundHH(B, C, D, A, X[6], 23, Word(0x04881d05));
  RoundHH(A, B, C, D, X[9], 4, Word(0xd9d4d039));
  RoundHH(D, A, B, C, X[12], 11, Word(0xe6db99e5));
  RoundHH(C, D, A, B, X[15], 16, Word(0x1fa27cf8));
  RoundHH(B, C, D, A, X[2], 23, Word(0xc4ac5665));

  RoundII(A, B, C, D, X[0], 6, Word(0xf4292244));
  RoundII(D, A, B, C, X[7], 10, Word(0x432aff97));
  RoundII(C, D, A, B, X[14], 15, Word(0xab9423a7));
  RoundII(B, C, D, A, X[5], 21, Word(0xfc93a039));
  RoundII(A, B, C, D, X[12], 6, Word(0x655b59c3));
  RoundII(D, A, B, C, X[3], 10, Word(0x8f0ccc92));
  RoundII(C, D, A, B, X[10], 15, Word(0xffeff47d));
  RoundII(B, C, D, A, X[1], 21, Word(0x85845dd1));
  RoundII(A, B, C, D, X[8], 6, Word(0x6fa87e4f));
  RoundII(D, A, B, C, X[15], 10, Word(0xfe2ce6e0));
  RoundII(C, D, A, B, X[6], 15, Word(0xa3014314));
  RoundII(B, C, D, A, X[13], 21, Word(0x4e0811a1));
  RoundII(A, B, C, D, X[4], 6, Word(0xf7537e82));
  RoundII(D, A, B, C, X[11], 10, Word(0xbd3af235));
  RoundII(C, D, A, B, X[2], 15, Word(0x2ad7d2bb));
  RoundII(B, C, D, A, X[9], 21, Word(0xeb86d391));

  // State changes here only, so an error above leaves it as it was.
  State[1] = AddTwoWords(State[1], A);
  State[2] = AddTwoWords(State[2], B);
  State[3] = AddTwoWords(State[3], C);
  State[4] = AddTwoWords(State[4], D);
}

// ---------------------------------------------------------------------------------------------
// Streaming interface.

void Class1::MD5Init() {
  ByteCounter = 0;
  State[1] = UnsignedToLong(1732584193.0);  // 0x67452301
  State[2] = UnsignedToLong(4023233417.0);  // 0xEFCDAB89
  State[3] = UnsignedToLong(2562383102.0);  // 0x98BADCFE
  State[4] = UnsignedToLong(271733878.0);   // 0x10325476
}

void Class1::AppendBytes(const uint8_t* bytes, int32_t count, int32_t position) {
  // A partial block waits in ByteBuffer; the first bytes complete it, whole blocks follow (each
  // copied into ByteBuffer and transformed there), and the rest waits.
  int32_t from = 0;
  const int32_t room = 64 - position;
  if (count >= room) {
    std::memcpy(ByteBuffer.data() + position, bytes, static_cast<size_t>(room));
    TransformBlock(ByteBuffer);
    for (from = room; from + 64 <= count; from += 64) {
      std::memcpy(ByteBuffer.data(), bytes + from, 64);
      TransformBlock(ByteBuffer);
    }
    position = 0;
  }
  if (count > from) std::memcpy(ByteBuffer.data() + position, bytes + from, static_cast<size_t>(count - from));
}

void Class1::MD5Update(const int32_t& InputLen, const ByteArray& InputBuffer) {
  const int32_t length = InputLen;
  if (length < 0)
    platform::Raise(platform::err::InvalidProcedureCall, "MD5Update: InputLen " + std::to_string(length) + " is negative");
  if (ByteCounter > kMaxByteCount - length) RaiseOverflow("MD5Update: the byte count would pass 2^63 - 1");
  const int32_t position = static_cast<int32_t>(ByteCounter % 64);
  ByteCounter += length;
  if (length > kMaxUpdateLength)
    RaiseOverflow("MD5Update takes at most 32767 bytes in one call, not " + std::to_string(length));

  // The bytes InputBuffer(0) .. InputBuffer(length - 1), addressed by index value: those that
  // exist are taken, then a missing index raises error 9.
  int32_t present = 0;
  if (InputBuffer.LBound() <= 0)
    present = static_cast<int32_t>(std::clamp<int64_t>(InputBuffer.UBound() + 1, 0, length));
  if (present > 0) {
    const size_t offset = static_cast<size_t>(-static_cast<int64_t>(InputBuffer.LBound()));
    AppendBytes(InputBuffer.Data() + offset, present, position);
  }
  if (present < length)
    platform::Raise(platform::err::SubscriptOutOfRange, "MD5Update: InputBuffer has no element " + std::to_string(present));
}

void Class1::MD5Final() {
  const int32_t position = static_cast<int32_t>(ByteCounter % 64);
  const int32_t padding = position < 56 ? 56 - position : 120 - position;  // 1 .. 64
  if (ByteCounter > kMaxByteCount - (padding + 8)) RaiseOverflow("MD5Final: the byte count would pass 2^63 - 1");

  // The message length in bits modulo 2^64, as two words, counted before the padding.
  const double bitsLow = static_cast<double>((ByteCounter % 536870912) * 8);      // 0 .. 2^32 - 8
  const double bitsHigh = static_cast<double>((ByteCounter / 536870912) % 4294967296);
  const int32_t low = UnsignedToLong(bitsLow);
  const int32_t high = UnsignedToLong(bitsHigh);

  std::array<uint8_t, 64> scratch{};
  scratch[0] = 0x80;
  ByteCounter += padding;
  AppendBytes(scratch.data(), padding, position);
  for (int k = 0; k < 4; ++k) {
    scratch[static_cast<size_t>(k)] = static_cast<uint8_t>((low >> (8 * k)) & 0xFF);
    scratch[static_cast<size_t>(k + 4)] = static_cast<uint8_t>((high >> (8 * k)) & 0xFF);
  }
  ByteCounter += 8;
  AppendBytes(scratch.data(), 8, 56);
}

Text Class1::LongToHexBytes(const int32_t& w) {
  Text hex;
  hex.reserve(8);
  for (int k = 0; k < 4; ++k) {
    const int32_t b = (w >> (8 * k)) & 0xFF;  // the top byte without its sign, too
    if (b < 16) hex += u'0';
    hex += platform::HexText(b);
  }
  return hex;
}

Text Class1::GetValues() const {
  return LongToHexBytes(State[1]) + LongToHexBytes(State[2]) + LongToHexBytes(State[3]) + LongToHexBytes(State[4]);
}

Text Class1::RegisterA() const { return platform::DecimalText(State[1]); }
Text Class1::RegisterB() const { return platform::DecimalText(State[2]); }
Text Class1::RegisterC() const { return platform::DecimalText(State[3]); }
Text Class1::RegisterD() const { return platform::DecimalText(State[4]); }

// ---------------------------------------------------------------------------------------------
// String and file digests.

ByteArray Class1::TextToAnsiBytes(const Text& text) { return ByteArray(platform::TextToAnsi(text), 0); }

Text Class1::Md5_String_Calc(const Text& SourceString) {
  MD5Init();
  {
    const ByteArray bytes = TextToAnsiBytes(SourceString);
    const int64_t total = static_cast<int64_t>(bytes.Size());
    if (total <= kMaxUpdateLength) {
      MD5Update(static_cast<int32_t>(total), bytes);
    } else {
      // A longer text goes in pieces, each within the per-call limit of MD5Update.
      ByteArray piece(0, kMaxUpdateLength - 1);
      for (int64_t done = 0; done < total;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(total - done, kMaxUpdateLength));
        std::memcpy(piece.Data(), bytes.Data() + done, static_cast<size_t>(n));
        MD5Update(n, piece);
        done += n;
      }
    }
  }
  MD5Final();
  return GetValues();
}

Text Class1::Md5_File_Calc(const Text& InFile) {
  try {
    platform::FileLength(InFile);  // a missing file fails here, before anything is opened or changed
    platform::BinaryFile file(InFile);  // read access only; anything but a regular file is refused
    MD5Init();
    // Count what the reads deliver, not the length asked of the system before, so a file that
    // changes while it is read never yields the digest of bytes that were not there.
    size_t got = 0;
    while ((got = file.Read(ByteBuffer)) == ByteBuffer.size()) {
      if (ByteCounter > kMaxByteCount - 64) RaiseOverflow("Md5_File_Calc: the byte count would pass 2^63 - 1");
      ByteCounter += 64;
      TransformBlock(ByteBuffer);
    }
    // The last bytes, fewer than 64, wait at the front of ByteBuffer for MD5Final.
    if (ByteCounter > kMaxByteCount - static_cast<int64_t>(got))
      RaiseOverflow("Md5_File_Calc: the byte count would pass 2^63 - 1");
    ByteCounter += static_cast<int64_t>(got);
    file.Close();
    MD5Final();
    return GetValues();
  } catch (const std::exception&) {
    // Every failure gives the empty text; the file, if open, is closed on the way out.
    return Text();
  }
}

// ---------------------------------------------------------------------------------------------
// Call by name.

std::span<const platform::MemberInfo> Class1::Members() const {
  using K = Value::Kind;
  using M = platform::MemberKind;
  static const std::array<platform::MemberInfo, 11> members{{
      {u"RegisterA", M::PropertyGet, {}},
      {u"RegisterB", M::PropertyGet, {}},
      {u"RegisterC", M::PropertyGet, {}},
      {u"RegisterD", M::PropertyGet, {}},
      {u"Md5_String_Calc", M::Method, {K::String}},
      {u"Md5_File_Calc", M::Method, {K::String}},
      {u"GetValues", M::Method, {}},
      {u"MD5Init", M::Method, {}},
      {u"MD5Final", M::Method, {}},
      {u"MD5Update", M::Method, {K::Integer, K::Bytes}},
      {u"LongLeftRotate", M::Method, {K::Integer, K::Integer}},
  }};
  return members;
}

Value Class1::Invoke(size_t index, std::vector<Value>& args) {
  switch (index) {
    case 0: return RegisterA();
    case 1: return RegisterB();
    case 2: return RegisterC();
    case 3: return RegisterD();
    case 4: return Md5_String_Calc(args.at(0).ToText());
    case 5: return Md5_File_Calc(args.at(0).ToText());
    case 6: return GetValues();
    case 7: MD5Init(); return Value();
    case 8: MD5Final(); return Value();
    case 9: MD5Update(args.at(0).ToInteger(), args.at(1).ToBytes()); return Value();
    case 10: {
      // Arguments come by value: the write-backs stay here.
      int32_t value = args.at(0).ToInteger();
      int32_t bits = args.at(1).ToInteger();
      return LongLeftRotate(value, bits);
    }
    default: platform::Raise(platform::err::MemberNotFound);
  }
}

platform::ObjectRef CreateClass1() { return platform::ObjectRef::Create<Class1>(); }

}  // namespace md5twin::digestclass
