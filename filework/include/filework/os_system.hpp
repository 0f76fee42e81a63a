// The System of the operating system md5twin runs on: one implementation per system
// (filework/src/posix_system.cpp, filework/src/win32_system.cpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "filework/system.hpp"

namespace md5twin::filework {

// The process's own files, streams, terminal and cores. Make one per process: on POSIX it takes
// over standard descriptors the caller closed.
std::unique_ptr<System> OsSystem();

#ifdef _WIN32
// Names as Windows has them (UTF-16) and as they travel through md5twin (UTF-8, a lone surrogate
// kept in the generalized form), both ways.
std::string WideToUtf8(std::wstring_view name);
std::wstring Utf8ToWide(std::string_view name);
// Whether a handle is a console's.
bool IsConsoleHandle(void* handle);
#endif

}  // namespace md5twin::filework
