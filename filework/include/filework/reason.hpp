// How the command line words a failure that came as an exception.
#pragma once

#include <exception>
#include <string>

namespace md5twin::filework {

// A numbered run-time error as its text and number ("Overflow (error 6)"); anything else as its
// own text.
std::string ErrorReason(const std::exception& e);

}  // namespace md5twin::filework
