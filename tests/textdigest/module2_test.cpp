// Module2::TextDigest and the pieces under it: the known digests, random texts against OpenSSL, the
// word array of a text and the ANSI bytes of characters outside a single byte.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Module2_internal.hpp"
#include "known_digests.hpp"
#include "platform/ansi.hpp"
#include "reference_md5.hpp"
#include "test_support.hpp"
#include "textdigest/Module2.hpp"

using namespace md5twin;

using md5twin::testing::KnownDigests;
using md5twin::testing::Narrow;
using md5twin::testing::Text1252;
using md5twin::testing::ReferenceMd5;
using Module2::TextDigest;
using platform::Text;

namespace {

int32_t W(uint32_t bits) { return std::bit_cast<int32_t>(bits); }

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class TextDigestTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetSystemAnsiCodePage(1252); }
  void TearDown() override { platform::SetSystemAnsiCodePage(0); }
};

}  // namespace

TEST_F(TextDigestTest, KnownDigests) {
  for (const auto& known : KnownDigests()) {
    const Text text = Text1252(known.message);
    EXPECT_EQ(Narrow(TextDigest(text, 32)), known.md5) << known.name;
    // Any other output length gives the middle 16 digits.
    for (const int32_t length : {16, 0, 7})
      EXPECT_EQ(Narrow(TextDigest(text, length)), known.md5.substr(8, 16)) << known.name << ", length " << length;
  }
}

TEST_F(TextDigestTest, RandomTextsMatchOpenSsl) {
  std::mt19937 rng(1321);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (int i = 0; i < 20; ++i) lengths.push_back(200 + rng() % 70000);  // past 32,767 too
  for (const size_t n : lengths) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
    EXPECT_EQ(Narrow(TextDigest(Text1252(bytes), 32)), ReferenceMd5(bytes)) << "length " << n;
  }
}

TEST_F(TextDigestTest, AnyCharacterDigestsAsItsAnsiBytes) {
  // Random characters from the whole 16-bit range, most of which no single-byte code page holds, in
  // a single-byte and a double-byte code page.
  std::mt19937 rng(932);
  for (const int32_t codePage : {1252, 1251, 932, 936}) {
    platform::SetSystemAnsiCodePage(codePage);
    for (int i = 0; i < 40; ++i) {
      Text text(rng() % 300, u'\0');
      for (char16_t& c : text) c = static_cast<char16_t>(rng() % 2 == 0 ? rng() % 0x10000 : rng() % 0x100);
      EXPECT_EQ(Narrow(TextDigest(text, 32)), ReferenceMd5(AsString(platform::TextToAnsi(text, codePage))))
          << "code page " << codePage << ", " << text.size() << " characters";
    }
  }
}

TEST_F(TextDigestTest, DoubleByteCharactersGiveTheirCodePage932Bytes) {
  platform::SetSystemAnsiCodePage(932);
  // A, HIRAGANA A, the two kanji of "kanji", HALFWIDTH KATAKANA A, z: 6 characters, 9 bytes.
  const Text text = u"A\u3042\u6F22\u5B57\uFF71z";
  const std::string cp932 = "A\x82\xA0\x8A\xBF\x8E\x9A\xB1z";
  EXPECT_EQ(Narrow(TextDigest(text, 32)), ReferenceMd5(cp932));
  EXPECT_EQ(Narrow(TextDigest(text, 16)), ReferenceMd5(cp932).substr(8, 16));

  // Lead byte first, and the length counts bytes: 9 bytes = 72 bits.
  const std::vector<int32_t> words = Module2::detail::TextToWordArray(text);
  ASSERT_EQ(words.size(), 16u);
  EXPECT_EQ(words[0], W(0x8AA08241u));
  EXPECT_EQ(words[1], W(0xB19A8EBFu));
  EXPECT_EQ(words[2], W(0x0000807Au));
  EXPECT_EQ(words[14], 72);

  // 28 double-byte characters are 56 bytes: the padding needs a second block.
  const Text hiragana(28, u'\u3042');
  std::string bytes;
  for (int i = 0; i < 28; ++i) bytes += "\x82\xA0";
  EXPECT_EQ(Module2::detail::TextToWordArray(hiragana).size(), 32u);
  EXPECT_EQ(Narrow(TextDigest(hiragana, 32)), ReferenceMd5(bytes));
}

TEST_F(TextDigestTest, UnrepresentableCharactersBecomeQuestionMarks) {
  const struct {
    Text text;
    std::string bytes;
  } cases[] = {
      {u"a\u4E00b", "a?b"},                             // CJK in code page 1252
      {Text{u'x', char16_t(0xD800)}, "x?"},             // a lone surrogate
      {u"\U0001F600", "??"},                            // a surrogate pair: each half on its own
      {u"\u00E9\u20AC\u0081", "\xE9\x80\x81"},          // é, euro sign, and a byte no letter owns
  };
  for (const auto& c : cases) EXPECT_EQ(Narrow(TextDigest(c.text, 32)), ReferenceMd5(c.bytes)) << c.bytes;
}

TEST_F(TextDigestTest, WordArrayOfAText) {
  // 0xE9 is é in code page 1252: a single byte above 127 in the top byte of word 0.
  const std::vector<int32_t> abce = Module2::detail::TextToWordArray(u"ABC\u00E9");
  ASSERT_EQ(abce.size(), 16u);
  EXPECT_EQ(abce[0], W(0xE9434241u));
  EXPECT_EQ(abce[1], W(0x00000080u));
  EXPECT_EQ(abce[14], 32);
  EXPECT_EQ(abce[15], 0);

  const std::vector<int32_t> empty = Module2::detail::TextToWordArray(u"");
  EXPECT_EQ(empty, (std::vector<int32_t>{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // The word count around the block boundaries.
  for (const auto& [length, words] : {std::pair<size_t, size_t>{55, 16}, {56, 32}, {119, 32}, {120, 48}})
    EXPECT_EQ(Module2::detail::TextToWordArray(Text(length, u'a')).size(), words) << length;
}

TEST(WordToHexText, LowByteFirstWithLeadingZeros) {
  const struct {
    uint32_t word;
    const char16_t* hex;
  } cases[] = {{0x67452301u, u"01234567"},
               {0xEFCDAB89u, u"89ABCDEF"},
               {0, u"00000000"},
               {0x0000000Fu, u"0F000000"},
               {0xF0000000u, u"000000F0"}};
  for (const auto& c : cases) EXPECT_EQ(Module2::detail::WordToHexText(W(c.word)), c.hex) << std::hex << c.word;
}

TEST(TextDigestThreads, CallsMayOverlap) {
  platform::SetSystemAnsiCodePage(1252);
  const Text text = u"The quick brown fox jumps over the lazy dog";
  const std::string expected = ReferenceMd5("The quick brown fox jumps over the lazy dog");
  std::vector<std::thread> threads;
  std::array<int, 4> wrong{};
  for (size_t t = 0; t < wrong.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i)
        if (Narrow(TextDigest(text, 32)) != expected) ++wrong[t];
    });
  for (auto& th : threads) th.join();
  platform::SetSystemAnsiCodePage(0);
  for (const int w : wrong) EXPECT_EQ(w, 0);
}

// Words are filled four single-byte characters at a time where they can be; a double-byte
// character moves every later byte by one. Against the array built byte by byte from the ANSI
// bytes, for mixes that put double-byte characters at every position within a word.
TEST_F(TextDigestTest, WordArrayMatchesTheBytesOneByOne) {
  platform::SetSystemAnsiCodePage(932);
  const char16_t alphabet[] = {u'a', u'Z', u'\u3042', u'\u6F22', u'\uFF71', u'~'};
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    Text text(rng() % 140, u'a');
    for (char16_t& c : text) c = alphabet[rng() % (rng() % 3 == 0 ? 6 : 2)];
    const std::vector<uint8_t> bytes = platform::TextToAnsi(text);
    const size_t L = bytes.size();
    std::vector<uint32_t> expected(((L + 8) / 64 + 1) * 16, 0);
    for (size_t j = 0; j <= L; ++j) expected[j / 4] |= uint32_t{j < L ? bytes[j] : 0x80u} << (8 * (j % 4));
    expected[expected.size() - 2] = static_cast<uint32_t>(L) << 3;
    expected[expected.size() - 1] = static_cast<uint32_t>(L >> 29);

    const std::vector<int32_t> words = Module2::detail::TextToWordArray(text);
    ASSERT_EQ(words.size(), expected.size());
    for (size_t k = 0; k < words.size(); ++k) ASSERT_EQ(std::bit_cast<uint32_t>(words[k]), expected[k]) << k;
    ASSERT_EQ(Narrow(TextDigest(text, 32)), ReferenceMd5(bytes.data(), L));
  }
}
