#include "core/help.hpp"

#include "platform/ansi.hpp"
#include "platform/errors.hpp"

namespace md5twin::cli {

std::string CodePageName(int32_t codePage) {
  switch (codePage) {
    case 874: return "Thai";
    case 932: return "Japanese";
    case 936: return "Simplified Chinese";
    case 949: return "Korean";
    case 950: return "Traditional Chinese";
    case 1250: return "Central European";
    case 1251: return "Cyrillic";
    case 1252: return "Western European";
    case 1253: return "Greek";
    case 1254: return "Turkish";
    case 1255: return "Hebrew";
    case 1256: return "Arabic";
    case 1257: return "Baltic";
    case 1258: return "Vietnamese";
    case platform::kUtf8CodePage: return "UTF-8";
    default: return "unknown";
  }
}

// The code page --text uses when no --codepage is given, with where it comes from.
std::string CodePageTaken() {
  try {
    const int32_t cp = platform::SystemAnsiCodePage();
    return std::to_string(cp) + " (" + CodePageName(cp) + "), from " + platform::SystemAnsiCodePageOrigin();
  } catch (const platform::RuntimeError& e) {
    return "none: " + e.Text();
  }
}

std::string HelpText() {
  return R"(Usage: md5twin [OPTION]... [FILE]...
  or:  md5twin --text TEXT [--text TEXT]... [--codepage N] [--verbose] [FILE]...
  or:  md5twin --self-test
Print or check MD5 (128-bit) checksums, as md5sum does; or show both of md5twin's digests of a text.

With no FILE, or when FILE is -, read standard input.
  -b, --binary          read in binary mode (the line gets '*' before the name)
  -c, --check           read checksums from the FILEs and check them
      --tag             create a BSD-style checksum
  -t                    read in text mode (default)
  -z, --zero            end each output line with NUL, not newline,
                          and disable file name escaping
  -j, --jobs=N          digest files on N threads, each with many files at
                          once (default: one per core; output stays in the
                          order of the arguments)

The following five options are useful only when verifying checksums:
      --ignore-missing  don't fail or report status for missing files
      --quiet           don't print OK for each successfully verified file
      --status          don't output anything, status code shows success
      --strict          exit non-zero for improperly formatted checksum lines
  -w, --warn            warn about improperly formatted checksum lines

Both digests of a text:
      --text=TEXT       print two lines for TEXT (UTF-8): its digest by the text
                          digest module, then by the digest object called by name,
                          each as 32 upper-case hex digits, computed over the
                          text's bytes in the ANSI code page; may be repeated.
                          Standard input is not read unless given as -.
      --codepage=N      ANSI code page for --text: 874, 932, 936, 949, 950,
                          1250-1258, or 65001 for UTF-8 (the bytes md5sum and
                          other Linux tools digest); default: the system's,
                          from the locale or MD5TWIN_ANSI_CODEPAGE; set
                          MD5TWIN_ANSI_CODEPAGE=65001 to make UTF-8 the default.
)" + std::string("                          Taken now: ") + CodePageTaken() + R"(
      --verbose         name the code page used for --text on standard error

      --self-test   check both engines against the known digests and exit
      --help        display this help and exit
      --version     output version information and exit

The sums are computed as described in RFC 1321. Progress is shown on standard
error for inputs over 64 MiB when standard error is a terminal.
When checking, the input should be a former output of this program or of md5sum.
The default mode is to print a line with: checksum, a space,
a character indicating input mode ('*' for binary, ' ' for text
or where binary is insignificant), and name for each FILE.

Note: There is no difference between binary mode and text mode here.
MD5 is broken for security: anyone can make two inputs with the same digest.
Use these digests against accidental damage only, never against tampering.

Exit status: 0 if all is well; 1 if a file could not be read, a check failed or
the command line is wrong; 2 if a --text is not valid UTF-8 or the code page is
unknown; 3 if the two digests of a text differ.
)";
}

std::string VersionText() {
  return std::string("md5twin ") + MD5TWIN_VERSION + R"(
Copyright (c) 2026 the md5twin developers.
License MIT: <https://opensource.org/license/mit>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";
}

}  // namespace md5twin::cli
