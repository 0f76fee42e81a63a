/*
 * Expands wildcard operands into the names they match, for systems whose shell leaves that to the
 * program. ExpandOperands runs each operand through ExpandOperand, which asks the System for
 * matches, sorts them by upper-cased name and puts the operand's folder back in front.
 */
#include "filework/wildcards.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace md5twin::filework {
namespace {

// A name as the order by name compares it: its characters in UTF-16, upper-cased. A byte that
// starts no UTF-8 sequence counts as the character of its value.
platform::Text UpperKey(std::string_view name) {
  platform::Text text;
  text.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    size_t n = 0;
    const int32_t cp = platform::DecodeUtf8At(name, i, n, /*allowSurrogates=*/true);
    if (cp < 0) {
      text += static_cast<char16_t>(static_cast<unsigned char>(name[i]));
      ++i;
      continue;
    }
    platform::AppendUtf16(text, static_cast<uint32_t>(cp));
    i += n;
  }
  return platform::UCase(text);
}

bool WildcardFrom(std::string_view name, size_t start) {
  if (name.substr(0, 4) == "\\\\?\\" && start < 4) start = 4;
  return name.find_first_of("*?", start) != std::string_view::npos;
}

}  // namespace

// Gives 4 for "dir\a*", 2 for "C:a*" and 0 for "a*".
size_t LastPartStart(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) return slash + 1;
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return drive ? 2 : 0;
}

// Looks at the last part only: "a*\b" is no pattern here, though HoldsWildcard finds its star.
bool IsWildcardPattern(std::string_view name) { return WildcardFrom(name, LastPartStart(name)); }

bool HoldsWildcard(std::string_view name) { return WildcardFrom(name, 0); }

// Never returns an empty list: an operand that matches nothing comes back as it was given, so the
// caller still has a name to report.
std::vector<std::string> ExpandOperand(const std::string& operand, System& system) {
  if (!IsWildcardPattern(operand)) return {operand};
  std::vector<std::pair<platform::Text, std::string>> found;
  for (System::FoundEntry& e : system.FindMatches(operand)) {
    if (e.hidden || e.name == "." || e.name == ".." || e.name.empty()) continue;
    // The key is made before the name is moved from.
    platform::Text key = UpperKey(e.name);
    found.emplace_back(std::move(key), std::move(e.name));
  }
  if (found.empty()) return {operand};
  std::sort(found.begin(), found.end());  // by the upper-cased name, then by the name's bytes
  // The folder is kept as typed, separator included: "sub\*.txt" matching "a.txt" gives
  // "sub\a.txt".
  const std::string folder = operand.substr(0, LastPartStart(operand));
  std::vector<std::string> names;
  names.reserve(found.size());
  for (const auto& f : found) names.push_back(folder + f.second);
  return names;
}

// Keeps the operands' order; a file matched by two operands is listed twice.
std::vector<std::string> ExpandOperands(const std::vector<std::string>& operands, System& system) {
  std::vector<std::string> names;
  for (const std::string& operand : operands) {
    std::vector<std::string> expanded = ExpandOperand(operand, system);
    names.insert(names.end(), std::make_move_iterator(expanded.begin()), std::make_move_iterator(expanded.end()));
  }
  return names;
}

}  // namespace md5twin::filework
