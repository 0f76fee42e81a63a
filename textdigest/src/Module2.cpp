/*
 * Turns a text into its MD5 digest in three stages: the text is encoded and packed into one padded
 * array of little-endian words, the array is run through the four rounds in blocks of 16 words,
 * and the four state words are written out as hexadecimal digits. The whole padded message is in
 * memory before the first block is processed. The state words carry over from block to block, so
 * blocks must be taken in order. They are locals of the call, so digests do not affect each other.
 */
#include "textdigest/Module2.hpp"

#include <cstddef>
#include <limits>

#include "Module2_internal.hpp"
#include "platform/ansi.hpp"
#include "platform/checked.hpp"

namespace md5twin::Module2 {
namespace detail {

std::vector<int32_t> TextToWordArray(const platform::Text& text) {
  // The code page is read once here and passed on, so measuring and encoding the text use the same
  // one.
  return TextToWordArray(text, platform::SystemAnsiCodePage());
}

// Works in two passes: the first measures the encoded length, which sizes the array, and the
// second writes the bytes. Both must agree on every character, or the end marker and the length
// words would not match the data.
std::vector<int32_t> TextToWordArray(const platform::Text& text, int32_t codePage) {
  // One lookup table per code page, fetched once for the whole text.
  const platform::AnsiTable& ansi = platform::AnsiTable::For(codePage);

  // L counts ANSI bytes, not characters: a double-byte character counts two, a UTF-8 one up to four.
  const size_t byteCount = ansi.EncodedLength(text);
  // Must come before the cast, which would otherwise turn a longer length into a wrong or negative
  // one.
  if (byteCount > static_cast<size_t>(std::numeric_limits<int32_t>::max())) platform::Raise(platform::err::Overflow);
  const int32_t L = static_cast<int32_t>(byteCount);
  // Leaves room for the marker byte and 8 length bytes, rounded up to whole 64-byte blocks. L = 55
  // gives 63 / 64 + 1 = 1 block, or 16 words; L = 56 gives 2 blocks, or 32 words; an empty text
  // still gets one block.
  const int32_t n = (platform::CheckedAdd<int32_t>(L, 8) / 64 + 1) * 16;
  // The zeros are needed twice: bytes are merged in with OR, and words left untouched are the
  // padding.
  std::vector<int32_t> word(static_cast<size_t>(n), 0);

  // Byte j goes to bits 8 * (j mod 4) to 8 * (j mod 4) + 7 of word j / 4, low byte first.
  int32_t j = 0;
  // byte must be within 0 to 255, or its higher bits would spill into the neighbouring bytes. For
  // j = 6 it lands in word 1, shifted by 16.
  const auto put = [&word, &j](int32_t byte) {
    int32_t& w = word[static_cast<size_t>(j / 4)];
    w = w | ShiftLeftBits(byte, (j % 4) * 8);
    ++j;
  };
  const size_t count = text.size();
  size_t i = 0;
  while (i < count) {
    // Four single-byte characters that start a word fill it at once, with literal shift counts.
    if (j % 4 == 0 && count - i >= 4) {
      const platform::AnsiChar& b0 = ansi[text[i]];
      const platform::AnsiChar& b1 = ansi[text[i + 1]];
      const platform::AnsiChar& b2 = ansi[text[i + 2]];
      const platform::AnsiChar& b3 = ansi[text[i + 3]];
      // If one of the four is longer than a byte, only the first is encoded below and the test is
      // tried again. After a double-byte character j is no longer a multiple of 4, so the slow
      // path runs until it is.
      if (b0.length == 1 && b1.length == 1 && b2.length == 1 && b3.length == 1) {
        int32_t& w = word[static_cast<size_t>(j / 4)];
        // The bytes 0x61, 0x62, 0x63, 0x64 become the word 0x64636261.
        w = w | ShiftLeftBits(b0.lead, 0) | ShiftLeftBits(b1.lead, 8) | ShiftLeftBits(b2.lead, 16) |
            ShiftLeftBits(b3.lead, 24);
        j += 4;
        i += 4;
        continue;
      }
    }
    // Every byte of the character: two for a double-byte one, up to four in code page 65001.
    const platform::CharBytes bytes = ansi.CharAt(text, i);
    for (int32_t b = 0; b < bytes.length; ++b) put(bytes.bytes[static_cast<size_t>(b)]);
    // A character may span more than one element of the text, so i moves on by the number
    // consumed.
    i += bytes.units;
  }
  put(0x80);  // j == L here

  // Together these hold L * 8 as a 64-bit number. L = 0x20000000 gives 0 in the low word and 1 in
  // the high one. The size chosen for n keeps text and marker clear of both words.
  word[static_cast<size_t>(n - 2)] = ShiftLeftBits(L, 3);   // length in bits, low 32 bits
  word[static_cast<size_t>(n - 1)] = ShiftRightBits(L, 29);  // and the bits above them
  return word;
}

platform::Text WordToHexText(int32_t word) {
  platform::Text result;
  result.reserve(8);
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t byte = ShiftRightBits(word, 8 * i) & LowBitMasks[7];
    // The extra zero keeps two digits per byte: 5 becomes "05", while 171 becomes "0AB" and is cut
    // to "AB".
    platform::Text digits(u"0");
    digits += platform::HexText(byte);
    result += platform::Right(digits, 2);
  }
  return result;
}

}  // namespace detail

platform::Text TextDigest(const platform::Text& text, int32_t outputLength) {
  using namespace detail;

  const std::vector<int32_t> x = TextToWordArray(text);

  int32_t A = Word(0x67452301u);
  int32_t B = Word(0xEFCDAB89u);
  int32_t C = Word(0x98BADCFEu);
  int32_t D = Word(0x10325476u);

  // The array length is a multiple of 16 and never zero, so m[15] is in range and at least one
  // block is processed.
  for (size_t k = 0; k < x.size(); k += 16) {
    const int32_t* const m = x.data() + k;  // the block's 16 message words
    // The steps overwrite A to D, so the state from before the block is kept for the additions at
    // its end.
    const int32_t AA = A, BB = B, CC = C, DD = D;

    // Each step rewrites its first argument, and the next step takes that new word as its b, so
    // the steps cannot be reordered. The roles rotate A, D, C, B and return to A after four steps.
    // This round reads the message words in order.
    StepF(A, B, C, D, m[0], 7, Word(0xD76AA478u));
    StepF(D, A, B, C, m[1], 12, Word(0xE8C7B756u));
    StepF(C, D, A, B, m[2], 17, Word(0x242070DBu));
    StepF(B, C, D, A, m[3], 22, Word(0xC1BDCEEEu));
    StepF(A, B, C, D, m[4], 7, Word(0xF57C0FAFu));
    StepF(D, A, B, C, m[5], 12, Word(0x4787C62Au));
    StepF(C, D, A, B, m[6], 17, Word(0xA8304613u));
    StepF(B, C, D, A, m[7], 22, Word(0xFD469501u));
    StepF(A, B, C, D, m[8], 7, Word(0x698098D8u));
    StepF(D, A, B, C, m[9], 12, Word(0x8B44F7AFu));
    StepF(C, D, A, B, m[10], 17, Word(0xFFFF5BB1u));
    StepF(B, C, D, A, m[11], 22, Word(0x895CD7BEu));
    StepF(A, B, C, D, m[12], 7, Word(0x6B901122u));
    StepF(D, A, B, C, m[13], 12, Word(0xFD987193u));
    StepF(C, D, A, B, m[14], 17, Word(0xA679438Eu));
    StepF(B, C, D, A, m[15], 22, Word(0x49B40821u));

    // Second round: the message index starts at 1 and goes up by 5 modulo 16.
    StepG(A, B, C, D, m[1], 5, Word(0xF61E2562u));
    StepG(D, A, B, C, m[6], 9, Word(0xC040B340u));
    StepG(C, D, A, B, m[11], 14, Word(0x265E5A51u));
    StepG(B, C, D, A, m[0], 20, Word(0xE9B6C7AAu));
    StepG(A, B, C, D, m[5], 5, Word(0xD62F105Du));
    StepG(D, A, B, C, m[10], 9, Word(0x02441453u));
    StepG(C, D, A, B, m[15], 14, Word(0xD8A1E681u));
    StepG(B, C, D, A, m[4], 20, Word(0xE7D3FBC8u));
    StepG(A, B, C, D, m[9], 5, Word(0x21E1CDE6u));
    StepG(D, A, B, C, m[14], 9, Word(0xC33707D6u));
    StepG(C, D, A, B, m[3], 14, Word(0xF4D50D87u));
    StepG(B, C, D, A, m[8], 20, Word(0x455A14EDu));
    StepG(A, B, C, D, m[13], 5, Word(0xA9E3E905u));
    StepG(D, A, B, C, m[2], 9, Word(0xFCEFA3F8u));
    StepG(C, D, A, B, m[7], 14, Word(0x676F02D9u));
    StepG(B, C, D, A, m[12], 20, Word(0x8D2A4C8Au));

    // Third round: the index starts at 5 and goes up by 3 modulo 16.
    StepH(A, B, C, D, m[5], 4, Word(0xFFFA3942u));
    StepH(D, A, B, C, m[8], 11, Word(0x8771F681u));
    StepH(C, D, A, B, m[11], 16, Word(0x6D9D6122u));
    StepH(B, C, D, A, m[14], 23, Word(0xFDE5380Cu));
    StepH(A, B, C, D, m[1], 4, Word(0xA4BEEA44u));
    StepH(D, A, B, C, m[4], 11, Word(0x4BDECFA9u));
    StepH(C, D, A, B, m[7], 16, Word(0xF6BB4B60u));
    StepH(B, C, D, A, m[10], 23, Word(0xBEBFBC70u));
    StepH(A, B, C, D, m[13], 4, Word(0x289B7EC6u));
    StepH(D, A, B, C, m[0], 11, Word(0xEAA127FAu));
    StepH(C, D, A, B, m[3], 16, Word(0xD4EF3085u));
    StepH(B, C, D, A, m[6], 23, Word(0x04881D05u));
    StepH(A, B, C, D, m[9], 4, Word(0xD9D4D039u));
    StepH(D, A, B, C, m[12], 11, Word(0xE6DB99E5u));
    StepH(C, D, A, B, m[15], 16, Word(0x1FA27CF8u));
    StepH(B, C, D, A, m[2], 23, Word(0xC4AC5665u));

    // Fourth round: the index starts at 0 and goes up by 7 modulo 16.
    StepI(A, B, C, D, m[0], 6, Word(0xF4292244u));
    StepI(D, A, B, C, m[7], 10, Word(0x432AFF97u));
    StepI(C, D, A, B, m[14], 15, Word(0xAB9423A7u));
    StepI(B, C, D, A, m[5], 21, Word(0xFC93A039u));
    StepI(A, B, C, D, m[12], 6, Word(0x655B59C3u));
    StepI(D, A, B, C, m[3], 10, Word(0x8F0CCC92u));
    StepI(C, D, A, B, m[10], 15, Word(0xFFEFF47Du));
    StepI(B, C, D, A, m[1], 21, Word(0x85845DD1u));
    StepI(A, B, C, D, m[8], 6, Word(0x6FA87E4Fu));
    StepI(D, A, B, C, m[15], 10, Word(0xFE2CE6E0u));
    StepI(C, D, A, B, m[6], 15, Word(0xA3014314u));
    StepI(B, C, D, A, m[13], 21, Word(0x4E0811A1u));
    StepI(A, B, C, D, m[4], 6, Word(0xF7537E82u));
    StepI(D, A, B, C, m[11], 10, Word(0xBD3AF235u));
    StepI(C, D, A, B, m[2], 15, Word(0x2AD7D2BBu));
    StepI(B, C, D, A, m[9], 21, Word(0xEB86D391u));

    // Adding the saved words modulo 2^32 gives the state from which the next block starts.
    A = AddWordsUnsigned(A, AA);
    B = AddWordsUnsigned(B, BB);
    C = AddWordsUnsigned(C, CC);
    D = AddWordsUnsigned(D, DD);
  }

  platform::Text result;
  // A supplies digits 1 to 8, B 9 to 16, C 17 to 24 and D 25 to 32. For an empty text the full
  // form is d41d8cd98f00b204e9800998ecf8427e and the short one 8f00b204e9800998. Zero and negative
  // lengths also take the short form.
  if (outputLength == 32) {
    result = WordToHexText(A) + WordToHexText(B) + WordToHexText(C) + WordToHexText(D);
  } else {
    result = WordToHexText(B) + WordToHexText(C);  // the middle 16 digits
  }
  return platform::LCase(result);
}

}  // namespace md5twin::Module2
