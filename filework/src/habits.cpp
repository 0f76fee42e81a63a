#include "filework/habits.hpp"

#include <cstdint>

#include "platform/ansi.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace md5twin::filework {

std::string NameFromList(std::string name, const Habits& habits) {
  if (!habits.ansiListNames || platform::IsValidUtf8(name) || platform::IsGeneralizedUtf8OfText(name)) return name;
  try {
    std::string utf8;
    if (platform::AnsiToUtf8(name, platform::SystemAnsiCodePage(), utf8)) return utf8;
  } catch (const platform::RuntimeError&) {
    // no code page to read it in (MD5TWIN_ANSI_CODEPAGE names none): the name as it is
  }
  return name;
}

}  // namespace md5twin::filework
