// md5twin --self-test: one line per group, exit 0 when everything agrees, and the failing cases
// named when something does not.
#include <gtest/gtest.h>

#include "lanes/Dispatch.hpp"

#include <sstream>
#include <string>
#include <vector>

#include "core/self_test.hpp"
#include "known_digests.hpp"
#ifndef _WIN32
#include "process.hpp"
#endif

namespace {

using md5twin::cli::RunSelfTest;
using md5twin::testing::KnownDigest;
using md5twin::testing::KnownDigests;

// Keeps what the self-test writes; it touches nothing else of the system.
class CapturingSystem final : public md5twin::cli::System {
 public:
  Opened Open(const std::string&) override { return Opened{-1, 2, true, -1, false, {}}; }
  int64_t RegularFileSize(const std::string&) override { return -1; }
  size_t OpenFileLimit() override { return 0; }
  long Read(int, uint8_t*, size_t, int& error) override {
    error = 9;
    return -1;
  }
  void Close(int) override {}
  std::string ErrorText(int) override { return "error"; }
  int Write(Stream stream, std::string_view bytes) override {
    (stream == Stream::Out ? out : err).append(bytes);
    return 0;
  }
  bool IsTerminal(Stream) override { return false; }
  size_t TerminalColumns() override { return 0; }
  unsigned Cores() override { return 1; }
  std::string out, err;
};

// Runs the self-test on `table` and returns its exit code; what it wrote is in `s`.
int SelfTest(CapturingSystem& s, const std::vector<KnownDigest>& table = KnownDigests()) {
  md5twin::cli::Console console(s);
  const int code = RunSelfTest(console, table);
  console.Finish();
  return code;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SelfTest, TheKnownTableAgreesInEveryGroup) {
  CapturingSystem s;
  EXPECT_EQ(SelfTest(s), 0);
  const std::string count = std::to_string(KnownDigests().size());
  EXPECT_EQ(Lines(s.out), (std::vector<std::string>{
                              "ANSI bytes of the texts (platform): OK, " + count + " of " + count,
                              "Module2 TextDigest: OK, " + count + " of " + count,
                              "Class1 Md5_String_Calc, called by name: OK, " + count + " of " + count,
                              "Class1 MD5Update in uneven pieces: OK, " + count + " of " + count,
                              "native engine, one stream in uneven pieces: OK, " + count + " of " + count,
                              "native engine, " + std::string(md5twin::lanes::IsaName(md5twin::lanes::BestIsa())) +
                                  " lanes: OK, " + count + " of " + count,
                          }));
  EXPECT_EQ(s.err, "");
}

TEST(SelfTest, TheTableHoldsDoubleByteAndUtf8Texts) {
  int doubleByte = 0, utf8 = 0, rfc = 0;
  for (const KnownDigest& k : KnownDigests()) {
    if (k.codePage == 932 || k.codePage == 936 || k.codePage == 949 || k.codePage == 950) ++doubleByte;
    if (k.codePage == 65001) ++utf8;
    if (k.name.rfind("rfc-", 0) == 0) ++rfc;
  }
  EXPECT_EQ(rfc, 7);  // RFC 1321's whole suite
  EXPECT_GE(doubleByte, 4);
  EXPECT_GE(utf8, 3);
}

TEST(SelfTest, FailingCasesAreNamedInTheirGroups) {
  // A wrong digest fails every engine; bytes that are not the text's fail the conversion, and the
  // engines too, since those digest the text; the streaming interface digests the bytes and agrees.
  std::vector<KnownDigest> table(KnownDigests().begin(), KnownDigests().begin() + 3);
  table.push_back(KnownDigest{"wrong-digest", "abc", "00000000000000000000000000000000", 1252, "abc"});
  table.push_back(KnownDigest{"wrong-bytes", "abc", "900150983cd24fb0d6963f7d28e17f72", 65001, "ab\xc3\xa7"});
  CapturingSystem s;
  EXPECT_EQ(SelfTest(s, table), 1);
  EXPECT_EQ(Lines(s.out), (std::vector<std::string>{
                              "ANSI bytes of the texts (platform): FAILED, 1 of 5: wrong-bytes",
                              "Module2 TextDigest: FAILED, 2 of 5: wrong-digest, wrong-bytes",
                              "Class1 Md5_String_Calc, called by name: FAILED, 2 of 5: wrong-digest, wrong-bytes",
                              "Class1 MD5Update in uneven pieces: FAILED, 1 of 5: wrong-digest",
                              "native engine, one stream in uneven pieces: FAILED, 1 of 5: wrong-digest",
                              "native engine, " + std::string(md5twin::lanes::IsaName(md5twin::lanes::BestIsa())) +
                                  " lanes: FAILED, 1 of 5: wrong-digest",
                          }));
}

#ifndef _WIN32
// (The Windows build runs md5twin.exe from tests/cli/windows_program_test.sh.)
TEST(SelfTest, TheProgramRunsItAndExitsZero) {
  md5twin::testing::TempDir tmp;
  const md5twin::testing::ProcessResult r =
      md5twin::testing::RunProcess(MD5TWIN_BINARY, "md5twin", {"--self-test"}, tmp.Path(), tmp.Path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Lines(r.out).size(), 6u) << r.out;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
}
#endif

}  // namespace
