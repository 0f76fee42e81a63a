// md5twin's exit codes.
#pragma once

namespace md5twin::cli::exit_code {

inline constexpr int kOk = 0;
// A file could not be read, a check failed, or the command line is wrong (as md5sum).
inline constexpr int kFailure = 1;
// A --text is not valid UTF-8, or the code page is unknown.
inline constexpr int kBadText = 2;
// The two digests of a text differ.
inline constexpr int kDigestsDiffer = 3;

}  // namespace md5twin::cli::exit_code
