/*
 * Chooses an ANSI code page and converts text to and from its bytes. When the caller names no
 * page, a number forced by the program comes first, then the environment variable, then the
 * system's default. AnsiTable::For builds a page's table on first use, by asking the system's
 * converter about single UTF-16 code units, and keeps it for later calls. Encoding reads the
 * forward entries, and decoding reads the reverse tables derived from them.
 */
#include "platform/ansi.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "ansi_system.hpp"
#include "platform/errors.hpp"

namespace md5twin::platform {

bool IsSupportedCodePage(int32_t codePage) {
  return std::find(kAnsiCodePages.begin(), kAnsiCodePages.end(), codePage) != kAnsiCodePages.end();
}

// The codeset plays no part: "zh_HK.UTF-8" is cut at the dot, split into "zh" and "HK", and gives
// 950, while "de_DE.UTF-8" falls through to 1252.
int32_t CodePageForLocale(std::string_view localeName) {
  // "language[_TERRITORY][.codeset][@modifier]"
  const size_t cut = localeName.find_first_of(".@");
  const std::string_view name = localeName.substr(0, cut);
  const size_t us = name.find('_');
  std::string lang(name.substr(0, us));
  std::string territory(us == std::string_view::npos ? std::string_view() : name.substr(us + 1));
  for (char& ch : lang) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (char& ch : territory) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Searched in the whole name, because the modifier follows the codeset that was cut off:
  // "sr_RS.UTF-8@latin" gives "latin" and so 1250. Its case is not folded, unlike that of the
  // language and territory.
  const std::string_view modifier =
      localeName.find('@') == std::string_view::npos ? std::string_view() : localeName.substr(localeName.find('@') + 1);

  if (lang == "ja") return 932;
  if (lang == "zh") return (territory == "TW" || territory == "HK" || territory == "MO") ? 950 : 936;
  if (lang == "ko") return 949;
  if (lang == "th") return 874;
  if (lang == "vi") return 1258;
  if (lang == "el") return 1253;
  if (lang == "tr" || (lang == "az" && modifier != "cyrillic")) return 1254;
  if (lang == "he" || lang == "iw" || lang == "yi") return 1255;
  if (lang == "ar" || lang == "fa" || lang == "ur" || lang == "ps" || lang == "ug") return 1256;
  if (lang == "lt" || lang == "lv" || lang == "et") return 1257;
  static constexpr std::string_view kCentral[] = {"cs", "hu", "pl", "ro", "hr", "sk", "sl", "sq", "bs", "hsb", "dsb"};
  static constexpr std::string_view kCyrillic[] = {"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "mn", "ba", "sah", "tg"};
  if (std::find(std::begin(kCentral), std::end(kCentral), lang) != std::end(kCentral)) return 1250;
  if (std::find(std::begin(kCyrillic), std::end(kCyrillic), lang) != std::end(kCyrillic)) return 1251;
  if (lang == "sr") return modifier == "latin" ? 1250 : 1251;
  if (lang == "uz") return modifier == "cyrillic" ? 1251 : 1254;
  return 1252;  // Western European, C, POSIX and everything else
}

namespace {

// 0 means that nothing is forced. Relaxed access is enough, since the number publishes no other
// data; the tables have their own lock in AnsiTable::For.
std::atomic<int32_t> g_forcedCodePage{0};

bool IsDoubleByteCodePage(int32_t codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

int32_t ParseCodePage(const char* s) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  // The whole string must be the number, so "1252x" is refused. The range is tested before the
  // cast: where long has 64 bits, 4294968548 would otherwise be cut down to 1252 and accepted.
  if (errno != 0 || end == s || *end != '\0' || v <= 0 || v > 65535 || !IsSupportedCodePage(static_cast<int32_t>(v)))
    return -1;
  return static_cast<int32_t>(v);
}

// The code page of the environment; `origin`, when given, receives where it comes from.
int32_t EnvironmentCodePage(std::string* origin = nullptr) {
  if (const char* env = std::getenv("MD5TWIN_ANSI_CODEPAGE"); env != nullptr && *env != '\0') {
    // Set before the value is parsed, because SystemAnsiCodePageOrigin swallows the error and
    // still returns what was stored here.
    if (origin != nullptr) *origin = std::string("MD5TWIN_ANSI_CODEPAGE=") + env;
    const int32_t cp = ParseCodePage(env);
    if (cp < 0)
      throw RuntimeError(err::InvalidProcedureCall,
                         std::string("MD5TWIN_ANSI_CODEPAGE names no supported ANSI code page: ") + env);
    return cp;
  }
  return detail::DefaultAnsiCodePage(origin);
}

}  // namespace

// While nothing is forced, the environment is read again on each call, and an unusable value in
// the variable raises an error here.
int32_t SystemAnsiCodePage() {
  const int32_t forced = g_forcedCodePage.load(std::memory_order_relaxed);
  return forced != 0 ? forced : EnvironmentCodePage();
}

std::string SystemAnsiCodePageOrigin() {
  if (g_forcedCodePage.load(std::memory_order_relaxed) != 0) return "set by the program";
  std::string origin;
  try {
    EnvironmentCodePage(&origin);
  } catch (const RuntimeError&) {
    // the origin is known before the value is refused
  }
  return origin;
}

// Passing 0 withdraws a forced page. An unsupported number is refused before the store, so the
// earlier setting stays in force.
void SetSystemAnsiCodePage(int32_t codePage) {
  if (codePage != 0 && !IsSupportedCodePage(codePage))
    throw RuntimeError(err::InvalidProcedureCall, "Unsupported ANSI code page: " + std::to_string(codePage));
  g_forcedCodePage.store(codePage, std::memory_order_relaxed);
}

// Each entry starts as a one-byte "?", so a code unit skipped or not convertible below is encoded
// as that. For UTF-8 the reverse tables stay empty, which is why Decode must turn that page away
// first.
AnsiTable::AnsiTable(int32_t codePage) : codePage_(codePage), entries_(65536, AnsiChar{1, '?', 0}) {
  if (codePage == kUtf8CodePage) {
    entries_ = Utf8Entries();
    return;
  }
  detail::CodeUnitConverter converter(codePage);
  std::array<bool, 256> byteReached{};      // some character is written as this single byte
  std::array<bool, 256> latin1Mapped{};     // U+0000 to U+00FF that have a form of their own
  for (uint32_t c = 0; c < 65536; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // a lone surrogate stays "?"
    uint8_t out[8];
    const size_t n = converter.Convert(static_cast<char16_t>(c), out, sizeof out);
    if (n == 1) {
      entries_[c] = AnsiChar{1, out[0], 0};
      byteReached[out[0]] = true;
    } else if (n == 2) {
      entries_[c] = AnsiChar{2, out[0], out[1]};
    }
    if (c < 256 && (n == 1 || n == 2)) latin1Mapped[c] = true;
  }
  // In a single-byte code page every byte is some character's: a byte among 0x80-0x9F that the system's
  // converter gives to no character (0x81, 0x8D, 0x8F, 0x90 and 0x9D in code page 1252) is written for the
  // C1 control character of the same number, as Windows does it.
  if (!IsDoubleByteCodePage(codePage)) {
    for (uint32_t b = 0x80; b <= 0x9F; ++b) {
      // Both tests matter: the byte must not belong to another character, and the character must
      // not already have a form. In 1252, U+0081 gets byte 0x81, but U+0080 stays "?" because byte
      // 0x80 is the euro sign's.
      if (!byteReached[b] && !latin1Mapped[b]) entries_[b] = AnsiChar{1, static_cast<uint8_t>(b), 0};
    }
  }
  // Read back: each form belongs to one character, ASCII to itself; "?" stands for every character
  // the code page lacks, and for "?" alone when read.
  singles_.assign(256, 0);
  // 0 marks a byte that is no character by itself, so byte 0 is left out here and Decode handles
  // it separately.
  for (uint32_t c = 1; c < 0x80; ++c) singles_[c] = static_cast<char16_t>(c);
  if (IsDoubleByteCodePage(codePage)) doubles_.assign(65536, 0);
  for (uint32_t c = 0x80; c < 65536; ++c) {
    const AnsiChar& e = entries_[c];
    // The 0x80 limit keeps the "?" entries of missing characters from claiming byte 0x3F. Where
    // two characters share a form, the lower code keeps it, as the loop runs upwards.
    if (e.length == 1 && e.lead >= 0x80 && singles_[e.lead] == 0) {
      singles_[e.lead] = static_cast<char16_t>(c);
    } else if (e.length == 2 && !doubles_.empty()) {
      // Indexed by both bytes: in 932, lead 0x82 and trail 0xA0 meet at 0x82A0, the slot of
      // U+3042.
      char16_t& slot = doubles_[static_cast<size_t>(e.lead) << 8 | e.trail];
      if (slot == 0) slot = static_cast<char16_t>(c);
    }
  }
}

// Stops with false at the first byte that fits no character, including a lead byte at the very
// end. The result is built aside, so the caller's text is then unchanged.
bool AnsiTable::Decode(std::string_view bytes, Text& text) const {
  if (codePage_ == kUtf8CodePage) return false;
  Text out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b == 0) {
      out += u'\0';
    } else if (singles_[b] != 0) {
      out += singles_[b];
    } else if (!doubles_.empty() && i + 1 < bytes.size() &&
               doubles_[static_cast<size_t>(b) << 8 | static_cast<uint8_t>(bytes[i + 1])] != 0) {
      out += doubles_[static_cast<size_t>(b) << 8 | static_cast<uint8_t>(bytes[i + 1])];
      ++i;
    } else {
      return false;
    }
  }
  text = std::move(out);
  return true;
}

const AnsiTable& AnsiTable::For(int32_t codePage) {
  if (!IsSupportedCodePage(codePage))
    throw RuntimeError(err::InvalidProcedureCall, "Unsupported ANSI code page: " + std::to_string(codePage));
  static std::mutex mutex;
  static std::map<int32_t, std::unique_ptr<const AnsiTable>> tables;
  // Held while a table is built, so threads asking for the same page at once build it only once.
  // Entries are not removed, so the returned reference stays valid after the lock is released.
  // Should the constructor throw, the slot stays null and the next call tries again.
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = tables[codePage];
  if (!slot) slot.reset(new AnsiTable(codePage));
  return *slot;
}

size_t AnsiTable::EncodedLength(TextView text) const noexcept {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const CharBytes c = CharAt(text, i);
    n += c.length;
    i += c.units;
  }
  return n;
}

// EncodedLength must step through the text exactly as this loop does, since the writes into the
// buffer are not checked against its size.
std::vector<uint8_t> AnsiTable::Encode(TextView text) const {
  std::vector<uint8_t> out(EncodedLength(text));
  size_t k = 0;
  for (size_t i = 0; i < text.size();) {
    const CharBytes c = CharAt(text, i);
    for (size_t b = 0; b < c.length; ++b) out[k++] = c.bytes[b];
    i += c.units;
  }
  return out;
}

std::vector<uint8_t> TextToAnsi(TextView text) { return TextToAnsi(text, SystemAnsiCodePage()); }
std::vector<uint8_t> TextToAnsi(TextView text, int32_t codePage) { return AnsiTable::For(codePage).Encode(text); }

// On false, utf8 keeps its old value; an unsupported code page raises an error instead.
bool AnsiToUtf8(std::string_view bytes, int32_t codePage, std::string& utf8) {
  Text text;
  if (!AnsiTable::For(codePage).Decode(bytes, text)) return false;
  utf8 = ToUtf8(text);
  return true;
}

}  // namespace md5twin::platform
