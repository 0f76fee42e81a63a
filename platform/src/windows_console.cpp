/*
 * Turns console input that arrives in pieces into text with CR LF reduced to LF. An empty piece or
 * a Ctrl+Z ends the input, and later calls return nothing.
 */
#include "platform/windows_console.hpp"

namespace md5twin::platform::windows {

std::wstring ConsoleText::Take(std::wstring_view piece) {
  if (ended_) return {};
  std::wstring typed = std::move(waiting_);
  waiting_.clear();
  if (piece.empty()) ended_ = true;
  if (const size_t z = piece.find(L'\x1A'); z != std::wstring_view::npos) {
    piece = piece.substr(0, z);
    ended_ = true;
  }
  typed.append(piece);
  // The LF or low surrogate that belongs to this last unit may open the next piece, so the unit
  // waits for it; at the end of input nothing is held back.
  if (!ended_ && !typed.empty() && (typed.back() == L'\r' || (typed.back() >= 0xD800 && typed.back() <= 0xDBFF))) {
    waiting_ = typed.back();
    typed.pop_back();
  }
  std::wstring out;
  out.reserve(typed.size());
  for (size_t i = 0; i < typed.size(); ++i)
    if (!(typed[i] == L'\r' && i + 1 < typed.size() && typed[i + 1] == L'\n')) out += typed[i];
  return out;
}

}  // namespace md5twin::platform::windows
