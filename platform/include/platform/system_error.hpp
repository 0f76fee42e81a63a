// The system's own words for one of its error numbers (errno on POSIX, GetLastError() on Windows),
// in UTF-8, without a final full stop or line end.
#pragma once

#include <string>

namespace md5twin::platform {

std::string SystemErrorText(int code);

}  // namespace md5twin::platform
