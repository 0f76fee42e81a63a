#include "core/quoting.hpp"

#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <vector>

#include "platform/text.hpp"

namespace md5twin::cli {

bool NeedsLineEscape(std::string_view name, const Habits& habits) {
  return name.find_first_of(habits.backslashSeparates ? "\n\r" : "\\\n\r") != std::string_view::npos;
}

std::string EscapeName(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 8);
  for (char c : name) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// One character of the name as the locale reads it: a run of bytes that is either shown as it is or
// cannot be shown (an invalid byte is a unit of its own).
struct Unit {
  std::string_view bytes;
  bool printable;
};

// The length of the UTF-8 sequence at the start of `s` and whether it shows as a character: 0 when
// the first byte starts no valid sequence (an overlong form, a surrogate, beyond U+10FFFF).
size_t Utf8Sequence(std::string_view s, bool& printable) {
  size_t n = 0;
  const int32_t cp = platform::DecodeUtf8At(s, 0, n);
  if (cp < 0) return 0;
  // The C1 controls cannot be shown; nor can the line and paragraph separators, which break a line.
  printable = cp >= 0xA0 && cp != 0x2028 && cp != 0x2029;
  return n;
}

// `utf8`: judged by UTF-8 itself rather than by the locale.
std::vector<Unit> SplitUnits(std::string_view name, bool utf8) {
  std::vector<Unit> units;
  if (utf8) {
    for (size_t i = 0; i < name.size();) {
      const unsigned char b = static_cast<unsigned char>(name[i]);
      bool printable = b >= 0x20 && b < 0x7f;
      const size_t n = b < 0x80 ? 1 : Utf8Sequence(name.substr(i), printable);
      if (n == 0) {
        units.push_back({name.substr(i, 1), false});
        ++i;
      } else if (printable) {
        units.push_back({name.substr(i, n), true});
        i += n;
      } else {
        for (size_t k = 0; k < n; ++k) units.push_back({name.substr(i + k, 1), false});
        i += n;
      }
    }
    return units;
  }
  std::mbstate_t state{};
  size_t i = 0;
  while (i < name.size()) {
    const unsigned char b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      units.push_back({name.substr(i, 1), b >= 0x20 && b < 0x7f});
      ++i;
      continue;
    }
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, name.data() + i, name.size() - i, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      state = std::mbstate_t{};
      units.push_back({name.substr(i, 1), false});
      ++i;
      continue;
    }
    const bool printable = std::iswprint(static_cast<wint_t>(wc)) != 0;
    if (printable) {
      units.push_back({name.substr(i, n), true});
    } else {
      for (size_t k = 0; k < n; ++k) units.push_back({name.substr(i + k, 1), false});
    }
    i += n;
  }
  return units;
}

// Characters a shell treats specially anywhere in a word.
// Where a backslash separates folders it is no special character, nor the colon after a drive.
bool IsShellSpecial(char c, const Habits& habits) {
  if (habits.backslashSeparates && (c == '\\' || c == ':')) return false;
  return std::string_view(" !\"$&'()*;<=>?[\\^`|:{}").find(c) != std::string_view::npos;
}

// Characters that mean the same inside double quotes as outside, and need no escape there.
// # and ~ only at the start of a name, where they would otherwise need quoting anyway.
bool IsDoubleQuoteSafe(const Unit& u, bool first, const Habits& habits) {
  if (!u.printable) return false;
  if (u.bytes.size() > 1) return true;
  const char c = u.bytes[0];
  if (first && (c == '#' || c == '~')) return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // Windows' shells take a backslash inside double quotes as it is.
  if (c == '\\' && habits.backslashSeparates) return true;
  return std::string_view(" '%+,-./:@]_").find(c) != std::string_view::npos;
}

void AppendEscaped(std::string& out, unsigned char b) {
  switch (b) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  out += '\\';
  out += static_cast<char>('0' + ((b >> 6) & 7));
  out += static_cast<char>('0' + ((b >> 3) & 7));
  out += static_cast<char>('0' + (b & 7));
}

// The name with each character that cannot be shown as <U+XXXX> and each byte that is no UTF-8 as
// <XX>, upper-case hexadecimal; nullopt when everything can be shown as it is.
std::optional<std::string> Marked(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  bool marked = false;
  for (size_t i = 0; i < name.size();) {
    size_t n = 0;
    const int32_t cp = platform::DecodeUtf8At(name, i, n, /*allowSurrogates=*/true);
    const bool shown = cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0) && cp != 0x2028 && cp != 0x2029 &&
                       !(cp >= 0xD800 && cp <= 0xDFFF);
    if (shown) {
      out.append(name.substr(i, n));
      i += n;
      continue;
    }
    marked = true;
    if (cp < 0) {
      const auto b = static_cast<unsigned char>(name[i]);
      out += {'<', kHex[b >> 4], kHex[b & 15], '>'};
      ++i;
      continue;
    }
    out += "<U+";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
    out += '>';
    i += n;
  }
  if (!marked) return std::nullopt;
  return out;
}

}  // namespace

std::string QuoteForMessage(std::string_view name, const Habits& habits) {
  if (name.empty()) return "''";
  // The marks hold < and >, so the name is quoted; nothing is left for $'...'.
  if (habits.markedUnshowable)
    if (const std::optional<std::string> marked = Marked(name)) return QuoteForMessage(*marked, habits);
  const std::vector<Unit> units = SplitUnits(name, habits.utf8Names);

  bool needsQuotes = false;
  bool hasSingleQuote = false;
  bool doubleQuoteSafe = true;
  for (size_t k = 0; k < units.size(); ++k) {
    const Unit& u = units[k];
    if (!IsDoubleQuoteSafe(u, k == 0, habits)) doubleQuoteSafe = false;
    if (!u.printable) {
      needsQuotes = true;
      continue;
    }
    if (u.bytes.size() > 1) continue;
    const char c = u.bytes[0];
    if (c == '\'') hasSingleQuote = true;
    // Braces only matter when they stand alone; # and ~ only at the start of a word.
    if (c == '{' || c == '}') {
      if (name.size() == 1) needsQuotes = true;
      continue;
    }
    if (IsShellSpecial(c, habits) || (k == 0 && (c == '#' || c == '~'))) needsQuotes = true;
  }
  if (!needsQuotes) return std::string(name);
  if (hasSingleQuote && doubleQuoteSafe) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back('"');
    quoted.append(name);
    quoted.push_back('"');
    return quoted;
  }

  // Single quotes; a single quote inside becomes '\'' and bytes that cannot be shown go into $'...'.
  enum class State { Open, Closed, Dollar };
  std::string out = "'";
  State state = State::Open;
  for (const Unit& u : units) {
    if (!u.printable) {
      if (state == State::Open) out += '\'';
      if (state != State::Dollar) out += "$'";
      state = State::Dollar;
      for (char b : u.bytes) AppendEscaped(out, static_cast<unsigned char>(b));
      continue;
    }
    if (state == State::Dollar) {
      out += '\'';
      state = State::Closed;
    }
    if (u.bytes == "'" && habits.markedUnshowable) {
      out += "''";  // PowerShell's way; no $'...' is ever open here
      continue;
    }
    if (u.bytes == "'") {
      out += state == State::Open ? "'\\''" : "\\''";
      state = State::Open;
      continue;
    }
    if (state == State::Closed) {
      out += '\'';
      state = State::Open;
    }
    out += u.bytes;
  }
  out += '\'';
  return out;
}

std::string QuoteAlways(std::string_view name, const Habits& habits) {
  std::string quoted = QuoteForMessage(name, habits);
  if (quoted.empty() || (quoted[0] != '\'' && quoted[0] != '"' && quoted[0] != '$')) quoted = "'" + quoted + "'";
  return quoted;
}

}  // namespace md5twin::cli
