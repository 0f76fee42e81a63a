// The texts of --help and --version.
#pragma once

#include <cstdint>
#include <string>

#include "filework/system.hpp"
#include "core/file_work.hpp"

namespace md5twin::cli {

// The help, telling the facts of the system the habits describe. No line is wider than 79 columns.
std::string HelpText(const Habits& habits = {});
// What a double-click start shows instead of waiting for input: what the program is and how to
// use it, and that a key closes the window.
std::string DoubleClickGreeting();
// The name of a code page ("UTF-8" for 65001), and the one --text takes without --codepage, with
// where it comes from, for --help and --verbose.
std::string CodePageName(int32_t codePage);
std::string CodePageTaken();
std::string VersionText();

}  // namespace md5twin::cli
