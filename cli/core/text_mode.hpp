// Both digests of each --text, one line each.
#pragma once

#include "core/context.hpp"

namespace md5twin::cli {

enum class TextResult { Agree, BadInput, Disagree };

// Prints both digests of every --text in the code page in force (--codepage, or the system's).
TextResult DigestTexts(const Context& context);

}  // namespace md5twin::cli
