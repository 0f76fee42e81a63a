// One line of a checksum list, as md5sum writes it (or the BSD form that --tag writes):
//
//   <32 hex digits> <space or *><name>          e.g. "900150983cd24fb0d6963f7d28e17f72  abc.txt"
//   <32 hex digits> <name>                      the one-space layout of `md5 -r` and others
//   MD5 (<name>) = <32 hex digits>
//
// The blank after the digits may also be a tab. A line such as "<digits>  b" or "<digits> *c" fits both
// the first and the second layout (the name "b" or " b", "c" or "*c"), so the first line of a list that
// has one of the two shapes decides which layout the whole list is in: a line that fits the first
// layout decides for it, one that fits only the second for the second. Lines of the BSD form, and
// lines whose digits are not 32 hex digits, decide nothing.
//
// Either form may start with a backslash, meaning the name is escaped (\\, \n, \r). Leading blanks
// are skipped, a line starting with # is a comment, an empty line is ignored, and one carriage return
// at the end (a list written on another system) is dropped.
#pragma once

#include <string>
#include <string_view>

namespace md5twin::filework {

struct CheckLine {
  enum class Kind { Ignored, Malformed, Checksum };
  Kind kind = Kind::Ignored;
  std::string digest;  // 32 hex digits, lower case
  std::string name;    // unescaped
};

// The layout of the lines without "MD5 (", as far as a list has shown it.
enum class ListLayout { Undecided, TwoColumns, OneSpace };

// Parses a line without its terminating newline; `layout` starts as Undecided for each list and is
// updated by the line that decides it.
CheckLine ParseCheckLine(std::string_view line, ListLayout& layout);

}  // namespace md5twin::filework
