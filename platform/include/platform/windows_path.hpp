// How a path is read on Windows before it is opened (Windows builds only): what its form names,
// the form CreateFileW gets, and the one way a file is opened for reading. Under the system's file
// layer (system_file.hpp), which the binary file access and the command line share.
#pragma once

#include <windows.h>

#include <string>

namespace md5twin::platform::windows {

// What the path names when that is, by its form alone, no file: "a named pipe" (\\.\pipe\...),
// "a device" (\\.\COM1, \\?\C:, \\?\GLOBALROOT\..., and CON, NUL, COM1 ... with or without a folder
// or an extension, as the system itself reads them), else null. Such a path can be refused without
// being opened.
const char* NonFileKind(const std::wstring& path);

// The path as CreateFileW gets it: one whose full path (the current folder's path joined with a
// relative name) has MAX_PATH characters or more is made absolute and given the \\?\ prefix, which
// lifts the length limit without the system's long-path setting.
std::wstring LongPathForm(const std::wstring& path);

// Whether the path names an existing directory.
bool IsDirectory(const std::wstring& path);

// Opens a path in its system form (LongPathForm) for reading only, never creating it; others may
// go on reading, writing, renaming and deleting the file meanwhile. Should the path reach a pipe
// server, it may only identify us. INVALID_HANDLE_VALUE and GetLastError() on failure.
HANDLE OpenForReading(const std::wstring& systemPath);

}  // namespace md5twin::platform::windows
