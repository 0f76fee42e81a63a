// How the command line meets its user on a system, and how names are spelled there: every rule that
// differs between the systems, in one place. The system says which hold (System::CommandLineHabits);
// a run takes them from there once and hands them to whatever writes, reads or joins a name. The
// defaults are a POSIX system's, where the shell expands wildcards and everything else follows GNU
// tools.
#pragma once

#include <string>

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
  // A name read from a list (-c, --files0-from) that is no UTF-8 was written by an older tool in the
  // ANSI code page (the one --text uses), and is read in it (see NameFromList).
  bool ansiListNames = false;
  // A message shows what cannot be shown as <XX> (a byte that is no UTF-8) or <U+XXXX> (a control
  // character, a lone surrogate), which cmd and PowerShell users read, not in bash's $'\ooo'. The
  // system's names never hold < or >.
  bool markedUnshowable = false;
};

// A name read from a list as the program names files: where the habits say so, a name that is no
// UTF-8 becomes the UTF-8 of its characters in the ANSI code page, when it is text there; any other
// name stays as it is.
std::string NameFromList(std::string name, const Habits& habits);

}  // namespace md5twin::filework
