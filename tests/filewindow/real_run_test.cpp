// The session over the real file work (filework::Check and filework::Make) on real files: what a
// user of md5twin-files sees for a damaged tree, a hash-only NAME.md5, a file with no checksum
// line, and a folder made into a list that md5sum accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "filewindow/Runners.hpp"
#include "filewindow/Session.hpp"
#include "process.hpp"
#include "reference_md5.hpp"
#include "temp_dir.hpp"

using namespace md5twin;
using filewindow::Column;
using filewindow::Session;

namespace {

// Ignores each notification: these tests read the rows straight from the session once the run has
// ended, so no mirror of them is needed here.
class QuietView : public filewindow::View {
 public:
  void BeginInsertRows(size_t, size_t) override {}
  void EndInsertRows() override {}
  void BeginResetRows() override {}
  void EndResetRows() override {}
  void RowsChanged(size_t, size_t) override {}
  void StatusChanged() override {}
};

// Results reach the session's rows through Pump, so the helper keeps calling it until the run
// ends. The deadline turns a hang into a failure. ASSERT leaves only this helper, and the test
// body then carries on with its own checks.
void PumpToEnd(Session& session) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (session.Running() && std::chrono::steady_clock::now() < deadline) {
    session.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(session.Running());
}

// One "RESULT|NAME" string per row, in the session's display order. A line that was not understood
// has no name, so its string ends at the bar.
std::vector<std::string> Shown(const Session& session) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < session.RowCount(); ++i)
    rows.push_back(session.CellText(i, Column::Result) + "|" + session.CellText(i, Column::Name));
  return rows;
}

// Member order matters: the session takes the view by reference, so the view is declared first.
// Destruction runs backwards, so the session goes before its view and before the folder that its
// run reads.
class RealRunTest : public ::testing::Test {
 protected:
  md5twin::testing::TempDir dir{"filewindow-real"};
  QuietView view;
  Session session{view, filewindow::FileWorkRunners()};
};

TEST_F(RealRunTest, ADamagedTreeShowsEveryProblemFirst) {
  const std::filesystem::path d = dir.Path();
  dir.Write("good", "good");
  dir.Write("changed", "now different");
  // A folder under a listed name exists but cannot be read as a file, which gives "unreadable"
  // rather than "missing".
  std::filesystem::create_directory(d / "a folder");
  // The list's order differs from the expected one on purpose: "good" comes first here and last in
  // the rows. "changed" is listed with the digest of "before" while the file holds "now
  // different", so it fails.
  const std::string list = md5twin::testing::ReferenceMd5("good") + "  good\n" +
                           md5twin::testing::ReferenceMd5("before") + "  changed\n" +
                           md5twin::testing::ReferenceMd5("gone") + "  gone\n" +
                           md5twin::testing::ReferenceMd5("x") + "  a folder\n" + "this is no checksum line\n";
  const std::filesystem::path sums = dir.Write("SUMS.md5", list);
  const std::filesystem::path home = std::filesystem::current_path();
  ASSERT_TRUE(session.StartCheck({sums.string()}));
  PumpToEnd(session);
  // Names as listed, found beside the list although the tests run in another folder.
  EXPECT_EQ(Shown(session), (std::vector<std::string>{"FAILED|changed", "missing|gone", "unreadable|a folder",
                                                      "line not understood|", "OK|good"}));
  EXPECT_EQ(std::filesystem::current_path(), home);  // and the folder is given back
  const filework::Counts& c = session.Counts();
  EXPECT_EQ(c.ok + c.failed + c.missing + c.unreadable + c.malformed, 5u);
  // The line that was not understood names no file, so five lines make 4 files, and 1 failed + 1
  // missing + 1 unreadable make the 3.
  EXPECT_NE(session.SummaryText().find("3 of 4 files are NOT as the list says."), std::string::npos)
      << session.SummaryText();
  EXPECT_EQ(session.Progress().text.substr(0, 6), "Done: ") << session.Progress().text;
}

TEST_F(RealRunTest, AHashOnlyFileChecksTheFileBesideIt) {
  dir.Write("disk.iso", "the image");
  // The list holds a digest and no name, so the file to check must come from the list's own name:
  // disk.iso.md5 without its ending.
  const std::filesystem::path sum =
      dir.Write("disk.iso.md5", md5twin::testing::ReferenceMd5("the image") + "\n");
  ASSERT_TRUE(session.StartCheck({sum.string()}));
  PumpToEnd(session);
  ASSERT_EQ(session.RowCount(), 1u);
  EXPECT_EQ(session.CellText(0, Column::Result), "OK");
  EXPECT_NE(session.CellText(0, Column::Name).find("disk.iso"), std::string::npos);
  // The text for a single file has its own singular wording; the 30 characters include the line
  // break before the counts.
  EXPECT_EQ(session.SummaryText().substr(0, 30), "The file is as the list says.\n");
}

TEST_F(RealRunTest, AFileWithNoChecksumLineSaysSo) {
  const std::filesystem::path notes = dir.Write("notes.txt", "Remember the milk.\n");
  ASSERT_TRUE(session.StartCheck({notes.string()}));
  PumpToEnd(session);
  EXPECT_EQ(session.Counts().ok, 0u);
  EXPECT_NE(session.SummaryText().find(notes.string() + ": "), std::string::npos) << session.SummaryText();
  EXPECT_EQ(session.SummaryTone(), filewindow::Tone::Warning);
}

TEST_F(RealRunTest, AFolderMadeIntoAListChecksWithMd5sum) {
  const std::filesystem::path top = dir.Path() / "Music";
  std::filesystem::create_directories(top / "one" / "two");
  // The names cover a nested folder, a space, and a backslash, which is an ordinary character in a
  // Linux file name but has to be escaped in the list.
  md5twin::testing::WriteWhole(top / "one" / "two" / "deep.flac", "deep");
  md5twin::testing::WriteWhole(top / "a b.ogg", std::string(100000, 'x'));
  md5twin::testing::WriteWhole(top / "back\\slash", "odd");
  ASSERT_TRUE(session.StartMake({top.string()}));
  PumpToEnd(session);
  // Only the three files count; the folders "one" and "two" give no entries.
  EXPECT_EQ(session.Counts().ok, 3u);
  ASSERT_EQ(session.ProposedListPath(), (dir.Path() / "Music.md5").string());
  const filewindow::SaveResult saved = session.SaveList(session.ProposedListPath());
  ASSERT_TRUE(saved.ok) << saved.text;
  // The list is given by its bare name together with its own folder, because the names in it are
  // relative to that folder.
  const auto check = md5twin::testing::RunProcess(md5twin::testing::kMd5sum, "md5sum", {"-c", "Music.md5"}, dir.Path(),
                                                  top / "one");
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.out.find("FAILED"), std::string::npos) << check.out;
}

}  // namespace
