// The one table of known MD5 digests that every engine, the command line and md5twin --self-test are
// checked against: RFC 1321's test suite, our own vectors around block boundaries, the per-call
// limit of the streaming interface and large messages, and texts in double-byte code pages and in
// UTF-8 (code page 65001).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace md5twin::knowndigests {

struct KnownDigest {
  std::string name;       // for test output
  std::string message;    // the bytes digested: `text` written in `codePage`
  std::string_view md5;   // lower-case hex
  int32_t codePage;       // the ANSI code page in which `text` has the bytes `message`
  std::string text;       // the text as UTF-8
};

// Every entry, in a fixed order. Built on first use.
const std::vector<KnownDigest>& KnownDigests();

// n copies of `c`.
std::string Repeat(char c, size_t n);

// The bytes 0, 1, ..., 250, 0, 1, ... (period 251, so no block repeats another).
std::string Pattern(size_t n);

// The same digest in upper case, as the window and GetValues show it.
std::string Upper(std::string_view hex);

}  // namespace md5twin::knowndigests
