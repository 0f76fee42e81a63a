/*
 * Asks Windows for the message of a system error code and returns it as UTF-8 without the closing
 * full stop and line break, or the bare number when there is no message.
 */
#include <windows.h>

#include "platform/system_error.hpp"
#include "platform/text.hpp"

namespace md5twin::platform {

std::string SystemErrorText(int code) {
  wchar_t* text = nullptr;
  // No arguments are passed, so inserts such as %1 must stay as they are. The system allocates the
  // buffer, hence LocalFree below.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::u16string message;
  if (n > 0 && text != nullptr) message.assign(text, text + n);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' ' ||
                              message.back() == u'.'))
    message.pop_back();
  return message.empty() ? "system error " + std::to_string(static_cast<unsigned long>(code))
                         : ToUtf8(message, /*keepLoneSurrogates=*/true);
}

}  // namespace md5twin::platform
