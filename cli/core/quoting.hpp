// How file names appear in what the program writes.
//
// In a digest line, a name holding a backslash, a newline or a carriage return is written with these
// three escaped (\\, \n, \r) and the whole line then starts with a backslash, so that every name fits
// on one line and the line can be read back. In a message on standard error, a name is quoted the way
// a shell would need it, so that it can be pasted back into a command: no quotes when none are
// needed, 'single quotes' in general, "double quotes" for a name whose only awkward character is a
// single quote, and $'\ooo' for bytes that cannot be shown (judged by the locale's character set),
// or, where the habits say so (Windows), <XX> and <U+XXXX> inside the quotes.
#pragma once

#include <string>
#include <string_view>

#include "filework/habits.hpp"
#include "core/file_work.hpp"

namespace md5twin::cli {

// Whether a digest line for this name needs escaping (it holds \, newline or carriage return; only
// the last two where the habits say a backslash separates folders).
bool NeedsLineEscape(std::string_view name, const Habits& habits);
// The name with \, newline and carriage return escaped (the caller writes the leading backslash).
std::string EscapeName(std::string_view name);

// The name quoted for a message, judged by the current C locale (LC_CTYPE), or by UTF-8 where the
// habits say names are UTF-8.
std::string QuoteForMessage(std::string_view name, const Habits& habits);
// The same, always inside quotes: 'name', as GNU tools quote an operand in "extra operand 'x'".
std::string QuoteAlways(std::string_view name, const Habits& habits);

}  // namespace md5twin::cli
