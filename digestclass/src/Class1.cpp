#include "digestclass/Class1.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "Class1_internal.hpp"
#include "lane_kernels.hpp"
#include "platform/ansi.hpp"
#include "platform/binary_file.hpp"
#include "platform/errors.hpp"

namespace md5twin::digestclass {

using platform::ByteArray;
using platform::Text;
using platform::Value;

namespace words = detail::generic;

namespace {

constexpr int64_t kMaxByteCount = std::numeric_limits<int64_t>::max();

[[noreturn]] void RaiseOverflow(const std::string& what) {
  platform::Raise(platform::err::Overflow, what);
}

// The failures of the word arithmetic, kept out of line so the arithmetic itself stays small
// enough to inline into the transform.
[[noreturn, gnu::noinline, gnu::cold]] void RaiseNotAWord(double v) {
  RaiseOverflow(v >= 0.0 && v < 4294967296.0 ? "UnsignedToLong: the value rounds outside the word range"
                                             : "UnsignedToLong takes 0 to 4294967295");
}

}  // namespace

void Class1Internals::RaiseRangeTest(const char* where) {
  RaiseOverflow(std::string(where) + ": a range test of the word arithmetic failed");
}

// ---------------------------------------------------------------------------------------------
// Word arithmetic (see word_arithmetic.hpp): raises error 6 where its range test fails.

int32_t Class1Internals::UnsignedToLong(double v) {
  words::Flag failed = 0;
  const int32_t w = words::UnsignedToLong<words::Conversion::Scalar>(v, failed);
  if (failed != 0) RaiseNotAWord(v);
  return w;
}

int32_t Class1::LongLeftRotate(int32_t& value, int32_t& Bits) {
  Bits %= 32;  // keeps the sign of Bits: 33 -> 1, -33 -> -1
  if (Bits <= 0) return value;
  value = words::RotateLeft(value, Bits);
  return value;
}

// ---------------------------------------------------------------------------------------------
// The block transform (RFC 1321, section 3.4): the lane engine's, on one lane.

void Class1Internals::TransformBlock(Class1& c, const Block& block) {
  int32_t state[4] = {c.State[1], c.State[2], c.State[3], c.State[4]};
  const uint8_t* const blocks[1] = {block.data()};
  int32_t failed = 0;
  static const detail::LaneTransform transform = detail::BestOneLaneTransform();
  transform(state, blocks, &failed);
  // A failing range test leaves State as it was.
  if (failed != 0) RaiseRangeTest("TransformBlock");
  for (size_t k = 0; k < 4; ++k) c.State[k + 1] = state[k];
}

// ---------------------------------------------------------------------------------------------
// Streaming interface.

void Class1::MD5Init() {
  ByteCounter = 0;
  State[1] = Class1Internals::UnsignedToLong(1732584193.0);  // 0x67452301
  State[2] = Class1Internals::UnsignedToLong(4023233417.0);  // 0xEFCDAB89
  State[3] = Class1Internals::UnsignedToLong(2562383102.0);  // 0x98BADCFE
  State[4] = Class1Internals::UnsignedToLong(271733878.0);   // 0x10325476
}

void Class1Internals::AppendBytes(Class1& c, const uint8_t* bytes, int32_t count, int32_t position) {
  // A partial block waits in ByteBuffer; the first bytes complete it, whole blocks follow (each
  // copied into ByteBuffer and transformed there), and the rest waits.
  int32_t from = 0;
  const int32_t room = 64 - position;
  if (count >= room) {
    std::memcpy(c.ByteBuffer.data() + position, bytes, static_cast<size_t>(room));
    TransformBlock(c, c.ByteBuffer);
    for (from = room; from + 64 <= count; from += 64) {
      std::memcpy(c.ByteBuffer.data(), bytes + from, 64);
      TransformBlock(c, c.ByteBuffer);
    }
    position = 0;
  }
  if (count > from) std::memcpy(c.ByteBuffer.data() + position, bytes + from, static_cast<size_t>(count - from));
}

void Class1::MD5Update(int32_t InputLen, const ByteArray& InputBuffer) {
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
    Class1Internals::AppendBytes(*this, InputBuffer.Data() + offset, present, position);
  }
  if (present < length)
    platform::Raise(platform::err::SubscriptOutOfRange, "MD5Update: InputBuffer has no element " + std::to_string(present));
}

void UpdateInPieces(Class1& object, std::span<const uint8_t> bytes, ByteArray& piece) {
  const size_t most = static_cast<size_t>(Class1::kMaxUpdateLength);
  const size_t wanted = std::min(bytes.size(), most);
  if (piece.LBound() != 0 || piece.Size() < wanted) piece = ByteArray(0, static_cast<int32_t>(wanted) - 1);
  do {
    const size_t n = std::min(bytes.size(), most);
    if (n > 0) std::memcpy(piece.Data(), bytes.data(), n);
    object.MD5Update(static_cast<int32_t>(n), piece);
    bytes = bytes.subspan(n);
  } while (!bytes.empty());
}

void Class1::MD5Final() {
  const int32_t position = static_cast<int32_t>(ByteCounter % 64);
  const int32_t padding = position < 56 ? 56 - position : 120 - position;  // 1 .. 64
  if (ByteCounter > kMaxByteCount - (padding + 8)) RaiseOverflow("MD5Final: the byte count would pass 2^63 - 1");

  // The message length in bits modulo 2^64, as two words, counted before the padding.
  int32_t low = 0, high = 0;
  words::Flag failed = 0;
  words::LengthWords(ByteCounter, low, high, failed);
  if (failed != 0) Class1Internals::RaiseRangeTest("MD5Final");

  std::array<uint8_t, 64> scratch{};
  scratch[0] = 0x80;
  ByteCounter += padding;
  Class1Internals::AppendBytes(*this, scratch.data(), padding, position);
  for (int k = 0; k < 4; ++k) {
    scratch[static_cast<size_t>(k)] = static_cast<uint8_t>((low >> (8 * k)) & 0xFF);
    scratch[static_cast<size_t>(k + 4)] = static_cast<uint8_t>((high >> (8 * k)) & 0xFF);
  }
  ByteCounter += 8;
  Class1Internals::AppendBytes(*this, scratch.data(), 8, 56);
}

Text Class1Internals::LongToHexBytes(int32_t w) {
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
  using I = Class1Internals;
  return I::LongToHexBytes(State[1]) + I::LongToHexBytes(State[2]) + I::LongToHexBytes(State[3]) +
         I::LongToHexBytes(State[4]);
}

Text Class1::RegisterA() const { return platform::DecimalText(State[1]); }
Text Class1::RegisterB() const { return platform::DecimalText(State[2]); }
Text Class1::RegisterC() const { return platform::DecimalText(State[3]); }
Text Class1::RegisterD() const { return platform::DecimalText(State[4]); }

// ---------------------------------------------------------------------------------------------
// String and file digests.

ByteArray Class1Internals::TextToAnsiBytes(const Text& text) { return ByteArray(platform::TextToAnsi(text), 0); }

Text Class1::Md5_String_Calc(const Text& SourceString) {
  MD5Init();
  {
    const ByteArray bytes = Class1Internals::TextToAnsiBytes(SourceString);
    // One call of MD5Update for a text within the per-call limit; a longer one goes in pieces.
    ByteArray piece;
    UpdateInPieces(*this, bytes.Bytes(), piece);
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
      Class1Internals::TransformBlock(*this, ByteBuffer);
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

namespace {

// A public member as call by name sees it: its name, kind and parameters, paired with its call.
struct Member {
  platform::MemberInfo info;
  Value (*call)(Class1& object, std::vector<Value>& args);
};

const std::array<Member, 11>& MemberTable() {
  using K = Value::Kind;
  using M = platform::MemberKind;
  static const std::array<Member, 11> table{{
      {{u"RegisterA", M::PropertyGet, {}}, [](Class1& o, std::vector<Value>&) { return Value(o.RegisterA()); }},
      {{u"RegisterB", M::PropertyGet, {}}, [](Class1& o, std::vector<Value>&) { return Value(o.RegisterB()); }},
      {{u"RegisterC", M::PropertyGet, {}}, [](Class1& o, std::vector<Value>&) { return Value(o.RegisterC()); }},
      {{u"RegisterD", M::PropertyGet, {}}, [](Class1& o, std::vector<Value>&) { return Value(o.RegisterD()); }},
      {{u"Md5_String_Calc", M::Method, {K::String}},
       [](Class1& o, std::vector<Value>& a) { return Value(o.Md5_String_Calc(a.at(0).ToText())); }},
      {{u"Md5_File_Calc", M::Method, {K::String}},
       [](Class1& o, std::vector<Value>& a) { return Value(o.Md5_File_Calc(a.at(0).ToText())); }},
      {{u"GetValues", M::Method, {}}, [](Class1& o, std::vector<Value>&) { return Value(o.GetValues()); }},
      {{u"MD5Init", M::Method, {}},
       [](Class1& o, std::vector<Value>&) {
         o.MD5Init();
         return Value();
       }},
      {{u"MD5Final", M::Method, {}},
       [](Class1& o, std::vector<Value>&) {
         o.MD5Final();
         return Value();
       }},
      {{u"MD5Update", M::Method, {K::Integer, K::Bytes}},
       [](Class1& o, std::vector<Value>& a) {
         o.MD5Update(a.at(0).ToInteger(), a.at(1).ToBytes());
         return Value();
       }},
      {{u"LongLeftRotate", M::Method, {K::Integer, K::Integer}},
       [](Class1& o, std::vector<Value>& a) {
         // Arguments come by value: the write-backs stay here.
         int32_t value = a.at(0).ToInteger();
         int32_t bits = a.at(1).ToInteger();
         return Value(o.LongLeftRotate(value, bits));
       }},
  }};
  return table;
}

}  // namespace

std::span<const platform::MemberInfo> Class1::Members() const {
  static const std::array<platform::MemberInfo, 11> infos = [] {
    std::array<platform::MemberInfo, 11> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = MemberTable()[i].info;
    return a;
  }();
  return infos;
}

Value Class1::Invoke(size_t index, std::vector<Value>& args) {
  const std::array<Member, 11>& table = MemberTable();
  if (index >= table.size()) platform::Raise(platform::err::MemberNotFound);
  return table[index].call(*this, args);
}

platform::ObjectRef CreateClass1() { return platform::ObjectRef::Create<Class1>(); }

}  // namespace md5twin::digestclass
