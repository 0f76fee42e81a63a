// What a start of md5twin-files.exe is asked to do, from its command line:
//   md5twin-files.exe --check LIST...     check the lists
//   md5twin-files.exe --make PATH...      make a list of the files and folders (walked whole)
//   md5twin-files.exe PATH...             --check when every PATH ends in .md5, else --make
// "--" ends the options. Paths are made whole (from the current folder), since the start that
// gathers a selection may run in another folder.
#pragma once

#include <string>
#include <vector>

namespace md5twin::filewindow::win32 {

struct StartRequest {
  std::wstring kind;  // "check" or "make"
  std::vector<std::wstring> paths;
  std::wstring error;  // what was wrong with the command line, or empty
};

StartRequest ParseStart(const std::vector<std::wstring>& args);

// The usage, as the message box shows it.
extern const wchar_t kUsage[];

}  // namespace md5twin::filewindow::win32
