/*
 * Builds the rows on the first call and hands out the same ones by reference from then on, so the
 * parser and the help work from one table. Wording that depends on the system is stored as
 * neighbouring pieces that name the same habit with opposite `holds`: one of the two applies, and
 * pieces without a habit apply everywhere. A sentence may therefore run on from one piece into the
 * next, and both variants must lead into the same continuation. Text that can't be fixed when the
 * table is built comes from a function instead.
 */
#include "core/option_table.hpp"

#include "core/help.hpp"

namespace md5twin::cli {
namespace {

// Given to the table as a function, not as a finished string: the rows are built once, while the
// code page can still change with the environment or a call to SetSystemAnsiCodePage.
// CodePageTaken turns a failed lookup into words beginning "none: ", so the help can be shown on a
// machine without a usable code page. For 1252 the line starts "Taken now: 1252 (Western
// European), from ".
std::string CodePageTakenNow() { return "Taken now: " + CodePageTaken(); }

}  // namespace

// A description's lines are at most 53 columns wide: the help indents all but the first by 26.
const std::vector<OptionRow>& OptionRows() {
  using G = HelpGroup;
  using Id = OptionId;
  // Lookups in the parser return pointers into this vector, which stay valid because it is const
  // and lives as long as the program. A letter must belong to one row only, since the first match
  // wins. A new long name can make an abbreviation ambiguous: "--ver" already fits both verbose
  // and version, while "--verb" fits one; a name typed in full is taken even when a longer one
  // starts with it. A non-empty `argument` is also what makes the parser take a value, so it is
  // more than a label for the help.
  static const std::vector<OptionRow> rows = {
      {.id = Id::Binary, .letter = 'b', .name = "binary",
       .help = {{"read in binary mode (the line gets '*' before the name)"}}},
      {.id = Id::Check, .letter = 'c', .name = "check",
       .help = {{"read checksums from the FILEs and check them"}}},
      {.id = Id::Tag, .name = "tag",
       .help = {{"create a BSD-style checksum"}}},
      // md5sum's --text is taken by the text digest: text mode keeps only its letter.
      {.id = Id::TextMode, .letter = 't',
       .help = {{"read in text mode (default)"}}},
      {.id = Id::Zero, .letter = 'z', .name = "zero",
       .help = {{"end each output line with NUL, not newline,\n"
                 "and disable file name escaping"}}},
      {.id = Id::Recursive, .letter = 'r', .name = "recursive",
       .help = {{"digest every regular file in a FILE that is a\n"
                 "folder, and below it, in the byte order of the\n"
                 "names; links to folders, FIFOs, sockets and\n"
                 "devices are skipped (--verbose names them)"}}},
      {.id = Id::Files0From, .name = "files0-from", .argument = "F",
       .help = {{"digest the files named in F, separated by NUL bytes\n"
                 "(as find -print0 writes them); F - reads the names\n"
                 "from standard input; no FILE besides"}}},
      {.id = Id::FilesFrom, .name = "files-from", .argument = "F",
       .help = {{"the same with one name per line (as dir /b or ls\n"
                 "write them; CR LF ends a line too, an empty line\n"
                 "is skipped)"}}},
      {.id = Id::Jobs, .letter = 'j', .name = "jobs", .argument = "N",
       .help = {{"digest files on up to N threads (at most twice the\n"
                 "cores, and one per two files), each with many\n"
                 "files at once, the largest first (default: one\n"
                 "per core; output stays in the order of the\n"
                 "arguments)"}}},
      {.id = Id::Engine, .name = "engine", .argument = "ENGINE",
       .help = {{"how files are digested: native (default, plain\n"
                 "32-bit MD5 at the machine's speed), class1 (the\n"
                 "arithmetic of --text's second digest),\n"
                 "or both (each file by both; when they differ,\n"
                 "no line, a message with both digests, exit 3)"}}},
      {.id = Id::Verbose, .name = "verbose",
       .help = {{"say on standard error which engine, instruction\n"
                 "set, threads and lanes digest the files (and,\n"
                 "with --text, the code page)"}}},

      {.id = Id::IgnoreMissing, .name = "ignore-missing", .group = G::Checking,
       .help = {{"don't fail or report status for missing files"}}},
      {.id = Id::Quiet, .name = "quiet", .group = G::Checking,
       .help = {{"don't print OK for each successfully verified file"}}},
      {.id = Id::Status, .name = "status", .group = G::Checking,
       .help = {{"don't output anything, status code shows success"}}},
      {.id = Id::Strict, .name = "strict", .group = G::Checking,
       .help = {{"exit non-zero for improperly formatted checksum lines"}}},
      {.id = Id::Warn, .letter = 'w', .name = "warn", .group = G::Checking,
       .help = {{"warn about improperly formatted checksum lines"}}},

      {.id = Id::Text, .name = "text", .argument = "TEXT", .group = G::Text,
       .help = {{"print two lines for TEXT (UTF-16, as Windows passes\n"
                 "arguments): its digest by each of md5twin's two\n"
                 "independent MD5 implementations, each as 32",
                 &Habits::utf16Arguments, true},
                {"print two lines for TEXT (UTF-8, whatever the locale):\n"
                 "its digest by each of md5twin's two independent\n"
                 "MD5 implementations, each as 32",
                 &Habits::utf16Arguments, false},
                {"upper-case hex digits, computed over the text's\n"
                 "bytes in the ANSI code page; may be repeated.\n"
                 "Standard input is not read unless given as -."}}},
      {.id = Id::CodePage, .name = "codepage", .argument = "N", .group = G::Text,
       .help = {{"ANSI code page for --text: 874, 932, 936, 949, 950,\n"
                 "1250-1258, or 65001 for UTF-8 (the bytes md5sum and\n"
                 "other Linux tools digest). Default: the one"},
                {"MD5TWIN_ANSI_CODEPAGE names, else the system's ANSI\n"
                 "code page (GetACP), never the locale's;",
                 &Habits::codePageFromSystem, true},
                {"MD5TWIN_ANSI_CODEPAGE names, else the locale's\n"
                 "(LC_ALL, LC_CTYPE, LANG);",
                 &Habits::codePageFromSystem, false},
                {"MD5TWIN_ANSI_CODEPAGE=65001 makes UTF-8 the default."},
                {.made = CodePageTakenNow}}},

      {.id = Id::SelfTest, .name = "self-test", .group = G::Program,
       .help = {{"check every engine against the known digests and exit"}}},
      // Windows' own commands answer /?, and many ported ones -h or -?.
      {.id = Id::Help, .name = "help", .group = G::Program,
       .help = {{"display this help and exit"}}, .systemWords = {"-h", "-?", "/?"}},
      {.id = Id::Version, .name = "version", .group = G::Program,
       .help = {{"output version information and exit"}}},
  };
  // The same vector on each call; the language makes its first construction happen once even when
  // threads call together.
  return rows;
}

}  // namespace md5twin::cli
