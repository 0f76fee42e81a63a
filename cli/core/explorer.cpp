#include "core/explorer.hpp"

#include "core/exit_codes.hpp"

namespace md5twin::cli {

std::optional<ExplorerRun> PlanExplorerRun(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& path = args.back();
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos || path.front() == '-') return std::nullopt;
  ExplorerRun run;
  // A drive's root keeps its separator: "C:" alone is the current folder of drive C. The root
  // itself ("C:\", a drive's context menu) is run in as ".".
  const bool root = cut == 0 || path[cut - 1] == ':';
  const bool whole = cut + 1 == path.size();
  run.folder = whole ? path : path.substr(0, root ? cut + 1 : cut);
  run.name = whole ? std::string(1, '.') : path.substr(cut + 1);
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--") break;
    run.args.push_back(args[i]);
    if (args[i] == "-c" || args[i] == "--check") run.check = true;
  }
  run.args.push_back("--");
  run.args.push_back(run.name);
  return run;
}

namespace {

// A name in cmd's double quotes: a Windows name holds no '"', and nothing else is special there.
std::string CmdQuoted(const std::string& s) { return "\"" + s + "\""; }

// A name in PowerShell's single quotes, where nothing is expanded ($ and ` are common in file
// names); PowerShell takes the typographic single quotes as quotes too, so each is doubled as '.
std::string PowerShellQuoted(const std::string& s) {
  std::string out = "'";
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    if (s[i] == '\'') {
      out += "''";
    } else if (s.compare(i, 2, "\xE2\x80") == 0 && i + 2 < s.size() &&
               static_cast<unsigned char>(s[i + 2]) >= 0x98 && static_cast<unsigned char>(s[i + 2]) <= 0x9B) {
      n = 3;  // U+2018 to U+201B
      out += s.substr(i, n) + s.substr(i, n);
    } else {
      out += s[i];
    }
    i += n;
  }
  return out + "'";
}

}  // namespace

std::string ExplorerClosing(const ExplorerRun& run, int exitCode, const std::string& program) {
  std::string text = "\n";
  if (run.check) {
    if (exitCode == exit_code::kOk)
      text += "Every file listed in " + run.name + " is as the list says.\n";
    else
      text += "Not every file listed in " + run.name + " is as the list says: see above.\n";
  } else if (exitCode == exit_code::kOk) {
    // The options as given (-r for a folder), then the name: the same lines again, into a list. The
    // program by its full path (it need not be on PATH), in each shell's own words: cmd takes a
    // quoted program as it is, PowerShell only after "&"; PowerShell 5.1 reads a program's output
    // in the console's code page unless told it is UTF-8.
    std::string options;
    for (size_t i = 0; i + 2 < run.args.size(); ++i) options += run.args[i] + " ";
    if (run.name.front() == '-') options += "-- ";
    const std::string list = (run.name == "." ? std::string("digests") : run.name) + ".md5";
    text += "To save these digests as a list, in cmd:\n"
            "  cd /d " + CmdQuoted(run.folder) + "\n"
            "  " + CmdQuoted(program) + " " + options + CmdQuoted(run.name) + " > " + CmdQuoted(list) + "\n"
            "or in PowerShell:\n"
            "  Set-Location -LiteralPath " + PowerShellQuoted(run.folder) + "\n"
            "  [Console]::OutputEncoding = [Text.Encoding]::UTF8\n"
            "  & " + PowerShellQuoted(program) + " " + options + PowerShellQuoted(run.name) + " > " +
            PowerShellQuoted(list) + "\n"
            "A double-click on " + list + " checks them later.\n";
  } else {
    text += "Not every digest could be computed: see above.\n";
  }
  return text + "Press any key to close this window.\n";
}

}  // namespace md5twin::cli
