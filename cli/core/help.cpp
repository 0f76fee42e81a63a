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

namespace {

constexpr size_t kHelpWidth = 79;

// The columns a text takes on a terminal: one per character (a UTF-8 continuation byte adds none).
size_t Columns(std::string_view text) {
  size_t n = 0;
  for (const char b : text) n += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
  return n;
}

// `text` after `indent` spaces, filled to the help's width at its spaces; a line that goes on is
// indented alike. A word too long for a whole line is cut.
std::string Filled(std::string_view text, size_t indent) {
  const std::string margin(indent, ' ');
  std::string out = margin;
  size_t used = indent;
  bool lineEmpty = true;
  size_t at = 0;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    std::string_view word = text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    at = space == std::string_view::npos ? text.size() : space + 1;
    if (word.empty()) continue;
    while (!word.empty()) {
      const size_t room = kHelpWidth - used - (lineEmpty ? 0 : 1);
      if (Columns(word) <= room) {
        if (!lineEmpty) out += ' ';
        out += word;
        used += (lineEmpty ? 0 : 1) + Columns(word);
        lineEmpty = false;
        break;
      }
      if (!lineEmpty) {
        out += "\n" + margin;
        used = indent;
        lineEmpty = true;
        continue;
      }
      size_t cut = 0, columns = 0;  // as many whole characters as fit
      while (cut < word.size() && columns < room) {
        ++columns;
        ++cut;
        while (cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) ++cut;
      }
      out += std::string(word.substr(0, cut)) + "\n" + margin;
      word.remove_prefix(cut);
    }
  }
  return out + "\n";
}

}  // namespace

std::string HelpText(const Habits& habits) {
  std::string text = R"(Usage: md5twin [OPTION]... [FILE]...
  or:  md5twin --text TEXT [--text TEXT]... [OPTION]... [FILE]...
  or:  md5twin --self-test
Print or check MD5 (128-bit) checksums, as md5sum does; or show both of
md5twin's digests of a text.

With no FILE, or when FILE is -, read standard input.
)";
  if (habits.expandsWildcards)
    text += R"(A FILE may hold the wildcards * and ? in its last part (*.txt, sub\*.iso):
md5twin expands them, sorted by name, leaving out hidden and system files as
dir does; a pattern that matches nothing is reported as a missing file.
)";
  text += R"(  -b, --binary          read in binary mode (the line gets '*' before the name)
  -c, --check           read checksums from the FILEs and check them
      --tag             create a BSD-style checksum
  -t                    read in text mode (default)
  -z, --zero            end each output line with NUL, not newline,
                          and disable file name escaping
  -r, --recursive       digest every regular file in a FILE that is a
                          folder, and below it, in the byte order of the
                          names; links to folders, FIFOs, sockets and
                          devices are skipped (--verbose names them)
      --files0-from=F   digest the files named in F, separated by NUL bytes
                          (as find -print0 writes them); F - reads the names
                          from standard input; no FILE besides
      --files-from=F    the same with one name per line (as dir /b or ls
                          write them; CR LF ends a line too, an empty line
                          is skipped)
  -j, --jobs=N          digest files on up to N threads (at most twice the
                          cores, and one per two files), each with many
                          files at once, the largest first (default: one
                          per core; output stays in the order of the
                          arguments)
      --engine=ENGINE   how files are digested: native (default, plain
                          32-bit MD5 at the machine's speed), class1 (the
                          arithmetic of --text's second digest),
                          or both (each file by both; when they differ,
                          no line, a message with both digests, exit 3)
      --verbose         say on standard error which engine, instruction
                          set, threads and lanes digest the files (and,
                          with --text, the code page)

The following five options are useful only when verifying checksums:
      --ignore-missing  don't fail or report status for missing files
      --quiet           don't print OK for each successfully verified file
      --status          don't output anything, status code shows success
      --strict          exit non-zero for improperly formatted checksum lines
  -w, --warn            warn about improperly formatted checksum lines

Both digests of a text:
)";
  text += habits.utf16Arguments ? R"(      --text=TEXT       print two lines for TEXT (UTF-16, as Windows passes
                          arguments): its digest by each of md5twin's two
                          independent MD5 implementations, each as 32
)"
                                : R"(      --text=TEXT       print two lines for TEXT (UTF-8, whatever the locale):
                          its digest by each of md5twin's two independent
                          MD5 implementations, each as 32
)";
  text += R"(                          upper-case hex digits, computed over the text's
                          bytes in the ANSI code page; may be repeated.
                          Standard input is not read unless given as -.
      --codepage=N      ANSI code page for --text: 874, 932, 936, 949, 950,
                          1250-1258, or 65001 for UTF-8 (the bytes md5sum and
                          other Linux tools digest). Default: the one
)";
  text += habits.codePageFromSystem ? R"(                          MD5TWIN_ANSI_CODEPAGE names, else the system's ANSI
                          code page (GetACP), never the locale's;
)"
                                    : R"(                          MD5TWIN_ANSI_CODEPAGE names, else the locale's
                          (LC_ALL, LC_CTYPE, LANG);
)";
  text += R"(                          MD5TWIN_ANSI_CODEPAGE=65001 makes UTF-8 the default.
)";
  text += Filled("Taken now: " + CodePageTaken(), 26);
  text += R"(
      --self-test   check every engine against the known digests and exit
)";
  text += habits.slashQuestionMarkHelps ? "  -h, -?, --help, /?  display this help and exit\n"
                                        : "      --help        display this help and exit\n";
  text += R"(      --version     output version information and exit

The sums are computed as described in RFC 1321. Progress is shown on standard
error for inputs over 64 MiB when standard error is a terminal.
MD5TWIN_ISA=sse2 (or baseline), avx2 or avx512 (or avx-512), in any case,
limits the instruction set the lanes use (default: the widest the processor
runs).
A list of a whole tree, and its check later on, from the same folder:
)";
  text += habits.utf16Arguments ? R"(  md5twin -r Photos > Photos.md5      md5twin -c Photos.md5
Names are written with \ as typed; to check such a list on Linux, turn each
\ into / first.
)"
                                : R"(  md5twin -r Photos > Photos.md5      md5twin -c Photos.md5
  find . -type f -print0 | md5twin --files0-from=- > all.md5
)";
  text += R"(When checking, the input should be a former output of this program or of
md5sum. A list may start with a byte-order mark: UTF-8, UTF-16LE or UTF-16BE.
The default mode is to print a line with: checksum, a space,
a character indicating input mode ('*' for binary, ' ' for text
or where binary is insignificant), and name for each FILE.

Note: There is no difference between binary mode and text mode here.
MD5 is broken for security: anyone can make two inputs with the same digest.
Use these digests against accidental damage only, never against tampering.

Exit status: 0 if all is well; 1 if a file could not be read, a check failed or
the command line is wrong; )";
  text += habits.utf16Arguments ? R"(2 if a --text is not valid UTF-16 (it holds half
of a surrogate pair, which Windows lets through but no text has) or the code
page is unknown; 3 if the two digests of a text (or, with --engine both, of a
file) differ.
)"
                                : R"(2 if a --text is not valid UTF-8 or the code page is
unknown; 3 if the two digests of a text (or, with --engine both, of a file)
differ.
)";
  return text;
}

std::string DoubleClickGreeting() {
  return "md5twin prints and checks MD5 digests of files, as md5sum does on Linux.\n"
         "It is a command-line program: in cmd.exe or PowerShell, type md5twin --help\n"
         "Press any key to close this window.\n";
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
