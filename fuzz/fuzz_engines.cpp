// The engines on texts made from the fuzzer's bytes: TextDigest, Md5_String_Calc, the native engine
// and OpenSSL's MD5 of the text's ANSI bytes must agree, in code pages with single-byte and with
// double-byte characters and in UTF-8. Any difference aborts with the text and the digests.
//
// Input: the first byte chooses
//   bits 0-1  the code page: 1252, 1251, 932 or 936;
//   bit 2     how the other bytes become the text: every byte one character (U+0000 to U+00FF), or
//             every two bytes one UTF-16 code unit, low byte first (so NUL, lone surrogates and
//             every BMP character occur); an odd last byte is one more character;
//   bit 3     the output length asked of TextDigest: 32, or 16 (the middle of the digest);
//   bit 4     code page 65001 (UTF-8) in place of the one of bits 0-1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "digestclass/Class1.hpp"
#include "native/Md5.hpp"
#include "platform/ansi.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"
#include "reference_md5.hpp"
#include "textdigest/Module2.hpp"

using namespace md5twin;

namespace {

constexpr int32_t kCodePages[] = {1252, 1251, 932, 936};

platform::Text MakeText(const uint8_t* data, size_t size, bool wide) {
  platform::Text text;
  if (!wide) {
    text.assign(data, data + size);
    return text;
  }
  text.reserve(size / 2 + 1);
  size_t i = 0;
  for (; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  if (i < size) text.push_back(data[i]);
  return text;
}

std::string Upper(std::string hex) {
  for (char& c : hex)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return hex;
}

std::string CodeUnits(const platform::Text& text) {
  std::string s;
  char unit[8];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
    s += unit;
  }
  return s;
}

[[noreturn]] void Fail(const char* what, int32_t codePage, const platform::Text& text, const std::string& expected,
                       const std::string& got) {
  std::fprintf(stderr, "\n*** %s (code page %d)\ntext (%zu code units): %s\nexpected %s\ngot      %s\n", what,
               static_cast<int>(codePage), text.size(), CodeUnits(text).c_str(), expected.c_str(), got.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const int32_t codePage = (mode & 16) != 0 ? platform::kUtf8CodePage : kCodePages[mode & 3];
  const bool wide = (mode & 4) != 0;
  const int32_t outputLength = (mode & 8) != 0 ? 16 : 32;
  const platform::Text text = MakeText(data + 1, size - 1, wide);

  // One object for every input: each digest must start afresh, whatever the last one left.
  static digestclass::Class1 object;
  try {
    platform::SetSystemAnsiCodePage(codePage);
    const std::vector<uint8_t> ansi = platform::TextToAnsi(text, codePage);
    const std::string reference = md5twin::testing::ReferenceMd5(ansi.data(), ansi.size());

    const std::string byModule = platform::ToUtf8(Module2::TextDigest(text, outputLength));
    const std::string expectedModule = outputLength == 32 ? reference : reference.substr(8, 16);
    if (byModule != expectedModule) Fail("TextDigest differs from OpenSSL", codePage, text, expectedModule, byModule);

    const std::string byObject = platform::ToUtf8(object.Md5_String_Calc(text));
    if (byObject != Upper(reference)) Fail("Md5_String_Calc differs from OpenSSL", codePage, text, Upper(reference), byObject);

    // The native engine on the same bytes, as the command line digests files.
    const std::string byNative = native::DigestHex(native::Md5::Of(ansi));
    if (byNative != reference) Fail("native::Md5 differs from OpenSSL", codePage, text, reference, byNative);
  } catch (const platform::RuntimeError& e) {
    Fail("run-time error", codePage, text, "no error", "error " + std::to_string(e.Number()) + ": " + e.Text());
  }
  return 0;
}
