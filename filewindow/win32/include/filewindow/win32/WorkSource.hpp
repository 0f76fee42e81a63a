// The window's Source over the file window's core: the real work on this system's files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "filewindow/win32/FilesWindowWin32.hpp"

namespace md5twin::filewindow::win32 {

// `kind` is "check" (the paths are lists) or "make" (files and folders, walked whole).
std::unique_ptr<Source> MakeWorkSource(const std::wstring& kind, const std::vector<std::wstring>& paths);

}  // namespace md5twin::filewindow::win32
