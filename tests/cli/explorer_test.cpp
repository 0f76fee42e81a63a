// What md5twin.exe runs for an Explorer entry (core/explorer): the folder and the name it runs
// with, and what the console says before it closes.
#include "core/explorer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace md5twin::cli;

// An Explorer entry's path splits into the folder to run in and the name to give md5twin there;
// the options before it stay, and "--" keeps a name starting with "-" a name.
TEST(ExplorerTest, RunsInTheFolderOfThePath) {
  struct Case {
    std::vector<std::string> args;
    std::string folder, name;
    std::vector<std::string> run;
    bool check;
  };
  const std::vector<Case> cases = {
      {{"-c", "C:\\x\\y\\SUMS.md5"}, "C:\\x\\y", "SUMS.md5", {"-c", "--", "SUMS.md5"}, true},
      {{"C:\\x\\-a b.txt"}, "C:\\x", "-a b.txt", {"--", "-a b.txt"}, false},
      {{"-r", "C:\\photos"}, "C:\\", "photos", {"-r", "--", "photos"}, false},
      {{"-r", "D:\\"}, "D:\\", ".", {"-r", "--", "."}, false},
      {{"--check", "\\\\server\\share\\l.md5"}, "\\\\server\\share", "l.md5", {"--check", "--", "l.md5"}, true},
      {{"-c", "--", "Z:/tmp/l.md5"}, "Z:/tmp", "l.md5", {"-c", "--", "l.md5"}, true},
  };
  for (const Case& c : cases) {
    const std::optional<ExplorerRun> r = PlanExplorerRun(c.args);
    ASSERT_TRUE(r.has_value()) << c.args.back();
    EXPECT_EQ(r->folder, c.folder) << c.args.back();
    EXPECT_EQ(r->name, c.name) << c.args.back();
    EXPECT_EQ(r->args, c.run) << c.args.back();
    EXPECT_EQ(r->check, c.check) << c.args.back();
  }
  // No path, or one without a folder: Explorer never gives those.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"-c"}, {"SUMS.md5"}, {"-r", "-x\\y"}})
    EXPECT_FALSE(PlanExplorerRun(args).has_value()) << args.size();
}

TEST(ExplorerTest, ClosingSaysHowItWentAndWaits) {
  const std::string program = "C:\\Program Files\\md5twin\\md5twin.exe";
  const ExplorerRun check = *PlanExplorerRun({"-c", "C:\\x\\SUMS.md5"});
  const ExplorerRun folder = *PlanExplorerRun({"-r", "C:\\x\\photos"});
  const ExplorerRun drive = *PlanExplorerRun({"-r", "D:\\"});
  // PowerShell expands $ and ` in double quotes and ends single quotes at ' and at ’ alike; a
  // name that starts with "-" would be an option.
  const ExplorerRun odd = *PlanExplorerRun({"C:\\it's $x\\-Tom\xE2\x80\x99s `n.txt"});
  const std::vector<std::tuple<const ExplorerRun*, int, std::string>> cases = {
      {&check, 0, "Every file listed in SUMS.md5 is as the list says."},
      {&check, 1, "Not every file listed in SUMS.md5 is as the list says: see above."},
      {&folder, 0,
       "To save these digests as a list, in cmd:\n"
       "  cd /d \"C:\\x\"\n"
       "  \"C:\\Program Files\\md5twin\\md5twin.exe\" -r \"photos\" > \"photos.md5\"\n"
       "or in PowerShell:\n"
       "  Set-Location -LiteralPath 'C:\\x'\n"
       "  [Console]::OutputEncoding = [Text.Encoding]::UTF8\n"
       "  & 'C:\\Program Files\\md5twin\\md5twin.exe' -r 'photos' > 'photos.md5'\n"
       "A double-click on photos.md5 checks them later.\n"},
      {&drive, 0, " -r \".\" > \"digests.md5\"\n"},
      {&drive, 0, " -r '.' > 'digests.md5'\n"},
      {&odd, 0, "  cd /d \"C:\\it's $x\"\n  \"" + program + "\" -- \"-Tom\xE2\x80\x99s `n.txt\" > \"-Tom\xE2\x80\x99s `n.txt.md5\"\n"},
      {&odd, 0, "  Set-Location -LiteralPath 'C:\\it''s $x'\n"},
      {&odd, 0, "md5twin.exe' -- '-Tom\xE2\x80\x99\xE2\x80\x99s `n.txt' > '-Tom\xE2\x80\x99\xE2\x80\x99s `n.txt.md5'\n"},
      {&folder, 1, "Not every digest could be computed: see above."},
  };
  for (const auto& [run, code, said] : cases) {
    const std::string text = ExplorerClosing(*run, code, program);
    EXPECT_NE(text.find(said), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Press any key to close this window.\n")) << text;
  }
  EXPECT_EQ(ExplorerClosing(folder, 1, program).find("save"), std::string::npos);
}

}  // namespace
