// The reading of a check list's lines and the choice of its layout (filework/checkline).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filework/checkline.hpp"

namespace {

using namespace md5twin::filework;

// Each row is parsed on its own with the layout already fixed, so a line that only the one-space
// layout would take, such as the digits, one space and a, must come out malformed.
TEST(CheckLineTest, Forms) {
  const std::string hex = "900150983cd24fb0d6963f7d28e17f72";
  // The same digest in capitals; its row is compared with hex below, so the parser has to give
  // digests in small letters.
  const std::string HEX = "900150983CD24FB0D6963F7D28E17F72";
  struct Case {
    std::string line;
    CheckLine::Kind kind;
    std::string name;
  };
  using K = CheckLine::Kind;
  // In two columns a space or tab follows the digits, then a space or star, and the rest is the
  // name: " ** a" leaves "* a", three spaces and a leave " a". A backslash before the line turns
  // escapes on, so a\\b becomes a\b; without it a\b stays as written. In "MD5 (x) = y) = " the
  // name runs to the last closing bracket and gives "x) = y".
  const std::vector<Case> cases = {
      {hex + "  a b", K::Checksum, "a b"},
      {hex + " *a b", K::Checksum, "a b"},
      {hex + " ** a", K::Checksum, "* a"},
      {hex + "   a", K::Checksum, " a"},
      {hex + "\t a", K::Checksum, "a"},
      {hex + "\t*a", K::Checksum, "a"},
      {HEX + "  a", K::Checksum, "a"},
      {"\t " + hex + "  a", K::Checksum, "a"},
      {hex + "  a\r", K::Checksum, "a"},
      {hex + "  a\\b", K::Checksum, "a\\b"},
      {"\\" + hex + "  a\\\\b\\nc\\rd", K::Checksum, "a\\b\nc\rd"},
      {"MD5 (a b) = " + hex, K::Checksum, "a b"},
      {"MD5(a b)=" + hex, K::Checksum, "a b"},
      {"MD5 (a b)\t=\t" + hex, K::Checksum, "a b"},
      {"MD5 (x) = y) = " + hex, K::Checksum, "x) = y"},
      {"MD5 () = " + hex, K::Checksum, ""},
      {"\\MD5 (a\\\\b) = " + hex, K::Checksum, "a\\b"},
      {"", K::Ignored, ""},
      {"# comment", K::Ignored, ""},
      {"  # not a comment", K::Malformed, ""},
      {"   ", K::Malformed, ""},
      {hex + " a", K::Malformed, ""},
      {hex + "\ta", K::Malformed, ""},
      {hex + "  ", K::Malformed, ""},
      {hex, K::Malformed, ""},
      {hex.substr(1) + "  a", K::Malformed, ""},
      {hex + "0  a", K::Malformed, ""},
      {std::string("g") + hex.substr(1) + "  a", K::Malformed, ""},
      {"\\" + hex + "  a\\x", K::Malformed, ""},
      {"\\" + hex + "  a\\", K::Malformed, ""},
      {"MD5  (a) = " + hex, K::Malformed, ""},
      {"MD5\t(a) = " + hex, K::Malformed, ""},
      {"SHA1 (a) = " + hex, K::Malformed, ""},
      {"md5 (a) = " + hex, K::Malformed, ""},
      {"MD5 (a = " + hex, K::Malformed, ""},
      {"MD5 (a) = " + hex + " ", K::Malformed, ""},
      {"MD5 (a) " + hex, K::Malformed, ""},
  };
  // Each line as the first of a list whose layout an earlier line has set to md5sum's own.
  for (const Case& c : cases) {
    // Set anew for each row, since the parser can change the layout it is given.
    ListLayout layout = ListLayout::TwoColumns;
    const CheckLine r = ParseCheckLine(c.line, layout);
    EXPECT_EQ(layout, ListLayout::TwoColumns) << c.line;
    EXPECT_EQ(r.kind, c.kind) << c.line;
    // The empty names of ignored and malformed rows are fillers and are not compared; the one of
    // "MD5 () = " is.
    if (c.kind == K::Checksum) {
      EXPECT_EQ(r.name, c.name) << c.line;
      EXPECT_EQ(r.digest, hex) << c.line;
    }
  }
}

// The first line of a list that fits either md5sum's layout or the one-space layout decides which one
// the list is in; later lines are read in that layout only.
TEST(CheckLineTest, FirstFittingLineDecidesTheLayout) {
  const std::string hex = "900150983cd24fb0d6963f7d28e17f72";
  using K = CheckLine::Kind;
  using L = ListLayout;
  struct Step {
    std::string line;
    K kind;
    std::string name;
  };
  struct Case {
    const char* label;
    std::vector<Step> lines;
    L decided;
  };
  // In " a" no space or star follows the first space, so only one space fits, and "  b" then names
  // " b". Digits and two spaces leave an empty name in two columns but " " in one space, so they
  // decide too; digits and one space leave no name either way and decide nothing. A bad escape
  // lies in the name, behind separators that have already settled the layout, so " dd" is
  // malformed after it.
  const std::vector<Case> cases = {
      {"one space",
       {{hex + " a", K::Checksum, "a"},
        {hex + "  b", K::Checksum, " b"},
        {hex + " *c", K::Checksum, "*c"},
        {hex + "  ", K::Checksum, " "},
        {hex + "\tdd", K::Checksum, "dd"}},
       L::OneSpace},
      {"two columns",
       {{hex + "  a", K::Checksum, "a"},
        {hex + " dd", K::Malformed, ""},
        {hex + " *c", K::Checksum, "c"},
        {hex + "  ", K::Malformed, ""}},
       L::TwoColumns},
      {"ambiguous first line reads as two columns",
       {{hex + "  b", K::Checksum, "b"}, {hex + " a", K::Malformed, ""}},
       L::TwoColumns},
      {"a lone space can only be a one-space name",
       {{hex + "  ", K::Checksum, " "}, {hex + "  b", K::Checksum, " b"}},
       L::OneSpace},
      {"tab after the digits",
       {{hex + "\tdd", K::Checksum, "dd"}, {hex + "\t a", K::Checksum, " a"}},
       L::OneSpace},
      {"comments, junk, bad digits and BSD lines decide nothing",
       {{"# " + hex + " a", K::Ignored, ""},
        {"junk", K::Malformed, ""},
        {hex.substr(1) + " a", K::Malformed, ""},
        {std::string(1, 'g').append(hex, 1) + "  a", K::Malformed, ""},
        {hex + " ", K::Malformed, ""},
        {"MD5 (x) = " + hex, K::Checksum, "x"},
        {hex + " a", K::Checksum, "a"}},
       L::OneSpace},
      {"a line with a bad escape still decides",
       {{"\\" + hex + "  a\\x", K::Malformed, ""}, {hex + " dd", K::Malformed, ""}},
       L::TwoColumns},
      {"escaped one-space line",
       {{"\\" + hex + " d\\\\d", K::Checksum, "d\\d"}, {hex + "  a", K::Checksum, " a"}},
       L::OneSpace},
  };
  for (const Case& c : cases) {
    // One layout for the whole list, declared outside the loop over its lines, because each step
    // is read by what the earlier ones decided.
    ListLayout layout = ListLayout::Undecided;
    for (const Step& step : c.lines) {
      const CheckLine r = ParseCheckLine(step.line, layout);
      EXPECT_EQ(r.kind, step.kind) << c.label << ": " << step.line;
      if (step.kind == K::Checksum) {
        EXPECT_EQ(r.name, step.name) << c.label << ": " << step.line;
      }
    }
    EXPECT_EQ(layout, c.decided) << c.label;
  }
}

}  // namespace
