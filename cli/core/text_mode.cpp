/*
 * Checks all the texts, settles the code page, then digests the texts in order and compares each
 * pair of digests. Digests go to standard output, messages to standard error. An invalid text or
 * an unusable code page stops the run before any digest is printed, while a failure on one text is
 * recorded and the next still runs.
 */
#include "core/text_mode.hpp"

#include "core/help.hpp"
#include "core/quoting.hpp"
#include "core/text_digests.hpp"
#include "filework/reason.hpp"
#include "platform/ansi.hpp"
#include "platform/errors.hpp"
#include "platform/text.hpp"

namespace md5twin::cli {
namespace {

// How many characters of `text` the code page `codePage` cannot write: each is digested as "?".
size_t Unwritable(const platform::Text& text, int32_t codePage) {
  const platform::AnsiTable& table = platform::AnsiTable::For(codePage);
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const platform::CharBytes b = table.CharAt(text, i);
    // A question mark that is really in the text gives the same single byte, so it is left out:
    // "a?" counts 0.
    if (text[i] != u'?' && b.length == 1 && b.bytes[0] == '?') ++n;
    i += b.units;
  }
  return n;
}

}  // namespace

TextResult DigestTexts(const Context& c) {
  const Options& o = c.options;
  for (const std::string& t : o.texts) {
    if (!platform::IsValidUtf8(t)) {
      // On Windows the text came as UTF-16, where only half a surrogate pair has no UTF-8 form.
      const bool utf16 = c.habits.utf16Arguments;
      c.console.Err(Prefix() + "--text " + QuoteForMessage(t, c.habits) +
                    (utf16 ? ": not valid UTF-16 (half of a surrogate pair)\n" : ": not valid UTF-8\n"));
      return TextResult::BadInput;
    }
  }
  try {
    // Must come before the first digest: DigestText takes no code page and relies on the one in
    // force.
    if (o.codePage) platform::SetSystemAnsiCodePage(*o.codePage);
    const int32_t cp = platform::SystemAnsiCodePage();
    if (o.verbose)
      c.console.Err(Prefix() + "--text: code page " + std::to_string(cp) + " (" + CodePageName(cp) + "), " +
                    (o.codePage ? std::string("from --codepage") : "from " + platform::SystemAnsiCodePageOrigin()) +
                    "\n");
  } catch (const platform::RuntimeError& e) {
    c.console.Err(Prefix() + "no usable ANSI code page: " + e.Text() + "\n");
    return TextResult::BadInput;
  }
  TextResult result = TextResult::Agree;
  for (const std::string& t : o.texts) {
    try {
      const platform::Text text = platform::FromUtf8(t);
      const int32_t cp = platform::SystemAnsiCodePage();
      if (const size_t n = Unwritable(text, cp); n > 0)
        c.console.Err(Prefix() + "--text " + QuoteForMessage(t, c.habits) + ": " + std::to_string(n) +
                      (n == 1 ? " character" : " characters") + " that code page " + std::to_string(cp) + " (" +
                      CodePageName(cp) + ") cannot write, digested as '?'\n");
      // Both digests exist before either is printed, so an error here leaves no half pair on
      // standard output.
      const TextDigests d = DigestText(text);
      c.console.Out(d.byModule + "\n" + d.byObject + "\n");
      if (d.byModule != d.byObject) {
        c.console.Err(Prefix() + "--text " + QuoteForMessage(t, c.habits) + ": the two digests differ\n");
        result = TextResult::Disagree;
      }
    } catch (const platform::RuntimeError& e) {
      c.console.Err(Prefix() + "--text " + QuoteForMessage(t, c.habits) + ": " + ErrorReason(e) + "\n");
      // A text that raised an error counts as Disagree too, and no later text that agrees resets
      // it.
      result = TextResult::Disagree;
    }
  }
  return result;
}

}  // namespace md5twin::cli
