// The texts of --help and --version.
#pragma once

#include <cstdint>
#include <string>

namespace md5twin::cli {

std::string HelpText();
// The name of a code page ("UTF-8" for 65001), and the one --text takes without --codepage, with
// where it comes from, for --help and --verbose.
std::string CodePageName(int32_t codePage);
std::string CodePageTaken();
std::string VersionText();

}  // namespace md5twin::cli
