// How the command line meets its user on a system, and how names are spelled there: every rule that
// differs between the systems, in one place. The system says which hold (System::CommandLineHabits);
// the entry point sets them once, before anything is written. The defaults are a POSIX system's,
// where the shell expands wildcards and everything else follows GNU tools.
#pragma once

namespace md5twin::filework {

struct Habits {
  // The shell hands * and ? over as typed, and the program expands them in FILE operands.
  bool expandsWildcards = false;
  // "/?" asks for the help, as it does of the system's own commands.
  bool slashQuestionMarkHelps = false;
  // Arguments reach the program as UTF-16 (and are taken as UTF-8 from there), whatever the locale.
  bool utf16Arguments = false;
  // The ANSI code page is a setting of the system (GetACP), not of the locale.
  bool codePageFromSystem = false;
  // A backslash is the path separator and never part of a file name's own characters (Windows):
  // a name is written with its backslashes as they are, a message needs no quotes for them, and a
  // walk joins names with it. A name holding a newline or a carriage return is still escaped, its
  // backslashes with it.
  bool backslashSeparates = false;
  // Names are UTF-8 whatever the C locale says (on Windows they come from UTF-16): which characters
  // can be shown in a message is judged by UTF-8, not by the locale.
  bool utf8Names = false;
};

// The habits names are written by; POSIX's until set.
void SetHabits(const Habits& habits);
const Habits& CurrentHabits();

}  // namespace md5twin::filework
