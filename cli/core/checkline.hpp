// One line of a checksum list, as md5sum writes it (or the BSD form that --tag writes):
//
//   <32 hex digits> <space or *><name>          e.g. "900150983cd24fb0d6963f7d28e17f72  abc.txt"
//   MD5 (<name>) = <32 hex digits>
//
// Either form may start with a backslash, meaning the name is escaped (\\, \n, \r). Leading blanks
// are skipped, a line starting with # is a comment, an empty line is ignored, and one carriage return
// at the end (a list written on another system) is dropped.
#pragma once

#include <string>
#include <string_view>

namespace md5twin::cli {

struct CheckLine {
  enum class Kind { Ignored, Malformed, Entry };
  Kind kind = Kind::Ignored;
  std::string digest;  // 32 hex digits, lower case
  std::string name;    // unescaped
};

// Parses a line without its terminating newline.
CheckLine ParseCheckLine(std::string_view line);

}  // namespace md5twin::cli
