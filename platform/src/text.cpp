/*
 * Converts text between UTF-16, UTF-8 and ASCII and writes int32 values in hexadecimal or decimal.
 * DecodeUtf8At checks and decodes a single sequence, and the readers of UTF-8 walk their input by
 * the length it reports. The strict readers refuse encoded surrogates; the generalized ones accept
 * them, so that a lone surrogate written by ToUtf8 with keepLoneSurrogates can be read back.
 */
#include "platform/text.hpp"

#include "platform/errors.hpp"

namespace md5twin::platform {

Text Right(TextView text, int32_t count) {
  if (count < 0) Raise(err::InvalidProcedureCall);
  const size_t n = static_cast<size_t>(count);
  // A count beyond the length gives the whole text, which also keeps the subtraction from
  // wrapping.
  return Text(n >= text.size() ? text : text.substr(text.size() - n));
}

// UCase and LCase: text_case_posix.cpp / text_case_win32.cpp.

Text HexText(int32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  // Unsigned, so that the shift brings in zeros and the loop ends: -1 gives FFFFFFFF, which just
  // fills the buffer. Digits come out lowest first and are copied in reverse.
  uint32_t bits = static_cast<uint32_t>(value);
  char16_t buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[bits & 0xFu];
    bits >>= 4;
  } while (bits != 0);
  Text out;
  out.reserve(static_cast<size_t>(n));
  while (n > 0) out.push_back(buf[--n]);
  return out;
}

Text DecimalText(int32_t value) {
  const std::string s = std::to_string(value);
  return Text(s.begin(), s.end());
}

int32_t DecodeUtf8At(std::string_view s, size_t i, size_t& length, bool allowSurrogates) {
  // The length stays 0 on failure, so a caller that wants to go on must choose its own step.
  length = 0;
  if (i >= s.size()) return -1;
  const unsigned char b0 = static_cast<unsigned char>(s[i]);
  size_t len;
  int32_t cp;
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  // C0 and C1 could only begin overlong forms, so two-byte sequences need no check for these
  // further down.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return -1;
  }
  if (len > s.size() - i) return -1;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return -1;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Reject overlong forms, values past U+10FFFF and (unless allowed) surrogates.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return -1;
  if (!allowSurrogates && cp >= 0xD800 && cp <= 0xDFFF) return -1;
  length = len;
  return cp;
}

namespace {

// Decodes one UTF-8 sequence at `i` and steps past it; returns the code point or -1 when it is invalid.
int32_t DecodeUtf8(std::string_view s, size_t& i) {
  size_t length = 0;
  const int32_t cp = DecodeUtf8At(s, i, length);
  if (cp >= 0) i += length;
  return cp;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    if (DecodeUtf8(bytes, i) < 0) return false;
  }
  return true;
}

Text FromUtf8(std::string_view utf8) {
  Text out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const int32_t cp = DecodeUtf8(utf8, i);
    if (cp < 0) throw RuntimeError(err::InvalidProcedureCall, "Invalid UTF-8 text");
    AppendUtf16(out, static_cast<uint32_t>(cp));
  }
  return out;
}

// Expects a code point of at most 0x10FFFF and does not check it. A surrogate comes out as three
// bytes, so a caller that does not want that has to replace it first.
size_t EncodeUtf8(uint32_t cp, uint8_t (&out)[4]) noexcept {
  const auto continuation = [cp](int shift) { return static_cast<uint8_t>(0x80 | ((cp >> shift) & 0x3F)); };
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
    out[1] = continuation(0);
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
    out[1] = continuation(6);
    out[2] = continuation(0);
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
  out[1] = continuation(12);
  out[2] = continuation(6);
  out[3] = continuation(0);
  return 4;
}

std::string ToUtf8(TextView text, bool keepLoneSurrogates) {
  std::string out;
  out.reserve(text.size());
  const auto put = [&](uint32_t cp) {
    uint8_t bytes[4];
    out.append(reinterpret_cast<const char*>(bytes), EncodeUtf8(cp, bytes));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      put(0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF && !keepLoneSurrogates) {
      put(0xFFFD);
    } else {
      put(c);
    }
  }
  return out;
}

Text FromAscii(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }

namespace {

// Whether `s` is the start of a UTF-8 sequence cut off at its end: a lead byte and fewer
// continuation bytes than it announces.
bool IsCutOffSequence(std::string_view s) {
  // Reads the first byte unchecked, so `s` must not be empty.
  const unsigned char b = static_cast<unsigned char>(s[0]);
  const size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
  if (n == 0 || s.size() >= n) return false;
  for (size_t k = 1; k < s.size(); ++k)
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
  return true;
}

}  // namespace

// With `used`, the input may be one piece of a longer stream: a sequence cut off at the end is
// left alone and `used` tells where it starts, so the caller can put those bytes before the next
// piece. Without it, such bytes become U+FFFD.
Text GeneralizedUtf8ToText(std::string_view utf8, size_t* used) {
  Text out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    size_t n = 0;
    const int32_t decoded = DecodeUtf8At(utf8, i, n, /*allowSurrogates=*/true);
    if (decoded < 0 && used != nullptr && IsCutOffSequence(utf8.substr(i))) break;  // the rest comes next
    if (decoded < 0) {
      out += u'\uFFFD';
      // Only one byte is skipped, so a valid sequence right after a bad byte is still decoded.
      ++i;
      continue;
    }
    AppendUtf16(out, static_cast<uint32_t>(decoded));
    i += n;
  }
  if (used != nullptr) *used = i;
  return out;
}

bool IsGeneralizedUtf8OfText(std::string_view bytes) {
  bool afterHighSurrogate = false;
  for (size_t i = 0, n = 0; i < bytes.size(); i += n) {
    const int32_t cp = DecodeUtf8At(bytes, i, n, /*allowSurrogates=*/true);
    // A high and a low surrogate side by side form a pair, which ToUtf8 writes as one four-byte
    // sequence; as two three-byte sequences they cannot have come from it.
    if (cp < 0 || (afterHighSurrogate && cp >= 0xDC00 && cp <= 0xDFFF)) return false;
    afterHighSurrogate = cp >= 0xD800 && cp <= 0xDBFF;
  }
  return true;
}

}  // namespace md5twin::platform
