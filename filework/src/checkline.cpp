#include "filework/checkline.hpp"

#include <optional>

namespace md5twin::filework {
namespace {

constexpr size_t kHexDigits = 32;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<std::string> LowerHex(std::string_view s) {
  if (s.size() != kHexDigits) return std::nullopt;
  std::string out(s);
  for (char& c : out) {
    if (!IsHex(c)) return std::nullopt;
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

CheckLine Malformed() {
  CheckLine r;
  r.kind = CheckLine::Kind::Malformed;
  return r;
}

}  // namespace

CheckLine ParseCheckLine(std::string_view line, ListLayout& layout) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return CheckLine{};

  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const bool escaped = i < line.size() && line[i] == '\\';
  if (escaped) ++i;
  std::string_view rest = line.substr(i);

  std::string_view name;
  std::optional<std::string> digest;
  if (rest.starts_with("MD5 (") || rest.starts_with("MD5(")) {
    // BSD form: the name runs to the last ')', then blanks, '=', blanks and the digits.
    rest.remove_prefix(rest[3] == ' ' ? 5 : 4);
    const size_t close = rest.rfind(')');
    if (close == std::string_view::npos) return Malformed();
    name = rest.substr(0, close);
    size_t k = close + 1;
    while (k < rest.size() && IsBlank(rest[k])) ++k;
    if (k == rest.size() || rest[k] != '=') return Malformed();
    ++k;
    while (k < rest.size() && IsBlank(rest[k])) ++k;
    digest = LowerHex(rest.substr(k));
  } else {
    // The digits and a blank, then either a space or '*' and a name (md5sum's own layout), or just
    // a name (the one-space layout). A name has at least one byte.
    digest = LowerHex(rest.substr(0, kHexDigits));
    if (!digest || rest.size() < kHexDigits + 2 || !IsBlank(rest[kHexDigits])) return Malformed();
    const std::string_view after = rest.substr(kHexDigits + 1);
    const bool twoColumns = after.size() >= 2 && (after[0] == ' ' || after[0] == '*');
    if (layout == ListLayout::Undecided) layout = twoColumns ? ListLayout::TwoColumns : ListLayout::OneSpace;
    if (layout == ListLayout::OneSpace) {
      name = after;
    } else if (twoColumns) {
      name = after.substr(1);
    } else {
      return Malformed();
    }
  }
  if (!digest) return Malformed();

  CheckLine r;
  r.kind = CheckLine::Kind::Checksum;
  r.digest = std::move(*digest);
  if (escaped) {
    auto unescaped = Unescape(name);
    if (!unescaped) return Malformed();
    r.name = std::move(*unescaped);
  } else {
    r.name = std::string(name);
  }
  // A name ends at a NUL byte, as the C string md5sum opens it by does.
  if (const size_t nul = r.name.find('\0'); nul != std::string::npos) r.name.resize(nul);
  return r;
}

}  // namespace md5twin::filework
