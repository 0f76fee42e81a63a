// Wildcards in FILE operands, where the shell hands them over as typed and the program expands
// them itself (Windows). Only the last part of an operand is a pattern: "sub\*.txt" stands for the
// entries of sub that match *.txt, each written as "sub\" and its name; a * or ? in a folder part
// makes no pattern (no name holds one, so such an operand names no file). The system matches (the
// way its own listing does); here the matches are put in order, the hidden ones left out, and a
// pattern that matches nothing stays as typed, to be reported as a missing file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filework/system.hpp"

namespace md5twin::filework {

// Where the last part of a name starts: after its last slash or backslash, or after a drive ("C:").
size_t LastPartStart(std::string_view name);

// Whether the last part of `name` holds * or ?. The ? of the \\?\ prefix is no wildcard.
bool IsWildcardPattern(std::string_view name);
// Whether any part of `name` does: then it names no file where names cannot hold them.
bool HoldsWildcard(std::string_view name);

// The names `operand` stands for: the operand itself when it is no pattern or matches nothing
// that a plain listing shows (no hidden entry, neither "." nor ".."), else the matches sorted by
// name, case-insensitively (names equal but for case by their bytes), each after the operand's
// folder part as typed.
std::vector<std::string> ExpandOperand(const std::string& operand, System& system);

// Every operand expanded in turn, in the order given.
std::vector<std::string> ExpandOperands(const std::vector<std::string>& operands, System& system);

}  // namespace md5twin::filework
