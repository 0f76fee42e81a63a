// Text typed at a Windows console, as ReadConsoleW hands it over piece by piece (Windows builds
// only).
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace md5twin::platform::windows {

// Joins the pieces ReadConsoleW returns into the text a terminal gives on Linux: CR LF becomes LF,
// and Ctrl+Z ends the input (what follows it is dropped). A piece may end inside a pair: a high
// surrogate or a CR at its end waits for the next piece, so that a surrogate pair or a CR LF cut
// between two reads is joined again.
class ConsoleText {
 public:
  // The text of the next piece that is ready to pass on. An empty piece is the end of the input.
  std::wstring Take(std::wstring_view piece);
  // Whether the input has ended (Ctrl+Z or an empty piece); what waited has then been passed on.
  bool Ended() const { return ended_; }

 private:
  std::wstring waiting_;
  bool ended_ = false;
};

}  // namespace md5twin::platform::windows
