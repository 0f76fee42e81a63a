// md5twin started by one of the entries the Windows installer adds to Explorer:
//
//   md5twin.exe --explorer -c "C:\x\SUMS.md5"     (opening a list: check it)
//   md5twin.exe --explorer "C:\x\file.iso"         (a file's context menu: its digest)
//   md5twin.exe --explorer -r "C:\x\folder"        (a folder's: the digests of all it holds)
//
// Explorer gives the full path and a console window of the program's own that closes when the
// program ends. So md5twin runs the rest of the command line in the folder holding that path,
// naming it by its last part (a list's names are relative to the list's folder, and the lines
// written are a list to check there later), then says how it went and waits for a key.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace md5twin::cli {

struct ExplorerRun {
  std::string folder;             // where to run: the folder holding the path
  std::string name;               // the path's last part
  std::vector<std::string> args;  // the options given, then "--" and `name`
  bool check = false;             // -c: the path is a list to check
};

// The run that the arguments after --explorer ask for: options, then the path last. Nothing when
// there is no path, or it has no folder part (Explorer always gives a full one).
std::optional<ExplorerRun> PlanExplorerRun(const std::vector<std::string>& args);

// What the console shows once md5twin has run with `exitCode`: how the check went, or how to save
// the digests as a list in cmd and in PowerShell with `program` (md5twin.exe's full path); then
// that a key closes the window.
std::string ExplorerClosing(const ExplorerRun& run, int exitCode, const std::string& program);

}  // namespace md5twin::cli
