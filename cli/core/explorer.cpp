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

std::string ExplorerClosing(const ExplorerRun& run, int exitCode) {
  std::string text = "\n";
  if (run.check) {
    if (exitCode == exit_code::kOk)
      text += "Every file listed in " + run.name + " is as the list says.\n";
    else
      text += "Not every file listed in " + run.name + " is as the list says: see above.\n";
  } else if (exitCode == exit_code::kOk) {
    // The options as given (-r for a folder), then the name: the same lines again, into a list.
    std::string options;
    for (size_t i = 0; i + 2 < run.args.size(); ++i) options += run.args[i] + " ";
    const std::string list = (run.name == "." ? std::string("digests") : run.name) + ".md5";
    text += "To save these digests as a list, in cmd.exe:\n"
            "  cd /d \"" + run.folder + "\"\n"
            "  md5twin " + options + "\"" + run.name + "\" > \"" + list + "\"\n"
            "and check them later there with: md5twin -c \"" + list + "\"\n";
  } else {
    text += "Not every digest could be computed: see above.\n";
  }
  return text + "Press any key to close this window.\n";
}

}  // namespace md5twin::cli
