// The help and the greeting, as either system tells them (core/help).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/help.hpp"
#include "core/options.hpp"

namespace {

using namespace md5twin::cli;

// The habits of a system whose shell leaves wildcards to the program (Windows).
Habits WindowsHabits() {
  return {.expandsWildcards = true, .slashQuestionMarkHelps = true, .utf16Arguments = true, .codePageFromSystem = true};
}

// Sets an environment variable for the life of the object, and restores it.
class EnvironmentFor {
 public:
  EnvironmentFor(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~EnvironmentFor() { Set(old_); }

 private:
  void Set(const std::string& value) {
#ifdef _WIN32
    _putenv_s(name_, value.c_str());
#else
    if (value.empty()) unsetenv(name_); else setenv(name_, value.c_str(), 1);
#endif
  }
  const char* name_;
  std::string old_;
};

// Every line of the help, as either system tells it and whatever the code page setting (an unknown
// one is quoted back in full), fits in 79 columns; so does the greeting of a double-click start.
TEST(HelpTest, NoLineWiderThan79Columns) {
  const auto widest = [](const std::string& text, std::string& line) {
    size_t most = 0, start = 0;
    while (start < text.size()) {
      const size_t end = std::min(text.find('\n', start), text.size());
      size_t columns = 0;
      for (size_t i = start; i < end; ++i) columns += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      if (columns > most) {
        most = columns;
        line = text.substr(start, end - start);
      }
      start = end + 1;
    }
    return most;
  };
  std::string line;
  for (const std::string& setting :
       std::vector<std::string>{"", "65001", "1252", "b\xc3\xa4" "d " + std::string(200, 'x') + " " + std::string(70, 'y')}) {
    const EnvironmentFor env("MD5TWIN_ANSI_CODEPAGE", setting);
    for (const Habits& habits : {Habits{}, WindowsHabits()}) {
      const std::string help = HelpText(habits);
      EXPECT_LE(widest(help, line), 79u) << "MD5TWIN_ANSI_CODEPAGE=" << setting << ": " << line;
      EXPECT_EQ(help.back(), '\n');
    }
  }
  EXPECT_LE(widest(DoubleClickGreeting(), line), 79u) << line;
  // The setting is quoted back whole, however it had to be cut.
  const EnvironmentFor env("MD5TWIN_ANSI_CODEPAGE", std::string(100, 'z'));
  std::string joined;
  for (const char c : HelpText()) if (c != '\n' && c != ' ') joined += c;
  EXPECT_NE(joined.find(std::string(100, 'z')), std::string::npos);
}

// The column where an option's description starts, for each line that names options ("  -b, ..."
// or "      --tag ..."), in the help's order.
std::vector<std::pair<std::string, size_t>> DescriptionColumns(const std::string& help) {
  std::vector<std::pair<std::string, size_t>> columns;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const size_t names = line.find_first_not_of(' ');
    if (names == std::string::npos || (names != 2 && names != 6) || line[names] != '-') continue;
    const size_t gap = line.find("  ", names);
    if (gap == std::string::npos) continue;
    columns.emplace_back(line.substr(names, gap - names), line.find_first_not_of(' ', gap));
  }
  return columns;
}

// Windows' help has a line of four names for the help: every description there stands in one
// column. On Linux, md5sum's own layout: its last options in a column of their own.
TEST(HelpTest, DescriptionsInColumn) {
  for (const auto& [names, column] : DescriptionColumns(HelpText(WindowsHabits())))
    EXPECT_EQ(column, 24u) << names;
  for (const auto& [names, column] : DescriptionColumns(HelpText())) {
    const bool last = names == "--self-test" || names == "--help" || names == "--version";
    EXPECT_EQ(column, last ? 20u : 24u) << names;
  }
  EXPECT_EQ(DescriptionColumns(HelpText(WindowsHabits())).size(), DescriptionColumns(HelpText()).size());
}

#ifdef MD5TWIN_MAN_PAGE
// A line of roff as it reads: font changes dropped, "\-" a hyphen, ".B " no more than bold.
std::string Plain(std::string line) {
  if (line.starts_with(".B ")) line.erase(0, 3);
  std::string plain;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 2, "\\f") == 0 && i + 2 < line.size()) {
      i += 2;
    } else if (line.compare(i, 2, "\\-") == 0) {
      plain += '-';
      ++i;
    } else {
      plain += line[i];
    }
  }
  return plain;
}

// The man page names the options of the help, in its order and as Linux's help names them: an
// option added, renamed or taken away shows in both or in neither.
TEST(HelpTest, ManPageNamesTheOptionsOfTheHelp) {
  std::ifstream page(MD5TWIN_MAN_PAGE);
  ASSERT_TRUE(page) << MD5TWIN_MAN_PAGE;
  std::vector<std::string> man;
  bool inOptions = false, tagged = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    if (inOptions && tagged) man.push_back(Plain(line));
    tagged = line == ".TP";
  }
  std::vector<std::string> help;
  for (const auto& [names, column] : DescriptionColumns(HelpText())) help.push_back(names);
  EXPECT_EQ(man, help);
}
#endif

TEST(HelpTest, TellsTheFactsOfEachSystem) {
  const std::string posix = HelpText(), windows = HelpText(WindowsHabits());
  for (const char* fact : {"code page (GetACP), never the locale", "UTF-16, as Windows passes", "/?", "-h, -?,",
                           "wildcards", "not valid UTF-16 (it holds half\nof a surrogate pair"}) {
    EXPECT_EQ(posix.find(fact), std::string::npos) << fact;
    EXPECT_NE(windows.find(fact), std::string::npos) << fact;
  }
  for (const char* fact : {"LC_CTYPE", "UTF-8, whatever the locale"}) {
    EXPECT_NE(posix.find(fact), std::string::npos) << fact;
    EXPECT_EQ(windows.find(fact), std::string::npos) << fact;
  }
}

}  // namespace
