/*
 * Copies strerror's text into a string, since a later call may overwrite it.
 */
#include <cstring>

#include "platform/system_error.hpp"

namespace md5twin::platform {

std::string SystemErrorText(int code) { return std::strerror(code); }

}  // namespace md5twin::platform
