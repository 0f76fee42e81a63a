// Wildcards in operands, expanded as a Windows port expands them (filework/wildcards).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "filework/system.hpp"
#include "filework/wildcards.hpp"
#include "stub_system.hpp"

namespace {

using namespace md5twin::filework;

// A system that lists folders from a table: pattern -> what the system's own matching finds.
class ListingSystem final : public md5twin::testing::StubSystem {
 public:
  std::map<std::string, std::vector<FoundEntry>> listings;
  std::vector<std::string> asked;

  std::vector<FoundEntry> FindMatches(const std::string& pattern) override {
    asked.push_back(pattern);
    const auto it = listings.find(pattern);
    return it == listings.end() ? std::vector<FoundEntry>{} : it->second;
  }
};

TEST(WildcardTest, OperandsExpandedAsAWindowsPortExpandsThem) {
  struct Case {
    const char* label;
    std::string operand;
    std::vector<System::FoundEntry> found;  // what the system finds for the operand, in its order
    std::vector<std::string> expected;
    bool asked = true;  // whether the system is asked at all
  };
  const std::string e = "\xc3\xa9", E = "\xc3\x89";  // é, É
  const std::vector<Case> cases = {
      {"sorted by name, case-insensitively", "*.txt",
       {{"b.txt"}, {"C.txt"}, {"a.TXT"}, {"B.txt"}, {"A.txt"}},
       {"A.txt", "a.TXT", "B.txt", "b.txt", "C.txt"}},
      {"case beyond ASCII", "*", {{E + "b"}, {"zz"}, {e + "a"}, {"Z"}, {"ea"}}, {"ea", "Z", "zz", e + "a", E + "b"}},
      {"hidden and system files left out, as dir does", "?.md5",
       {{"h.md5", true}, {"v.md5"}, {"s.md5", true}}, {"v.md5"}},
      {"neither . nor ..", "*", {{"."}, {".."}, {"f"}}, {"f"}},
      {"the folder part as typed", "Sub\\*.txt", {{"y.txt"}, {"X.txt"}}, {"Sub\\X.txt", "Sub\\y.txt"}},
      {"a slash as the folder separator", "../up/f?", {{"f2"}, {"f1"}}, {"../up/f1", "../up/f2"}},
      {"a drive without a folder", "c:*.iso", {{"a.iso"}}, {"c:a.iso"}},
      {"the \\\\?\\ form", "\\\\?\\C:\\d\\*", {{"x"}}, {"\\\\?\\C:\\d\\x"}},
      {"nothing matched: as typed", "*.none", {}, {"*.none"}},
      {"only hidden matched: as typed", "*.h", {{"a.h", true}}, {"*.h"}},
      {"no wildcard", "plain.txt", {}, {"plain.txt"}, false},
      {"standard input", "-", {}, {"-"}, false},
      {"the ? of \\\\?\\ is none", "\\\\?\\C:\\x.txt", {}, {"\\\\?\\C:\\x.txt"}, false},
      {"a wildcard in a folder part only: as typed", "s*\\a.txt", {}, {"s*\\a.txt"}, false},
  };
  for (const Case& c : cases) {
    ListingSystem system;
    system.listings[c.operand] = c.found;
    EXPECT_EQ(ExpandOperand(c.operand, system), c.expected) << c.label;
    EXPECT_EQ(system.asked.size(), c.asked ? 1u : 0u) << c.label;
  }
  // Each operand in turn, each pattern's matches sorted on their own.
  ListingSystem system;
  system.listings["b*"] = {{"b2"}, {"B1"}};
  system.listings["a*"] = {{"a"}};
  EXPECT_EQ(ExpandOperands({"b*", "z", "a*", "b*"}, system),
            (std::vector<std::string>{"B1", "b2", "z", "a", "B1", "b2"}));
  EXPECT_TRUE(HoldsWildcard("s*\\a.txt"));
  EXPECT_FALSE(HoldsWildcard("\\\\?\\C:\\a.txt"));
}

}  // namespace
