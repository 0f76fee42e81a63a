/*
 * Builds the texts the command line prints about itself, as strings; nothing here writes to a
 * console. HelpText joins fixed paragraphs with lines made from the option table, and the Habits
 * it is given choose between wordings and decide which option names and descriptions appear. For
 * each group, OptionLines finds the description column, sets the names before it and adds the
 * row's own lines, or a text made during the call and wrapped by Filled.
 */
#include "core/help.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/option_table.hpp"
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
    // A page not listed is no error here, so CodePageTaken can still show its number, as in "437
    // (unknown), from ...".
    default: return "unknown";
  }
}

// The code page --text uses when no --codepage is given, with where it comes from.
std::string CodePageTaken() {
  // A run-time error while finding the system's page becomes part of the text, so the help can
  // still be printed without one.
  try {
    const int32_t cp = platform::SystemAnsiCodePage();
    return std::to_string(cp) + " (" + CodePageName(cp) + "), from " + platform::SystemAnsiCodePageOrigin();
  } catch (const platform::RuntimeError& e) {
    return "none: " + e.Text();
  }
}

namespace {

// Used by Filled alone: the fixed paragraphs and the table's literal lines are copied as they
// stand, so their breaks must be kept within this width by hand.
constexpr size_t kHelpWidth = 79;

// The columns a text takes on a terminal: one per character (a UTF-8 continuation byte adds none).
size_t Columns(std::string_view text) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx: "é" is C3 A9, and A9 & C0 is 80, so the two bytes
  // count as one column.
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
    // Two spaces in a row give an empty word here, so runs of spaces shrink to one.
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
      // The word is tried again on the fresh line; just a word that does not fit there either goes
      // on to be cut.
      if (!lineEmpty) {
        out += "\n" + margin;
        used = indent;
        lineEmpty = true;
        continue;
      }
      // With an indent of 26 the room is 53, so a word of 60 columns is cut into 53 and 7.
      // Continuation bytes go with their first byte, which keeps each part valid UTF-8. The indent
      // must be less than kHelpWidth: at 79 the room is 0, the cut takes nothing and the loop does
      // not end.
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

std::vector<const OptionRow*> RowsOf(HelpGroup group) {
  // The pointers lead into the table itself, so it must outlive them; rows keep the table's order,
  // which is the order in the help.
  std::vector<const OptionRow*> rows;
  for (const OptionRow& row : OptionRows())
    if (row.group == group) rows.push_back(&row);
  return rows;
}

std::string CountWord(size_t n) {
  // The index is the number: 0 gives "no", 10 gives "ten", and from 11 on digits are used.
  static constexpr std::array<const char*, 11> kWords = {"no",  "one",   "two",   "three", "four", "five",
                                                         "six", "seven", "eight", "nine",  "ten"};
  return n < kWords.size() ? kWords[n] : std::to_string(n);
}

// The names of an option as the help shows them ("  -j, --jobs=N", "      --tag"): the short
// forms first, from the third column, and the long ones in a column of their own.
std::string Names(const OptionRow& row, const Habits& habits) {
  std::vector<std::string> shortForms, longForms;
  if (row.letter != 0) shortForms.push_back(std::string("-") + row.letter);
  if (!row.name.empty())
    longForms.push_back("--" + std::string(row.name) + (row.argument.empty() ? "" : "=") + std::string(row.argument));
  // These extra names are shown just where the system takes them. One that starts with "-" joins
  // the short forms, another, such as "/?", the long ones.
  if (habits.slashQuestionMarkHelps)
    for (const std::string_view word : row.systemWords)
      (word.starts_with("-") ? shortForms : longForms).emplace_back(word);
  // Four spaces stand in for a missing "-j, ", so that long names line up. Each form brings its
  // own ", ", and the last two characters are dropped at the end: "-j, --jobs=N, " becomes "  -j,
  // --jobs=N".
  std::string names = shortForms.empty() ? "    " : "";
  for (const std::string& form : shortForms) names += form + ", ";
  for (const std::string& form : longForms) names += form + ", ";
  return "  " + names.substr(0, names.size() - 2);
}

// Where the descriptions of a group start: md5sum's columns, 24, and 20 for its last options
// unless a name there (where the help has more names for it) needs the column of the options above.
size_t DescriptionColumn(HelpGroup group, const Habits& habits) {
  // Column 20 needs names of at most 18 columns, for a gap of two. A single longer one moves the
  // whole group to 24, so its descriptions stay aligned.
  if (group != HelpGroup::Program) return 24;
  for (const OptionRow* row : RowsOf(group))
    if (Columns(Names(*row, habits)) + 2 > 20) return 24;
  return 20;
}

// The lines of the help for a group's options: names, and the description beside them; its
// further lines two columns further in.
std::string OptionLines(HelpGroup group, const Habits& habits) {
  const size_t column = DescriptionColumn(group, habits);
  const std::string further(column + 2, ' ');
  std::string text;
  for (const OptionRow* row : RowsOf(group)) {
    const std::string names = Names(*row, habits);
    // At column 24, names of 14 columns get 10 spaces. Longer names than 22 still get two, and the
    // min keeps the unsigned subtraction from wrapping.
    std::string lines = names + std::string(column - std::min(column - 2, Columns(names)), ' ');
    bool first = true;
    for (const HelpLines& help : row->help) {
      // `where` points to a member of Habits: the entry is shown if that habit equals `holds`, and
      // under any habits if the pointer is null.
      if (help.where != nullptr && habits.*help.where != help.holds) continue;
      // Filled writes its own margin and `first` stays as it is, so a made text belongs after a
      // literal line of its row; put first, it would run on from the names.
      if (help.made != nullptr) {
        lines += Filled(help.made(), further.size());
        continue;
      }
      // The <= lets an empty string still give one line, which ends the names' line. "a\nb" gives
      // ends 1 and 3, then `at` is 4 and the loop stops; a trailing newline would add a blank
      // line.
      for (size_t at = 0; at <= help.lines.size();) {
        const size_t end = std::min(help.lines.find('\n', at), help.lines.size());
        lines += (first ? "" : further) + std::string(help.lines.substr(at, end - at)) + "\n";
        first = false;
        at = end + 1;
      }
    }
    text += lines;
  }
  return text;
}

}  // namespace

std::string HelpText(const Habits& habits) {
  // Everything between the raw string's delimiters is printed, so line breaks and leading spaces
  // in these paragraphs are part of the output.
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
  text += OptionLines(HelpGroup::General, habits);
  // The number is counted from the table, so adding a row to the group keeps this sentence right.
  text += "\nThe following " + CountWord(RowsOf(HelpGroup::Checking).size()) +
          " options are useful only when verifying checksums:\n";
  text += OptionLines(HelpGroup::Checking, habits);
  text += "\nBoth digests of a text:\n";
  text += OptionLines(HelpGroup::Text, habits);
  text += '\n';
  text += OptionLines(HelpGroup::Program, habits);
  text += R"(

The sums are computed as described in RFC 1321. When standard error is a
terminal, it shows the progress of a run of many files, or of one over 64 MiB.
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
  // Exit code 2 is told in terms of the encoding in which this system hands over its arguments.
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
  // The std::string comes first because two string literals cannot be joined with +. The raw text
  // opens with a newline, which ends the version's line.
  return std::string("md5twin ") + MD5TWIN_VERSION + R"(
Copyright (c) 2026 the md5twin developers.
License MIT: <https://opensource.org/license/mit>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";
}

}  // namespace md5twin::cli
