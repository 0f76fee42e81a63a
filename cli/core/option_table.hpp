// Every option of the command line, one row each: its names, its argument and its help. The parser
// (options.cpp) knows an option by these names, and the help (help.cpp) lists the options from these
// rows, in their order; what an option does is Apply's (options.cpp), and which options cannot stand
// together is Refusal's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/file_work.hpp"

namespace md5twin::cli {

enum class OptionId {
  Binary, Check, CodePage, Engine, Files0From, FilesFrom, Help, IgnoreMissing, Jobs, Quiet, Recursive, SelfTest,
  Status, Strict, Tag, Text, TextMode, Verbose, Version, Warn, Zero
};

// The parts of the help that list options, in the order it shows them.
enum class HelpGroup {
  General,   // for any run
  Checking,  // useful only when verifying checksums
  Text,      // both digests of a text
  Program,   // about md5twin itself: md5sum's last two, and the self-test
};

// Lines of an option's description in the help.
struct HelpLines {
  std::string_view lines{};       // '\n' between lines, none after the last
  bool Habits::*where = nullptr;  // shown only where this habit holds (or, with `holds` false, where it does not)
  bool holds = true;
  // Instead of `lines`: a line made each time the help is shown (it tells how this machine is set),
  // filled to the help's width.
  std::string (*made)() = nullptr;
};

struct OptionRow {
  OptionId id{};
  char letter = 0;              // -b; 0: none
  std::string_view name{};      // --binary; empty: none
  std::string_view argument{};  // what the help calls its argument (N, F); empty: it takes none
  HelpGroup group = HelpGroup::General;
  std::vector<HelpLines> help{};
  // Whole words that ask for the option too, where the system's own commands answer "/?"
  // (Habits::slashQuestionMarkHelps); never grouped with other letters. The help shows those that
  // start with "-" before the long name, the others after it.
  std::vector<std::string_view> systemWords{};
};

// The options, in the order of the help.
const std::vector<OptionRow>& OptionRows();

}  // namespace md5twin::cli
