// The texts of --help and --version.
#pragma once

#include <string>

namespace md5twin::cli {

std::string HelpText();
std::string VersionText();

}  // namespace md5twin::cli
